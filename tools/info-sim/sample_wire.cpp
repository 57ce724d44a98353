/*
 * Fills the double with made-up news, market caps and an index value, built from two constant
 * tables. The helpers turn table rows into JSON text; load_sample_wire stores that text as REST
 * answers and queues it, cut into timed steps, as stream scripts. Everything is computed up front
 * from now_s, so the same start time gives the same data, and serving only replays it.
 */
#include "tools/info-sim/sample_wire.hpp"

#include "platform/time/time.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace orvane::tools {

namespace {

// The texts are pasted into JSON without escaping, so they must contain no double quotes or
// backslashes.
struct SampleArticle {
    const char* title;
    const char* summary;
    const char* source;
    const char* category;
    int priority;
};

// Newest first: the loader dates each row earlier than the one before it. Keep the array size
// equal to the number of rows, because missing rows would hold null text pointers.
constexpr std::array<SampleArticle, 10> kArticles{{
    {"Spot bitcoin funds take in their largest daily inflow this quarter",
     "Issuers reported $1.1 billion of net creations as the price held above its 50-day average.", "Business - Market Desk",
     "business", 82},
    {"Central bank leaves rates unchanged and signals patience",
     "Policy makers said inflation is easing but want more evidence before cutting.", "World | Wire", "world", 66},
    {"Ethereum developers schedule the next network upgrade",
     "The change lowers data costs for rollups and adds a new account model.", "Tech Journal", "science-tech", 58},
    {"Exchange volumes climb as volatility returns to smaller coins",
     "Derivatives open interest rose for a fifth straight session.", "Markets Daily", "business", 47},
    {"Lawmakers publish draft rules for stablecoin reserves", "Issuers would report their holdings monthly under the proposal.",
     "Politics - Capitol", "politics", 52},
    {"Chip makers rally after strong data-centre orders", "Suppliers raised their outlooks for the second half.",
     "Business - Equities", "business", 44},
    {"Mining difficulty reaches a record after the latest adjustment", "Hash rate kept rising despite lower fees per block.",
     "Tech Journal", "science-tech", 39},
    {"Football club signs sponsorship paid partly in tokens", "The three-year deal includes fan rewards on a public chain.",
     "Sports Desk", "sports", 25},
    {"Survey: one in five adults has held a digital asset", "Younger respondents were twice as likely to own one.",
     "Society Today", "society", 31},
    {"Oil slips as supply concerns ease", "Benchmark crude fell for a third day.", "World | Wire", "world", 36},
}};

// The change is in percent, so 2.41 means 2.41 %; cap and price are in US dollars.
struct SampleAsset {
    const char* symbol;
    const char* name;
    double cap;
    double price;
    double change;
};

// The position decides the rank that is sent, index 0 being rank 1; the caps are not compared. As
// above, the size must match the number of rows.
constexpr std::array<SampleAsset, 24> kAssets{{
    {"BTC", "Bitcoin", 1.342e12, 67812.4, 2.41},     {"ETH", "Ethereum", 4.21e11, 3502.18, -1.27},
    {"USDT", "Tether", 1.12e11, 1.0002, 0.01},       {"BNB", "BNB", 8.74e10, 598.3, 5.62},
    {"SOL", "Solana", 7.12e10, 158.74, -6.05},       {"USDC", "USD Coin", 3.31e10, 0.9999, 0},
    {"XRP", "XRP", 2.98e10, 0.5401, -0.84},          {"DOGE", "Dogecoin", 2.17e10, 0.1497, 8.93},
    {"TON", "Toncoin", 1.89e10, 7.41, 1.12},         {"ADA", "Cardano", 1.58e10, 0.4432, -2.35},
    {"SHIB", "Shiba Inu", 1.39e10, 0.0000236, 3.07}, {"AVAX", "Avalanche", 1.32e10, 33.64, -4.1},
    {"TRX", "TRON", 1.04e10, 0.1192, 0.95},          {"DOT", "Polkadot", 9.8e9, 6.82, 0.46},
    {"LINK", "Chainlink", 8.7e9, 14.81, -0.21},      {"BCH", "Bitcoin Cash", 8.9e9, 451.2, 1.8},
    {"NEAR", "NEAR Protocol", 7.1e9, 6.55, -3.2},    {"MATIC", "Polygon", 6.6e9, 0.71, 2.2},
    {"LTC", "Litecoin", 6.2e9, 83.4, -0.6},          {"ICP", "Internet Computer", 5.6e9, 12.1, 4.4},
    {"UNI", "Uniswap", 5.4e9, 9.02, -1.9},           {"APT", "Aptos", 3.9e9, 8.7, 6.1},
    {"ETC", "Ethereum Classic", 3.8e9, 26.1, -0.3},  {"XLM", "Stellar", 3.2e9, 0.109, 0.7},
}};

std::string article_json(const SampleArticle& a, const std::string& id, std::int64_t at_s) {
    // The id also ends the article's url, so distinct ids give distinct links. The time is
    // multiplied by 1000 because the formatter takes milliseconds. Priority is the one field sent
    // as a bare number.
    return fmt::format(R"({{"id":"{}","title":"{}","url":"https://news.example.com/{}","source":"{}","published_at":"{}",)"
                       R"("summary":"{}","category":"{}","priority":{}}})",
                       id, a.title, id, a.source, platform::time::format_rfc3339(at_s * 1000, false), a.summary, a.category,
                       a.priority);
}

std::string asset_json(const SampleAsset& a, int rank, double drift) {
    // Numbers are sent as quoted text. Drift is a fraction: 0.004 turns Bitcoin's price of 67812.4
    // into 68083.65 and its change of 2.41 into 2.81. The volume is 3 % of the undrifted cap, so
    // it stays constant. Eight significant digits keep tiny prices readable, though 0.0000236
    // comes out as 2.36e-05.
    return fmt::format(R"({{"id":"{}","rank":"{}","symbol":"{}","name":"{}","marketCapUsd":"{:.0f}","priceUsd":"{:.8g}",)"
                       R"("volumeUsd24Hr":"{:.0f}","changePercent24Hr":"{:.2f}"}})",
                       a.symbol, rank, a.symbol, a.name, a.cap * (1 + drift), a.price * (1 + drift), a.cap * 0.03,
                       a.change + drift * 100);
}

// A small swing per asset and step, the same on every run.
double drift(std::size_t asset, int step) {
    // The sine keeps the result within 0.4 % either way, and the asset index shifts its phase so
    // that assets do not move together. Asset 1 at step 1 gives 0.004 * sin(1.7), about 0.00397.
    return 0.004 * std::sin(0.7 * static_cast<double>(step) + static_cast<double>(asset));
}

}  // namespace

// Replaces the stored answers but appends to the script queues, so after a second call new
// connections still get the first call's remaining scripts before the new ones.
void load_sample_wire(InfoSim& sim, std::int64_t now_s) {
    std::vector<std::string> articles;
    // Articles lie seven minutes apart: sample-0 is dated now_s and sample-9 is 3780 seconds
    // older.
    for (std::size_t i = 0; i < kArticles.size(); ++i)
        articles.push_back(article_json(kArticles[i], fmt::format("sample-{}", i), now_s - 420 * static_cast<std::int64_t>(i)));
    sim.set_articles(articles);

    std::vector<std::string> assets;
    // Zero drift, so the REST list shows the table's own values, around which the stream then
    // swings.
    for (std::size_t i = 0; i < kAssets.size(); ++i) assets.push_back(asset_json(kAssets[i], static_cast<int>(i) + 1, 0));
    sim.set_market_caps(assets);
    sim.set_fear_greed("58", "Greed", std::to_string(now_s));

    // Every stream connection of the next few dozen gets about an hour of traffic: a live article
    // every 30 s on the news stream, a price move every 3 s on the market-cap stream. A live
    // article is stamped with the time it is sent and goes on from the newest stored one, so the
    // first is not the newest stored story again at the same minute.
    constexpr int kConnections = 40;
    // Each round queues one script per stream path. Once a path has used its 40 scripts, further
    // connections to it stay open but receive nothing.
    for (int connection = 0; connection < kConnections; ++connection) {
        // The script first waits for a message from the client, so the 30-second rhythm starts
        // only after that, and a silent client gets no articles.
        std::vector<WsStep> news{WsStep::receive()};
        for (int n = 0; n < 120; ++n) {
            news.push_back(WsStep::pause(std::chrono::seconds(30)));
            // Starts at row 1 and wraps: n = 0 picks row 1 and n = 9 picks row 0, so the ten rows
            // each come round 12 times in 120 articles.
            const auto& a = kArticles[static_cast<std::size_t>(n + 1) % kArticles.size()];
            // The connection number in the id keeps live articles distinct across connections. The
            // date counts from now_s, not from the moment the client connects.
            news.push_back(WsStep::send(fmt::format(R"({{"event":"article.created","article":{}}})",
                                                    article_json(a, fmt::format("live-{}-{}", connection, n), now_s + 30 * (n + 1)))));
        }
        sim.queue_script("/ws", std::move(news));

        std::vector<WsStep> caps;
        for (int step = 1; step <= 1200; ++step) {
            caps.push_back(WsStep::pause(std::chrono::seconds(3)));
            // One asset moves per step: step 1 is Ethereum, and Bitcoin follows at step 24, after
            // 72 seconds. Each of the 24 assets thus gets 50 updates in an hour. The drift applies
            // to the table value, not to the last one sent, so moves do not add up.
            const auto i = static_cast<std::size_t>(step) % kAssets.size();
            caps.push_back(WsStep::send(fmt::format(R"({{"type":"update","data":[{}]}})",
                                                    asset_json(kAssets[i], static_cast<int>(i) + 1, drift(i, step)))));
        }
        // After the last step serve_socket keeps reading until the client leaves, so the stream
        // goes quiet rather than closing.
        sim.queue_script("/ws/market-caps", std::move(caps));
    }
}

}  // namespace orvane::tools
