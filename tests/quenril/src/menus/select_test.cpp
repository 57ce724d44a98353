/*
 * Tests the select widget from its data up to the keyboard. The first tests filter item lists
 * directly, without a window. The others open a SelectOwner, whose first render creates the
 * select's state and subscribes to its events. The tests then tell three things apart: the
 * highlighted row, which the trigger's title follows while the user moves; the confirmed row, to
 * which Escape returns; and the confirm events, gathered in the owner's list.
 */
#include <gtest/gtest.h>

#include "quenril/src/actions.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/select.hpp"
#include "quenril/src/select/select.hpp"
#include "src/components/ui/alerts_panel/symbol_select_item.hpp"
#include "src/components/ui/exchange_select_item.hpp"
#include "src/data/api_management.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using orvane::components::ui::ExchangeSelectItem;
using orvane::components::ui::alerts_panel::SymbolSelectItem;
using pui::px;
using quenril::list::IndexPath;
namespace qs = quenril::select;

// Without a stored session the list has a fixed order that the tests below count on: row 3 is
// BYBIT, 4 KUCOIN, 5 KUCOINFUTURES and 6 OKX.
std::vector<ExchangeSelectItem> signed_out_exchanges() {
    orvane::data::ExchangeIdSources sources;
    sources.has_stored_session = [] { return false; };
    return orvane::components::ui::keys_page_exchange_items(sources);
}

TEST(ExchangeSelect, SignedOutOffersTheSevenSupportedExchanges) {
    std::vector<std::string> titles;
    for (const auto& item : signed_out_exchanges()) titles.push_back(item.label);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"BINANCE", "BINANCECOINM", "BINANCEUSDM", "BYBIT", "KUCOIN", "KUCOINFUTURES", "OKX"}));
    // The search a typed "usdm" runs.
    qs::SearchableVec<ExchangeSelectItem> items(signed_out_exchanges());
    // The search reads the label, "BINANCEUSDM", and leaves its hits in matches; the value that a
    // choice reports is the lower-case "binanceusdm".
    items.search("usdm");
    ASSERT_EQ(items.matches.size(), 1u);
    EXPECT_EQ(items.matches[0].value, "binanceusdm");
}

// An empty query keeps every item, a query without hits leaves none, and the kept items stay in
// their original order.
TEST(SearchableVec, MatchesTitlesIgnoringCase) {
    struct Case {
        const char* query;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"usdt", {"BTC/USDT", "ETH/USDT"}},
        {"", {"BTC/USDT", "ETH/USDT", "ETH/BTC"}},
        {"Eth", {"ETH/USDT", "ETH/BTC"}},
        {"xyz", {}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so no filter carries over from the query before.
        qs::SearchableVec<SymbolSelectItem> items({{"BTC/USDT"}, {"ETH/USDT"}, {"ETH/BTC"}});
        items.search(c.query);
        std::vector<std::string> kept;
        for (const auto& m : items.matches) kept.push_back(m.symbol);
        EXPECT_EQ(kept, c.kept) << c.query;
    }
}

// An exchange select 200 px wide (searchable when asked) at the right of a 600 px row, beside a focusable field.
struct SelectOwner {
    bool searchable = false;
    // Row 3 is BYBIT; nullopt starts the select with nothing chosen.
    std::optional<IndexPath> initial = IndexPath{0, 3, 0};
    // Empty until the first render, because creating the state takes a window.
    std::optional<pui::Entity<qs::SelectState<ExchangeSelectItem>>> select;
    // One entry for each event received, so an empty list means that nothing was confirmed.
    std::vector<std::optional<std::string>> confirmed;
    // A member, so that it outlives the render call that makes it.
    pui::Subscription subscription;
    pui::FocusHandle field;
    pui::AnyElement render(pui::Window& window, pui::Context<SelectOwner>& cx) {
        // The state is made once. Making it on every render would throw away the choice, the
        // highlight and the open list each time the owner is redrawn.
        if (!select) {
            select = qs::SelectState<ExchangeSelectItem>::create(qs::SearchableVec<ExchangeSelectItem>(signed_out_exchanges()),
                                                                 initial, window, cx.app());
            select->update(cx.app(), [on = searchable](auto& s, auto&) { s.searchable = on; });
            subscription =
                cx.subscribe<qs::SelectEvent>(*select, [](SelectOwner& o, const auto&, const qs::SelectEvent& e,
                                                          pui::Context<SelectOwner>&) { o.confirmed.push_back(e.value); });
        }
        // In a 640 px window the padding leaves a row from x = 20 to 620, so the 200 px select
        // covers 420 to 620, close to the right edge.
        return pui::into_any_element(pui::div()
                                         .size_full()
                                         .p(px(20))
                                         .flex()
                                         .flex_row()
                                         .justify_between()
                                         .child(pui::div().id("field").track_focus(field).w(px(20)).h(px(20)))
                                         .child(pui::div().w(px(200)).h(px(32)).child(
                                             qs::Select<ExchangeSelectItem>(*select).search_placeholder("Search exchange..."))));
    }
};

struct OpenedSelect {
    pui::WindowId window;
    pui::Entity<SelectOwner> view;
};

OpenedSelect open_select(pui::TestAppContext& cx, bool searchable = false,
                         std::optional<IndexPath> initial = IndexPath{0, 3, 0}) {
    use_dark_theme(cx.app());
    quenril::init_component_library(cx.app());
    use_dark_theme(cx.app());
    auto [window, view] = cx.open_window<SelectOwner>({px(640), px(600)}, [searchable, initial](pui::Context<SelectOwner>&) {
        SelectOwner o;
        o.searchable = searchable;
        o.initial = initial;
        return o;
    });
    // Lets the first render finish; the tests dereference view.select, which is empty before it.
    cx.run_until_parked();
    return {window, view};
}

// The "dropdown" element is looked for in the drawn scene, so the answer tells what is on screen
// and not what a flag says.
bool select_is_open(pui::TestAppContext& cx, pui::WindowId window) {
    for (const auto& e : cx.scene(window).elements())
        if (e.id.display_string() == "dropdown") return true;
    return false;
}

TEST(Select, ClickOpensRightAlignedAndARowConfirms) {
    pui::TestAppContext cx;
    auto [window, view] = open_select(cx);
    EXPECT_EQ(cx.text_of(window, "title"), "BYBIT");
    cx.simulate_click_on(window, "input");
    ASSERT_TRUE(select_is_open(cx, window));
    const auto trigger = cx.bounds_of(window, "input");
    const auto dropdown = cx.bounds_of(window, "dropdown");
    EXPECT_EQ(dropdown.size.width, px(320));
    // The list is wider than its 200 px trigger. With right edges aligned it runs from 620 - 320 =
    // 300 to 620 and stays inside the window; aligned left it would end at 740.
    EXPECT_EQ(dropdown.origin.x + dropdown.size.width, trigger.origin.x + trigger.size.width);
    // Row 6 is OKX: the event carries the value "okx" while the title shows the label "OKX".
    cx.simulate_click_on(window, "list-item-IndexPath(section: 0, row: 6, column: 0)");
    cx.run_until_parked();
    EXPECT_FALSE(select_is_open(cx, window));
    EXPECT_EQ(view.read(cx.app()).confirmed, (std::vector<std::optional<std::string>>{"okx"}));
    EXPECT_EQ(cx.text_of(window, "title"), "OKX");
}

TEST(Select, KeysOpenMoveAndEscapeRestoresTheConfirmedRow) {
    pui::TestAppContext cx;
    auto [window, view] = open_select(cx);
    auto select = *view.read(cx.app()).select;
    // Keystrokes go to the focused element, so the select needs the focus before the first key.
    cx.focus(window, select.read(cx.app()).focus_handle);
    cx.run_until_parked();
    // This first key opens the list without moving the highlight: the two that follow go from row
    // 3 to row 5, KUCOINFUTURES.
    cx.simulate_keystrokes(window, "down");
    ASSERT_TRUE(select_is_open(cx, window));
    cx.simulate_keystrokes(window, "down down");
    EXPECT_EQ(cx.text_of(window, "title"), "KUCOINFUTURES");  // the trigger follows the highlight
    cx.simulate_keystrokes(window, "escape");
    cx.run_until_parked();
    EXPECT_FALSE(select_is_open(cx, window));
    EXPECT_EQ(cx.text_of(window, "title"), "BYBIT");
    EXPECT_TRUE(view.read(cx.app()).confirmed.empty());

    // A press outside only closes: the highlight stays until the focus leaves.
    cx.simulate_keystrokes(window, "down down");
    cx.simulate_click(window, {px(300), px(500)});
    cx.run_until_parked();
    EXPECT_FALSE(select_is_open(cx, window));
    EXPECT_EQ(cx.text_of(window, "title"), "KUCOIN");

    // Enter on the focused select opens it, and in the list confirms the highlighted row.
    cx.focus(window, select.read(cx.app()).focus_handle);
    // The highlight left on KUCOIN is the starting point, so one step down reaches KUCOINFUTURES;
    // from the confirmed BYBIT it would have been KUCOIN.
    cx.simulate_keystrokes(window, "enter down enter");
    cx.run_until_parked();
    EXPECT_EQ(view.read(cx.app()).confirmed, (std::vector<std::optional<std::string>>{"kucoinfutures"}));
}

// With nothing chosen yet, a highlight dismissed by Escape leaves the trigger on its placeholder,
// not on the row that was highlighted.
TEST(Select, EscapeWithNothingConfirmedGoesBackToThePlaceholder) {
    pui::TestAppContext cx;
    auto [window, view] = open_select(cx, false, std::nullopt);
    auto select = *view.read(cx.app()).select;
    // Read from the screen before any key, so the test doesn't depend on the wording.
    const std::string placeholder = cx.text_of(window, "title");
    cx.focus(window, select.read(cx.app()).focus_handle);
    cx.run_until_parked();
    cx.simulate_keystrokes(window, "down down");
    ASSERT_TRUE(select_is_open(cx, window));
    // Makes sure that a row really was highlighted; otherwise the title would equal the
    // placeholder at the end without Escape having done anything.
    EXPECT_NE(cx.text_of(window, "title"), placeholder);
    cx.simulate_keystrokes(window, "escape");
    cx.run_until_parked();
    EXPECT_FALSE(select_is_open(cx, window));
    EXPECT_EQ(cx.text_of(window, "title"), placeholder);
    EXPECT_EQ(select.read(cx.app()).selected_value, std::nullopt);
    EXPECT_TRUE(view.read(cx.app()).confirmed.empty());
}

TEST(Select, ReplacedItemsAreChosenAgainByValue) {
    pui::TestAppContext cx;
    auto [window, view] = open_select(cx);
    auto select = *view.read(cx.app()).select;
    // replace_items wants the window as well as the state's context, hence the state update nested
    // in a window update.
    auto replace = [&](std::vector<ExchangeSelectItem> items) {
        (void)cx.app().update_window(window, [&](pui::Window& w, pui::App& app) {
            select.update(app, [&](auto& s, auto& scx) {
                s.replace_items(qs::SearchableVec<ExchangeSelectItem>(std::move(items)), w, scx);
            });
        });
        cx.run_until_parked();
    };
    // BYBIT moves from row 3 to row 1. The choice follows the value "bybit", so the confirmed
    // index becomes 1 instead of pointing past the two new items.
    replace({{"okx", "OKX"}, {"bybit", "BYBIT"}});
    EXPECT_EQ(cx.text_of(window, "title"), "BYBIT");
    EXPECT_EQ(select.read(cx.app()).confirmed_index, (IndexPath{0, 1, 0}));
    // The chosen value is gone from the new items, so the choice is cleared and the placeholder
    // comes back.
    replace({{"okx", "OKX"}});
    EXPECT_EQ(select.read(cx.app()).selected_value, std::nullopt);
    EXPECT_EQ(cx.text_of(window, "title"), "Please select");
}

TEST(Select, TypingInTheSearchBoxFiltersAndEnterConfirms) {
    pui::TestAppContext cx;
    auto [window, view] = open_select(cx, true);
    cx.simulate_click_on(window, "input");
    auto list = view.read(cx.app()).select->read(cx.app()).list;
    // query_input is optional; it can be dereferenced here because the select was opened as
    // searchable.
    auto box = *list.read(cx.app()).query_input;
    EXPECT_EQ(box.read(cx.app()).placeholder, "Search exchange...");
    // The leading space and the capitals must not spoil the match.
    cx.simulate_input(window, " USDM");
    EXPECT_TRUE(box.read(cx.app()).loading);
    // Collects the rows as drawn, before the clock moves: the list is already filtered while the
    // box still shows its loading mark.
    std::vector<std::string> shown;
    for (const auto& e : cx.scene(window).elements())
        if (e.id.name() == "select-item") shown.push_back(cx.text_of(window, fmt::format("select-item-{}", e.id.value())));
    EXPECT_EQ(shown, std::vector<std::string>{"BINANCEUSDM"});
    // The mark stays 100 ms past the search's completion.
    cx.advance_clock(std::chrono::milliseconds(99));
    cx.run_until_parked();
    EXPECT_TRUE(box.read(cx.app()).loading);
    // 99 + 2 = 101 ms, just past the limit.
    cx.advance_clock(std::chrono::milliseconds(2));
    cx.run_until_parked();
    EXPECT_FALSE(box.read(cx.app()).loading);
    // No arrow key is pressed first: Enter confirms the one row that the filter left.
    cx.simulate_keystrokes(window, "enter");
    cx.run_until_parked();
    EXPECT_EQ(view.read(cx.app()).confirmed, (std::vector<std::optional<std::string>>{"binanceusdm"}));
}

}  // namespace
