/*
 * Builds the two halves of a choice setting: the button that shows the current choice and the menu
 * that changes it.
 */
#include "quenril/src/setting/option_menu.hpp"

namespace quenril {

namespace pui = platform::ui;

Button setting_trigger(platform::ui::ElementId id, std::string label, ComponentSize size) {
    auto trigger = Button(std::move(id)).label(std::move(label)).size(size).outline().dropdown_caret().cut_label();
    trigger.w_full();
    return trigger;
}

menu::PopupMenu setting_option_menu(menu::PopupMenu menu, std::string_view current, const std::vector<SettingOption>& options,
                                    const SettingChange& on_change) {
    menu.max_height = pui::px(360);
    menu.scrollable = true;
    // Each row's handler owns copies of the value and the callback, because it runs on a later
    // click, when the arguments may be gone. An empty callback makes the click do nothing.
    for (const auto& option : options)
        menu = std::move(menu).item(
            menu::PopupMenuItem::item(option.label)
                .with_checked(option.value == current)
                .on_click([on_change, value = option.value](const pui::ClickEvent&, pui::Window& w, pui::App& app) {
                    if (on_change) on_change(value, w, app);
                }));
    return menu;
}

}  // namespace quenril
