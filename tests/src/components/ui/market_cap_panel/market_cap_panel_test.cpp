/*
 * Checks the market cap panel, first its formatting and tile rules as plain functions, then the
 * whole pane on a local simulator. The fixture points the list and the stream at the simulator
 * through environment variables, a test sets the assets, and open() creates the panel and moves
 * the simulated clock on until the list is drawn. The variables and the assets have to be in place
 * before open(). The tests then read texts, row and tile counts, and tile boxes from the painted
 * window.
 */
#include "src/components/ui/market_cap_panel/market_cap_panel.hpp"

#include "tests/support/panel_window.hpp"
#include "tools/info-sim/info_sim.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace pui = platform::ui;
using namespace orvane::ui;
using orvane::testing::open_panel_window;
using orvane::testing::settle;
using orvane::testing::text_color_of;
using orvane::tools::InfoSim;
using orvane::tools::WsStep;

// Builds one asset as the simulator serves it, with every number written as a JSON string. The
// symbol doubles as the id and starts the name, so "BTC" is called "BTC coin". Nothing is escaped,
// so the arguments must hold no quotes or backslashes.
std::string asset_json(const std::string& symbol, int rank, const std::string& cap, const std::string& change = "1.5",
                       const std::string& price = "100") {
    return fmt::format(R"({{"id":"{}","rank":"{}","symbol":"{}","name":"{} coin","marketCapUsd":"{}","priceUsd":"{}",)"
                       R"("volumeUsd24Hr":"1000000","changePercent24Hr":"{}"}})",
                       symbol, rank, symbol, symbol, cap, price, change);
}

TEST(MarketCapFormats, PricesAndChanges) {
    // The smaller the price, the more decimals: two at 1234.5, three at 1, four at 0.5, and seven
    // at 0.001 and at zero.
    const std::pair<double, const char*> prices[] = {
        {1234.5, "$1234.50"}, {1, "$1.000"}, {0.5, "$0.5000"}, {0.001, "$0.0010000"}, {0, "$0.0000000"}};
    for (const auto& [price, text] : prices) EXPECT_EQ(format_market_cap_price(price), text) << price;
    EXPECT_EQ(format_change_percent(0), "+0.00%");
    EXPECT_EQ(format_change_percent(-1.234), "-1.23%");
    // A fall too small to show reads as none, in the gaining colour.
    EXPECT_EQ(format_change_percent(-0.001), "+0.00%");
    // The loss test agrees with the shown text: -0.001 prints as zero and is no loss, while -0.005
    // already counts as one.
    EXPECT_FALSE(change_is_loss(-0.001));
    EXPECT_TRUE(change_is_loss(-0.005));
}

TEST(MarketCapTiles, ColourAndSizeFollowTheChangeAndTheTile) {
    // Changes of 5 % and more, up or down, get the strong background with light text; 4.99 gets
    // the pale one with dark text. Zero has a neutral colour of its own.
    struct Colour {
        double change;
        std::uint32_t background, text;
    } const colours[] = {{5, 0x16A34A, 0xF8FAFC},
                         {4.99, 0x86EFAC, 0x020617},
                         {-5, 0xDC2626, 0xF8FAFC},
                         {-4.99, 0xFCA5A5, 0x020617},
                         {0, 0x475569, 0xF8FAFC}};
    for (const auto& c : colours) {
        const auto look = treemap_tile_look(100, 100, "BTC", c.change);
        EXPECT_EQ(look.background, c.background) << c.change;
        EXPECT_EQ(look.text, c.text) << c.change;
    }
    using Size = TreemapTileLook::Size;
    // A large tile needs both 90 px of width and 70 px of height: 89 x 200 fails on the first and
    // 90 x 69 on the second. At 41 px wide even a tall tile drops its symbol.
    struct Shape {
        float w, h;
        Size size;
        bool symbol;
    } const shapes[] = {{89, 200, Size::Medium, true},
                        {90, 69, Size::Medium, true},
                        {90, 70, Size::Large, true},
                        {54, 29, Size::Small, true},
                        {41, 100, Size::Small, false}};
    for (const auto& s : shapes) {
        const auto look = treemap_tile_look(s.w, s.h, "BTC", 0);
        EXPECT_EQ(look.size, s.size) << s.w << " x " << s.h;
        EXPECT_EQ(look.symbol_shown, s.symbol) << s.w << " x " << s.h;
    }
    EXPECT_EQ(treemap_tile_look(200, 100, "DOGE", 0).symbol_font, 22) << "76.7 clamped";
    EXPECT_EQ(treemap_tile_look(60, 40, "", 0).symbol_font, 14.5f) << "an empty symbol counts as one byte";
}

struct MarketCapPane : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        // Both addresses come from the running simulator, so start() has to come first, and a
        // panel may only be created after both are set.
        setenv("ORVANE_CAP_URL", (sim.base_url() + "/api/market-caps?limit=50").c_str(), 1);
        setenv("ORVANE_CAP_WS_URL", (sim.ws_url() + "/ws/market-caps").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ORVANE_CAP_URL");
        unsetenv("ORVANE_CAP_WS_URL");
    }
    // A pane of the size, after its feed's list arrived.
    void open(float width, float height) {
        // Lets go of the panel from an earlier call, so a test that opens several sizes holds one
        // at a time.
        panel.reset();
        window = open_panel_window(cx, width, height, [&](pui::App& app) {
            panel = create_market_cap_panel(app, width, height);
            return *panel;
        });
        // The panel redraws when its 250 ms poll sees the list arrive.
        ASSERT_TRUE(settle(cx, [&] {
            // Time in the test stands still unless moved, so each try advances it by one poll
            // interval.
            cx.advance_clock(std::chrono::milliseconds(250));
            // Either view will do, as both appear only once there are assets to show.
            return shows("market-cap-treemap") || shows("market-cap-table-scroll");
        }));
    }
    bool shows(std::string_view id) { return orvane::testing::shows(cx, window, id); }
    // Matches the start of the element's own name, so "tile-A" also counts tiles of assets such as
    // A1 and A60.
    int count_prefixed(std::string_view prefix) {
        int n = 0;
        for (const auto& e : cx.scene(window).elements())
            if (e.id.name().starts_with(prefix)) ++n;
        return n;
    }

    // Declared first so that it is destroyed last, after the panel and the app context that talk
    // to it.
    InfoSim sim;
    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<MarketCapPanel>> panel;
};

TEST_F(MarketCapPane, HeaderFiguresAndColumnsFollowTheWidth) {
    sim.set_market_caps({asset_json("BTC", 1, "900000000000"), asset_json("ETH", 2, "600000000000", "-1.234")});
    // Each pair of widths stands just below and on an edge: volume and coin names appear at 280,
    // the market cap column at 380 and the dominance at 470.
    struct Case {
        float width;
        bool volume, dominance, names, wide_columns;
    } const cases[] = {{279, false, false, false, false}, {280, true, false, true, false}, {379, true, false, true, false},
                       {380, true, false, true, true},    {469, true, false, true, true},  {470, true, true, true, true}};
    for (const auto& c : cases) {
        open(c.width, 300);
        // The rows and the table head exist only in table mode, so every newly opened panel is
        // switched first.
        cx.simulate_click_on(window, "mode-btn-TABLE");
        cx.run_until_parked();
        EXPECT_EQ(cx.text_of(window, "market-cap-total"), "MCap: $1.50T");
        EXPECT_EQ(shows("market-cap-volume"), c.volume) << c.width;
        EXPECT_EQ(shows("market-cap-dominance"), c.dominance) << c.width;
        EXPECT_EQ(cx.text_of(window, "market-row-BTC").find("BTC coin") != std::string::npos, c.names) << c.width;
        EXPECT_EQ(cx.text_of(window, "market-cap-table-head").find("MARKET CAP") != std::string::npos, c.wide_columns) << c.width;
    }
    // Reads the window of the last case, the only width here that shows the dominance, so 470 has
    // to stay last. The figure is 900 of 1500 billion, or 60 %.
    EXPECT_EQ(cx.text_of(window, "market-cap-dominance"), "BTC Dom: 60.0%");
    EXPECT_EQ(cx.text_of(window, "market-change-ETH"), "-1.23%");
    EXPECT_EQ(text_color_of(cx, window, "market-change-ETH"), pui::color_hex(quenril::Theme::global(cx.app()).colors.bearish));
}

TEST_F(MarketCapPane, AnEmptyFeedWaitsForTheStream) {
    setenv("ORVANE_REST_URL", sim.base_url().c_str(), 1);
    // Does not go through open(), which waits for a treemap or a table and would fail on an empty
    // feed.
    window = open_panel_window(cx, 400, 300, [&](pui::App& app) { return create_market_cap_panel(app, 400, 300); });
    cx.advance_clock(std::chrono::milliseconds(500));
    EXPECT_EQ(cx.text_of(window, "market-cap-empty"), "Connecting to market cap stream… Streaming live capitalization");
    EXPECT_EQ(cx.text_of(window, "market-cap-total"), "MCap: $0");
    // Cleared here because TearDown removes only the two variables that SetUp sets.
    unsetenv("ORVANE_REST_URL");
}

TEST_F(MarketCapPane, TableShowsFiftyOfSixtyAndTheTotalsCountAll) {
    std::vector<std::string> assets;
    // Sixty assets of one billion each: the total of $60.00B shows that the ten without a table
    // row are still counted.
    for (int i = 1; i <= 60; ++i) assets.push_back(asset_json(fmt::format("A{}", i), i, "1000000000"));
    sim.set_market_caps(assets);
    open(400, 600);
    EXPECT_EQ(count_prefixed("tile-A"), 20) << "the treemap shows the 20 largest";
    cx.simulate_click_on(window, "mode-btn-TABLE");
    // Clicked twice on purpose, to show that the button selects the table and does not toggle it.
    cx.simulate_click_on(window, "mode-btn-TABLE");
    cx.run_until_parked();
    EXPECT_EQ(panel->read(cx.app()).mode, orvane::data::MarketCapMode::Table) << "a second click keeps the table";
    EXPECT_EQ(count_prefixed("market-row-"), 50);
    EXPECT_EQ(cx.text_of(window, "market-cap-total"), "MCap: $60.00B");
}

TEST_F(MarketCapPane, TreemapTilesFillTheAreaBelowTheHeader) {
    // The area is 600 x 400 below the 32 px header.
    sim.set_market_caps({asset_json("A", 1, "6"), asset_json("B", 2, "6"), asset_json("C", 3, "4"), asset_json("D", 4, "3"),
                         asset_json("E", 5, "2"), asset_json("F", 6, "2"), asset_json("G", 7, "1")});
    // 432 is the 400 px of the tile area plus the 32 px header.
    open(600, 432);
    const auto area = cx.bounds_of(window, "market-cap-treemap");
    struct Tile {
        const char* id;
        // The caps add up to 24 on 240,000 square pixels, so one unit is worth 10,000. A and B
        // hold 12 units, half the width, at 300 x 200 each. C and D share the next 7 units: 70,000
        // over a width of 300 is 233.33 high, and C takes 40,000 / 233.33 = 171.43 of the width.
        // E, F and G fill the remaining 166.67.
        float x, y, w, h;
    } const tiles[] = {{"tile-A-0", 0, 0, 300, 200},
                       {"tile-B-1", 0, 200, 300, 200},
                       {"tile-C-2", 300, 0, 171.43f, 233.33f},
                       {"tile-D-3", 471.43f, 0, 128.57f, 233.33f},
                       {"tile-E-4", 300, 233.33f, 120, 166.67f},
                       {"tile-F-5", 420, 233.33f, 120, 166.67f},
                       {"tile-G-6", 540, 233.33f, 60, 166.67f}};
    for (const auto& t : tiles) {
        const auto b = cx.bounds_of(window, t.id);
        // Positions are taken from the corner of the tile area, and the tolerance covers the two
        // decimals of the expected values.
        EXPECT_NEAR((b.origin.x - area.origin.x).value, t.x, 0.05f) << t.id;
        EXPECT_NEAR((b.origin.y - area.origin.y).value, t.y, 0.05f) << t.id;
        EXPECT_NEAR(b.size.width.value, t.w, 0.05f) << t.id;
        EXPECT_NEAR(b.size.height.value, t.h, 0.05f) << t.id;
    }
}

TEST_F(MarketCapPane, StreamUpdatesRedrawAndDroppingThePanelStopsTheFeed) {
    sim.set_market_caps({asset_json("BTC", 1, "900", "1.5", "100")});
    // The update carries only the id and a price, and the list gave 100, so a row reading $2500.00
    // can only come from the stream.
    sim.queue_script("/ws/market-caps",
                     {WsStep::pause(std::chrono::milliseconds(300)),
                      WsStep::send(R"({"type":"update","data":[{"id":"BTC","priceUsd":"2500"}]})"), WsStep::receive()});
    open(400, 300);
    cx.simulate_click_on(window, "mode-btn-TABLE");
    // The clock moves on at every try, since the change is drawn when a later poll notices it.
    ASSERT_TRUE(settle(cx, [&] {
        cx.advance_clock(std::chrono::milliseconds(250));
        return cx.text_of(window, "market-row-BTC").find("$2500.00") != std::string::npos;
    }));
    // Taken before the panel is dropped, so the feed can still be examined afterwards.
    const auto feed = panel->read(cx.app()).feed();
    // The fixture's handle is released as well as the window's panel; only then is the feed
    // expected to be cancelled.
    panel.reset();
    orvane::testing::drop_panel(cx, window);
    EXPECT_TRUE(feed->cancel.is_cancelled());
}

}  // namespace
