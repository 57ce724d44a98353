// A local double of the market-data service: the catalogue and candle history over REST, the
// streaming WebSocket "/ws", and the session refresh the gateway calls on a 401. It invents a
// random-walk market for the seven exchange ids and their default symbols.
//
// Each market is one price path, a function of time fixed by the seed (`PricePath`): its history
// of every timeframe, its live ticks, candles and trades, and its ticker's rolling 24-hour
// figures are all read off it. The path is at the market's starting price at the moment the
// double starts, so a double started again shows the same history scaled by the one factor that
// puts it at that price then. So a history page asked again gives the same closed candles, the
// live candle goes on from the history's last, and the day's open is the price the history shows
// a day back.
//
//   auto sim = MarketSim::start({});                // 127.0.0.1, a free port
//   config.base_url = (*sim)->base_url();           // ws://.../ws follows from it
//   (*sim)->inject_gap();                           // the next delta of every feed skips numbers
//
// Stream protocol: "hello" is answered with a hello, every "sub" with an "ack" and a numbered
// "snapshot" of its feed ("ticker:E:S", "trades:E:S", "book:E:S", "ohlcv:E:S:TF"), then a
// "delta" with the next number every tick; "hb" with a "pong"; "resync" with a fresh snapshot.
// The price moves on deltas (to where its path is then) and as a feed is subscribed, so the
// feeds of one tick never disagree; the first delta of a new candle bucket also gives the candle
// it follows as it closed. The ticker's 24-hour open, high, low, change and quote volume are
// the rolling day of the path (`RollingDay`).
//
// Faults on command: drop every connection, pause the deltas, skip sequence numbers, send a
// malformed or an oversized frame, answer the next HTTP requests with a status, delay them,
// and require a bearer token (with a refresh token that hands out a new one).
//
// Threads: every member may be called from any thread; each connection is served by its own
// reader thread and a writer thread that share one send lock. History pages and the rolling day
// are read off a copy of the path, outside the lock that every feed's tick takes.
#pragma once

#include "platform/net/loopback_server.hpp"
#include "src/data/market_records.hpp"

#include <tl/expected.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::tools {

struct MarketSimOptions {
    std::uint16_t port = 0;  // 0: a free port
    std::uint64_t seed = 7;
    std::chrono::milliseconds tick_interval{100};  // one delta per feed per tick
    // No delta goes out in the last this-many ms of a candle bucket, so a bucket's last update
    // is never in flight when the next bucket opens (a soak compares final values).
    std::chrono::milliseconds quiet_before_bucket_end{0};
    // The Unix time in milliseconds that stamps everything the double sends and opens its candle
    // buckets, called on its threads; empty: the system clock.
    std::function<std::int64_t()> wall_clock_ms;
    // For this long after a bucket opens the bucket that closed is not settled: a history page
    // asked for then gives it as its path stood this long before its end (the stream's closing
    // candle and every later page give its final values). Judged when the request arrives, so a
    // held answer is the page as it was asked for.
    std::chrono::milliseconds unsettled_after_close{0};
};

class MarketSim {
public:
    static const std::vector<std::string>& exchange_ids();
    static const std::vector<std::string>& symbols();
    // The symbols an exchange lists: the table's, or for a coin-margined exchange ("coinm") the
    // same base assets quoted in "USD".
    static std::vector<std::string> symbols_of(std::string_view exchange);

    static tl::expected<std::unique_ptr<MarketSim>, std::string> start(MarketSimOptions options = {});
    ~MarketSim();
    MarketSim(const MarketSim&) = delete;
    MarketSim& operator=(const MarketSim&) = delete;

    void stop();
    std::uint16_t port() const;
    std::string base_url() const;
    std::string ws_url() const;  // base with "/ws"

    // ---- Faults ----
    void drop_connections();
    // Stops the ticks; once a pause returns, no delta is sent until it is lifted.
    void set_paused(bool paused);
    // The next delta of every open feed skips `count` sequence numbers.
    void inject_gap(std::uint64_t count = 2);
    void send_malformed();
    void send_oversized(std::size_t bytes);
    // Any text frame to every open connection (status, error, custom deltas).
    void send_to_all(const std::string& frame);
    // The next `count` HTTP requests (any path) get this status and body.
    void fail_http(std::uint16_t status, std::string body, int count = 1);
    void set_http_delay(std::chrono::milliseconds delay);
    // While held, every HTTP request is seen but its answer waits; lifting the hold (or stopping)
    // sends them. A test sees a loading state for as long as it needs.
    void hold_http(bool held);
    // While held, lets the answer of one request go: the `index`th seen (as `requests()` lists them).
    void release_http(std::size_t index);
    // REST answers need "Authorization: Bearer <access>" (401 otherwise); POST /api/auth/refresh
    // with `refresh` hands out a new access token, which then is the one required.
    void require_token(std::string access, std::string refresh);

    // ---- What it saw ----
    struct SeenRequest {
        std::string method;
        std::string target;
        std::optional<std::string> authorization;
        std::string body;
    };
    std::vector<SeenRequest> requests() const;
    // Client frames of every connection, in arrival order.
    std::vector<std::string> client_frames() const;
    // The frames sent on each connection, one list per connection in the order they opened.
    std::vector<std::vector<std::string>> sent_frames() const;
    // The candles of a market and timeframe as the stream reported them, oldest first; the
    // last is the open bucket. History answers give the same candles for their buckets.
    std::vector<data::OhlcvCandle> candles(const std::string& exchange, const std::string& symbol,
                                           const std::string& timeframe) const;
    std::size_t connections_opened() const;
    std::size_t open_connections() const;
    std::string current_access_token() const;

    class Impl;

private:
    explicit MarketSim(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::tools
