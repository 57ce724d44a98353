/*
 * Both builders pass the menu through a loop in which each added item consumes the menu and hands
 * back the extended one. Every click handler holds its own copies of the callback and its value,
 * so it still works after the builder's arguments are gone. The check marks are fixed while
 * building, so a changed choice shows only in a newly built menu.
 */
#include "src/components/ui/choice_menus.hpp"

#include "src/data/newsfeed.hpp"

#include <array>
#include <utility>

namespace orvane::ui {

namespace pui = platform::ui;
using quenril::menu::PopupMenu;
using quenril::menu::PopupMenuItem;

PopupMenu build_model_menu(PopupMenu menu, const std::vector<std::string>& models, const std::string& current,
                           std::function<void(const std::string&, pui::App&)> choose) {
    for (const auto& model : models) {
        // Only the label is shortened: the check and the click use the full name, so long names
        // that look alike still pick their own model.
        menu = std::move(menu).item(
            PopupMenuItem::item(data::truncate_with_ellipsis(model, kModelNameChars))
                .with_checked(model == current)
                .on_click([choose, model](const pui::ClickEvent&, pui::Window&, pui::App& app) { choose(model, app); }));
    }
    return menu;
}

PopupMenu build_indicator_category_menu(PopupMenu menu, std::uint8_t current,
                                        std::function<void(std::uint8_t, pui::App&)> choose) {
    static constexpr std::array<std::pair<const char*, std::uint8_t>, 5> kCategories{
        {{"All", kAllIndicatorCategories}, {"Trend", 0}, {"Momentum", 1}, {"Volatility", 2}, {"Volume", 3}}};
    // A current value outside the table, such as 7, leaves every item unchecked.
    for (const auto& [label, category] : kCategories) {
        menu = std::move(menu).item(
            PopupMenuItem::item(label)
                .with_checked(category == current)
                .on_click([choose, category](const pui::ClickEvent&, pui::Window&, pui::App& app) { choose(category, app); }));
    }
    return menu;
}

}  // namespace orvane::ui
