#include "quenril/src/menu/menu_item.hpp"

#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::rems;

QUENRIL_BUILDER_SETTER(MenuItemElement, on_click, ClickHandler, on_click_ = std::move(value))
QUENRIL_BUILDER_SETTER(MenuItemElement, on_hover, HoverHandler, on_hover_ = std::move(value))
QUENRIL_BUILDER_SETTER(MenuItemElement, disabled, bool, disabled_ = value)
QUENRIL_BUILDER_SETTER(MenuItemElement, selected, bool, selected_ = value)

pui::AnyElement MenuItemElement::render(pui::Window&, pui::App& app) && {
    const auto& c = Theme::global(app).colors;
    auto row = row_box()
                   .id(std::move(id_))
                   .group(std::move(group_))
                   .gap_x(rems(0.25f))
                   .p_y(rems(0.25f))
                   .p_x(rems(0.5f))
                   .text_size(rems(1.0f))
                   .text_color(c.foreground)
                   .relative()
                   .justify_between()
                   .refine_style(style_);
    if (on_hover_) {
        row.on_hover(
            [handler = std::move(on_hover_)](const bool& hovered, pui::Window& w, pui::App& a) { handler(hovered, w, a); });
    }
    if (disabled_) {
        row.text_color(c.muted_foreground);
    } else {
        // The row is its own hover group, so the group's hover is the row's own: a group-hover
        // style would be read before the row opens its group.
        row.hover(pui::StyleRefinement{}.bg(c.accent).text_color(c.accent_foreground));
        if (selected_) row.bg(c.accent).text_color(c.accent_foreground);
        if (on_click_) {
            // A press on the row is the menu's own: nothing behind the menu sees it.
            row.on_mouse_down(pui::MouseButton::Left,
                              [](const pui::MouseDownEvent&, pui::Window&, pui::App& a) { a.stop_propagation(); });
            row.on_click(
                [handler = std::move(on_click_)](const pui::ClickEvent& e, pui::Window& w, pui::App& a) { handler(e, w, a); });
        }
    }
    for (auto& child : children_) row.child(std::move(child));
    return pui::into_any_element(std::move(row));
}

}  // namespace quenril
