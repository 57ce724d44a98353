#include "platform/log/capture.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/data/bridge/bridge.hpp"
#include "src/data/bridge/history_jobs.hpp"
#include "src/data/candle_feed.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gtest/gtest.h>

using namespace orvane::data;
using orvane::tools::MarketSim;
using orvane::tools::MarketSimOptions;

namespace {

json::Value value_of(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

using orvane::data::testing::services_for;

AuthSession session_with(std::string access, std::string refresh) {
    AuthSession s;
    s.user_id = "u1";
    s.email = "trader@example.com";
    s.access_token = std::move(access);
    s.refresh_token = std::move(refresh);
    return s;
}

tl::expected<std::vector<OhlcvCandle>, std::string> fetch(const BridgeConfig& config, const GatewayServices& services,
                                                          std::optional<std::int64_t> until = std::nullopt) {
    auto result = platform::runtime::http_runtime().block_on(GatewayBridge::fetch_history(config, until, services));
    if (!result) return tl::unexpected(result.error().message);
    return *result;
}

std::size_t history_requests(const MarketSim& sim) {
    std::size_t n = 0;
    for (const auto& r : sim.requests()) n += r.target.starts_with("/api/v1/ohlcv") ? 1 : 0;
    return n;
}

using Load = platform::runtime::JoinHandle<tl::expected<std::vector<OhlcvCandle>, std::string>>;

// A load started as a task of its own, so that several are under way at once.
Load start_load(const BridgeConfig& config, const GatewayServices& services,
                HistoryFreshness freshness = HistoryFreshness::cached) {
    return platform::runtime::http_runtime().spawn(GatewayBridge::fetch_history(config, std::nullopt, services, freshness));
}

template <typename T>
tl::expected<T, std::string> result_of(platform::runtime::JoinHandle<tl::expected<T, std::string>>& load) {
    auto joined = platform::runtime::http_runtime().block_on(load.join());
    if (!joined) return tl::unexpected(joined.error().message);
    if (!*joined) return tl::unexpected(joined->error().message);
    return **joined;
}

bool waiters_reach(std::size_t n) {
    return platform::ui::eventually([n] { return history_waiters() == n; });
}

class HistoryAgainstSim : public ::testing::Test {
protected:
    void SetUp() override {
        clear_history_cache();
        auto started = MarketSim::start();
        ASSERT_TRUE(started) << started.error();
        sim = std::move(*started);
        config = BridgeConfig::make("binance", "BTC/USDT", services_for(sim->base_url()));
        config.lookback = 50;
    }
    std::unique_ptr<MarketSim> sim;
    BridgeConfig config;
};

}  // namespace

TEST(GatewayAddresses, TimeframeMillis) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1m", 60'000}, {"15m", 900'000},    {"4h", 14'400'000},   {"1w", 604'800'000}, {"1M", 2'592'000'000},
        {"m", 60'000},  {"2.5h", 3'600'000}, {"1mx", 60'000},      {"15", 60'000},      {"", 60'000},
        {"0m", 0},      {"3q", 60'000},      {"+2d", 172'800'000}, {"-1s", -1'000},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(timeframe_millis(text), ms) << text;
}

TEST(GatewayAddresses, HistoryUrl) {
    auto config = BridgeConfig::make("binance", "BTC/USDT");
    config.base_url = "https://svc";
    EXPECT_EQ(config.history_url(),
              "https://svc/api/v1/ohlcv?exchange=binance&symbol=BTC%2FUSDT&timeframe=1m&limit=500&module=Chart%20%C2%B7%20"
              "BTC%2FUSDT%20%281m%29&source=native");
    EXPECT_TRUE(config.history_url(-5).ends_with("&source=native&until=-5"));
}

TEST(GatewayAddresses, WebSocketUrl) {
    auto config = BridgeConfig::make("binance", "BTC/USDT");
    GatewayServices unset = GatewayServices::system();
    unset.ws_url_variable = [] { return std::optional<std::string>(); };
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.example.com/", "wss://api.example.com/ws"},
        {"http://127.0.0.1:9000", "ws://127.0.0.1:9000/ws"},
        {"api.example.com", "wss://api.example.com/ws"},
        {"ftp://x//", "ftp://x/ws"},
        {"", ""},
        {"///", ""},
        {"  ", ""},
        {" https://api.example.com/ ", "wss://api.example.com/ws"},
    };
    for (const auto& [base, ws] : cases) {
        config.base_url = base;
        EXPECT_EQ(gateway_ws_url(config, unset), ws) << base;
    }
    GatewayServices empty_variable = unset;
    empty_variable.ws_url_variable = [] { return std::optional<std::string>(""); };
    config.base_url = "https://api.example.com";
    EXPECT_EQ(gateway_ws_url(config, empty_variable), "");
}

TEST(GatewayHistoryAnswers, CandleShapes) {
    const std::pair<const char*, std::vector<std::int64_t>> cases[] = {
        {R"({"klines":[{"t":1700000000,"o":"1","h":"2","l":"0.5","c":"1.5","v":10}]})", {1700000000000}},
        {R"({"klines":[{"t":1.5,"o":1,"h":2,"l":0.5,"c":1.5,"v":10},{"t":1,"o":1,"h":2,"l":0.5,"c":1.5}]})", {0}},
        {R"({"data":[[1700000000000,1,2,0.5,1.5,10]]})", {1700000000000}},
        {R"({"candles":[{"timestamp":"2023-11-14T22:13:20Z","open":1,"high":2,"low":0.5,"close":1.5,"volume":10}]})",
         {1700000000000}},
        {R"([[1700000000,1,2,0.5,1.5,10],[1700000060,1,2,0.5,1.5,10]])", {1700000000000, 1700000060000}},
        {R"({"data":{}})", {}},
        {R"({"data":[[1,2]]})", {}},
    };
    for (const auto& [text, timestamps] : cases) {
        SCOPED_TRACE(text);
        const auto candles = read_history_candles(value_of(text));
        ASSERT_EQ(candles.size(), timestamps.size());
        for (std::size_t i = 0; i < candles.size(); ++i) EXPECT_EQ(candles[i].timestamp, timestamps[i]);
    }
}

TEST(GatewayHistoryCache, PruneDropsWhatExpiresNow) {
    const auto now = std::chrono::steady_clock::now();
    HistoryCache cache;
    cache["a"] = {{}, now};
    cache["b"] = {{}, now + std::chrono::nanoseconds(1)};
    prune_expired_history_cache(cache, now);
    EXPECT_FALSE(cache.contains("a"));
    EXPECT_TRUE(cache.contains("b"));
}

TEST_F(HistoryAgainstSim, FetchesOnceThenAnswersFromTheCache) {
    platform::log::Capture capture;
    auto first = fetch(config, services_for(sim->base_url()));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->size(), 50u);
    EXPECT_TRUE(capture.contains("gateway: GET " + sim->base_url() + "/api/v1/ohlcv"));
    EXPECT_FALSE(capture.contains("source=native"));  // the query is not logged

    auto again = fetch(config, services_for(sim->base_url()));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(history_requests(*sim), 1u);

    // Anonymous requests carry no Authorization header; an end time is a different key.
    EXPECT_FALSE(sim->requests().front().authorization);
    ASSERT_TRUE(fetch(config, services_for(sim->base_url()), 1'700'000'000'000));
    EXPECT_EQ(history_requests(*sim), 2u);
    const auto seen = sim->requests().back();
    EXPECT_TRUE(seen.target.ends_with("&until=1700000000000"));
}

// A chart reloads the latest page when a bar opens to get the final values of the bar that
// closed; the page the chart opened with, still cached, would put back what that bar was then.
TEST_F(HistoryAgainstSim, TheReloadAtANewBarAsksTheService) {
    const GatewayServices services = services_for(sim->base_url());
    ASSERT_TRUE(fetch(config, services));
    auto [tx, rx] = broadcast::channel<CandleBatch>(4);
    auto feed = std::make_shared<CandleFeed>(std::move(rx), std::nullopt, config.timeframe);
    start_latest_history(config, feed, services);
    EXPECT_TRUE(platform::ui::eventually([&] { return history_requests(*sim) == 2; }));
    EXPECT_TRUE(platform::ui::eventually([&] { return feed->candle_count() >= 50; }));
    // Its answer is cached like any other.
    ASSERT_TRUE(fetch(config, services));
    EXPECT_EQ(history_requests(*sim), 2u);
}

// Charts of one market ask at the same moment (their first page, a new bar): one request is
// sent, and every caller gets its answer, also when the one that sent it has gone.
TEST_F(HistoryAgainstSim, LoadsOfOneKeyUnderWayShareOneRequest) {
    const GatewayServices services = services_for(sim->base_url());
    BridgeConfig other = config;
    other.timeframe = "5m";
    platform::log::Capture capture;
    sim->hold_http(true);
    std::vector<Load> loads;
    for (int i = 0; i < 4; ++i) loads.push_back(start_load(config, services));
    Load different = start_load(other, services);
    ASSERT_TRUE(waiters_reach(5));
    loads.front().abort();  // the first caller goes away
    ASSERT_TRUE(platform::ui::eventually([&] { return history_requests(*sim) == 2; }));
    sim->hold_http(false);

    auto first = result_of(loads[1]);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->size(), 50u);
    for (std::size_t i = 2; i < loads.size(); ++i) EXPECT_EQ(result_of(loads[i]), first);
    auto five = result_of(different);
    ASSERT_TRUE(five) << five.error();
    EXPECT_NE(five->at(1).timestamp - five->at(0).timestamp, first->at(1).timestamp - first->at(0).timestamp);
    EXPECT_EQ(history_requests(*sim), 2u);
    const auto records = capture.records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const auto& r) { return r.message.starts_with("gateway: GET "); }), 2);
    EXPECT_EQ(history_waiters(), 0u);

    // The shared answer is cached; a fresh load after it asks again.
    ASSERT_TRUE(fetch(config, services));
    EXPECT_EQ(history_requests(*sim), 2u);
    Load fresh = start_load(config, services, HistoryFreshness::newest);
    ASSERT_TRUE(result_of(fresh));
    EXPECT_EQ(history_requests(*sim), 3u);
}

// A fresh load (the page again when a bar opens) takes no answer of a request sent before its bar
// opened: it joins only a fresh one of the same bar. Any other load joins the newest under way.
TEST_F(HistoryAgainstSim, AFreshLoadJoinsOnlyAFreshRequestOfItsBar) {
    std::atomic<std::int64_t> now{1'699'999'990'000};  // ten seconds into a minute
    GatewayServices services = services_for(sim->base_url());
    services.wall_clock_ms = [&now] { return now.load(); };
    sim->hold_http(true);
    std::vector<Load> loads;
    const auto load = [&](HistoryFreshness freshness, std::size_t requests) {
        loads.push_back(start_load(config, services, freshness));
        ASSERT_TRUE(waiters_reach(loads.size()));
        EXPECT_TRUE(platform::ui::eventually([&] { return history_requests(*sim) == requests; }))
            << "after load " << loads.size() << ": " << history_requests(*sim) << " requests";
    };
    using enum HistoryFreshness;
    load(cached, 1);
    load(settled, 2);  // not the request the chart opened with
    now += 40'000;
    load(settled, 2);  // the same bar
    now += 15'000;
    load(settled, 3);  // the next bar
    load(cached, 3);
    sim->hold_http(false);
    for (auto& each : loads) EXPECT_TRUE(result_of(each));
    EXPECT_EQ(history_requests(*sim), 3u);
    EXPECT_EQ(history_waiters(), 0u);
}

// A page asked for in the first moments of a bar may still hold the closed bar as it stood before
// the service settled it. A chart's reload never takes such a page: the refetch of a bridge that
// reconnected right after the bar opened sends its own request, and so does one sent once the bar
// has settled. Before the settle point refetches share a request, after it every call takes the
// reloads' one.
TEST_F(HistoryAgainstSim, AReloadTakesNoPageAskedBeforeTheBarSettled) {
    constexpr std::int64_t minute = 1'699'999'980'000;
    std::atomic<std::int64_t> now{0};
    GatewayServices services = services_for(sim->base_url());
    services.wall_clock_ms = [&now] { return now.load(); };
    using enum HistoryFreshness;
    struct Step {
        std::int64_t at;  // since the first minute opened
        HistoryFreshness freshness;
        std::size_t requests;
        const char* what;
    };
    const Step steps[] = {
        {200, newest, 1, "a refetch right after the bar opened"},
        {400, newest, 1, "another bridge's refetch, before the bar settled"},
        {1'500, settled, 2, "a chart's reload at the settle point"},
        {1'600, settled, 2, "another chart's reload"},
        {1'700, newest, 2, "a refetch once the bar settled"},
        {1'800, cached, 2, "a first page"},
        {60'100, newest, 3, "a refetch as the next bar opens"},
        {90'000, newest, 4, "a refetch long after it, while it is still under way"},
        {90'100, settled, 4, "a reload then"},
        {120'100, newest, 5, "a refetch as the third bar opens"},
        {121'200, settled, 6, "a reload whose list rolled before this clock's bar opened"},
        {121'300, settled, 6, "another such reload"},
        {121'400, newest, 6, "a refetch after them"},
    };
    sim->hold_http(true);
    std::vector<Load> loads;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        now = minute + step.at;
        loads.push_back(start_load(config, services, step.freshness));
        ASSERT_TRUE(waiters_reach(loads.size()));
        EXPECT_TRUE(platform::ui::eventually([&] { return history_requests(*sim) == step.requests; }))
            << history_requests(*sim) << " requests";
    }
    sim->hold_http(false);
    for (auto& each : loads) EXPECT_TRUE(result_of(each));
    EXPECT_EQ(history_requests(*sim), 6u);
    EXPECT_EQ(history_waiters(), 0u);
}

// A service whose clock the test sets, a minute before a bar opens, which answers a page asked for
// before a closed bar settled with that bar as it stood then; the bridge reads the same clock.
class HistoryOutOfOrder : public ::testing::Test {
protected:
    static constexpr std::int64_t minute = 1'699'999'980'000;
    void SetUp() override {
        clear_history_cache();
        MarketSimOptions options;
        options.wall_clock_ms = [this] { return now.load(); };
        options.unsettled_after_close = kBarSettleDelay;
        auto started = MarketSim::start(std::move(options));
        ASSERT_TRUE(started) << started.error();
        market = std::move(*started);
        services = services_for(market->base_url());
        services.wall_clock_ms = [this] { return now.load(); };
        config = BridgeConfig::make("binance", "BTC/USDT", services);
        config.lookback = 5;
    }
    std::atomic<std::int64_t> now{minute + 200};
    std::unique_ptr<MarketSim> market;
    GatewayServices services;
    BridgeConfig config;
};

// A bridge's refetch sent as the bar opened may answer after a chart's reload sent once it had
// settled, with the closed bar as it stood before its final values. That late page replaces
// nothing: the cache keeps the reload's page, and the refetch is given that one to publish.
TEST_F(HistoryOutOfOrder, ALatePageAskedBeforeTheBarSettledGivesWayToTheNewer) {
    auto& sim = *market;

    sim.hold_http(true);
    Load refetch = start_load(config, services, HistoryFreshness::newest);
    ASSERT_TRUE(platform::ui::eventually([&] { return history_requests(sim) == 1; }));
    now = minute + kBarSettleDelay.count();
    Load reload = start_load(config, services, HistoryFreshness::settled);
    ASSERT_TRUE(platform::ui::eventually([&] { return history_requests(sim) == 2; }));
    sim.release_http(1);
    auto settled = result_of(reload);
    ASSERT_TRUE(settled) << settled.error();
    ASSERT_EQ(settled->size(), 5u);
    EXPECT_EQ(settled->at(3).timestamp, minute - 60'000);  // the bar that closed

    sim.release_http(0);
    auto late = result_of(refetch);
    ASSERT_TRUE(late) << late.error();
    EXPECT_EQ(*late, *settled);
    EXPECT_EQ(fetch(config, services), *settled);  // the cache's page
    sim.hold_http(false);

    // The double does answer an early page with another closed bar: one asked for as the next bar
    // opens, alone, is not the one asked for once it has settled.
    now = minute + 60'200;
    auto early = platform::runtime::http_runtime().block_on(
        GatewayBridge::fetch_history(config, std::nullopt, services, HistoryFreshness::newest));
    ASSERT_TRUE(early && *early);
    now = minute + 61'600;
    auto after = platform::runtime::http_runtime().block_on(
        GatewayBridge::fetch_history(config, std::nullopt, services, HistoryFreshness::settled));
    ASSERT_TRUE(after && *after);
    EXPECT_EQ((**early)[3].timestamp, minute);
    EXPECT_EQ((**after)[3].timestamp, minute);
    EXPECT_NE((**early)[3], (**after)[3]);
    EXPECT_EQ(history_waiters(), 0u);
}

// A bridge's refetch sent as the bar opened lands first, with the closed bar not yet final, and a
// chart's reload sent once the bar settled lands after it. The task that hands the refetch's page
// on may run late, after the reload's page is in the chart's feed, and the bridge replays its page
// to every subscriber: the pages then reach the feed the other way round. By whichever path and
// in whichever order they come, the feed ends with the closed bar of the page asked for last.
TEST_F(HistoryOutOfOrder, AFeedKeepsTheNewerOfTwoPagesWhicheverComesFirst) {
    auto& sim = *market;

    auto& runtime = platform::runtime::http_runtime();
    sim.hold_http(true);
    auto refetch = runtime.spawn(GatewayBridge::fetch_history_page(config, std::nullopt, services, HistoryFreshness::newest));
    ASSERT_TRUE(platform::ui::eventually([&] { return history_requests(sim) == 1; }));
    now = minute + kBarSettleDelay.count();
    auto reload = runtime.spawn(GatewayBridge::fetch_history_page(config, std::nullopt, services, HistoryFreshness::settled));
    ASSERT_TRUE(platform::ui::eventually([&] { return history_requests(sim) == 2; }));
    sim.release_http(0);
    const auto early = result_of(refetch);
    sim.release_http(1);
    const auto settled = result_of(reload);
    sim.hold_http(false);
    ASSERT_TRUE(early) << early.error();
    ASSERT_TRUE(settled) << settled.error();
    ASSERT_LT(early->sent, settled->sent);
    ASSERT_EQ(early->candles.size(), 5u);
    ASSERT_EQ(settled->candles.size(), 5u);
    const OhlcvCandle& closed = settled->candles[3];
    ASSERT_EQ(closed.timestamp, minute - 60'000);
    ASSERT_NE(early->candles[3], closed) << "the early page holds the closed bar as it stood before its end";

    enum class Path { reload, channel };
    struct Delivery {
        Path path;
        const HistoryPage* page;
    };
    struct Case {
        const char* what;
        std::vector<Delivery> deliveries;
    };
    const Case cases[] = {
        {"the reload's page, then the refetch's handed on late", {{Path::reload, &*settled}, {Path::channel, &*early}}},
        {"the refetch's page, then the reload's", {{Path::channel, &*early}, {Path::reload, &*settled}}},
        {"both from the bridge the other way round", {{Path::channel, &*settled}, {Path::channel, &*early}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [tx, rx] = broadcast::channel<CandleBatch>(8);
        CandleFeed feed(std::move(rx), std::nullopt, config.timeframe, [this] { return now.load(); });
        double marker = 1e6;
        for (const Delivery& d : c.deliveries) {
            if (d.path == Path::reload) {
                feed.prepend_history(d.page->candles, d.page->sent);
                continue;
            }
            (void)tx.send(std::make_shared<const CandleList>(CandleList{d.page->candles, d.page->sent}));
            // A kline of the open bar sent after the page: once it shows, the feed has taken the page.
            OhlcvCandle kline = d.page->candles.back();
            kline.high = kline.close = ++marker;
            (void)tx.send(std::make_shared<const CandleList>(CandleList{{kline}}));
            ASSERT_TRUE(platform::ui::eventually([&] {
                const auto candles = feed.candles();
                return !candles.empty() && candles.back().close == marker;
            }));
        }
        const auto candles = feed.candles();
        ASSERT_EQ(candles.size(), 5u);
        EXPECT_EQ(candles[3], closed);
    }
}

// Every waiter gets the failure of the request it waited for, and the next load asks again. A
// 401 is refreshed once for all of them.
TEST_F(HistoryAgainstSim, EveryWaiterGetsTheSharedFailureOrRefresh) {
    const GatewayServices services = services_for(sim->base_url());
    sim->fail_http(500, R"({"message":"down"})");
    sim->hold_http(true);
    std::vector<Load> loads;
    for (int i = 0; i < 3; ++i) loads.push_back(start_load(config, services));
    ASSERT_TRUE(waiters_reach(3));
    sim->hold_http(false);
    for (auto& each : loads) {
        auto result = result_of(each);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "OHLCV history fetch failed: HTTP 500 Internal Server Error: down");
    }
    EXPECT_EQ(history_requests(*sim), 1u);
    ASSERT_TRUE(fetch(config, services));
    EXPECT_EQ(history_requests(*sim), 2u);

    clear_history_cache();
    sim->require_token("fresh-not-yet", "r1");
    auto sessions = std::make_shared<MemorySessionStore>(session_with("expired", "r1"));
    const GatewayServices signed_in = services_for(sim->base_url(), sessions);
    sim->hold_http(true);
    loads.clear();
    for (int i = 0; i < 3; ++i) loads.push_back(start_load(config, signed_in));
    ASSERT_TRUE(waiters_reach(3));
    sim->hold_http(false);
    for (auto& each : loads) {
        auto result = result_of(each);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->size(), 50u);
    }
    const auto requests = sim->requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].target, "/api/auth/refresh");
    EXPECT_EQ(requests[4].authorization, "Bearer " + sim->current_access_token());
}

TEST_F(HistoryAgainstSim, StoredSessionWinsOverTheConfiguredToken) {
    sim->require_token("stored", "r1");
    auto sessions = std::make_shared<MemorySessionStore>(session_with("stored", "r1"));
    config.access_token = "configured";
    ASSERT_TRUE(fetch(config, services_for(sim->base_url(), sessions)));
    EXPECT_EQ(sim->requests().back().authorization, "Bearer stored");
}

TEST_F(HistoryAgainstSim, A401IsAnsweredByOneRefresh) {
    sim->require_token("fresh-not-yet", "r1");
    auto sessions = std::make_shared<MemorySessionStore>(session_with("expired", "r1"));
    platform::log::Capture capture;
    auto candles = fetch(config, services_for(sim->base_url(), sessions));
    ASSERT_TRUE(candles) << candles.error();
    EXPECT_EQ(candles->size(), 50u);
    EXPECT_TRUE(capture.contains("gateway: OHLCV history returned 401 — attempting session refresh"));
    EXPECT_TRUE(capture.contains("gateway: session refreshed and persisted"));
    const auto stored = sessions->load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->access_token, sim->current_access_token());
    EXPECT_EQ(stored->email, "trader@example.com");  // kept from the stored session
    const auto requests = sim->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target, "/api/auth/refresh");
    EXPECT_FALSE(requests[1].authorization);
    EXPECT_EQ(requests[1].body, R"({"refresh_token":"r1"})");
    EXPECT_EQ(requests[2].authorization, "Bearer " + sim->current_access_token());
}

TEST_F(HistoryAgainstSim, A401AfterTheRefreshIsTheError) {
    sim->require_token("a", "r1");
    auto sessions = std::make_shared<MemorySessionStore>(session_with("old", "wrong"));
    auto candles = fetch(config, services_for(sim->base_url(), sessions));
    ASSERT_FALSE(candles);
    EXPECT_EQ(candles.error(), "OHLCV history fetch failed: HTTP 401 Unauthorized: unauthorized");
    EXPECT_EQ(history_requests(*sim), 1u);
}

TEST_F(HistoryAgainstSim, FailuresCarryStatusAndMessage) {
    sim->fail_http(500, R"({"message":"down"})");
    auto first = fetch(config, services_for(sim->base_url()));
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "OHLCV history fetch failed: HTTP 500 Internal Server Error: down");
    sim->fail_http(502, "<html>bad gateway</html>");
    auto second = fetch(config, services_for(sim->base_url()));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "OHLCV history fetch failed: HTTP 502 Bad Gateway: Market data request failed");

    config.base_url = "  ";
    EXPECT_EQ(fetch(config, services_for(sim->base_url())).error(), "No API service URL configured");
}

// The double's live candle grows like the history candles beside it, however fast the stream
// ticks, and an older page ends where the page after it opens: a chart shows no outsized last
// candle and no jump between pages.
TEST(HistoryAgainstLiveSim, LiveCandleAndOlderPagesJoinTheHistory) {
    clear_history_cache();
    auto started = MarketSim::start({.tick_interval = std::chrono::milliseconds(2)});
    ASSERT_TRUE(started) << started.error();
    MarketSim& sim = **started;
    const GatewayServices services = services_for(sim.base_url());
    auto config = BridgeConfig::make("binance", "BTC/USDT", services);
    config.timeframe = "1h";
    config.lookback = 50;
    auto history = fetch(config, services);
    ASSERT_TRUE(history) << history.error();
    ASSERT_EQ(history->size(), 50u);

    config.history_enabled = config.ticker_enabled = config.trades_enabled = config.orderbook_enabled = false;
    auto bridge = GatewayBridge::spawn(config, services);
    ASSERT_TRUE(platform::ui::eventually([&] { return sim.open_connections() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // hundreds of ticks
    const auto live = sim.candles("binance", "BTC/USDT", "1h");
    ASSERT_FALSE(live.empty());
    double widest = 0;
    for (const auto& c : *history) widest = std::max(widest, (c.high - c.low) / c.close);
    EXPECT_LE((live.back().high - live.back().low) / live.back().close, widest)
        << "a second and a half of live prices spans more than any hour of the history";

    auto older = fetch(config, services, history->front().timestamp);
    ASSERT_TRUE(older) << older.error();
    ASSERT_FALSE(older->empty());
    EXPECT_EQ(older->back().timestamp + 3'600'000, history->front().timestamp);
    EXPECT_EQ(older->back().close, history->front().open);
}
