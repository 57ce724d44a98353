/*
 * Checks the watchlist pane as drawn in a test window: its table, sort heads, search results,
 * repaints and live streams. The fixture ties a panel to a favourites file, a trade store and a
 * gateway registry. Stars come from the file, rows from the registry's catalogue, prices from the
 * store or the market double. Tests press and type through the simulated window, then read texts,
 * bounds or glyph ink from the scene. What the file or the store should hold at the start has to
 * be put there before open().
 */
#include "tests/src/components/ui/market_panels/panel_host.hpp"

#include "platform/ui/window.hpp"
#include "src/components/ui/market_panels/market_samples.hpp"
#include "src/components/ui/market_panels/watchlist_panel.hpp"
#include "tests/support/cut_marks.hpp"
#include "tests/support/scene_checker.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <set>

namespace {

using namespace market_test;
using namespace orvane::ui;
namespace data = orvane::data;
using orvane::tools::MarketSim;

// Members go in reverse order, so the registry and the panel handle are released before the store,
// the folder and the host whose app they belong to. The panel is optional because each test sets
// file and store up first and then calls open().
struct WatchlistView : ::testing::Test {
    PanelHost host;
    orvane::testing::TempFolder folder;
    std::filesystem::path file = folder.path() / "watchlist_favorites.json";
    data::SharedTradeStore store;
    std::optional<pui::Entity<WatchlistPanel>> panel;
    std::shared_ptr<data::GatewayRegistry> registry;

    // Star presses are written on the pool; they finish before the folder goes.
    void TearDown() override { wait_for_favorite_writes(); }

    // Puts the test's own store into the services, so prices set in a test reach the table and
    // live ones can be read back.
    data::GatewayServices services(std::string base) {
        auto s = data::testing::services_for(std::move(base));
        s.trade_store = store;
        return s;
    }
    // Without a service the catalogue is the registry's default pairs of every default exchange.
    void open(float w = 420, float h = 400, std::optional<WatchlistMarket> market = {}, std::string base = "") {
        auto s = services(base);
        // The registry is also kept in the fixture, which lets a test ask which catalogues have
        // arrived.
        registry = data::GatewayRegistry::create(s);
        WatchlistSources sources{registry, s, file};
        panel = host.open<WatchlistPanel>(w, h, [&](pui::Context<WatchlistPanel>& cx) {
            auto p = WatchlistPanel(market, sources, cx);
            // The size is given before the first frame, so that frame already has the right
            // columns.
            p.set_size(w, h);
            return p;
        });
        host.cx.run_until_parked();
    }
    // Clicks into the search bar to give it the focus, then types. The point x must lie inside the
    // pane: the one 96 px wide passes 48 in place of 100.
    void type(std::string_view text, float x = 100) {
        host.cx.simulate_mouse_down(host.window, {pui::px(x), pui::px(14)});
        host.cx.simulate_mouse_up(host.window, {pui::px(x), pui::px(14)});
        host.cx.simulate_input(host.window, text);
        host.cx.run_until_parked();
    }
    // Needs open() to have run, as the optional is dereferenced without a check.
    const WatchlistPanel& read() { return panel->read(host.cx.app()); }
    // Panel and window are resized together. The columns follow the size the panel is told, while
    // the window sets the room they are drawn in.
    void set_width(float w, float h = 400) {
        panel->update(host.cx.app(), [&](WatchlistPanel& p, pui::Context<WatchlistPanel>& cx) {
            p.set_size(w, h);
            cx.notify();
        });
        host.resize(w, h);
    }
    // The ink of the first text in the element at `path` that starts with `text`.
    pui::Bounds<pui::Pixels> ink(std::string_view path, std::string_view text) {
        // Walks the element's slice of the scene in paint order, skipping what is not text and
        // runs without a measurable extent. If nothing matches, the test is marked as failed but
        // goes on with empty bounds.
        const auto& scene = host.cx.scene(host.window);
        const auto& element = host.cx.element_of(host.window, path);
        for (auto i = element.primitives_begin; i < element.primitives_end; ++i) {
            const auto* run = std::get_if<pui::GlyphRun>(&scene.primitives()[i]);
            if (run && run->text.starts_with(text))
                if (auto extent = orvane::testing::scene_check_detail::extent_of(*run, host.cx.app().text_system()).first)
                    return *extent;
        }
        ADD_FAILURE() << "no text " << text << " in " << path;
        return {};
    }
};

TEST_F(WatchlistView, TheDefaultsSortedByVolumeAndTheSortHeads) {
    // One price, set before opening, gives a single row something to sort by; the three markets
    // are the defaults, as there is no file.
    store.lock()->update_price("ETH/USDT", 3050.5);
    open();
    EXPECT_EQ(host.text("sort-volume"), "24H VOL ▼");
    EXPECT_EQ(host.text("sort-price"), "PRICE ");  // "PRICE {}" without an arrow
    std::vector<std::string> rows;
    // Rows are named by their place in the table, so "0" is whichever row is on top.
    for (int i = 0; i < 3; ++i) rows.push_back(host.text(std::to_string(i)));
    EXPECT_EQ(rows, (std::vector<std::string>{"★ BTC BINANCE — — —", "★ ETH BINANCE $3050.50 — —", "★ SOL BINANCE — — —"}));

    // Pressing the active head turns its direction round; pressing another moves the arrow there,
    // starting with the largest first. That puts ETH, the one row with a price, on top.
    host.cx.simulate_mouse_down_on(host.window, "sort-volume");
    EXPECT_EQ(host.text("sort-volume"), "24H VOL ▲");
    host.cx.simulate_mouse_down_on(host.window, "sort-price");
    EXPECT_EQ(host.text("sort-price"), "PRICE ▼");
    EXPECT_EQ(host.text("sort-volume"), "24H VOL ");
    EXPECT_TRUE(host.text("0").starts_with("★ ETH BINANCE $3050.50"));

    // Unstarring from the table.
    host.cx.simulate_mouse_down_on(host.window, "watchlist-star-0");
    // After the sort, row 0 is ETH. Two rows are left, so there is no longer a row 2.
    EXPECT_FALSE(read().favorites().contains("binance", "ETH/USDT"));
    EXPECT_FALSE(host.shows("2"));
}

TEST_F(WatchlistView, NarrowWidthsDropTheVolumeThenTheBadges) {
    open(300, 400);
    EXPECT_FALSE(host.shows("sort-volume"));
    // Two dashes are left, for price and change; the third belonged to the volume.
    EXPECT_EQ(host.text("0"), "★ BTC BINANCE — —");
    set_width(260);
    EXPECT_EQ(host.text("0"), "★ BTC — —");
    // 75 and 60 are the narrow widths of the asset and 24H % columns, the same as in the column
    // arithmetic for a pane of 260.
    EXPECT_EQ(host.cx.bounds_of(host.window, "sort-asset").size.width.value, 75);
    EXPECT_EQ(host.cx.bounds_of(host.window, "sort-change").size.width.value, 60);
}

// From the smallest pane the grid gives (a tenth of a split, split again) to a wide one: every
// figure is whole or left out, a narrower pane never shows a part a wider one left out, and the
// header names the columns the rows show, each label over its column.
TEST_F(WatchlistView, EveryWidthShowsItsFiguresWholeUnderTheirHeader) {
    open(600, 300);
    panel->update(host.cx.app(), [](WatchlistPanel& p, pui::Context<WatchlistPanel>& cx) {
        fill_sample_watchlist(p, 104'567.25);  // with ADA at $0.0012300 and DOGE of okx
        cx.notify();
    });
    // Row 0 must stay BTC through the whole sweep, since the checks below look for BTC's figures
    // in it.
    host.cx.simulate_mouse_down_on(host.window, "sort-price");  // BTC first, "PRICE ▼" ends at its column's edge
    // Starts with every part shown, so the widest pane has nothing to be held against.
    std::string wider = "11111";
    std::set<std::string> looks;
    // Whole steps of 2 px are exact in a float, so the sweep does land on the 420 that is compared
    // further down.
    for (float w = 600; w >= 8; w -= 2) {
        set_width(w, 300);
        SCOPED_TRACE(testing::Message() << w << " px");
        EXPECT_THAT(orvane::testing::check_scene(host.cx, host.window), ::testing::IsEmpty());
        EXPECT_THAT(orvane::testing::cut_marks(host.cx, host.window, "watchlist-head"), ::testing::IsEmpty());
        EXPECT_THAT(orvane::testing::cut_marks(host.cx, host.window, "watchlist-scroll"), ::testing::IsEmpty());

        // What the row shows is read from its text. A figure counts only if it is there in full,
        // so a cut one would show up as a head without its column.
        const auto btc = host.text("0");
        const bool volume = btc.find("$1.84B") != std::string::npos, badge = btc.find("BINANCE") != std::string::npos,
                   change = btc.find("+2.41%") != std::string::npos, star = host.shows("watchlist-star-0"),
                   price = btc.find("$104567.25") != std::string::npos;
        EXPECT_EQ(host.shows("sort-volume"), volume);
        EXPECT_EQ(host.shows("sort-change"), change);
        EXPECT_EQ(host.shows("sort-price"), price);
        if (price) {
            EXPECT_EQ(btc.find("…"), std::string::npos) << "a base is cut only once the price is gone";
        }
        // Below 60 px the base itself may be shortened, so neither its text nor its place is
        // checked there.
        if (w >= 60) {
            EXPECT_TRUE(btc.starts_with(star ? "★ BTC" : "BTC")) << btc;
            EXPECT_NEAR(ink("sort-asset", "ASSET").left().value, ink("0", "BTC").left().value, 2);
        }
        // One digit for each part: 00111 is a row without volume and badge that still has change,
        // star and price.
        const std::string look = fmt::format("{:d}{:d}{:d}{:d}{:d}", volume, badge, change, star, price);
        // Compared digit by digit with the pane 2 px wider: a 0 may follow a 1, but a part that
        // has gone must not come back.
        for (std::size_t i = 0; i < look.size(); ++i) EXPECT_LE(look[i], wider[i]) << look << " after " << wider;
        wider = look;
        // Keeps each look that was met. The order check alone would also pass if several parts
        // vanished in one step.
        looks.insert(look);
        // The figure is set against the right edge of its head, so the ends are compared here, not
        // the starts as with the asset.
        if (price) {
            EXPECT_NEAR(ink("sort-price", "PRICE").right().value, ink("0", "$104567.25").right().value, 2);
        }
        if (w == 420) {  // room for the table's own widths
            EXPECT_EQ(host.cx.bounds_of(host.window, "sort-asset").size.width.value, 95);
            EXPECT_EQ(host.cx.bounds_of(host.window, "sort-change").size.width.value, 70);
            EXPECT_EQ(host.cx.bounds_of(host.window, "sort-volume").size.width.value, 70);
        }
    }
    // Volume, badges, change, star, price: each step of giving way is met on the way down.
    for (const char* look : {"11111", "01111", "00111", "00011", "00001", "00000"}) EXPECT_TRUE(looks.contains(look)) << look;
}

TEST_F(WatchlistView, ARefreshKeepsLiveValuesAndDropsMarketsNoLongerListed) {
    // A local registry that hides the fixture's; no panel is opened in this test.
    auto registry = data::GatewayRegistry::create(services(""));  // the default pairs of every default exchange
    WatchlistRow listed{"ETH/USDT", "ETH", "okx", 0, 3000, 1.5, 2e6};
    WatchlistRow gone{"GONE/USDT", "GONE", "binance", 5, {}, {}, {}};
    store.lock()->update_price("ETH/USDT", 3100);
    // The old rows are handed in beside the catalogue: one that is still listed passes on its live
    // values, one that is not gets no row.
    const auto rows = catalog_rows(*registry, {listed, gone}, store);
    // One row for each default pair on each default exchange, so the old rows neither add to the
    // catalogue nor double a market in it.
    EXPECT_EQ(rows.size(),
              data::GatewayRegistry::default_exchange_ids().size() * data::GatewayRegistry::default_symbol_pairs().size());
    // Points into rows, which is const and outlives it, so the pointer stays good for the checks
    // below.
    const WatchlistRow* eth = nullptr;
    for (const auto& r : rows) {
        EXPECT_NE(r.symbol, "GONE/USDT");
        if (r.exchange == "okx" && r.symbol == "ETH/USDT") eth = &r;
    }
    ASSERT_TRUE(eth);
    EXPECT_EQ(eth->change_24h_percent, 1.5);  // kept
    EXPECT_EQ(eth->quote_volume_24h, 2e6);
    EXPECT_EQ(eth->price, 3100);  // a kept row without a price takes the store's
    EXPECT_EQ(eth->base, "ETH");
}

TEST_F(WatchlistView, AnIdleTableDrawsNothingAndAMovedRowRepaintsWithinAQuarterSecond) {
    open();
    auto& window = host.cx.window(host.window);
    // Taken after open() has settled, so later counts show only the frames that the test itself
    // causes.
    const auto frames = window.frame_count();
    host.cx.advance_clock(3s);
    EXPECT_EQ(window.frame_count(), frames) << "no tick, no catalogue due: no frame";

    {
        // Changes a row the way a stream would: under the lock, with the version raised so that
        // the panel can tell something is new. The inner scope lets go of the lock before the
        // clock moves and the panel comes to look at the rows.
        auto rows = read().rows();
        std::lock_guard lock(rows->mutex);
        rows->rows.front().price = 123;
        ++rows->version;
    }
    host.cx.advance_clock(250ms);
    EXPECT_EQ(window.frame_count(), frames + 1);
    // One change gives one frame; the second that follows must not add another.
    host.cx.advance_clock(1s);
    EXPECT_EQ(window.frame_count(), frames + 1);
}

// The rows show the book's price of their market, which the market's other panes give it as well
// as the list's own stream.
TEST_F(WatchlistView, APriceTheBookGetsFromAnotherFeedRepaintsTheTable) {
    open();
    auto& window = host.cx.window(host.window);
    const auto frames = window.frame_count();
    // DOGE is not among the default stars, so its price reaches the store but no row.
    store.lock()->update_price("DOGE/USDT", 0.1);
    host.cx.advance_clock(1s);
    EXPECT_EQ(window.frame_count(), frames) << "a market the table does not show draws nothing";

    store.lock()->update_price("ETH/USDT", 3200);
    host.cx.advance_clock(250ms);
    EXPECT_EQ(window.frame_count(), frames + 1);
    // ETH stays in row 1: the table is sorted by volume, which no row has, so a new price does not
    // move it.
    EXPECT_TRUE(host.text("1").starts_with("★ ETH BINANCE $3200.00")) << host.text("1");
    host.cx.advance_clock(1s);
    EXPECT_EQ(window.frame_count(), frames + 1);
}

TEST_F(WatchlistView, AnEmptySetSaysHowToStar) {
    // An empty array has to be written, because a missing file would bring up the three defaults.
    std::ofstream(file) << "[]";
    open();
    EXPECT_EQ(host.text("watchlist-empty"), "No starred symbols yet. Use the search bar above to find and star symbols.");
    // A narrow pane wraps it between words.
    set_width(170);
    // Wrapping may break the sentence into lines, but not cut a word or lose one, so the text read
    // back is still whole.
    EXPECT_THAT(orvane::testing::cut_marks(host.cx, host.window, "watchlist-empty"), ::testing::IsEmpty());
    EXPECT_THAT(orvane::testing::check_scene(host.cx, host.window), ::testing::IsEmpty());
    EXPECT_EQ(host.text("watchlist-empty"), "No starred symbols yet. Use the search bar above to find and star symbols.");
}

TEST_F(WatchlistView, SearchShowsFavouritesFirstAndStarsFromTheResults) {
    open();
    // Blanks do not count as a search, and the table stays in place of the results.
    type("   ");
    EXPECT_FALSE(host.shows("watchlist-search-dropdown"));
    EXPECT_TRUE(host.shows("sort-asset"));

    // The two words find BTC/USDT although the slash was not typed. The starred market leads, and
    // the results take the table's place.
    type("btc usdt");
    EXPECT_FALSE(host.shows("sort-asset"));
    EXPECT_EQ(host.text("watchlist-search-0"), "BTC/USDT BINANCE ★");
    EXPECT_EQ(host.text("watchlist-search-1"), "BTC/USDT BINANCECOINM ☆");
    // Pressing a result turns its star on, and the next press turns it off again.
    host.cx.simulate_mouse_down_on(host.window, "watchlist-search-1");
    EXPECT_TRUE(read().favorites().contains("binancecoinm", "BTC/USDT"));
    EXPECT_EQ(host.text("watchlist-search-1"), "BTC/USDT BINANCECOINM ★");  // the query stays
    host.cx.simulate_mouse_down_on(host.window, "watchlist-search-1");
    EXPECT_FALSE(read().favorites().contains("binancecoinm", "BTC/USDT"));
}

// In a narrow pane a long exchange name gives way with "…" before the star, which stays clear.
TEST_F(WatchlistView, SearchResultsKeepTheirStarClearInANarrowPane) {
    open(96, 400);
    type("coinbase", 48);
    // The reference is used throughout the loop, which only reads; a new frame in between could
    // replace the scene.
    const auto& scene = host.cx.scene(host.window);
    bool shortened = false;
    // Rows further down than the visible list have bounds but are not seen, so the loop ends at
    // the first one past this edge.
    const float dropdown_bottom = host.cx.bounds_of(host.window, "watchlist-search-dropdown").bottom().value;
    for (int i = 0; host.shows(fmt::format("watchlist-search-{}", i)); ++i) {
        const auto id = fmt::format("watchlist-search-{}", i);
        if (host.cx.bounds_of(host.window, id).bottom().value > dropdown_bottom) break;  // scrolled out of sight
        SCOPED_TRACE(id);
        const auto& element = host.cx.element_of(host.window, id);
        // A star that is not found leaves star_left at 0, which the check after the inner loop
        // catches.
        float names_right = 0, star_left = 0, star_right = 0;
        for (auto p = element.primitives_begin; p < element.primitives_end; ++p) {
            const auto* run = std::get_if<pui::GlyphRun>(&scene.primitives()[p]);
            if (!run) continue;
            const auto extent = orvane::testing::scene_check_detail::extent_of(*run, host.cx.app().text_system()).first;
            if (!extent) continue;
            // The star is known by being a whole run of its own. For the names, only the ink
            // inside their clip counts, since a text may reach further than what is shown of it.
            if (run->text == "★" || run->text == "☆") star_left = extent->left().value, star_right = extent->right().value;
            else names_right = std::max(names_right, extent->intersect(run->content_mask.bounds).right().value);
            shortened = shortened || run->text.ends_with("…");
        }
        EXPECT_GT(star_left, 0);
        EXPECT_LE(names_right, star_left);
        EXPECT_LE(star_right, host.cx.bounds_of(host.window, id).right().value) << "the star is in its row";
    }
    // Guards the test itself: if no name had to be shortened, the checks above would have shown
    // nothing about giving way.
    EXPECT_TRUE(shortened) << "no name was long enough to give way";
    EXPECT_THAT(orvane::testing::cut_marks(host.cx, host.window, "watchlist-search-dropdown"), ::testing::IsEmpty());
}

TEST_F(WatchlistView, TheStreamOpensOneBridgePerStarredMarketAndDropsItAfterUnstarring) {
    auto sim = *MarketSim::start({.tick_interval = 50ms});
    // Two markets that the double lists and one that it does not, on two exchanges.
    std::ofstream(file) << R"(["binance:BTC/USDT","okx:ETH/USDT","binance:NOPE/USDT"])";
    open(420, 400, {}, sim->base_url());
    ASSERT_TRUE(host.pump_until([&] { return sim->open_connections() == 2; }));  // NOPE has no row

    // Live values reach the rows and the trade store.
    ASSERT_TRUE(host.pump_until([&] {
        std::lock_guard lock(read().rows()->mutex);
        for (const auto& r : read().rows()->rows)
            if (r.exchange == "okx" && r.symbol == "ETH/USDT") return r.price > 0 && r.quote_volume_24h.has_value();
        return false;
    }));
    EXPECT_TRUE(store.lock()->last_price("ETH/USDT").has_value());

    // The press removes a star that was set, and the market's connection has to close with it
    // while the one for BTC stays open.
    panel->update(host.cx.app(), [](WatchlistPanel& p, auto&) { p.toggle_favorite("okx", "ETH/USDT"); });
    ASSERT_TRUE(host.pump_until([&] { return sim->open_connections() == 1; }));
}

// A favourite of an exchange whose symbols come after the others' gets its row, and its stream,
// as soon as they come, not at the next timed walk of the catalogue; the extra walks ask the
// service for nothing.
TEST_F(WatchlistView, AFavouriteOfALateCatalogueShowsAsSoonAsItArrives) {
    auto sim = *MarketSim::start({.tick_interval = 50ms});
    std::ofstream(file) << R"(["binancecoinm:BTC/USD"])";  // not among the default pairs
    // Answers are held back from before the panel opens, so not even its first request gets
    // through by itself.
    sim->hold_http(true);
    open(420, 400, {}, sim->base_url());
    const auto late = [](const MarketSim::SeenRequest& r) { return r.target.ends_with("exchange=binancecoinm"); };
    // Remembers requests by their place in the double's list, so that each is released once
    // although the list is walked again on every pump.
    std::set<std::size_t> released;
    const auto release_all_but_the_late_one = [&] {
        const auto seen = sim->requests();
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (!late(seen[i]) && released.insert(i).second) sim->release_http(i);
    };
    // The release is repeated inside the wait because new requests may appear once earlier ones
    // are answered. It ends when the exchange list and two other catalogues are in, while the late
    // one is still held.
    ASSERT_TRUE(host.pump_until([&] {
        release_all_but_the_late_one();
        return registry->loaded_exchanges() && registry->has_symbols("binance") && registry->has_symbols("okx");
    }));
    // Two seconds leave room for further walks of the catalogue, none of which may make up a row
    // for the favourite.
    host.cx.advance_clock(2s);
    EXPECT_TRUE(host.shows("watchlist-empty")) << "no row for the favourite while its catalogue is held";

    const auto seen = sim->requests();
    const auto held = std::find_if(seen.begin(), seen.end(), late);
    ASSERT_NE(held, seen.end());
    // The held request's place in the list is the number it is released by.
    sim->release_http(static_cast<std::size_t>(held - seen.begin()));
    ASSERT_TRUE(host.pump_until([&] { return host.shows("0"); }, 3000ms)) << "a timed walk would come after 2 min";
    EXPECT_TRUE(host.text("0").starts_with("★ BTC BINANCECOINM")) << host.text("0");
    ASSERT_TRUE(host.pump_until([&] { return sim->open_connections() == 1; }));

    // Counts requests by target. Each must have been asked for once, so a walk prompted by an
    // arriving catalogue uses what is already loaded.
    std::map<std::string, int> asked;
    for (const auto& r : sim->requests()) ++asked[r.target];
    for (const auto& [target, times] : asked) EXPECT_EQ(times, 1) << target;
    sim->hold_http(false);
}

}  // namespace
