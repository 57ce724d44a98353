/*
 * Builds the check box's element tree for one frame from the values set on the builder. render
 * lays out the box, the optional label and children and the click handler, and has check_mark fill
 * the box. What must outlast the frame, the focus handle and the last settled toggle value, is
 * looked up in the window by the element's id, so that id has to stay the same between frames.
 * Rendering moves the label, children and handler out, so a Checkbox is rendered once.
 */
#include "quenril/src/checkbox.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/ui/animation.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/toggle_state.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

namespace {

constexpr auto kFade = std::chrono::milliseconds(250);

// Box and mark are in rems too. Each mark is 0.25 rem smaller than its box: at 16 px per rem a
// medium box has 16 px, and a 1 px border and a 1 px inset on each side leave 12 px, or 0.75 rem.
// Change both together to keep the mark centred.
struct Sizes {
    float box, mark;
    std::optional<float> text;  // rems; none: inherited
};

Sizes sizes_of(ComponentSize size) {
    switch (size.kind) {
        // The pixel count itself is not read: such a box has the medium measures and inherits its
        // text size.
        case ComponentSize::Kind::Pixels: return {1.0f, 0.75f, std::nullopt};
        case ComponentSize::Kind::XSmall: return {0.75f, 0.5f, 0.75f};
        case ComponentSize::Kind::Small: return {0.875f, 0.625f, 0.875f};
        case ComponentSize::Kind::Medium: return {1.0f, 0.75f, 1.0f};
        case ComponentSize::Kind::Large: return {1.125f, 0.875f, 1.125f};
    }
    return {1.0f, 0.75f, 1.0f};
}

}  // namespace

QUENRIL_BUILDER_SETTER(Checkbox, label, std::string, label_ = std::move(value))
QUENRIL_BUILDER_SETTER(Checkbox, child, pui::AnyElement, children_.push_back(std::move(value)))
QUENRIL_BUILDER_SETTER(Checkbox, size, ComponentSize, size_ = value)
QUENRIL_BUILDER_SETTER(Checkbox, tab_index, int, tab_index_ = value)
QUENRIL_BUILDER_SETTER(Checkbox, tab_stop, bool, tab_stop_ = value)
QUENRIL_BUILDER_SETTER(Checkbox, checked, bool, checked_ = value)
QUENRIL_BUILDER_SETTER(Checkbox, disabled, bool, disabled_ = value)
QUENRIL_BUILDER_SETTER(Checkbox, on_click, Handler, on_click_ = std::move(value))

pui::AnyElement Checkbox::check_mark(const pui::ElementId& id, ComponentSize size, bool checked, bool disabled,
                                     pui::Window& window, pui::App& app) {
    const auto& c = Theme::global(app).colors;
    // While the stored value differs from checked, the change is still being animated; once they
    // agree, or when disabled, the mark is drawn at full strength without an animation.
    auto toggle = use_toggle_state(window, id, checked);
    pui::Hsla color = disabled ? c.primary_foreground.opacity(0.5f) : c.primary_foreground;
    const pui::Length side = rems(sizes_of(size).mark);
    // The mark's opacity is its colour's alpha: the icon is the only thing drawn in it.
    auto mark = [side, checked, color](float opacity) {
        return (checked ? Icon::from_name(IconName::Check) : Icon::blank()).with_text_color(color.opacity(opacity)).size(side);
    };
    // Captured by value, as are the colour and side in mark, because the animation calls these
    // after check_mark has returned.
    auto placed = [mark](float opacity) { return pui::div().absolute().top(px(1)).left(px(1)).child(mark(opacity)); };
    // At rest the icon is placed itself, where the box that holds it while it fades would be: one
    // box fewer for every checkbox of every frame.
    if (disabled || toggle->value == checked) return pui::into_any_element(mark(1.0f).absolute().top(px(1)).left(px(1)));
    settle_toggle(app, toggle, checked, kFade);
    // The id differs between on and off, so each direction is its own animation. Only turning on
    // fades: turning off shows the blank icon at once.
    return pui::into_any_element(
        pui::with_animation(pui::div(), pui::ElementId::named_integer("toggle", checked ? 1 : 0), pui::Animation(kFade),
                            [placed, checked](pui::Div, float p) { return placed(checked ? p : 1.0f); }));
}

pui::AnyElement Checkbox::render(pui::Window& window, pui::App& app) && {
    const Theme& theme = Theme::global(app);
    const auto& c = theme.colors;
    const Sizes sizes = sizes_of(size_);
    auto focus = window.use_state<pui::FocusHandle>(id_, [] { return pui::FocusHandle(); });
    const bool focused = focus->is_focused(window);

    pui::Hsla box_color = checked_ ? c.primary : c.input_border;
    // Dimmed before use, so the border and, when checked, the fill both get the weaker colour.
    if (disabled_) box_color = box_color.opacity(0.5f);
    const pui::Hsla text = disabled_ ? c.muted_foreground : c.foreground;

    auto outer = pui::div()
                     .id(id_)
                     .flex()
                     .flex_row()
                     .gap(rems(0.5f))
                     .items_start()
                     .line_height(pui::relative(1.0f))
                     .text_color(text)
                     .rounded(px(theme.radius * 0.5f));
    if (sizes.text) outer.text_size(rems(*sizes.text));
    // A disabled box does not track focus, so its tab settings are not applied.
    if (!disabled_) outer.track_focus(focus->tab_index(tab_index_).tab_stop(tab_stop_));

    auto box = pui::div()
                   .relative()
                   .size(rems(sizes.box))
                   .flex_shrink_0()
                   .border_1()
                   .border_color(box_color)
                   .rounded(px(std::min(theme.radius, 4.0f)))
                   .bg(checked_ ? box_color : c.background);
    if (theme.shadow && !disabled_) box.shadow(shadow_xs());
    outer.child(std::move(box).child(check_mark(id_, size_, checked_, disabled_, window, app)));

    if (label_ || !children_.empty()) {
        // A zero basis and zero minimum width let the column take the space left by the box and
        // shrink below its text's natural width, so a long label need not push the row wider.
        auto column = pui::div().flex().flex_col().flex_grow().flex_shrink().flex_basis(px(0)).min_w(px(0));
        if (children_.empty()) {
            // A label alone fills the column across as its box would: the column styles it, and
            // that box is not made for every checkbox of every frame.
            column.text_color(text).line_height(pui::relative(1.0f)).child(std::move(*label_));
        } else {
            column.line_height(pui::relative(1.2f)).gap(rems(0.25f));
            // The label keeps its own line height of 1 inside the column's 1.2 and comes before
            // the children.
            if (label_)
                column.child(pui::div().w_full().text_color(text).line_height(pui::relative(1.0f)).child(std::move(*label_)));
            for (auto& child : children_) column.child(std::move(child));
        }
        outer.child(std::move(column));
    }

    // Copied out because the click closure outlives this object.
    const bool checked = checked_;
    const bool disabled = disabled_;
    // Registered for a disabled box as well, unlike the click handler.
    outer.on_mouse_down(pui::MouseButton::Left,
                        [](const pui::MouseDownEvent&, pui::Window& w, pui::App&) { w.prevent_default(); });
    if (!disabled) {
        // Passes on the opposite of the value drawn in this frame and changes nothing itself: an
        // owner that ignores the call keeps the old state. The handler may be unset, hence the
        // test.
        outer.on_click([checked, handler = std::move(on_click_)](const pui::ClickEvent&, pui::Window& w, pui::App& a) {
            w.prevent_default();
            if (handler) handler(!checked, w, a);
        });
    }
    // Merged after the defaults above, so the caller's values win over them.
    if (style_) outer.refine_style(*style_);
    return pui::into_any_element(focus_ring(std::move(outer), focused, 2.0f, window, app));
}

}  // namespace quenril
