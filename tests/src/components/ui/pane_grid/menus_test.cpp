/*
 * Checks the popup menus of a pane in two ways. The settings menu and the choice menus are built
 * without a window and flattened to strings, so a test compares text, order and check marks. The
 * grid tests instead click through a hosted pane by element id and row index, then read the result
 * back from the layout in the model, with the save count to show that a change was stored.
 */
#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "src/components/ui/pane_grid/settings_menu.hpp"

namespace {

using namespace grid_test;
using namespace orvane::ui;
using pui::px;
using quenril::menu::PopupMenu;
using quenril::menu::PopupMenuItem;

// The menu as text: sections in brackets, checked items starred.
std::vector<std::string> rows_of(const PaneSettingsInput& input) {
    // The callback does nothing because these tests only read the rows and never choose one.
    const auto menu = build_pane_settings_menu(PopupMenu{}, input, nullptr, [](PaneGridEvent, pui::App&) {});
    std::vector<std::string> rows;
    for (const auto& item : menu.menu_items) {
        if (item.kind == PopupMenuItem::Kind::Label) rows.push_back("[" + item.label + "]");
        else if (item.kind == PopupMenuItem::Kind::Item) rows.push_back((item.checked ? "*" : "") + item.label);
        else rows.push_back("-");
    }
    return rows;
}

// Drops the unchecked items, leaving the section order and the current values. A test that needs
// an unchecked item has to search the full rows instead.
std::vector<std::string> checked_and_sections(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (r.starts_with("[") || r.starts_with("*") || r == "-") out.push_back(r);
    return out;
}

TEST(PaneSettingsMenu, SectionsFollowTheKindAndTheCurrentValuesAreChecked) {
    // After the first value come the kind, timezone, exchange, symbol and chart type. A section
    // appears only where the kind uses it, so the UTC given here leaves no trace in a chart's
    // menu.
    const auto chart = rows_of({"p", "chart", "UTC", "binance", "BTC/USDT", "heikin_ashi"});
    EXPECT_EQ(checked_and_sections(chart), (std::vector<std::string>{"[Module Type]", "*Chart", "-", "[Exchange]", "*BINANCE",
                                                                     "[Symbol]", "*BTC/USDT", "[Type]", "*Heikin-Ashi"}));

    const auto clock = rows_of({"p", "time", "UTC", "binance", "BTC/USDT", "candle_solid"});
    EXPECT_EQ(checked_and_sections(clock), (std::vector<std::string>{"[Module Type]", "*Time", "-", "[Timezone]", "*UTC"}));
    EXPECT_NE(std::find(clock.begin(), clock.end(), "Europe/London (London, United Kingdom)"), clock.end());
    // One label, twelve kinds, a separator with the "Timezone" label, and 61 zones: 76 rows.
    EXPECT_EQ(clock.size(), 1 + 12 + 2 + 61u);

    const auto watchlist = rows_of({"p", "watchlist", "UTC", "binance", "BTC/USDT", "candle_solid"});
    EXPECT_EQ(checked_and_sections(watchlist), (std::vector<std::string>{"[Module Type]", "*Watchlist"}));
    // Just the label and the twelve kinds: with no section to follow, the separator is left out
    // too.
    EXPECT_EQ(watchlist.size(), 13u);

    // A type stored with other spelling checks no kind; "tape" still offers the market.
    const auto tape = rows_of({"p", "tape", "UTC", "okx", "ETH/USDT", "candle_solid"});
    EXPECT_EQ(checked_and_sections(tape),
              (std::vector<std::string>{"[Module Type]", "-", "[Exchange]", "*OKX", "[Symbol]", "*ETH/USDT"}));
    // The leading space is not trimmed, so the kind matches nothing and not even the market
    // sections follow.
    EXPECT_EQ(checked_and_sections(rows_of({"p", " chart", "UTC", "binance", "BTC/USDT", ""})),
              (std::vector<std::string>{"[Module Type]"}));
}

TEST(PaneSettingsMenu, ChoosingAnItemChangesThePane) {
    GridHost host(pane("p", "chart", config(R"({"symbol":"BTC/USDT","interval":"1h"})")), {px(900), px(700)});
    host.cx.simulate_click_on(host.window, "edit-btn-p");
    ASSERT_TRUE(host.shows("popup-menu"));
    // Rows: the label, twelve kinds, a separator, the label "Exchange" and the first exchange; the
    // sections open one at a time.
    host.cx.simulate_click_on(host.window, "popup-menu/items/14");
    host.cx.simulate_click_on(host.window, "popup-menu/items/15");
    // The keys already stored keep their values and places; the choice appends the exchange
    // together with its market type.
    EXPECT_EQ(platform::json::to_text(std::get<PaneNode::Pane>(host.model().layout()->node).data.config),
              R"({"symbol":"BTC/USDT","interval":"1h","exchange":"binance","market_type":"spot"})");
    // Opening the section at row 14 saves nothing; only the choice at row 15 does.
    EXPECT_EQ(host.saves(), 1);
    EXPECT_FALSE(host.shows("popup-menu"));
}

TEST(PaneHeaderMenus, TheNarrowTimeframeDropdownAndTheSplitPopover) {
    GridHost host(pane("p", "chart", config(R"({"interval":"4H"})")), {px(500), px(400)});
    host.cx.simulate_click_on(host.window, "timeframe-dropdown-p");
    ASSERT_TRUE(host.shows("popup-menu"));
    host.cx.simulate_click_on(host.window, "popup-menu/items/11");  // "12h"
    // The new value replaces the stored "4H" under the same key.
    EXPECT_EQ(platform::json::to_text(std::get<PaneNode::Pane>(host.model().layout()->node).data.config),
              R"({"interval":"12h"})");

    host.cx.simulate_click_on(host.window, "split-btn-p");
    ASSERT_TRUE(host.shows("module-split"));
    host.cx.simulate_click_on(host.window, "matrix-cell-2-3");
    EXPECT_FALSE(host.shows("module-split"));
    EXPECT_EQ(std::get<PaneNode::Split>(host.model().layout()->node).axis, Axis::Horizontal) << "two rows of three";
    // One save for the timeframe and one for the split.
    EXPECT_EQ(host.saves(), 2);
}

}  // namespace

#include "src/components/ui/choice_menus.hpp"

namespace {

std::vector<std::string> labels(const quenril::menu::PopupMenu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.menu_items) out.push_back((item.checked ? "*" : "") + item.label);
    return out;
}

TEST(ChoiceMenus, ModelNamesAreCutAndTheCurrentOneChecked) {
    const std::string exact(42, 'a'), longer = std::string(42, 'b') + "c";
    // The current model is matched by its full 43-character name, not by the cut label. A name of
    // 42 characters still fits; a longer one becomes 41 characters plus the ellipsis.
    const auto menu = orvane::ui::build_model_menu(quenril::menu::PopupMenu{}, {exact, longer}, longer,
                                                   [](const std::string&, platform::ui::App&) {});
    EXPECT_EQ(labels(menu), (std::vector<std::string>{exact, "*" + std::string(41, 'b') + "…"}));
    EXPECT_TRUE(orvane::ui::build_model_menu(quenril::menu::PopupMenu{}, {}, "", {}).menu_items.empty());
}

TEST(ChoiceMenus, IndicatorCategoriesWithAllForNoFilter) {
    EXPECT_EQ(labels(orvane::ui::build_indicator_category_menu(quenril::menu::PopupMenu{}, 255, {})),
              (std::vector<std::string>{"*All", "Trend", "Momentum", "Volatility", "Volume"}));
    // Categories count from 0 but "All" takes the first row, so category 2 is found at row 3.
    EXPECT_EQ(labels(orvane::ui::build_indicator_category_menu(quenril::menu::PopupMenu{}, 2, {}))[3], "*Volatility");
}

}  // namespace
