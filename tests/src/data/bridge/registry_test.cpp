/*
 * Runs a gateway registry against a simulated market service and checks what it serves before,
 * during and after its catalogue fetches. Fetches run in the background, so a test triggers one by
 * creating, reading or reloading a registry, polls with `eventually` until the result shows, and
 * then counts the requests the simulator recorded. The order matters: delays, held answers and
 * prepared failures have to be in place before the call whose request should meet them. The
 * fixture for moving addresses adds a second simulator and a shared flag that picks which of the
 * two is in force. The last two tests need no simulator.
 */
#include "platform/log/capture.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvane::data;
using orvane::tools::MarketSim;

namespace {

using orvane::data::testing::gateway::eventually;

class RegistryAgainstSim : public ::testing::Test {
protected:
    // A new simulator per test starts the request counts at zero. The zero back-off lets a failed
    // fetch be repeated by the next read, so the retry test needs no real waiting.
    void SetUp() override {
        auto started = MarketSim::start();
        ASSERT_TRUE(started) << started.error();
        sim = std::move(*started);
        services = orvane::data::testing::services_for(sim->base_url());
        services.catalogue_retry_initial = std::chrono::milliseconds(0);
    }

    // Counts by prefix, so "/api/v1/symbols" adds up the requests for all exchanges while
    // "/api/v1/symbols?exchange=okx" narrows the count to one.
    std::size_t requests_to(std::string_view prefix) const {
        std::size_t n = 0;
        for (const auto& r : sim->requests()) n += r.target.starts_with(prefix) ? 1 : 0;
        return n;
    }

    std::unique_ptr<MarketSim> sim;
    GatewayServices services;
};

}  // namespace

TEST_F(RegistryAgainstSim, DefaultsUntilLoadedThenTheServiceCatalogue) {
    // The delay keeps the first answers in flight long enough for the checks on the defaults;
    // without it the catalogue could already have replaced them.
    sim->set_http_delay(std::chrono::milliseconds(150));
    auto registry = GatewayRegistry::create(services);
    EXPECT_EQ(registry->exchanges(), GatewayRegistry::default_exchange_ids());
    EXPECT_EQ(registry->exchanges().size(), 14u);
    EXPECT_FALSE(registry->loaded_exchanges());
    EXPECT_EQ(registry->symbols_for_picker("okx"), GatewayRegistry::default_symbol_pairs());
    EXPECT_EQ(registry->symbols("okx").size(), 8u);  // still in flight: no second fetch

    ASSERT_TRUE(eventually([&] { return registry->loaded_exchanges().has_value(); }));
    EXPECT_EQ(*registry->loaded_exchanges(), MarketSim::exchange_ids());
    EXPECT_EQ(registry->exchange_infos()[0].label, "BINANCE");
    ASSERT_TRUE(eventually([&] { return registry->has_symbols("okx"); }));
    // Two reads of "okx" came before the answer, and the polling followed, yet one request served
    // them all.
    EXPECT_EQ(requests_to("/api/v1/symbols"), 1u);
    EXPECT_EQ(registry->symbols("okx")[0].precision->price, 2);
    EXPECT_FALSE(registry->catalog_unavailable());
}

TEST_F(RegistryAgainstSim, SpellingsShareOneFetchAndBothKeysHoldTheCatalogue) {
    sim->set_http_delay(std::chrono::milliseconds(100));
    auto registry = GatewayRegistry::create(services);
    // The two spellings are different keys but one exchange. The total of 1 together with the
    // count of 1 for `exchange=binance` shows that the single request carried the trimmed,
    // lower-case name.
    registry->symbols(" Binance ");
    registry->symbols("binance");
    ASSERT_TRUE(eventually([&] { return registry->has_symbols(" Binance ") && registry->has_symbols("binance"); }));
    EXPECT_EQ(requests_to("/api/v1/symbols"), 1u);
    EXPECT_EQ(requests_to("/api/v1/symbols?exchange=binance"), 1u);
    EXPECT_EQ(registry->symbols(" Binance ").size(), MarketSim::symbols().size());
}

TEST_F(RegistryAgainstSim, TokensAndStoredSession) {
    auto registry = GatewayRegistry::create(services);
    registry->ensure_symbols("bybit", "given-token");
    ASSERT_TRUE(eventually([&] { return registry->has_symbols("bybit"); }));
    for (const auto& r : sim->requests()) {
        const bool symbols = r.target.starts_with("/api/v1/symbols");
        // The token belongs to the symbols request it was given for. Other recorded requests, such
        // as the exchange list fetched on creation, must carry no authorization at all.
        EXPECT_EQ(r.authorization, symbols ? std::optional<std::string>("Bearer given-token") : std::nullopt) << r.target;
    }
}

TEST_F(RegistryAgainstSim, AFailedFetchIsRetriedByTheNextReadAfterItsBackoff) {
    auto registry = GatewayRegistry::create(services);
    // The exchange list must be in before the failure is prepared, or its request could use up the
    // 404 meant for the symbols.
    ASSERT_TRUE(eventually([&] { return registry->loaded_exchanges().has_value(); }));
    platform::log::Capture capture;
    sim->fail_http(404, R"({"message":"nope"})");
    registry->symbols("kucoin");
    ASSERT_TRUE(eventually([&] { return capture.contains("GatewayRegistry: symbols HTTP 404 Not Found for kucoin"); }));
    EXPECT_FALSE(registry->has_symbols("kucoin"));
    // The read sits inside the polled condition because a read is what starts the retry. The 404
    // covers one request, so the count ends at 2: one refused, one answered.
    ASSERT_TRUE(eventually([&] {
        registry->symbols("kucoin");
        return registry->has_symbols("kucoin");
    }));
    EXPECT_EQ(requests_to("/api/v1/symbols"), 2u);

    // With the program's back-off a refusing service is not asked again at once.
    services.catalogue_retry_initial = std::chrono::seconds(5);
    auto patient = GatewayRegistry::create(services);
    // A hundred failures outlast the rest of the test, including the exchange request of the new
    // registry, so no success can end the back-off early.
    sim->fail_http(500, "down", 100);
    patient->symbols("okx");
    // Waiting for the logged failure matters: before it, the reads below would merely join the
    // fetch in flight and would not test the back-off.
    ASSERT_TRUE(eventually([&] { return capture.contains("GatewayRegistry: symbols HTTP 500 Internal Server Error for okx"); }));
    const auto asked = requests_to("/api/v1/symbols?exchange=okx");
    for (int i = 0; i < 20; ++i) patient->symbols("okx");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The 20 reads and the 50 ms pause fall well within the 5 s back-off, so the count must stay
    // where it was after the failure.
    EXPECT_EQ(requests_to("/api/v1/symbols?exchange=okx"), asked);
}

TEST_F(RegistryAgainstSim, EmptyAnswersCountAsLoaded) {
    // A prepared answer with status 200 replaces the body of one request. It is set before the
    // registry exists because creation already starts the exchange fetch.
    sim->fail_http(200, R"({"success":true,"data":[]})");
    auto registry = GatewayRegistry::create(services);
    ASSERT_TRUE(eventually([&] {
        return requests_to("/api/v1/exchanges") == 1 && !registry->catalog_unavailable() &&
               registry->exchanges() == GatewayRegistry::default_exchange_ids();
    }));
    EXPECT_FALSE(registry->loaded_exchanges());
    registry->reload(std::nullopt);  // loaded, though empty: never fetched again
    // A request that should not happen cannot be polled for, so a wrong one gets a fixed time to
    // arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(requests_to("/api/v1/exchanges"), 1u);

    // The one symbol is inactive, so the loaded list has nothing to offer: `has_symbols` turns
    // true while the picker still shows the default pairs.
    sim->fail_http(200, R"({"success":true,"data":[{"symbol":"X/Y","active":false}]})");
    registry->symbols("okx");
    ASSERT_TRUE(eventually([&] { return registry->has_symbols("okx"); }));
    EXPECT_EQ(registry->symbols_for_picker("okx"), GatewayRegistry::default_symbol_pairs());
    EXPECT_EQ(requests_to("/api/v1/symbols"), 1u);
}

TEST_F(RegistryAgainstSim, ReloadRefetchesEverySymbolKey) {
    auto registry = GatewayRegistry::create(services);
    ASSERT_TRUE(eventually([&] { return registry->loaded_exchanges().has_value(); }));
    registry->ensure_symbols("OKX", std::nullopt);
    ASSERT_TRUE(eventually([&] { return registry->has_symbols("okx"); }));
    registry->reload("t");
    // One request came from `ensure_symbols` and the reload adds one per stored key, 1 + 2 = 3.
    // The exchange list is already loaded, so its count stays at 1.
    ASSERT_TRUE(eventually([&] { return requests_to("/api/v1/symbols") == 3; }));  // "OKX" and "okx"
    EXPECT_EQ(requests_to("/api/v1/exchanges"), 1u);
}

// The service address can change under a running registry (the settings name another one): a
// second service, which the address names once `moved` is set.
class RegistryAddressMoves : public RegistryAgainstSim {
protected:
    // The base set-up has to run first, since the old address is read from its simulator.
    void SetUp() override {
        RegistryAgainstSim::SetUp();
        auto started = MarketSim::start();
        ASSERT_TRUE(started) << started.error();
        other = std::move(*started);
        // The lambda holds copies of the shared flag and both addresses, not the fixture, so it
        // stays valid for as long as the registry keeps it. The flag is read on each call, which
        // is what lets the address change under a running registry.
        services.rest_base_url = [moved = moved, old_url = sim->base_url(), new_url = other->base_url()] {
            return moved->load() ? new_url : old_url;
        };
    }
    std::size_t exchanges_asked_of_other() const {
        std::size_t n = 0;
        for (const auto& r : other->requests()) n += r.target.starts_with("/api/v1/exchanges") ? 1 : 0;
        return n;
    }
    // Whether the exchanges settle (at once when no fetch is under way).
    static bool settles(GatewayRegistry& registry) {
        // The flag is shared with the callback because the wait may time out and return first; a
        // late callback then still writes to a live object.
        auto done = std::make_shared<std::atomic<bool>>(false);
        registry.when_exchanges_settled([done] { done->store(true); });
        return eventually([&] { return done->load(); });
    }

    std::unique_ptr<MarketSim> other;
    std::shared_ptr<std::atomic<bool>> moved = std::make_shared<std::atomic<bool>>(false);
};

// The exchanges loaded from the old address are asked again of the new one, once.
TEST_F(RegistryAddressMoves, AReloadAfterTheAddressMovedAsksTheServiceInForce) {
    auto registry = GatewayRegistry::create(services);
    ASSERT_TRUE(eventually([&] { return registry->loaded_exchanges().has_value(); }));
    *moved = true;
    // The first reload finds exchanges loaded from the old address and asks the new one. The
    // second finds them loaded from the address in force and asks nothing, so both rounds expect
    // the same counts of 1 and 1.
    for (int reload = 0; reload < 2; ++reload) {
        registry->reload("t");
        ASSERT_TRUE(settles(*registry));
        EXPECT_EQ(requests_to("/api/v1/exchanges"), 1u) << "reload " << reload;
        EXPECT_EQ(exchanges_asked_of_other(), 1u) << "reload " << reload;
    }
    EXPECT_EQ(*registry->loaded_exchanges(), MarketSim::exchange_ids());
    EXPECT_FALSE(registry->catalog_unavailable());
}

// A reload after the address moved, while the first service is still answering: the service in
// force is asked once that answer has come, and its exchanges are the ones kept and waited for.
TEST_F(RegistryAddressMoves, AReloadWhileTheOldAddressIsAnsweringAsksTheServiceInForceAfterIt) {
    sim->hold_http(true);
    auto registry = GatewayRegistry::create(services);
    // The request must have reached the first service before the flag flips, or the fetch might
    // read the new address and never involve the old one.
    ASSERT_TRUE(eventually([&] { return requests_to("/api/v1/exchanges") == 1; }));
    *moved = true;
    registry->reload("t");
    auto done = std::make_shared<std::atomic<bool>>(false);
    registry->when_exchanges_settled([done] { done->store(true); });
    EXPECT_FALSE(done->load()) << "a fetch is under way";
    sim->hold_http(false);
    ASSERT_TRUE(eventually([&] { return done->load(); }));
    // No polling is needed here: the callback runs after the second service has answered, so its
    // request is already recorded.
    EXPECT_EQ(exchanges_asked_of_other(), 1u);
    EXPECT_EQ(requests_to("/api/v1/exchanges"), 1u);
    EXPECT_TRUE(registry->loaded_exchanges().has_value());
    // Loaded from the address in force: a reload asks nothing more.
    registry->reload("t");
    ASSERT_TRUE(settles(*registry));
    EXPECT_EQ(exchanges_asked_of_other(), 1u);
}

// The address moves away and back while the first service is still answering: its answer is
// kept, and neither service is asked again.
TEST_F(RegistryAddressMoves, AnAddressThatMovesBackWhileAnsweringIsNotAskedTwice) {
    sim->hold_http(true);
    auto registry = GatewayRegistry::create(services);
    ASSERT_TRUE(eventually([&] { return requests_to("/api/v1/exchanges") == 1; }));
    *moved = true;
    // This reload sees the new address while the old fetch is still held, and the next sees the
    // old one again. The second must cancel the follow-up that the first called for, or the other
    // service would be asked once.
    registry->reload("t");
    *moved = false;
    registry->reload("t");
    sim->hold_http(false);
    ASSERT_TRUE(settles(*registry));
    EXPECT_TRUE(registry->loaded_exchanges().has_value());
    EXPECT_EQ(requests_to("/api/v1/exchanges"), 1u);
    EXPECT_EQ(exchanges_asked_of_other(), 0u);
}

TEST(GatewayRegistryOffline, NoAddressMeansUnavailableAndNothingToPrefetch) {
    GatewayServices services = GatewayServices::system();
    // An empty address leaves nothing to ask, so the registry reports itself unavailable and the
    // pickers below run on the built-in defaults.
    services.rest_base_url = [] { return std::string(); };
    auto registry = GatewayRegistry::create(services);
    ASSERT_TRUE(eventually([&] { return registry->catalog_unavailable(); }));
    registry->prefetch_all_symbols();
    EXPECT_EQ(registry->symbols("okx").size(), 8u);
    EXPECT_EQ(exchange_picker_items(*registry).front(), (std::pair<std::string, std::string>{"binance", "BINANCE"}));
    EXPECT_EQ(symbol_picker_items(*registry, "okx").back(), "MATIC/USDT");
}

TEST(GatewayCatalogueHelpers, TimeframesAndSymbolParts) {
    const auto extra = extra_timeframes(kHeaderTimeframes, kQuickTimeframes);
    EXPECT_EQ(extra, (std::vector<std::string_view>{"1s", "3m", "30m", "2h", "6h", "8h", "12h", "1w", "1M"}));
    // Slash, dash and underscore all separate parts. A trailing separator leaves an empty last
    // part, and an empty symbol gives one empty part, not an empty list.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"BTC/USDT", {"BTC", "USDT"}},
        {"BTC-USDT_PERP", {"BTC", "USDT", "PERP"}},
        {"BTC/", {"BTC", ""}},
        {"BTCUSDT", {"BTCUSDT"}},
        {"", {""}},
    };
    for (const auto& [symbol, parts] : cases) EXPECT_EQ(split_symbol_parts(symbol), parts) << symbol;
    // The quote is the second part and a third is ignored; without a separator the whole symbol
    // becomes the base.
    EXPECT_EQ(split_symbol_pair("BTC/USDT/X").quote, "USDT");
    EXPECT_EQ(split_symbol_pair("BTCUSDT").base, "BTCUSDT");
}
