/*
 * Serves a simulated market over loopback: REST answers for exchanges, symbols, candle history and
 * token refresh, and WebSocket feeds for tickers, trades, books and candles. Prices and candles
 * are read from one path per market, a function of time, which is why history and stream agree.
 * Each socket has a reader, which handles client frames, and a writer thread, which sends a delta
 * per feed on every tick. A connection's `subs_mutex` is taken before the simulator-wide `mutex_`,
 * never after it, and `send_mutex` comes last. The public methods inject faults, such as pauses,
 * gaps, delays and failures, and return copies of what was recorded.
 */
#include "tools/market-sim/market_sim.hpp"

#include "tools/market-sim/price_path.hpp"
#include "tools/market-sim/rolling_day.hpp"

#include "platform/expected/try.hpp"
#include "platform/json/json.hpp"
#include "platform/time/time.hpp"
#include "src/data/bridge/bridge.hpp"
#include "src/data/candle_feed.hpp"
#include "tools/common/json_answer.hpp"
#include "tools/common/markets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace orvane::tools {

namespace json = platform::json;
using platform::net::LoopbackServer;
using platform::net::ServerRequest;
using platform::net::ServerResponse;
using platform::net::ServerWebSocket;

namespace {

// Despite the name, no digits are fixed: fmt writes the shortest text that reads back as the same
// double, so 0.5 gives "0.5". History and stream therefore print equal candles as equal text. A
// value that is not finite would not come out as valid JSON.
std::string fixed(double v) { return fmt::format("{}", v); }

// Candles kept per market and timeframe of what the stream reported.
constexpr std::size_t kRecordedCandles = 2000;

// The spread of the log price after one millisecond; it grows with the square root of time,
// so a day moves about 3 %.
constexpr double kVolatilityPerRootMs = 3.2e-6;

// A candle's high and low are the extremes of its path sampled sixty times (every second at
// most), so a long timeframe's page costs no more than a short one's.
std::int64_t sample_ms(std::int64_t timeframe_ms) { return std::max<std::int64_t>(timeframe_ms / 60, 1000); }

// Draws of the double that depend only on what they are named by.
std::uint64_t name_hash(std::uint64_t seed, std::string_view name) {
    // FNV-1a over the bytes of the name, started from the seed instead of the plain offset basis.
    std::uint64_t h = seed ^ 0xcbf29ce484222325ULL;
    for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ULL;
    // The closing mix carries the last characters into the high bits. `name_uniform` keeps just
    // those, and names such as "…|price" and "…|volume" differ only near their end.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
}
// Maps a name to a number in `lo` up to, but without, `hi`. Dropping 11 bits leaves the 53 a
// double holds exactly, and the product with 2^-53 is a fraction below 1. With -0.01 and 0.01, a
// fraction of 0.75 gives 0.005.
double name_uniform(std::uint64_t seed, std::string_view name, double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(name_hash(seed, name) >> 11) * 0x1.0p-53;
}

struct Market {
    // The one path everything about the market is read from: history, stream and rolling day.
    PricePath path;
    // The price at the last step, which every feed reports until the next.
    double price = 0;
    // Never goes back, even when the clock does: `step` takes the larger of the two. The recorded
    // candles rely on that to stay in time order.
    std::int64_t last_step_ms = 0;
    // The ticker's 24-hour figures, guarded by `day_mutex` alone: a day is worked out off the
    // double's lock, so a market's first day (a day of one-second prices) holds up no other feed.
    std::mutex day_mutex;
    RollingDay day;
    // Shared by the trade feeds of all connections, so a trade id is not given out twice in one
    // market.
    std::uint64_t next_trade = 1;
    // Per timeframe a kline feed asked for: the candles the stream reported, the last one open.
    std::map<std::string, std::vector<data::OhlcvCandle>> candles;
};

// One feed of one connection. Once it is in `Connection::subs` it is read and changed under
// `subs_mutex`, since the reader thread sends snapshots from it while the writer thread counts up
// `seq`.
struct Subscription {
    std::string id;
    data::FeedKind kind = data::FeedKind::Ticker;
    std::string feed;
    std::string exchange;
    std::string symbol;
    std::string timeframe = "1m";
    std::uint32_t depth = 20;
    std::uint32_t limit = 100;
    std::uint64_t seq = 0;
    std::int64_t reported_bucket = 0;  // a kline feed's candle last reported; 0: none yet
};

// The state the reader and the writer thread of one socket share. It is held by shared pointer and
// outlives the socket, so its sent frames can still be read after the close; `ws` may be used only
// while `closed` is false.
struct Connection {
    ServerWebSocket* ws = nullptr;
    std::mutex send_mutex;           // every send and the drop
    bool closed = false;             // guarded by send_mutex
    std::vector<std::string> sent;  // guarded by send_mutex
    std::mutex subs_mutex;
    std::vector<Subscription> subs;
    // Sequence numbers to leave out at the next tick that is not paused or quiet; that tick sets
    // it back to 0.
    std::uint64_t skip = 0;  // guarded by subs_mutex

    // Sends and records under one lock, so `sent` has the order of the wire even when reader,
    // writer and a test thread send at once. A frame that could not be sent is not recorded.
    bool send(std::string_view text) {
        std::lock_guard lock(send_mutex);
        if (closed) return false;
        if (!ws->send_text(text)) return false;
        sent.emplace_back(text);
        return true;
    }
    std::vector<std::string> sent_frames() {
        std::lock_guard lock(send_mutex);
        return sent;
    }
    // Marks the connection closed before dropping the socket, so a send that was waiting for the
    // lock finds `closed` and gives up. A second call does nothing. The connection leaves the list
    // of open ones later, when `serve_websocket` sees its read end.
    void drop() {
        std::lock_guard lock(send_mutex);
        if (closed) return;
        closed = true;
        ws->drop();
    }
};

}  // namespace

class MarketSim::Impl {
public:
    // The order of the fields matters here: `options_` is declared before `rng_` and `start_ms_`,
    // because the seed and the clock are both read from it after the argument was moved away.
    explicit Impl(MarketSimOptions options) : options_(std::move(options)), rng_(options_.seed), start_ms_(now_ms()) {}

    // The clock may be replaced by the options. It is called from several threads and at times
    // with `mutex_` held, so a replacement must not call back into the simulator's locking
    // methods.
    std::int64_t now_ms() const { return options_.wall_clock_ms ? options_.wall_clock_ms() : platform::time::now_ms(); }

    MarketSimOptions options_;
    std::unique_ptr<LoopbackServer> server_;

    mutable std::mutex mutex_;  // guards everything below
    std::mt19937_64 rng_;
    // Every market's path is at its starting price at this moment.
    std::int64_t start_ms_ = 0;
    std::map<std::string, Market> markets_;
    // Only ever grows: the index of an entry is the number by which `release_http` lets a held
    // request go.
    std::vector<SeenRequest> requests_;
    std::vector<std::string> client_frames_;
    // The connections still being served. `serve_websocket` adds and removes them; callers work on
    // a copy from `connections()`.
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::shared_ptr<Connection>> every_connection_;  // open or closed, for sent_frames
    std::size_t connections_opened_ = 0;
    bool paused_ = false;
    std::uint16_t fail_status_ = 0;
    std::string fail_body_;
    int fail_count_ = 0;
    std::chrono::milliseconds delay_{0};
    bool held_ = false;
    std::set<std::size_t> released_;  // requests answered while held, by index in `requests_`
    std::condition_variable held_cv_;  // with `mutex_`: wakes the answers held back
    std::optional<std::string> access_token_;
    std::optional<std::string> refresh_token_;
    int refreshes_ = 0;

    // Shared by the writers of all connections. One notify wakes them all, and each then looks at
    // its own `closed` and at `stopping_`.
    std::mutex stop_mutex_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;

    // ---- market ------------------------------------------------------------------------------

    Market& market_locked(const std::string& exchange, const std::string& symbol) {
        // The first mention of a market creates it, whoever asks. Its path is named by the key and
        // starts at `start_ms_`, not at the moment of asking, so the prices do not depend on which
        // market was asked for first. The caller holds `mutex_`.
        const std::string key = exchange + "|" + symbol;
        auto [it, fresh] = markets_.try_emplace(key);
        if (fresh) {
            const std::uint64_t seed = options_.seed;
            // Puts each exchange's price up to 1 % away from the symbol's base price: with a base
            // of 100 and a draw of 0.005 the path starts at 100.5.
            const double p = base_price(symbol) * (1 + name_uniform(seed, key + "|price", -0.01, 0.01));
            // Each exchange's market trades its own share of the symbol's volume.
            const double volume = daily_quote_volume(symbol) * name_uniform(seed, key + "|volume", 0.5, 1.5);
            Market& m = it->second;
            // The last argument turns the day's volume in quote currency into base units per
            // millisecond: divided by the price, then by the length of a day.
            m.path = PricePath(name_hash(seed, key), p, start_ms_, kVolatilityPerRootMs,
                               volume / base_price(symbol) / static_cast<double>(RollingDay::kDayMs));
            m.last_step_ms = now_ms();
            m.price = m.path.at(m.last_step_ms);
        }
        return it->second;
    }

    // The candle of `timeframe` that opens at `start`, as its path stands at `now`.
    static data::OhlcvCandle candle_of(const PricePath& path, const std::string& timeframe, std::int64_t start, std::int64_t now) {
        const std::int64_t tf = data::candle_timeframe_ms(timeframe);
        // A closed candle ends at the next bucket, an open one at `now`. For a 1m candle opened at
        // 60000, a `now` of 90000 gives an end of 90000, and a `now` of 200000 gives 120000. A
        // `now` before the opening gives an empty span at `start`, never a negative one.
        const std::int64_t end = std::min(data::next_bucket_start(start, tf, timeframe), std::max(now, start));
        const PricePath::Span s = path.span(start, end, sample_ms(tf));
        return {start, s.open, s.high, s.low, s.close, path.volume(start, end)};
    }

    // The recorded candle of `timeframe` that holds the market's last step; the one it follows is
    // closed at the end of its bucket.
    static data::OhlcvCandle& candle_at(Market& m, const std::string& timeframe) {
        // Creates the record of a timeframe on first use. The caller holds `mutex_`, and the
        // returned reference is good only until the next call, which may grow or trim the vector.
        auto& candles = m.candles[timeframe];
        const std::int64_t bucket = data::bucket_start(m.last_step_ms, data::candle_timeframe_ms(timeframe), timeframe);
        if (candles.empty() || candles.back().timestamp != bucket) {
            // The old candle was last computed at some tick before its bucket ended. Computing it
            // again with the new bucket as `now` takes in the rest of its path, so it matches what
            // history gives for it.
            if (!candles.empty()) candles.back() = candle_of(m.path, timeframe, candles.back().timestamp, bucket);
            candles.push_back({});
            if (candles.size() > kRecordedCandles) candles.erase(candles.begin());
        }
        // Computed afresh from the path instead of being extended, so the result does not depend
        // on how many ticks fell into the bucket.
        candles.back() = candle_of(m.path, timeframe, bucket, m.last_step_ms);
        return candles.back();
    }

    // Moves the market to the price its path has now; every recorded candle of it follows.
    void step(const std::string& exchange, const std::string& symbol) {
        std::lock_guard lock(mutex_);
        Market& m = market_locked(exchange, symbol);
        // A clock set back leaves the market where it was until the clock has caught up again.
        m.last_step_ms = std::max(m.last_step_ms, now_ms());
        m.price = m.path.at(m.last_step_ms);
        // Every recorded timeframe moves along, also those no feed of this connection asked for;
        // otherwise their candles would lag behind `price`.
        for (auto& entry : m.candles) (void)candle_at(m, entry.first);
    }

    // Takes `mutex_`, so it must not be called with that lock held.
    bool paused() {
        std::lock_guard lock(mutex_);
        return paused_;
    }

    // A market's price and 24-hour figures as they stand now.
    struct Quote {
        double price = 0;
        RollingDay::Figures day;
    };
    // The path is a const value and a market is never removed, so only the copy of the path and
    // the last step is taken under the double's lock.
    Quote current(const std::string& exchange, const std::string& symbol) {
        // The pointer stays good after the lock is released, since a `std::map` does not move its
        // elements when others are added.
        Market* m = nullptr;
        PricePath path;
        Quote q;
        std::int64_t at = 0;
        {
            std::lock_guard lock(mutex_);
            m = &market_locked(exchange, symbol);
            // Path, time and price are taken together, so the price and the day's figures belong
            // to the same step.
            path = m->path;
            at = m->last_step_ms;
            q.price = m->price;
        }
        // Taken only after `mutex_` was released. A second caller for the same market waits here,
        // while feeds that need only `mutex_` go on.
        std::lock_guard day_lock(m->day_mutex);
        q.day = m->day.figures(path, at);
        return q;
    }

    double price_of(const std::string& exchange, const std::string& symbol) {
        std::lock_guard lock(mutex_);
        return market_locked(exchange, symbol).price;
    }

    double uniform(double lo, double hi) {
        std::lock_guard lock(mutex_);
        // All feeds draw from the one generator, so trade sides and amounts depend on the order in
        // which threads get here. Unlike the paths, they are not fixed by the seed alone. Call it
        // without `mutex_` held.
        return std::uniform_real_distribution<double>(lo, hi)(rng_);
    }

    std::string ticker_data(const Quote& q) {
        // The change is counted from the day's open: an open of 100 and a price of 103 give 3. The
        // timestamp is the moment of sending, not of the last step.
        const RollingDay::Figures& d = q.day;
        return fmt::format(R"({{"last":{},"open":{},"high":{},"low":{},"changePercent":{},"quoteVolume":{},"timestamp":{}}})",
                           fixed(q.price), fixed(d.open), fixed(d.high), fixed(d.low), fixed((q.price - d.open) / d.open * 100),
                           fixed(d.quote_volume), now_ms());
    }

    std::string trades_data(const Subscription& sub, int count) {
        std::string out = "[";
        // Read once, so all trades of one report carry the same price.
        const double price = price_of(sub.exchange, sub.symbol);
        for (int i = 0; i < count; ++i) {
            std::uint64_t id;
            {
                // Held for the number alone: `uniform` below takes the same mutex, which a thread
                // cannot lock twice.
                std::lock_guard lock(mutex_);
                id = market_locked(sub.exchange, sub.symbol).next_trade++;
            }
            if (i) out += ",";
            out += fmt::format(R"({{"id":"t{}","timestamp":{},"side":"{}","price":{},"amount":{}}})", id, now_ms(),
                               uniform(0, 1) < 0.5 ? "buy" : "sell", fixed(price), fixed(uniform(0.001, 2)));
        }
        return out + "]";
    }

    std::string book_data(double price, std::uint32_t depth) {
        // Levels lie 0.01 % of the price apart, starting one tick from it: at a price of 100 the
        // best bid is about 99.99 and the best ask about 100.01. The largest depth a subscription
        // can have, 500, reaches 5 % down, so bids stay positive.
        const double tick = price * 0.0001;
        std::string bids, asks;
        // A depth of 0 still gives one level on each side.
        for (std::uint32_t i = 0; i < std::max<std::uint32_t>(depth, 1); ++i) {
            if (i) {
                bids += ",";
                asks += ",";
            }
            bids += fmt::format("[{},{}]", fixed(price - tick * (i + 1)), fixed(uniform(0.01, 5)));
            asks += fmt::format("[{},{}]", fixed(price + tick * (i + 1)), fixed(uniform(0.01, 5)));
        }
        return fmt::format(R"({{"bids":[{}],"asks":[{}],"timestamp":{}}})", bids, asks, now_ms());
    }

    // The open candle; the first report of a new bucket gives the one it follows first, as it
    // closed, so the feed's candles end as the history gives them.
    std::string kline_data(Subscription& sub) {
        std::vector<data::OhlcvCandle> report;
        {
            std::lock_guard lock(mutex_);
            Market& m = market_locked(sub.exchange, sub.symbol);
            // A copy, because the record may change as soon as the lock is released.
            const data::OhlcvCandle open = candle_at(m, sub.timeframe);
            // With 1m candles, a feed that last reported 60000 and now finds 120000 open sends two
            // rows: 60000 as it closed, then 120000. A feed that has reported nothing yet sends
            // only the open one.
            if (sub.reported_bucket != 0 && sub.reported_bucket < open.timestamp) {
                report.push_back(candle_of(m.path, sub.timeframe, sub.reported_bucket, open.timestamp));
            }
            report.push_back(open);
        }
        // Moves the feed on for snapshots as well as deltas, which is why callers hold the
        // connection's `subs_mutex`.
        sub.reported_bucket = report.back().timestamp;
        std::string rows;
        for (const auto& c : report) {
            if (!rows.empty()) rows += ",";
            rows += fmt::format(R"({{"timestamp":{},"open":{},"high":{},"low":{},"close":{},"volume":{}}})", c.timestamp,
                                fixed(c.open), fixed(c.high), fixed(c.low), fixed(c.close), fixed(c.volume));
        }
        return fmt::format(R"({{"ohlcv":[{}]}})", rows);
    }

    // The feed's view of the market as it stands; only a tick moves it.
    std::string feed_data(Subscription& sub, bool snapshot) {
        // A trades snapshot has five trades; a delta has one or two, as the draw from 0 to 2 is
        // cut to 0 or 1.
        switch (sub.kind) {
            case data::FeedKind::Ticker: return ticker_data(current(sub.exchange, sub.symbol));
            case data::FeedKind::Trades: return trades_data(sub, snapshot ? 5 : 1 + static_cast<int>(uniform(0, 2)));
            case data::FeedKind::Book: return book_data(price_of(sub.exchange, sub.symbol), sub.depth);
            case data::FeedKind::Candles: return kline_data(sub);
        }
        return "{}";
    }

    // True in the quiet end of a bucket of any candle feed of the connection.
    bool in_quiet_end(const std::vector<Subscription>& subs) const {
        // Zero or less turns the quiet end off.
        if (options_.quiet_before_bucket_end.count() <= 0) return false;
        const std::int64_t now = now_ms();
        for (const auto& sub : subs) {
            if (sub.kind != data::FeedKind::Candles) continue;
            const std::int64_t tf = data::candle_timeframe_ms(sub.timeframe);
            // With 200 ms of quiet and 1m candles, the feed is quiet from 59800 to 59999; at 60000
            // the next bucket start is 120000 and it speaks again. The quiet time must be shorter
            // than the timeframe, or every moment counts as quiet and `wait_out_quiet_end` does
            // not return.
            const std::int64_t next = data::next_bucket_start(data::bucket_start(now, tf, sub.timeframe), tf, sub.timeframe);
            if (next - now <= options_.quiet_before_bucket_end.count()) return true;
        }
        return false;
    }

    // A snapshot keeps quiet at the end of a bucket like the deltas: it waits for the next one.
    void wait_out_quiet_end(std::unique_lock<std::mutex>& subs_lock, Connection& conn, const Subscription* joining) {
        // `joining` is the subscription about to be added, which is not in `conn.subs` yet but
        // whose own bucket counts too.
        while (in_quiet_end(conn.subs) || (joining && in_quiet_end({*joining}))) {
            // The lock is given up while sleeping, so the writer and `set_paused` are not held up.
            // The feeds are looked at again once it is back.
            subs_lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            subs_lock.lock();
        }
    }

    // ---- stream ------------------------------------------------------------------------------

    static std::optional<Subscription> subscription_from(const json::Object& frame) {
        const json::Value* id = frame.find("id");
        const json::Value* requirement = frame.find("requirement");
        // A frame without a string `id` or an object `requirement` gives no subscription, and the
        // caller answers `bad_sub`. An unknown kind and an empty exchange or symbol end the same
        // way further down.
        if (!id || !id->as_string() || !requirement || !requirement->as_object()) return std::nullopt;
        const json::Object& req = *requirement->as_object();
        auto text = [&](std::string_view key) -> std::string {
            const json::Value* v = req.find(key);
            return v && v->as_string() ? *v->as_string() : std::string();
        };
        auto number = [&](std::string_view key, std::uint32_t fallback) -> std::uint32_t {
            const json::Value* v = req.find(key);
            const json::Number* n = v ? v->as_number() : nullptr;
            // Only a number parsed as an unsigned integer counts; a negative one, a fraction or a
            // string gives the fallback.
            return n && n->kind == json::Number::Kind::unsigned_integer ? static_cast<std::uint32_t>(n->u) : fallback;
        };
        Subscription sub;
        sub.id = *id->as_string();
        sub.exchange = text("exchange");
        sub.symbol = text("symbol");
        const std::string kind = text("kind");
        if (kind == "ticker") {
            sub.kind = data::FeedKind::Ticker;
            sub.feed = fmt::format("ticker:{}:{}", sub.exchange, sub.symbol);
        } else if (kind == "trades") {
            sub.kind = data::FeedKind::Trades;
            sub.limit = number("limit", 100);
            sub.feed = fmt::format("trades:{}:{}", sub.exchange, sub.symbol);
        } else if (kind == "orderbook") {
            sub.kind = data::FeedKind::Book;
            // The cap bounds the size of a frame and keeps the lowest bid of `book_data` above
            // zero.
            sub.depth = std::min<std::uint32_t>(number("depth", 20), 500);
            sub.feed = fmt::format("book:{}:{}", sub.exchange, sub.symbol);
        } else if (kind == "ohlcv") {
            sub.kind = data::FeedKind::Candles;
            sub.timeframe = text("timeframe");
            sub.feed = fmt::format("ohlcv:{}:{}:{}", sub.exchange, sub.symbol, sub.timeframe);
        } else {
            return std::nullopt;
        }
        if (sub.exchange.empty() || sub.symbol.empty()) return std::nullopt;
        return sub;
    }

    void send_snapshot(Connection& conn, Subscription& sub) {
        // Carries the current `seq` without raising it, so the next delta follows on directly:
        // after a resync at 7 comes 8, unless a gap is injected. The caller holds `subs_mutex`, so
        // no delta can slip between the snapshot's data and its number.
        const std::string frame = fmt::format(R"({{"op":"snapshot","id":{},"feed":{},"seq":{},"data":{}}})", json_quoted(sub.id),
                                              json_quoted(sub.feed), sub.seq, feed_data(sub, true));
        conn.send(frame);
    }

    void on_client_frame(Connection& conn, const std::string& text) {
        {
            // Recorded before parsing, so unreadable frames show up in `client_frames` too.
            std::lock_guard lock(mutex_);
            client_frames_.push_back(text);
        }
        auto parsed = json::parse(text);
        const json::Object* frame = parsed ? parsed->as_object() : nullptr;
        const json::Value* op = frame ? frame->find("op") : nullptr;
        const std::string* op_text = op ? op->as_string() : nullptr;
        if (!op_text) {
            conn.send(R"({"op":"error","code":"bad_frame","message":"frame without op"})");
            return;
        }
        if (*op_text == "hello") {
            conn.send(R"({"op":"hello","protocol":2,"server":"market-sim"})");
        } else if (*op_text == "hb") {
            conn.send(fmt::format(R"({{"op":"pong","ts":{}}})", now_ms()));
        } else if (*op_text == "sub") {
            auto sub = subscription_from(*frame);
            if (!sub) {
                conn.send(R"({"op":"error","code":"bad_sub","message":"unreadable subscription"})");
                return;
            }
            // A market's first day is worked out before the connection's feeds are held, so its
            // other feeds go on meanwhile; the snapshot then only adds the day's last seconds.
            if (sub->kind == data::FeedKind::Ticker) (void)current(sub->exchange, sub->symbol);
            // Held from here to the end of the branch: the writer cannot send a delta for the feed
            // before its ack and snapshot are out.
            std::unique_lock lock(conn.subs_mutex);
            wait_out_quiet_end(lock, conn, &*sub);
            // A feed starts from the market as it stands now, as a history answer of now does.
            step(sub->exchange, sub->symbol);
            if (sub->kind == data::FeedKind::Candles) {
                // `step` follows only timeframes that already have a record; a timeframe new to
                // this market gets its first candle here.
                std::lock_guard market_lock(mutex_);
                (void)candle_at(market_locked(sub->exchange, sub->symbol), sub->timeframe);
            }
            sub->seq = 1;
            conn.send(fmt::format(R"({{"op":"ack","id":{},"feed":{}}})", json_quoted(sub->id), json_quoted(sub->feed)));
            send_snapshot(conn, *sub);
            // A second subscription with the same id replaces the first, and its numbering starts
            // again at 1.
            std::erase_if(conn.subs, [&](const Subscription& s) { return s.id == sub->id; });
            conn.subs.push_back(std::move(*sub));
        } else if (*op_text == "resync") {
            const json::Value* id = frame->find("id");
            // An id that is missing or not subscribed gets no answer at all.
            std::unique_lock lock(conn.subs_mutex);
            wait_out_quiet_end(lock, conn, nullptr);
            for (auto& sub : conn.subs) {
                if (id && id->as_string() && sub.id == *id->as_string()) send_snapshot(conn, sub);
            }
        } else {
            conn.send(fmt::format(R"({{"op":"error","code":"unknown_op","message":{}}})", json_quoted("unknown op " + *op_text)));
        }
    }

    void write_loop(const std::shared_ptr<Connection>& conn) {
        // Held whenever the writer is not working on a tick. A change to `closed` or `stopping_`
        // followed by taking this mutex and notifying therefore cannot fall between the check and
        // the wait.
        std::unique_lock stop_lock(stop_mutex_);
        auto ended = [&] {
            std::lock_guard lock(conn->send_mutex);
            return conn->closed || stopping_;
        };
        for (;;) {
            // Looked at before waiting too: a connection may close before this thread first runs.
            if (stop_cv_.wait_for(stop_lock, options_.tick_interval, ended)) return;
            // Released for the work of the tick: the other writers and `stop` need this mutex, and
            // `subs_mutex` must not be waited for while holding it, since the line that takes it
            // back runs with `subs_mutex` held.
            stop_lock.unlock();
            std::lock_guard lock(conn->subs_mutex);
            // Looked at under the feeds' lock, which a pause takes before it returns.
            if (paused() || in_quiet_end(conn->subs)) {
                // A silent tick leaves `seq` and `skip` as they are, so a pause alone makes no gap
                // and an injected gap waits until sending resumes.
                stop_lock.lock();
                continue;
            }
            // Read and cleared at once, so the gap occurs in one tick only. It applies to every
            // feed of the connection.
            const std::uint64_t skip = std::exchange(conn->skip, 0);
            // One move of each market per tick, so all its feeds report the same price.
            std::vector<std::pair<std::string, std::string>> moved;
            for (const auto& sub : conn->subs) {
                const auto market = std::make_pair(sub.exchange, sub.symbol);
                // Several feeds of one market move it once. The list is short, so a linear search
                // will do.
                if (std::find(moved.begin(), moved.end(), market) != moved.end()) continue;
                moved.push_back(market);
                step(sub.exchange, sub.symbol);
            }
            // Candles last: a client that puts its latest price into a candle that just opened
            // has this tick's price by then, which the candle holds.
            for (const bool candles : {false, true}) {
                for (auto& sub : conn->subs) {
                    // The first pass leaves out candle feeds, the second everything else.
                    if ((sub.kind == data::FeedKind::Candles) != candles) continue;
                    // With `seq` at 10 and a gap of 3, the next delta is 14: the client misses 11
                    // to 13. Without a gap the number rises by 1.
                    sub.seq += 1 + skip;
                    conn->send(fmt::format(R"({{"op":"delta","feed":{},"seq":{},"data":{}}})", json_quoted(sub.feed), sub.seq,
                                           feed_data(sub, false)));
                }
            }
            stop_lock.lock();
        }
    }

    // Runs on the server's thread for this socket until reading ends. `ws` belongs to the caller,
    // so both the writer and any later use through `conn` must be finished with before this
    // returns.
    void serve_websocket(ServerWebSocket& ws) {
        auto conn = std::make_shared<Connection>();
        conn->ws = &ws;
        {
            std::lock_guard lock(mutex_);
            connections_.push_back(conn);
            every_connection_.push_back(conn);
            ++connections_opened_;
        }
        std::thread writer([this, conn] { write_loop(conn); });
        for (;;) {
            auto message = ws.read();
            if (!message) break;
            if (message->text) on_client_frame(*conn, message->data);
        }
        {
            // Waits for a send in progress, and from then on `send` and `drop` leave `ws` alone,
            // even for callers that still hold a copy of the connection.
            std::lock_guard lock(conn->send_mutex);
            conn->closed = true;
        }
        // Taken once so that the writer is either waiting or yet to look at `closed`.
        { std::lock_guard stop_lock(stop_mutex_); }
        stop_cv_.notify_all();
        // The writer uses this connection and the simulator's state, and destroying a thread that
        // was not joined would end the program.
        writer.join();
        std::lock_guard lock(mutex_);
        // Only the list of open connections lets go of it; `every_connection_` keeps it for
        // `sent_frames`.
        std::erase(connections_, conn);
    }

    // ---- REST --------------------------------------------------------------------------------

    // `arrived` is set to the moment the request was seen.
    std::optional<ServerResponse> check_faults_and_token(const ServerRequest& request, bool needs_token, std::int64_t& arrived) {
        // An empty result means the request may go on to its route. The steps have a fixed order:
        // record, delay, hold, injected failure, token. A request is thus visible in `requests()`
        // while it is still waiting, and an injected failure wins over a bad token.
        std::chrono::milliseconds delay;
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            arrived = now_ms();
            index = requests_.size();
            requests_.push_back({request.method, request.target,
                                 request.header("Authorization")
                                     ? std::optional<std::string>(std::string(*request.header("Authorization")))
                                     : std::nullopt,
                                 request.body});
            delay = delay_;
        }
        // Slept without the lock, so other requests and the feeds go on.
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        std::unique_lock lock(mutex_);
        // Passes at once when nothing is held. An index may be released before its request
        // arrives; it then goes straight through.
        held_cv_.wait(lock, [&] { return !held_ || released_.contains(index); });
        // Counted when a request gets past the hold, so the failures go to the first ones through,
        // which need not be the first that arrived.
        if (fail_count_ > 0) {
            --fail_count_;
            return json_answer(fail_status_, fail_body_);
        }
        // Without `require_token` there is no token to compare and every request passes. The
        // comparison uses the token valid now, after any delay or hold, not the one valid on
        // arrival.
        if (needs_token && access_token_) {
            const auto header = request.header("Authorization");
            if (!header || *header != "Bearer " + *access_token_) return json_answer(401, R"({"message":"unauthorized"})");
        }
        return std::nullopt;
    }

    ServerResponse exchanges_answer() {
        std::string items;
        for (const auto& id : exchange_ids()) {
            if (!items.empty()) items += ",";
            std::string label = id;
            // `toupper` is undefined for negative values, which a plain `char` may have, hence the
            // cast.
            for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            items += fmt::format(R"({{"id":"{}","value":"{}","label":"{}"}})", id, id, label);
        }
        return json_answer(200, fmt::format(R"({{"success":true,"data":[{}]}})", items));
    }

    ServerResponse symbols_answer(const ServerRequest& request) {
        const auto exchange = request.query_param("exchange").value_or("");
        const auto& ids = exchange_ids();
        if (std::find(ids.begin(), ids.end(), exchange) == ids.end()) {
            return json_answer(404, R"({"success":false,"error":"unknown exchange"})");
        }
        // The kind of market is told from the exchange id alone, so a new derivatives exchange
        // needs one of these three parts in its id to be listed as "swap".
        const bool derivatives = exchange.find("usdm") != std::string::npos || exchange.find("coinm") != std::string::npos ||
                                 exchange.find("futures") != std::string::npos;
        std::string items;
        for (const auto& symbol : symbols_of(exchange)) {
            if (!items.empty()) items += ",";
            const auto slash = symbol.find('/');
            const double p = base_price(symbol);
            // The lower the price, the more decimals: 250 gets 2 and a tick of 0.01, 5 gets 3 and
            // 0.001, and 0.2 gets 5 and 0.00001.
            const int decimals = p >= 100 ? 2 : p >= 1 ? 3 : 5;
            items += fmt::format(
                R"({{"symbol":"{}","base":"{}","quote":"{}","type":"{}","active":true,"precision":{{"price":{},"amount":4,"tickSize":{}}}}})",
                symbol, symbol.substr(0, slash), symbol.substr(slash + 1), derivatives ? "swap" : "spot", decimals,
                fixed(std::pow(10.0, -decimals)));
        }
        return json_answer(200, fmt::format(R"({{"success":true,"data":[{}]}})", items));
    }

    ServerResponse history_answer(const ServerRequest& request, std::int64_t arrived) {
        const std::string exchange = request.query_param("exchange").value_or("");
        const std::string symbol = request.query_param("symbol").value_or("");
        const std::string timeframe = request.query_param("timeframe").value_or("1m");
        if (exchange.empty() || symbol.empty()) return json_answer(400, R"({"message":"exchange and symbol are required"})");
        int limit = 500;
        // Text that is not a number reads as 0 and becomes 1; 5000 becomes 1500.
        if (auto text = request.query_param("limit")) limit = std::clamp(std::atoi(text->c_str()), 1, 1500);
        const std::int64_t tf = data::candle_timeframe_ms(timeframe);
        // Read off the market's path, so a page asked again gives the same closed candles, its
        // last candle is the one the stream goes on with, and an older page ends where the
        // newer began. The path is a const value: the page is worked out off the double's lock,
        // which every feed's tick takes.
        PricePath path;
        std::int64_t now = 0;
        {
            std::lock_guard lock(mutex_);
            const Market& m = market_locked(exchange, symbol);
            path = m.path;
            // The stream may already stand at a later time than a clock that was set back; the
            // page must not end before it.
            now = std::max(m.last_step_ms, now_ms());
        }
        std::int64_t last = data::bucket_start(now, tf, timeframe);
        // `until` is exclusive: with 1m candles, 120000 gives the bucket of 119999, so the page
        // ends with the candle at 60000. An `until` in the future changes nothing, as the open
        // candle is the last one there is.
        if (auto until = request.query_param("until")) last = std::min(last, data::bucket_start(std::atoll(until->c_str()) - 1, tf, timeframe));
        std::vector<data::OhlcvCandle> candles(static_cast<std::size_t>(limit));
        std::int64_t start = last;
        // Filled from the newest back. One millisecond before a bucket lies in the previous one,
        // so this steps correctly whatever the length of each bucket.
        for (int i = limit - 1; i >= 0; --i) {
            candles[static_cast<std::size_t>(i)] = candle_of(path, timeframe, start, now);
            start = data::bucket_start(start - 1, tf, timeframe);
        }
        const auto unsettled = options_.unsettled_after_close.count();
        // For a short time after a close, the candle that just closed is given without its final
        // part. With 500 ms unsettled, 1m candles and a request seen at 120300, the candle at
        // 60000 is computed only up to 119500. The moment of arrival decides, so a delayed or held
        // answer keeps the state it would have had, unless a new bucket has opened meanwhile.
        if (limit > 1 && unsettled > 0 && data::bucket_start(arrived, tf, timeframe) == last && arrived - last < unsettled) {
            auto& closed = candles[static_cast<std::size_t>(limit - 2)];
            closed = candle_of(path, timeframe, closed.timestamp, last - unsettled);
        }
        std::string rows;
        // About one row's length per candle, to avoid repeated growth; longer rows still fit, as
        // the string can grow.
        rows.reserve(candles.size() * 80);
        for (const auto& c : candles) {
            if (!rows.empty()) rows += ",";
            rows += fmt::format("[{},{},{},{},{},{}]", c.timestamp, fixed(c.open), fixed(c.high), fixed(c.low), fixed(c.close),
                                fixed(c.volume));
        }
        return json_answer(200, fmt::format(R"({{"success":true,"data":[{}]}})", rows));
    }

    ServerResponse refresh_answer(const ServerRequest& request) {
        auto body = json::parse(request.body);
        const json::Object* object = body ? body->as_object() : nullptr;
        const json::Value* token = object ? object->find("refresh_token") : nullptr;
        std::lock_guard lock(mutex_);
        // An unreadable body, a missing token and a wrong one all get the same 401, as does any
        // refresh before `require_token` was called.
        if (!refresh_token_ || !token || !token->as_string() || *token->as_string() != *refresh_token_) {
            return json_answer(401, R"({"success":false,"error":"invalid refresh token"})");
        }
        // Replaces the access token, so the former one is refused from now on. The refresh token
        // stays the same. The first refresh gives "sim-access-1".
        access_token_ = fmt::format("sim-access-{}", ++refreshes_);
        return json_answer(200, fmt::format(R"({{"success":true,"access_token":"{}","refresh_token":"{}","expires_at":{}}})",
                                            *access_token_, *refresh_token_, now_ms() / 1000 + 3600));
    }

    ServerResponse serve_http(const ServerRequest& request) {
        const bool refresh = request.path == "/api/auth/refresh";
        std::int64_t arrived = 0;
        // Refreshing needs no access token, because a client calls it when its own is no longer
        // accepted. Delays, holds and injected failures do apply to it.
        if (auto early = check_faults_and_token(request, !refresh, arrived)) return std::move(*early);
        if (refresh && request.method == "POST") return refresh_answer(request);
        // A refresh that is not a POST gets here as well: a GET ends in the 404 below, other
        // methods in this 405.
        if (request.method != "GET") return json_answer(405, R"({"message":"method not allowed"})");
        if (request.path == "/api/v1/exchanges") return exchanges_answer();
        if (request.path == "/api/v1/symbols") return symbols_answer(request);
        if (request.path == "/api/v1/ohlcv") return history_answer(request, arrived);
        return json_answer(404, R"({"message":"not found"})");
    }

    // Hands out a copy, so callers can take the locks of a connection without holding `mutex_`,
    // and a connection that closes meanwhile stays alive until they are done.
    std::vector<std::shared_ptr<Connection>> connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }
};

const std::vector<std::string>& MarketSim::exchange_ids() {
    // The parts "usdm", "coinm" and "futures" carry meaning: `symbols_answer` and `symbols_of`
    // look for them.
    static const std::vector<std::string> ids = {"binance", "binanceusdm", "binancecoinm", "bybit",
                                                 "okx",     "kucoin",      "kucoinfutures"};
    return ids;
}

const std::vector<std::string>& MarketSim::symbols() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const SimMarket& market : sim_markets()) out.emplace_back(market.symbol);
        return out;
    }();
    return list;
}

std::vector<std::string> MarketSim::symbols_of(std::string_view exchange) {
    std::vector<std::string> out = symbols();
    if (exchange.find("coinm") == std::string_view::npos) return out;
    // Coin-margined markets are quoted in USD whatever the list says: "BTC/USDT" becomes
    // "BTC/USD".
    for (std::string& symbol : out) symbol = symbol.substr(0, symbol.find('/')) + "/USD";
    return out;
}

tl::expected<std::unique_ptr<MarketSim>, std::string> MarketSim::start(MarketSimOptions options) {
    // Copied, not moved, because the port is still read from `options` below.
    auto impl = std::make_unique<Impl>(options);
    // The handlers keep this plain pointer. It stays right when the owning pointer is moved into
    // the MarketSim, and `stop` ends the server before the Impl is destroyed.
    Impl* raw = impl.get();
    platform::net::LoopbackServerOptions server_options;
    server_options.port = options.port;
    server_options.websocket = [raw](ServerWebSocket& ws) {
        // A socket on another path is left at once and never counts as a connection.
        if (ws.request().path != "/ws") return;
        raw->serve_websocket(ws);
    };
    ORVANE_TRY_BIND(auto server, LoopbackServer::start([raw](const ServerRequest& request) { return raw->serve_http(request); },
                                                       std::move(server_options)));
    // Requests may arrive before this line has run, so the handlers must not use `server_`.
    impl->server_ = std::move(server);
    return std::unique_ptr<MarketSim>(new MarketSim(std::move(impl)));
}

MarketSim::MarketSim(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MarketSim::~MarketSim() { stop(); }

void MarketSim::stop() {
    // A second call, such as the destructor's after an explicit stop, finds no server and returns.
    if (!impl_->server_) return;
    // Answers still held would otherwise wait on, with their threads inside the server that is
    // about to stop.
    hold_http(false);
    {
        std::lock_guard lock(impl_->stop_mutex_);
        // Set under the mutex the writers wait with, so none of them can miss the notify.
        impl_->stopping_ = true;
    }
    impl_->stop_cv_.notify_all();
    drop_connections();
    impl_->server_->stop();
    // From here on `port`, `base_url` and `ws_url` give 0 or empty text, while the recorded
    // requests and frames can still be read. No lock guards `server_`, so those three must not run
    // at the same time as this method.
    impl_->server_.reset();
}

std::uint16_t MarketSim::port() const { return impl_->server_ ? impl_->server_->port() : 0; }
std::string MarketSim::base_url() const { return impl_->server_ ? impl_->server_->base_url() : std::string(); }
std::string MarketSim::ws_url() const { return impl_->server_ ? impl_->server_->ws_url() + "/ws" : std::string(); }

void MarketSim::drop_connections() {
    // Returns before the connections are gone: `open_connections` falls only as each reader ends.
    for (auto& conn : impl_->connections()) conn->drop();
}

void MarketSim::set_paused(bool paused) {
    {
        // Released before the feeds' locks are taken below, to keep the order the ticks use. A
        // pause stops the deltas only: the paths go on with time, and new subscriptions and
        // resyncs are still answered.
        std::lock_guard lock(impl_->mutex_);
        impl_->paused_ = paused;
    }
    // A tick already past its pause check ends before this returns: nothing is sent after it.
    for (auto& conn : impl_->connections()) std::lock_guard lock(conn->subs_mutex);
}

void MarketSim::inject_gap(std::uint64_t count) {
    for (auto& conn : impl_->connections()) {
        std::lock_guard lock(conn->subs_mutex);
        // Replaces a gap that is still pending instead of adding to it. Connections opened later
        // are not affected.
        conn->skip = count;
    }
}

// The frame breaks off after the `data` key's colon missing its value, so it cannot be parsed as
// JSON. It uses up no sequence number.
void MarketSim::send_malformed() { send_to_all(R"({"op":"delta","feed":)"); }

void MarketSim::send_oversized(std::size_t bytes) {
    // `bytes` counts the filling alone; the text around it adds 26, so 1000 gives a frame of 1026
    // bytes.
    send_to_all(R"({"op":"info","message":")" + std::string(bytes, 'x') + "\"}");
}

void MarketSim::send_to_all(const std::string& frame) {
    // Takes no feed lock, so the frame may fall between two deltas of one tick, and a pause does
    // not hold it back.
    for (auto& conn : impl_->connections()) conn->send(frame);
}

void MarketSim::fail_http(std::uint16_t status, std::string body, int count) {
    std::lock_guard lock(impl_->mutex_);
    // Replaces what is left of an earlier call; a count of 0 ends the failures.
    impl_->fail_status_ = status;
    impl_->fail_body_ = std::move(body);
    impl_->fail_count_ = count;
}

void MarketSim::set_http_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex_);
    // Applies to requests that arrive from now on. One already sleeping keeps the delay it read.
    impl_->delay_ = delay;
}

void MarketSim::hold_http(bool held) {
    {
        std::lock_guard lock(impl_->mutex_);
        impl_->held_ = held;
    }
    // Needed when the hold is lifted; when it is set, the waiting answers wake, look again and go
    // on waiting.
    impl_->held_cv_.notify_all();
}

void MarketSim::release_http(std::size_t index) {
    {
        std::lock_guard lock(impl_->mutex_);
        // `index` counts requests from 0 in the order of `requests()`. Released ones stay
        // released, also through a later hold.
        impl_->released_.insert(index);
    }
    impl_->held_cv_.notify_all();
}

void MarketSim::require_token(std::string access, std::string refresh) {
    std::lock_guard lock(impl_->mutex_);
    impl_->access_token_ = std::move(access);
    impl_->refresh_token_ = std::move(refresh);
}

std::vector<MarketSim::SeenRequest> MarketSim::requests() const {
    std::lock_guard lock(impl_->mutex_);
    return impl_->requests_;
}

std::vector<std::vector<std::string>> MarketSim::sent_frames() const {
    // One list per connection in the order they were opened, closed ones included. The connections
    // are copied first, because waiting for a `send_mutex` with `mutex_` held would stop every
    // feed while one send blocks.
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard lock(impl_->mutex_);
        all = impl_->every_connection_;
    }
    std::vector<std::vector<std::string>> out;
    for (auto& conn : all) out.push_back(conn->sent_frames());
    return out;
}

std::vector<data::OhlcvCandle> MarketSim::candles(const std::string& exchange, const std::string& symbol,
                                                  const std::string& timeframe) const {
    std::lock_guard lock(impl_->mutex_);
    // Creates the market if nobody has asked for it yet, although the method is const; the answer
    // is then empty. A timeframe that no candle feed used is empty too.
    auto& m = impl_->market_locked(exchange, symbol);
    auto it = m.candles.find(timeframe);
    if (it == m.candles.end()) return {};
    std::vector<data::OhlcvCandle> out = it->second;
    // A bucket that ended since the last tick is reported closed (by the next tick).
    const std::int64_t tf = data::candle_timeframe_ms(timeframe);
    const std::int64_t now = std::max(m.last_step_ms, impl_->now_ms());
    // Only the copy is brought up to date, the record waits for the next tick. With 1m candles, a
    // last one at 60000 and the time at 125000, it is closed as of 120000 and an open candle from
    // 120000 to 125000 is added.
    if (!out.empty() && data::next_bucket_start(out.back().timestamp, tf, timeframe) <= now) {
        out.back() = Impl::candle_of(m.path, timeframe, out.back().timestamp, now);
        out.push_back(Impl::candle_of(m.path, timeframe, data::bucket_start(now, tf, timeframe), now));
    }
    return out;
}

std::vector<std::string> MarketSim::client_frames() const {
    // The frames of all connections in one list, in the order they were received.
    std::lock_guard lock(impl_->mutex_);
    return impl_->client_frames_;
}

std::size_t MarketSim::connections_opened() const {
    // Counts every stream connection ever served, so a reconnect shows as a rise even when the
    // number of open ones is the same.
    std::lock_guard lock(impl_->mutex_);
    return impl_->connections_opened_;
}

std::size_t MarketSim::open_connections() const {
    std::lock_guard lock(impl_->mutex_);
    return impl_->connections_.size();
}

std::string MarketSim::current_access_token() const {
    // Empty until `require_token` is called; after that it changes with each successful refresh.
    std::lock_guard lock(impl_->mutex_);
    return impl_->access_token_.value_or("");
}

}  // namespace orvane::tools
