/*
 * Moves the given menu through its builder calls and returns it; labels are copied into the rows,
 * so nothing in the finished menu refers to `entries`.
 */
#include "quenril/src/tab/tab_bar_menu.hpp"

namespace quenril {

namespace pui = platform::ui;

menu::PopupMenu tab_bar_overflow_menu(menu::PopupMenu menu, std::optional<std::size_t> selected,
                                      const std::vector<TabBarMenuEntry>& entries,
                                      const std::shared_ptr<const TabClickHandler>& on_click) {
    menu.scrollable = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto row = menu::PopupMenuItem::item(entries[i].label.value_or(""))
                       .with_disabled(entries[i].disabled)
                       .with_checked(selected == i);
        // Each callback shares ownership of the handler.
        if (on_click)
            row = std::move(row).on_click(
                [on_click, i](const pui::ClickEvent&, pui::Window& w, pui::App& app) { (*on_click)(i, w, app); });
        menu = std::move(menu).item(std::move(row));
    }
    return menu;
}

}  // namespace quenril
