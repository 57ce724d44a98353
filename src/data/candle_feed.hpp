// The candle feed: the candle list one chart pane draws, at most 10 000 candles in ascending
// open time, with a change counter and the time of the last live change.
//
//   CandleFeed feed(bridge.subscribe_candles(), bridge.subscribe_ticker(), "1m");
//   auto [candles, revision, history] = feed.snapshot();  // UI thread; rolls to the current bucket
//
// A drain task on the process-wide runtime merges candle batches (the history, then kline
// updates), lets every ticker price shape the newest candle, and rolls the list into new
// buckets every 250 ms so that a chart moves even without klines. Pages of the latest history,
// from the bridge or the chart's reload, come with the order they were asked for in: a page
// asked for before the one merged last is an older view of the market and is left out. It ends when the candle
// channel closes; dropping the handles does not stop it.
//
// The merge, bucketing and rolling rules are free functions below, so they can be checked
// with a given clock.
//
// The feed reads the system clock unless it is given one (a sample that draws the same on any
// date).
//
// Threads: clones share one state behind one mutex, taken once per operation or event and never
// with another lock. Bucketing a batch and reading the clock happen before the lock.
// Log target: orvane::data::candle_feed.
#pragma once

#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/fwd.hpp"
#include "src/data/bridge/bridge.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

inline constexpr std::size_t kCandleFeedLimit = 10'000;

struct CandleFeedState {
    std::optional<std::int64_t> live_bucket;  // the bucket the live price shapes
    std::optional<double> live_price;         // the last accepted ticker price
    std::vector<OhlcvCandle> candles;         // strictly ascending bucket starts
    std::optional<std::string> error;
    std::int64_t last_update_ms = 0;
    std::uint64_t revision = 0;
    // Moves when a change reaches before the newest candle: an older candle changed, one inserted
    // before it, or the oldest dropped at the limit. Between two snapshots of one history the
    // later list starts with all but the last candle of the earlier one, so a reader can bring
    // what it derived from them up to date from the newest candles alone.
    std::uint64_t history = 0;
    // The order of the newest page of the latest history merged (`HistoryPage::sent`), 0 before
    // one: a page asked for before it is an older view of the market and is not merged.
    std::uint64_t page = 0;

    void bump(std::optional<std::int64_t> update_ms = std::nullopt);
};

// The feed's own table: "1s" ... "1M" (30 days); 60 000 for any other text.
std::int64_t candle_timeframe_ms(std::string_view timeframe);
// The open of the bucket holding `t`: weeks from Monday 00:00 UTC, "1M" from the first of the month.
std::int64_t bucket_start(std::int64_t t, std::int64_t tf_ms, std::string_view timeframe);
std::int64_t next_bucket_start(std::int64_t start, std::int64_t tf_ms, std::string_view timeframe);
// Replaces every timestamp by its bucket start and repairs a high below the low (as the chart
// draws it); order stays.
void bucket_candles(std::vector<OhlcvCandle>& batch, std::int64_t tf_ms, std::string_view timeframe);
// Merges a bucketed batch; true when the list changed. The live bucket's candle is widened, not
// replaced: its volume never goes back, whichever batch (a kline, a page) brings a lower one.
bool merge_candles(std::vector<OhlcvCandle>& candles, std::span<const OhlcvCandle> batch, std::optional<std::int64_t> live_bucket,
                   std::optional<double> live_price);
// Merges a bucketed batch into the state's list as above, with the live bucket (once there is
// one) moved on to the newest candle first, so a candle the batch opens closes the one before;
// moves the history unless the batch and the live bucket lie at or after the newest candle and
// no candle was dropped at the limit; true when the list changed. A batch that is a page of the
// latest history gives its `page` order: one older than the page held is left out.
bool merge_into(CandleFeedState& state, std::span<const OhlcvCandle> batch, std::uint64_t page = 0);
// Appends the buckets from the newest candle up to the one holding `t`; true when it did.
bool roll_forward(CandleFeedState& state, std::int64_t tf_ms, std::string_view timeframe, std::int64_t t);
// One accepted ticker price at wall-clock `now`; a price that is not finite and above 0 is ignored.
void apply_ticker_price(CandleFeedState& state, double price, std::int64_t tick_ms, std::int64_t now, std::int64_t tf_ms,
                        std::string_view timeframe);

struct CandleSnapshot {
    std::vector<OhlcvCandle> candles;
    std::uint64_t revision = 0;
    std::uint64_t history = 0;  // CandleFeedState::history
};

// The current Unix time in milliseconds; called on the runtime's threads and the UI's.
using WallClock = std::function<std::int64_t()>;

class CandleFeed {
public:
    // An empty `clock` reads the system clock. The task runs on `strand` when given, as
    // `TickFeed` takes it.
    CandleFeed(broadcast::Receiver<CandleBatch> candles, std::optional<broadcast::Receiver<TickHandle>> ticker,
               std::optional<std::string> timeframe, WallClock clock = {}, platform::runtime::SharedStrand strand = {});

    // Readers that copy or count roll the list to the current bucket first.
    std::vector<OhlcvCandle> candles() const;
    CandleSnapshot snapshot() const;
    std::size_t candle_count() const;
    std::vector<OhlcvCandle> visible_candles(double scroll_offset, std::size_t visible_count) const;

    std::int64_t last_update_ms() const;
    std::uint64_t revision() const;
    std::optional<std::string> error_text() const;

    void set_error(std::string text);
    // A fetched page: changes `revision` only.
    void merge_history(std::vector<OhlcvCandle> candles);
    // The latest page again, with the order it was asked for in (`HistoryPage::sent`; 0 for a
    // page with no order, which every page merges over): changes `revision` and `last_update_ms`.
    void prepend_history(std::vector<OhlcvCandle> candles, std::uint64_t page);

    struct Shared {
        mutable std::mutex mutex;
        CandleFeedState state;
        std::string timeframe;
        std::int64_t tf_ms = 60'000;
        WallClock clock;  // set before the drain task starts and never changed; empty: the system's
        std::int64_t now_ms() const;
    };
    static platform::runtime::Awaitable<void> drain_loop(broadcast::Receiver<CandleBatch> candles,
                                                         std::optional<broadcast::Receiver<TickHandle>> ticker,
                                                         std::shared_ptr<Shared> shared);

private:
    void roll_to_now_locked() const;
    void merge(std::vector<OhlcvCandle> candles, bool live, std::uint64_t page);

    std::shared_ptr<Shared> shared_;
};

}  // namespace orvane::data
