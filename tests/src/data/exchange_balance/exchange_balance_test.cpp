/*
 * Checks how a free balance is fetched from an exchange: the credential is looked up in a store,
 * client options are derived from it and the market kind, a request goes to the simulated
 * exchange, and the answer becomes a number or a display text. The first two tests call the pure
 * helpers directly, and the rest use a fixture. There the context ties together the store, the
 * transport and the simulator's address. Credentials must be stored and balances or failures set
 * up before a fetch, because each fetch reads them at that moment.
 */
#include "src/data/exchange_balance.hpp"

#include "platform/exchange/net_transport.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/exchange-sim/exchange_sim.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvane::data {
namespace {

namespace fs = std::filesystem;

// The default key, secret and passphrase match the account registered in SetUp, so a test changes
// just the part it wants rejected.
ExchangeCredential credential(std::string exchange, std::string key = "sim-key", std::string secret = "sim-secret",
                              std::string passphrase = "sim-passphrase") {
    return ExchangeCredential{.id = "",
                              .label = "",
                              .exchange = std::move(exchange),
                              .api_key = std::move(key),
                              .api_secret = std::move(secret),
                              .passphrase = std::move(passphrase),
                              .is_testnet = false,
                              .created_at = 1};
}

class ExchangeBalanceTest : public ::testing::Test {
protected:
    // Registers the account, starts the simulator and only then takes its address. A failed start
    // is fatal here, so the test body does not run.
    void SetUp() override {
        sim.add_account({"sim-key", "sim-secret", "sim-passphrase"});
        ASSERT_TRUE(sim.start());
        // Points fetches at the simulator. A test may replace this address afterwards, as the
        // plain HTTP test does.
        context.base_url = sim.base_url();
    }

    void store_credentials(const std::vector<ExchangeCredential>& list) {
        auto saved = store->save(list);
        ASSERT_TRUE(saved) << saved.error().to_string();
    }
    // Stores one credential per exchange id, so a fetch has to choose the right one by id.
    void store_all_ids() {
        std::vector<ExchangeCredential> list;
        for (const char* id : {"binance", "binanceusdm", "binancecoinm", "bybit", "okx", "kucoin", "kucoinfutures"}) {
            list.push_back(credential(id));
        }
        store_credentials(list);
    }

    // Members are initialised in declaration order and destroyed in reverse: root needs temp,
    // store needs root, and context needs store. Keep this order when adding members.
    orvane::testing::TempFolder temp{"orvane-balance"};
    fs::path root = temp.path();
    // Each test gets its own folder and in-memory keyring, so credentials do not carry over
    // between tests.
    std::shared_ptr<ApiCredentialStore> store = std::make_shared<ApiCredentialStore>(
        ApiCredentialStore::Options{root, std::make_shared<platform::credentials::MemoryKeyring>()});
    tools::ExchangeSim sim;
    BalanceFetchContext context{
        store, std::make_shared<platform::exchange::NetTransport>(std::make_shared<const platform::net::HttpTransport>()),
        std::nullopt};
};

TEST(QuoteAsset, Table) {
    // A suffix after the colon is ignored: BTC-USD:BTC gives USD, not BTC. In A-B/C the slash
    // decides rather than the dash. BTCUSDT has no separator and still yields USDT, while BTC/
    // yields an empty string.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"BTC/USDT", "USDT"}, {"BTC/USDT:USDT", "USDT"}, {"BTC-USD", "USD"},
        {"BTCUSDT", "USDT"},  {"ETH/BTC", "BTC"},        {"A-B/C", "C"},
        {"BTC/", ""},         {"BTC-USD:BTC", "USD"},
    };
    for (const auto& [symbol, quote] : cases) EXPECT_EQ(quote_asset(symbol), quote) << symbol;
}

TEST(BalanceOptions, FollowTheCredentialAndTheMarket) {
    // Padding is trimmed from the key and secret. A passphrase of blanks alone counts as absent
    // instead of being sent as an empty one.
    ExchangeCredential c = credential("binance", " key ", " secret ", "  ");
    c.is_testnet = true;
    auto options = balance_client_options(c, "binance", MarketKind::FUTURES);
    EXPECT_EQ(options.api_key, "key");
    EXPECT_EQ(options.secret, "secret");
    EXPECT_FALSE(options.password) << "a blank passphrase sends none";
    EXPECT_TRUE(options.sandbox);
    EXPECT_TRUE(options.enable_rate_limit);
    EXPECT_EQ(options.timeout, std::chrono::milliseconds(15000));
    EXPECT_EQ(options.default_type, "future");

    struct Case {
        std::string_view id;
        MarketKind kind;
        std::optional<std::string> type;
    };
    // The type depends on id and market together: futures are "future" on binance but "swap" on
    // okx, and margin reads "spot" on bybit but "margin" on kucoin. Ids dedicated to futures get
    // no type, even when asked for SPOT.
    const Case cases[] = {
        {"binance", MarketKind::FUTURES, "future"},
        {"okx", MarketKind::FUTURES, "swap"},
        {"bybit", MarketKind::MARGIN, "spot"},
        {"kucoin", MarketKind::MARGIN, "margin"},
        {"binanceusdm", MarketKind::FUTURES, std::nullopt},
        {"kucoinfutures", MarketKind::SPOT, std::nullopt},
    };
    for (const auto& c2 : cases) {
        EXPECT_EQ(balance_request_type(c2.id, c2.kind), c2.type) << c2.id;
        // The client's default type must agree with the type computed for the request, so both are
        // held to the same table.
        EXPECT_EQ(balance_client_options(c, c2.id, c2.kind).default_type, c2.type) << c2.id;
    }
    c.passphrase = " phrase ";
    EXPECT_EQ(balance_client_options(c, "okx", MarketKind::SPOT).password, "phrase");
}

TEST_F(ExchangeBalanceTest, EveryExchangeIdReadsItsOwnWallet) {
    store_all_ids();
    struct Case {
        const char* exchange;
        MarketKind kind;
        const char* wallet;
        const char* asset;
    };
    // One id can lead to several wallets, as binance does for its three markets. The reverse holds
    // too: binance futures and binanceusdm share a wallet, and bybit uses a single one for spot
    // and futures.
    const Case cases[] = {
        {"binance", MarketKind::SPOT, "binance", "USDT"},
        {"binance", MarketKind::MARGIN, "binance-margin", "USDT"},
        {"binance", MarketKind::FUTURES, "binance-usdm", "USDT"},
        {"binanceusdm", MarketKind::FUTURES, "binance-usdm", "USDT"},
        {"binancecoinm", MarketKind::FUTURES, "binance-coinm", "BTC"},
        {"bybit", MarketKind::SPOT, "bybit", "USDT"},
        {"bybit", MarketKind::FUTURES, "bybit", "USDT"},
        {"okx", MarketKind::MARGIN, "okx", "USDT"},
        {"kucoin", MarketKind::SPOT, "kucoin", "USDT"},
        {"kucoin", MarketKind::MARGIN, "kucoin-margin", "USDT"},
        {"kucoinfutures", MarketKind::FUTURES, "kucoin-futures", "USDT"},
    };
    double amount = 100.0;
    for (const auto& c : cases) {
        // The amount grows for each case, from 101.25 to 113.75, so reading another wallet or an
        // earlier value fails. Steps of 1.25 are exact in binary, which makes the plain equality
        // check valid.
        amount += 1.25;
        // The second number, 7.0, is there to be left out: adding it to the free amount would
        // break the comparison.
        sim.set_balance(c.wallet, c.asset, {amount, 7.0});
        auto balance = fetch_exchange_balance(c.exchange, c.asset, c.kind, context);
        ASSERT_TRUE(balance) << c.exchange << " " << c.wallet << ": " << balance.error() << " / " << sim.last_rejection();
        EXPECT_EQ(*balance, amount) << c.exchange << " " << c.wallet << ": the free amount";
    }
}

TEST_F(ExchangeBalanceTest, RejectedKeysAreRecognised) {
    struct Case {
        const char* exchange;
        ExchangeCredential credential;
    };
    // A wrong key, secret or passphrase must end in the same text, though each exchange reports it
    // in its own way. The simulator's reason is printed only if a check fails.
    const Case cases[] = {
        {"binance", credential("binance", "other-key")},
        {"binanceusdm", credential("binanceusdm", "sim-key", "wrong-secret")},
        {"bybit", credential("bybit", "sim-key", "wrong-secret")},
        {"okx", credential("okx", "sim-key", "sim-secret", "wrong-passphrase")},
        {"kucoin", credential("kucoin", "other-key")},
        {"kucoinfutures", credential("kucoinfutures", "sim-key", "sim-secret", "wrong-passphrase")},
    };
    for (const auto& c : cases) {
        store_credentials({c.credential});
        auto balance = fetch_exchange_balance(c.exchange, "USDT", MarketKind::SPOT, context);
        ASSERT_FALSE(balance) << c.exchange;
        std::string name = c.exchange;
        // toupper is undefined for negative values other than EOF, hence the cast through unsigned
        // char.
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(balance.error(), name + " rejected the API credentials (check key, secret, IP whitelist and permissions)")
            << sim.last_rejection();
    }
}

TEST_F(ExchangeBalanceTest, FailuresBecomeTheDesksTexts) {
    // Blanks are trimmed before the check, so this counts as no exchange at all.
    EXPECT_EQ(fetch_exchange_balance("  ", "USDT", MarketKind::SPOT, context).error(), "No exchange selected");
    EXPECT_EQ(fetch_exchange_balance(" Binance ", "USDT", MarketKind::SPOT, context).error(),
              "No API credentials configured for BINANCE");
    // A blank key or an empty secret makes a credential unusable, so binance is reported as having
    // none although two entries exist. The kraken entry is complete.
    store_credentials({credential("binance", " ", "s"), credential("binance", "k", ""), credential("kraken")});
    EXPECT_EQ(fetch_exchange_balance("binance", "USDT", MarketKind::SPOT, context).error(),
              "No API credentials configured for BINANCE");
    auto kraken = fetch_exchange_balance("Kraken", "USDT", MarketKind::SPOT, context);
    ASSERT_FALSE(kraken);
    // The prefix also shows that "Kraken" matched the stored "kraken": the text for missing
    // credentials starts with "No", not with the name.
    EXPECT_TRUE(kraken.error().starts_with("KRAKEN ")) << kraken.error();

    store_credentials({credential("binance")});
    // When the body is readable, the exchange's own message is passed on rather than the HTTP
    // status.
    sim.fail_next(500, R"({"code":-1001,"msg":"Internal error; unable to process your request."})");
    EXPECT_EQ(fetch_exchange_balance("binance", "USDT", MarketKind::SPOT, context).error(),
              "BINANCE balance request failed: ExchangeError: binance Internal error; unable to process your request.");
    // An HTML body offers no message, so the status is reported instead.
    sim.fail_next(502, "<html>bad gateway</html>");
    EXPECT_EQ(fetch_exchange_balance("binance", "USDT", MarketKind::SPOT, context).error(),
              "BINANCE balance request failed: ExchangeError: binance answered HTTP 502 with no readable body");
    // The code in the body decides here: it leads to the credentials text, unlike the code in the
    // 500 answer above.
    sim.fail_next(418, R"({"code":-2015,"msg":"Invalid API-key, IP, or permissions for action."})");
    EXPECT_EQ(fetch_exchange_balance("binance", "USDT", MarketKind::SPOT, context).error(),
              "BINANCE rejected the API credentials (check key, secret, IP whitelist and permissions)");

    // A negative or infinite amount is refused rather than returned. Asking for "btc" also shows
    // that the text names the asset in upper case.
    sim.set_balance("binance", "BTC", {-1.0, 0.0});
    EXPECT_EQ(fetch_exchange_balance("binance", "btc", MarketKind::SPOT, context).error(),
              "BINANCE returned an invalid BTC balance");
    sim.set_balance("binance", "ETH", {std::numeric_limits<double>::infinity(), 0.0});
    EXPECT_EQ(fetch_exchange_balance("binance", "ETH", MarketKind::SPOT, context).error(),
              "BINANCE returned an invalid ETH balance");

    // Stopping the simulator has to come last, as the earlier checks need its answers.
    sim.stop();
    auto offline = fetch_exchange_balance("binance", "USDT", MarketKind::SPOT, context);
    ASSERT_FALSE(offline);
    EXPECT_TRUE(offline.error().starts_with("BINANCE balance request failed: NetworkError: binance GET /api/v3/account failed: "))
        << offline.error();
    // The network text names the method and path, but must not carry the query that was signed.
    EXPECT_EQ(offline.error().find("signature"), std::string::npos) << "no signed query in the text";
}

TEST_F(ExchangeBalanceTest, AssetLookupFallsBackToCaseAndThenToZero) {
    store_credentials({credential("binance")});
    // The balance is held under a lower-case name, so this lookup depends on ignoring case as well
    // as on trimming the request.
    sim.set_balance("binance", "usdt", {42.5, 1.0});
    EXPECT_EQ(fetch_exchange_balance("binance", " usdt ", MarketKind::SPOT, context).value(), 42.5);
    // An asset missing from the answer is a success with 0.0, not an error.
    EXPECT_EQ(fetch_exchange_balance("binance", "DOGE", MarketKind::SPOT, context).value(), 0.0);
}

TEST_F(ExchangeBalanceTest, KeysTravelOverPlainHttpOnlyToThisMachine) {
    // Without a stored credential the fetch would stop at the missing-credentials text and never
    // reach the address check.
    store_credentials({credential("binance")});
    // Names that only look like this machine are anywhere.
    for (const char* base :
         {"http://exchange.example:8080", "http://127.0.0.1.evil.example:8080", "http://127.evil", "http://[::1"}) {
        // The hosts are an ordinary remote name, two names that merely begin like a loopback
        // address, and an IPv6 literal without its closing bracket.
        SCOPED_TRACE(base);
        context.base_url = base;
        auto refused = fetch_exchange_balance("binance", "USDT", MarketKind::SPOT, context);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().find("refuses to send API credentials"), std::string::npos) << refused.error();
    }
    // The simulator must have seen nothing: the refusal comes before any request reaches it.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ExchangeBalanceTest, ARequestPastItsTimeOutIsANetworkError) {
    // The client is built directly because the balance options use a timeout of 15000 ms, which
    // the 1500 ms delay below would not exceed. With 300 ms the request gives up well before the
    // answer.
    platform::exchange::ClientOptions options;
    options.api_key = "sim-key";
    options.secret = "sim-secret";
    options.timeout = std::chrono::milliseconds(300);
    options.base_url = sim.base_url();
    auto client = platform::exchange::create_client("binance", options, context.transport);
    ASSERT_TRUE(client);
    sim.set_delay(std::chrono::milliseconds(1500));
    auto answer = client->fetch_balance("spot");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, platform::exchange::ErrorKind::network);
    EXPECT_TRUE(answer.error().display_text().starts_with("NetworkError: binance GET /api/v3/account failed"))
        << answer.error().display_text();
    EXPECT_FALSE(platform::exchange::create_client("kraken", options, context.transport));
    // Lower-casing is the caller's job: fetch_exchange_balance accepts "Kraken" for a stored
    // "kraken", but this function takes the id as it stands.
    EXPECT_FALSE(platform::exchange::create_client("Binance", options, context.transport)) << "ids compare exactly";
}

TEST_F(ExchangeBalanceTest, FetchRunsOnTheRuntime) {
    store_credentials({credential("bybit")});
    sim.set_balance("bybit", "USDT", {321.0, 9.0});
    auto handle = spawn_exchange_balance_fetch("bybit", "USDT", MarketKind::FUTURES, context);
    // Blocks the test thread until the spawned fetch has finished, so the fixture outlives the
    // work that uses it.
    auto joined = platform::runtime::http_runtime().block_on(handle.join());
    // The result is nested: the join outcome, the task's outcome inside it, then the balance or
    // error text. The first two are checked before they are unwrapped.
    ASSERT_TRUE(joined && *joined);
    EXPECT_EQ(joined->value().value(), 321.0);
}

TEST_F(ExchangeBalanceTest, TestnetAndSignedHeaders) {
    auto testnet = credential("okx");
    // The testnet flag is expected to show up as the x-simulated-trading header, while the address
    // stays that of the simulator.
    testnet.is_testnet = true;
    store_credentials({testnet});
    sim.set_balance("okx", "USDT", {5.0, 0.0});
    ASSERT_EQ(fetch_exchange_balance("okx", "USDT", MarketKind::SPOT, context).value(), 5.0);
    auto seen = sim.requests();
    // One fetch makes exactly one request, and this check also guards the indexing below.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].headers["x-simulated-trading"], "1");
    EXPECT_EQ(seen[0].headers["OK-ACCESS-KEY"], "sim-key");
    // The key identifies the account and travels in a header. The secret must not be sent under a
    // header of its own.
    EXPECT_EQ(seen[0].headers.count("OK-ACCESS-SECRET"), 0u);
}

}  // namespace
}  // namespace orvane::data
