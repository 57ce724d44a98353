/*
 * Follows market cap data from its JSON records through the shared feed to the figures and treemap
 * tiles drawn from it. Messages are parsed, then merged into a MarketCapFeed, whose version
 * counter goes up with each change so that readers can notice it. The format and treemap tests are
 * pure calculations with fixed inputs. The last tests cover the service addresses, which come from
 * environment variables, and a full run of the stream against a local simulator. Variables are
 * process-wide, so tests that set them also clear them.
 */
#include "platform/runtime/runtime.hpp"
#include "src/data/market_cap_feed.hpp"
#include "tools/info-sim/info_sim.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

using namespace orvane::data;
using orvane::tools::InfoSim;
using orvane::tools::WsStep;
namespace json = platform::json;

MarketCapAsset ranked_asset(std::string id, std::string rank, std::string cap) {
    return {.id = std::move(id),
            .rank = std::move(rank),
            .symbol = "S",
            .name = "N",
            .market_cap_usd = std::move(cap),
            .price_usd = "1",
            .volume_usd_24hr = "2",
            .change_percent_24hr = "0.5"};
}

std::vector<std::string> ids(const std::vector<MarketCapAsset>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.id);
    return out;
}

TEST(MarketCapRecords, AssetAndMessageReading) {
    auto empty = json::from_text<MarketCapAsset>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, MarketCapAsset{});
    // An array is read by position in member order: the seventh element is the volume, and null
    // leaves the optional change unset.
    auto listed = json::from_text<MarketCapAsset>(R"(["btc","1","BTC","Bitcoin","9","8","7",null])");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->volume_usd_24hr, "7");
    EXPECT_FALSE(listed->change_percent_24hr);
    // Figures must be JSON strings: a number is refused, not converted. A repeated member is
    // refused as well.
    EXPECT_FALSE(json::from_text<MarketCapAsset>(R"({"rank":1})"));
    EXPECT_FALSE(json::from_text<MarketCapAsset>(R"({"id":"a","id":"b"})"));
    // One invalid asset discards the whole message.
    EXPECT_FALSE(json::from_text<MarketCapWsMessage>(R"({"type":"snapshot","data":[{"rank":1},{"id":"x"}]})"));
    auto pair = json::from_text<MarketCapWsMessage>(R"(["update",[{"id":"x"}]])");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->type, "update");
}

TEST(MarketCapFeedState, SnapshotAndMergeRules) {
    MarketCapFeed feed;
    apply_market_cap_message(feed, {"snapshot", {}});
    EXPECT_EQ(feed.version.load(), 0u);  // an empty message changes nothing

    apply_market_cap_message(feed, {"snapshot", {ranked_asset("b", "2", "5"), ranked_asset("a", "1", "9")}});
    EXPECT_EQ(ids(feed.assets), (std::vector<std::string>{"b", "a"}));  // as received
    EXPECT_EQ(feed.version.load(), 1u);

    // Name, volume and change are left out and the price is empty, so the merge rules for given,
    // empty and absent figures can be told apart.
    MarketCapAsset update{.id = "a", .rank = "7", .symbol = "Z", .market_cap_usd = "10", .price_usd = ""};
    // Merges instead of replacing: b is not in the update and stays. The list is then sorted by
    // rank as a number, a 1, b 2, c 10. The unreadable ranks of x and e come last, so only the
    // first three places are compared.
    apply_market_cap_message(
        feed, {"update", {update, ranked_asset("x", "x", "1"), ranked_asset("c", "10", "1"), ranked_asset("e", "", "1")}});
    const auto& list = feed.assets;
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(ids({list.begin(), list.begin() + 3}), (std::vector<std::string>{"a", "b", "c"}));
    const auto& a = list[0];
    EXPECT_EQ(a.rank, "1");            // rank, symbol and name stay
    EXPECT_EQ(a.symbol, "S");
    EXPECT_EQ(a.market_cap_usd, "10");  // a figure given replaces
    EXPECT_EQ(a.price_usd, "1");        // an empty one does not
    EXPECT_EQ(a.change_percent_24hr, "0.5");  // an absent change does not
    EXPECT_EQ(feed.version.load(), 2u);

    // For the change an empty text is a value and replaces the old one, unlike for the price; only
    // an absent change is skipped. The unknown type "tick" is merged like an update.
    MarketCapAsset cleared{.id = "b", .change_percent_24hr = ""};
    apply_market_cap_message(feed, {"tick", {cleared}});
    EXPECT_EQ(feed.assets[1].change_percent_24hr, "");
}

TEST(MarketCapFormat, CompactDollars) {
    // Trillions and billions get two decimals, millions one, and anything below a million is
    // written whole. Negative zero loses its sign.
    const std::pair<double, const char*> cases[] = {
        {1.5e12, "$1.50T"}, {2.345e9, "$2.35B"}, {2.5e6, "$2.5M"}, {999999, "$999999"},
        {-5, "$-5"},        {0, "$0"},           {-0.0, "$0"},     {std::numeric_limits<double>::infinity(), "—"},  // no "$infT"
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_usd_compact(value), text);
    EXPECT_EQ(figure_value("+1.5"), 1.5);
    EXPECT_EQ(figure_value("abc"), 0);
    // The text would parse as infinity, but only finite figures count, so it gives 0 like
    // unreadable text.
    EXPECT_EQ(figure_value("inf"), 0);
    EXPECT_EQ(figure_value(""), 0);
}

struct Box {
    float x, y, w, h;
};

void expect_tiles(const std::vector<TreemapTile>& tiles, const std::vector<Box>& boxes) {
    // Ends the helper on a count mismatch, before the loop could index past the shorter list.
    ASSERT_EQ(tiles.size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // The expected boxes are rounded to two decimals, hence the tolerance.
        EXPECT_NEAR(tiles[i].x, boxes[i].x, 0.01) << i;
        EXPECT_NEAR(tiles[i].y, boxes[i].y, 0.01) << i;
        EXPECT_NEAR(tiles[i].w, boxes[i].w, 0.01) << i;
        EXPECT_NEAR(tiles[i].h, boxes[i].h, 0.01) << i;
    }
}

// Ids number the inputs from a0 in the order given, so a tile can be traced back to its figure
// after sorting.
std::vector<MarketCapAsset> caps(std::initializer_list<const char*> values) {
    std::vector<MarketCapAsset> out;
    int i = 0;
    for (const char* v : values) out.push_back(ranked_asset("a" + std::to_string(i++), "1", v));
    return out;
}

TEST(Treemap, SquarifiedLayout) {
    expect_tiles(squarify_treemap(caps({"5"}), 300, 200), {{0, 0, 300, 200}});
    expect_tiles(squarify_treemap(caps({"1", "1"}), 200, 100), {{0, 0, 100, 100}, {100, 0, 100, 100}});
    // Given out of order: the layout sorts by market cap.
    const auto tiles = squarify_treemap(caps({"2", "6", "4", "1", "6", "3", "2"}), 600, 400);
    expect_tiles(tiles, {{0, 0, 300, 200},
                         {0, 200, 300, 200},
                         {300, 0, 171.43f, 233.33f},
                         {471.43f, 0, 128.57f, 233.33f},
                         {300, 233.33f, 120, 166.67f},
                         {420, 233.33f, 120, 166.67f},
                         {540, 233.33f, 60, 166.67f}});
    // The two equal caps of 6 keep the order in which they were given.
    EXPECT_EQ(tiles[0].asset.id, "a1");
    EXPECT_EQ(tiles[1].asset.id, "a4");
}

TEST(Treemap, SelectionAndDegenerateAreas) {
    // Empty, zero, negative and unreadable caps get no tile. An area with a side of only 4 gives
    // no tiles either, whichever side it is.
    EXPECT_TRUE(squarify_treemap(caps({"", "0", "-3", "many"}), 300, 200).empty());
    EXPECT_EQ(squarify_treemap(caps({"", "7"}), 300, 200).size(), 1u);
    EXPECT_TRUE(squarify_treemap(caps({"1"}), 300, 4).empty());
    EXPECT_TRUE(squarify_treemap(caps({"1"}), 4, 300).empty());

    std::vector<MarketCapAsset> many;
    for (int i = 1; i <= 25; ++i) many.push_back(ranked_asset(std::to_string(i), "1", std::to_string(i)));
    const auto tiles = squarify_treemap(many, 800, 600);
    // Only the 20 largest of the 25 are laid out, so the smallest id left is 6. Their tiles still
    // fill the whole area, because shares are taken from the chosen caps alone.
    ASSERT_EQ(tiles.size(), 20u);
    double area = 0;
    for (const auto& t : tiles) {
        EXPECT_GE(std::stoi(t.asset.id), 6);
        area += static_cast<double>(t.w) * t.h;
    }
    EXPECT_NEAR(area, 800.0 * 600.0, 1.0);
}

// Clears the address variables before and after each test, so neither the caller's environment nor
// an earlier test decides the result. APPDATA is pointed at a path not expected to exist.
class MarketCapAddress : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const char* name : {"ORVANE_CAP_URL", "ORVANE_CAP_WS_URL", "ORVANE_REST_URL", "ORVANE_API_URL"}) unsetenv(name);
        setenv("APPDATA", "/nonexistent-orvane-test", 1);
    }
};

TEST_F(MarketCapAddress, FromTheEnvironmentOrTheServiceBase) {
    EXPECT_FALSE(market_cap_rest_url());
    EXPECT_FALSE(market_cap_ws_url());
    // Both trailing slashes are dropped before the path is added. The stream address keeps host
    // and port and takes its scheme from the base: https gives wss, http gives ws.
    setenv("ORVANE_REST_URL", "https://svc.example.com:8443//", 1);
    EXPECT_EQ(market_cap_rest_url(), "https://svc.example.com:8443/api/market-caps?limit=50");
    EXPECT_EQ(market_cap_ws_url(), "wss://svc.example.com:8443/ws/market-caps");
    setenv("ORVANE_REST_URL", "http://127.0.0.1:9000/", 1);
    EXPECT_EQ(market_cap_ws_url(), "ws://127.0.0.1:9000/ws/market-caps");
    // A blank override counts as unset, so the service base is used. Any other value is taken
    // exactly as written, spaces included.
    setenv("ORVANE_CAP_URL", "   ", 1);
    EXPECT_EQ(market_cap_rest_url(), "http://127.0.0.1:9000/api/market-caps?limit=50");
    setenv("ORVANE_CAP_URL", " http://caps/x ", 1);
    EXPECT_EQ(market_cap_rest_url(), " http://caps/x ");
}

TEST(MarketCapStream, LoadsThenFollowsTheStreamAcrossReconnects) {
    InfoSim sim;
    ASSERT_TRUE(sim.start());
    // The numeric rank makes the first asset invalid. In the REST list just that asset is skipped,
    // whereas in a stream message it would discard everything.
    sim.set_market_caps({R"({"id":"bad","rank":1})", R"({"id":"btc","rank":"1","marketCapUsd":"9"})"});
    // One script serves one connection. The first sends a snapshot and a line that must be
    // ignored, then drops, which forces the reconnect that picks up the second script.
    sim.queue_script("/ws/market-caps",
                     {WsStep::send(R"({"type":"snapshot","data":[{"id":"eth","rank":"2"},{"id":"btc","rank":"1"}]})"),
                      WsStep::send("not json"), WsStep::drop()});
    sim.queue_script("/ws/market-caps", {WsStep::send(R"({"type":"update","data":[{"id":"sol","rank":"5"}]})")});
    setenv("ORVANE_CAP_URL", (sim.base_url() + "/api/market-caps?limit=50").c_str(), 1);
    setenv("ORVANE_CAP_WS_URL", (sim.ws_url() + "/ws/market-caps").c_str(), 1);

    platform::runtime::Runtime runtime;
    auto feed = std::make_shared<MarketCapFeed>();
    // The task holds its own reference to the feed. The short delay keeps the reconnect from
    // slowing the test.
    auto task = runtime.spawn(
        [feed] { return run_market_cap_stream(feed, MarketCapStreamOptions{.reconnect_delay = std::chrono::milliseconds(50)}); });
    // The third asset arrives only on the second connection: one after the REST load, two after
    // the snapshot, three after the update.
    ASSERT_TRUE(InfoSim::wait_until([&] { return feed->copy_assets().size() == 3; }));
    EXPECT_EQ(ids(feed->copy_assets()), (std::vector<std::string>{"btc", "eth", "sol"}));
    // The unreadable line did not raise the version, or this would be 4.
    EXPECT_EQ(feed->version.load(), 3u);  // the REST load, the snapshot, the update
    EXPECT_EQ(sim.connections("/ws/market-caps"), 2);

    feed->cancel.cancel();
    // Cancelling must end the task instead of leading to another reconnect.
    EXPECT_TRUE(InfoSim::wait_until([&] { return task.is_finished(); }));
    unsetenv("ORVANE_CAP_URL");
    unsetenv("ORVANE_CAP_WS_URL");
}

}  // namespace
