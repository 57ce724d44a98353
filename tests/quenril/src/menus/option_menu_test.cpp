/*
 * Checks two builders that fill a popup menu with rows: the overflow menu of a tab bar and the
 * options menu of a setting. Both take an empty PopupMenu and hand it back filled, so their tests
 * need no window and compare the rows as short strings. The last test opens a window, where a
 * click travels from the "more" button through a menu row to the tab bar's click handler and ends
 * in the owner's selected index.
 */
#include <gtest/gtest.h>

#include "quenril/src/actions.hpp"
#include "quenril/src/setting/option_menu.hpp"
#include "quenril/src/tab/tab_bar.hpp"
#include "quenril/src/tab/tab_bar_menu.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::menu::PopupMenu;

// Each row as "label", then "*" when checked, "-" when disabled and "!" when it has a handler.
std::vector<std::string> rows(const PopupMenu& menu) {
    std::vector<std::string> out;
    for (const auto& r : menu.menu_items)
        out.push_back(r.label + (r.checked ? "*" : "") + (r.disabled ? "-" : "") + (r.handler ? "!" : ""));
    return out;
}

TEST(TabBarMenu, RowsPerTab) {
    auto handler = std::make_shared<const quenril::TabClickHandler>([](std::size_t, pui::Window&, pui::App&) {});
    // A tab without a label still gets a row, with empty text, so row n goes on standing for tab
    // n.
    const std::vector<quenril::TabBarMenuEntry> tabs{{"Chart", false}, {std::nullopt, false}, {"Trades", true}};
    struct Case {
        const char* name;
        std::optional<std::size_t> selected;
        bool with_handler;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"no selected tab checks nothing", std::nullopt, true, {"Chart!", "!", "Trades-!"}},
        {"a disabled selected tab keeps its check", 2, true, {"Chart!", "!", "Trades*-!"}},
        {"without a click handler rows do nothing", 0, false, {"Chart*", "", "Trades-"}},
    };
    for (const auto& c : cases) {
        // A null handler stands for a tab bar that was given none: the rows keep their check and
        // disabled marks but lose the "!".
        auto menu = quenril::tab_bar_overflow_menu(PopupMenu{}, c.selected, tabs, c.with_handler ? handler : nullptr);
        EXPECT_EQ(rows(menu), c.rows) << c.name;
        EXPECT_TRUE(menu.scrollable) << c.name;
    }
}

TEST(SettingOptionMenu, ChecksByValueAndReportsTheChoice) {
    std::vector<std::string> chosen;
    quenril::SettingChange change = [&chosen](std::string v, pui::Window&, pui::App&) { chosen.push_back(std::move(v)); };
    // Two options share the value "dark". Rows are checked by comparing values, not by position,
    // so both carry the mark.
    const std::vector<quenril::SettingOption> options{{"dark", "Dark"}, {"light", "Light"}, {"dark", "Dark again"}};
    EXPECT_EQ(rows(quenril::setting_option_menu(PopupMenu{}, "dark", options, change)),
              (std::vector<std::string>{"Dark*!", "Light!", "Dark again*!"}));
    // "Dark" is a label here, not a value, and the comparison minds case, so no row is checked.
    const auto none = quenril::setting_option_menu(PopupMenu{}, "Dark", options, change);
    EXPECT_EQ(rows(none), (std::vector<std::string>{"Dark!", "Light!", "Dark again!"}));
    EXPECT_EQ(none.max_height, px(360));
    EXPECT_TRUE(none.scrollable);
    EXPECT_TRUE(rows(quenril::setting_option_menu(PopupMenu{}, "x", {}, change)).empty());
}

// A tab bar of three tabs with its "more" menu, 400 px wide.
struct OptionMenuOwner {
    std::size_t selected = 0;
    pui::AnyElement render(pui::Window&, pui::Context<OptionMenuOwner>& cx) {
        return pui::into_any_element(pui::div().w(px(400)).child(
            quenril::TabBar("bar")
                .child(quenril::Tab().label("Chart"))
                .child(quenril::Tab().label("Ticker"))
                .child(quenril::Tab().label("Trades"))
                .selected_index(selected)
                .menu(true)
                .on_click(
                    cx.listener([](OptionMenuOwner& o, const std::size_t& i, pui::Window&, pui::Context<OptionMenuOwner>& cx) {
                        // The index goes back into selected_index on the next render, and notify
                        // asks for that render.
                        o.selected = i;
                        cx.notify();
                    }))));
    }
};

TEST(TabBarMenu, TheMoreButtonOpensItTopRightAndAChoiceSelects) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    quenril::bind_popup_menu_keys(cx.app());
    auto [window, view] =
        cx.open_window<OptionMenuOwner>({px(600), px(400)}, [](pui::Context<OptionMenuOwner>&) { return OptionMenuOwner{}; });
    cx.simulate_click_on(window, "popover:dropdown-menu:more/more");
    const auto button = cx.bounds_of(window, "popover:dropdown-menu:more/more");
    const auto menu = cx.bounds_of(window, "content/popup-menu");
    EXPECT_EQ(menu.origin.x + menu.size.width, button.origin.x + button.size.width);
    // Row 2 is the third tab, "Trades". The owner starts at 0, so reading 2 afterwards proves that
    // the click reached the handler.
    cx.simulate_click_on(window, "content/popup-menu/items/2");
    cx.run_until_parked();
    EXPECT_EQ(view.read(cx.app()).selected, 2u);
}

}  // namespace
