/*
 * Shared building blocks for the widgets' elements: flex containers to start from, shadow lists
 * and an outline for focus. The fixed shadows are built once and handed out by reference, while
 * the scalable one is built anew on each call. The outline is worked out from the style the
 * element already has, so its borders and radii must be set before the outline is asked for.
 */
#include "quenril/src/styled.hpp"

#include "platform/ui/app.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;

pui::Div row_box() { return pui::div().flex().flex_row().items_center(); }

pui::Div column_box() { return pui::div().flex().flex_col(); }

const pui::BoxShadows& shadow_xs() {
    // Made on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const pui::BoxShadows shadows = {{{0, 0, 0, 0.05f}, {pui::px(0), pui::px(1)}, pui::px(2), pui::px(0)}};
    return shadows;
}

const pui::BoxShadows& shadow_md() {
    static const pui::BoxShadows shadows = {{{0, 0, 0, 0.1f}, {pui::px(0), pui::px(4)}, pui::px(6), pui::px(-1)},
                                            {{0, 0, 0, 0.1f}, {pui::px(0), pui::px(2)}, pui::px(4), pui::px(-2)}};
    return shadows;
}

const pui::BoxShadows& shadow_lg() {
    static const pui::BoxShadows shadows = {{{0, 0, 0, 0.1f}, {pui::px(0), pui::px(10)}, pui::px(15), pui::px(-3)},
                                            {{0, 0, 0, 0.1f}, {pui::px(0), pui::px(4)}, pui::px(6), pui::px(-4)}};
    return shadows;
}

pui::Div focus_ring(pui::Div element, bool focused, float gap, pui::Window& window, pui::App& app) {
    // Without focus the element goes back untouched, with no extra child.
    if (!focused) return element;
    constexpr float kWidth = 1.5f;
    const pui::Pixels rem = window.rem_size();
    // A reference into `element`: all reads through it must come before the element is moved in
    // the return.
    const pui::Style& own = element.style();
    // Only pixels and rems are meaningful for borders and radii; anything else counts as none.
    auto in_px = [rem](const pui::Length& l) {
        switch (l.kind) {
            case pui::Length::Kind::Pixels: return l.value;
            case pui::Length::Kind::Rems: return l.value * rem.value;
            default: return 0.0f;
        }
    };
    // Absolute offsets count from inside the border, so its width is added: border 1 and gap 2
    // give −(1 + 2 + 1.5) = −4.5 px on that side.
    auto inset = [&](const pui::Length& border) { return pui::px(-(in_px(border) + gap + kWidth)); };
    // A 6 px corner gets a 7.5 px ring corner; `gap` does not enter into it.
    auto radius = [&](const pui::Length& r) { return pui::px(in_px(r) + kWidth); };
    auto ring = pui::div()
                    .flex_grow(0.0f)
                    .flex_shrink(0.0f)
                    .absolute()
                    .top(inset(own.extents->border_widths.top))
                    .right(inset(own.extents->border_widths.right))
                    .bottom(inset(own.extents->border_widths.bottom))
                    .left(inset(own.extents->border_widths.left))
                    .border(pui::px(kWidth))
                    .border_color(Theme::global(app).colors.ring.alpha(0.2f))
                    .rounded_tl(radius(own.paint->corner_radii.top_left))
                    .rounded_tr(radius(own.paint->corner_radii.top_right))
                    .rounded_br(radius(own.paint->corner_radii.bottom_right))
                    .rounded_bl(radius(own.paint->corner_radii.bottom_left));
    return std::move(element).child(std::move(ring));
}

std::vector<pui::BoxShadow> shadow_xl(float strength) {
    // Strength scales the opacity alone: 0.5 gives both layers alpha 0.05, with offsets and blur
    // unchanged.
    const pui::Hsla shade{0, 0, 0, 0.1f * strength};
    return {{shade, {pui::px(0), pui::px(20)}, pui::px(25), pui::px(-5)},
            {shade, {pui::px(0), pui::px(8)}, pui::px(10), pui::px(-6)}};
}

}  // namespace quenril
