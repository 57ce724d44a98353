/*
 * Turns the collected items into a column, moving each one out, so a menu is rendered once.
 */
#include "quenril/src/sidebar/sidebar_menu.hpp"

#include <utility>

#include "platform/ui/div.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/styled.hpp"

namespace quenril {

namespace pui = platform::ui;

QUENRIL_BUILDER_SETTER(SidebarMenu, child, SidebarMenuItem, items_.push_back(std::move(value)))
QUENRIL_BUILDER_SETTER(SidebarMenu, collapsed, bool, collapsed_ = value)

pui::AnyElement SidebarMenu::render(pui::Window&, pui::App&) && {
    auto column = column_box().gap(pui::rems(0.5f)).w_full().min_w(pui::px(0)).refine_style(style_);
    // The ids follow list order, so inserting an item shifts those after it. This overwrites an id
    // or collapsed flag set on the item.
    for (std::size_t i = 0; i < items_.size(); ++i) column.child(std::move(items_[i]).id(i).collapsed(collapsed_));
    return pui::into_any_element(std::move(column));
}

}  // namespace quenril
