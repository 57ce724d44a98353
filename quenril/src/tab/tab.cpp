/*
 * Builds a tab as an outer box holding the prefix, a middle plate and the suffix, in that order.
 * The render asks the variant for a normal and a hovered style and works out the size from both
 * component size and variant, then shares these with the plate, so box and plate change together.
 * Disabling the tab swaps in its own style, stops hover changes and leaves the click handler off.
 * The render consumes the tab, so its elements can be drawn once only.
 */
#include "quenril/src/tab/tab.hpp"

#include "platform/ui/app.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

// The setters replace what was set before, in any order. The second `on_click` takes a handler
// that is already shared, so several tabs can point at one.
QUENRIL_BUILDER_SETTER(Tab, id, pui::ElementId, id_ = std::move(value))
QUENRIL_BUILDER_SETTER(Tab, label, std::string, label_ = std::move(value))
QUENRIL_BUILDER_SETTER(Tab, icon, Icon, icon_ = std::move(value))
QUENRIL_BUILDER_SETTER(Tab, prefix, pui::AnyElement, prefix_ = std::move(value))
QUENRIL_BUILDER_SETTER(Tab, suffix, pui::AnyElement, suffix_ = std::move(value))
QUENRIL_BUILDER_SETTER(Tab, on_click, ClickHandler, on_click_ = std::make_shared<const ClickHandler>(std::move(value)))
QUENRIL_BUILDER_SETTER(Tab, on_click, std::shared_ptr<const ClickHandler>, on_click_ = std::move(value))
QUENRIL_BUILDER_SETTER(Tab, disabled, bool, disabled_ = value)
QUENRIL_BUILDER_SETTER(Tab, selected, bool, selected_ = value)
QUENRIL_BUILDER_SETTER(Tab, variant, TabVariant, variant_ = value)
QUENRIL_BUILDER_SETTER(Tab, size, ComponentSize, size_ = value)

namespace {

// A template because it serves both the tab's own element and the refinement used for its hover
// look.
template <typename S>
void set_sides(S& s, const pui::Edges<float>& sides) {
    s.border_t(px(sides.top)).border_r(px(sides.right)).border_b(px(sides.bottom)).border_l(px(sides.left));
}

}  // namespace

// The plate in the middle: the icon alone, or the label and the children.
pui::Div Tab::body(const TabStyle& normal, const TabStyle& hovered, const TabSize& size) && {
    // A zero basis with growth lets the plate take the width that the prefix and suffix leave in
    // the tab.
    auto body = row_box()
                    .id("inner")
                    .flex_grow()
                    .flex_shrink(0.0f)
                    .flex_basis(pui::relative(0.0f))
                    .h(px(size.inner))
                    .line_height(rems(size.text))
                    .justify_center()
                    .overflow_hidden()
                    .mt(px(size.margin_top))
                    .mb(px(size.margin_bottom))
                    .bg(normal.inner_background)
                    .rounded(px(normal.inner_radius))
                    .hover(pui::StyleRefinement{}.bg(hovered.inner_background).rounded(px(hovered.inner_radius)));
    if (normal.inner_shadow) body.shadow(shadow_xs());
    // An icon tab returns early: it has a fixed width instead of side padding, and its label and
    // children are not drawn. An inner height of 24 would make it 30 wide.
    if (icon_) {
        return std::move(body).w(px(size.inner * 1.25f)).child(std::move(*icon_).size(rems(size.icon)));
    }
    body.p_x(px(size.padding));
    if (label_) body.child(std::move(*label_));
    for (auto& child : children_) body.child(std::move(child));
    return body;
}

pui::AnyElement Tab::render(pui::Window&, pui::App& app) && {
    const Theme& theme = Theme::global(app);
    const TabStyle normal = disabled_ ? variant_.disabled_style(selected_, theme) : variant_.normal_style(selected_, theme);
    // With both styles equal, the plate's hover refinement changes nothing on a disabled tab.
    const TabStyle hovered = disabled_ ? normal : variant_.hovered_style(selected_, theme);
    const TabSize size = tab_size(size_, variant_);

    // The owner's base element comes first and the settings below are written over it; what they
    // don't touch, such as a top margin, survives.
    pui::Div tab = std::move(base_);
    tab.id(std::move(id_))
        .flex()
        .flex_wrap()
        .gap(rems(0.25f))
        .items_center()
        .flex_shrink_0()
        .h(px(size.outer))
        .overflow_hidden()
        .text_color(normal.foreground)
        .text_size(rems(size.text))
        .bg(normal.background)
        .border_color(normal.border_color)
        .rounded(px(normal.radius));
    set_sides(tab, normal.border_widths);
    // A selected tab's outer box does not react to the pointer. The hover look changes colours and
    // border widths but keeps the normal radius.
    if (!selected_ && !disabled_) {
        pui::StyleRefinement hover;
        hover.text_color(hovered.foreground).bg(hovered.background).border_color(hovered.border_color).rounded(px(normal.radius));
        set_sides(hover, hovered.border_widths);
        tab.hover(hover);
    }
    // The shared handler moves into the listener, which keeps it alive after this tab value is
    // gone.
    if (!disabled_ && on_click_) {
        tab.on_click(
            [handler = std::move(on_click_)](const pui::ClickEvent& e, pui::Window& w, pui::App& a) { (*handler)(e, w, a); });
    }

    if (prefix_) tab.child(std::move(*prefix_));
    // Taken out before the tab is given up to `body`, and added after the plate so that it comes
    // last.
    auto suffix = std::move(suffix_);
    tab.child(std::move(*this).body(normal, hovered, size));
    if (suffix) tab.child(std::move(*suffix));
    return pui::into_any_element(std::move(tab));
}

}  // namespace quenril
