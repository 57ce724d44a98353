#include "src/data/candle_feed.hpp"

#include "platform/log/log.hpp"
#include "platform/runtime/broadcast_await.hpp"
#include "platform/runtime/cancellation.hpp"
#include "platform/runtime/cancellation_await.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/select.hpp"
#include "platform/time/time.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace orvane::data {

namespace {

constexpr std::string_view kCandleFeedLog = "orvane::data::candle_feed";
constexpr std::int64_t kWeekAnchorMs = 345'600'000;  // 1970-01-05, a Monday
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::size_t kRollSlack = 50;
constexpr std::int64_t kMaxGapBuckets = 501;
constexpr double kContinuityEpsilon = 2.220446049250313e-16;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (__builtin_sub_overflow(a, b, &out))
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

// Days since the epoch of the first day of the month holding `days` (civil calendar, after
// Howard Hinnant's civil_from_days).
std::int64_t first_of_month_days(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day_of_month = doy - (153 * mp + 2) / 5 + 1;
    return days - (day_of_month - 1);
}

bool same_values(const OhlcvCandle& a, const OhlcvCandle& b) {
    return a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close && a.volume == b.volume;
}

bool same_candle(const OhlcvCandle& a, const OhlcvCandle& b) { return a.timestamp == b.timestamp && same_values(a, b); }

// High and low widen (a NaN in K leaves C), the live price sets the close, the volume is taken
// when it is a finite non-negative number above the one held. A bucket's volume only grows while
// it is traded, so a lower one comes from an older look at the bucket (a page fetched mid-bar or
// answered from a cache, a kline overtaken by a later one): taking it would drop trades the chart
// already showed.
void widen(OhlcvCandle& c, const OhlcvCandle& k, std::optional<double> live_price) {
    c.high = std::fmax(c.high, k.high);
    c.low = std::fmin(c.low, k.low);
    if (live_price) {
        c.close = *live_price;
        c.high = std::fmax(c.high, *live_price);
        c.low = std::fmin(c.low, *live_price);
    }
    if (std::isfinite(k.volume) && k.volume >= 0 && !(k.volume <= c.volume)) c.volume = k.volume;
}

std::size_t lower_index(const std::vector<OhlcvCandle>& candles, std::int64_t ts) {
    return static_cast<std::size_t>(std::lower_bound(candles.begin(), candles.end(), ts,
                                                     [](const OhlcvCandle& c, std::int64_t t) { return c.timestamp < t; }) -
                                    candles.begin());
}

// Whether it dropped any.
bool trim_to(std::vector<OhlcvCandle>& candles, std::size_t limit) {
    if (candles.size() <= limit) return false;
    candles.erase(candles.begin(), candles.begin() + static_cast<std::ptrdiff_t>(candles.size() - limit));
    return true;
}

}  // namespace

void CandleFeedState::bump(std::optional<std::int64_t> update_ms) {
    if (revision != std::numeric_limits<std::uint64_t>::max()) ++revision;
    if (update_ms) last_update_ms = *update_ms;
}

std::int64_t candle_timeframe_ms(std::string_view tf) {
    struct Entry {
        std::string_view text;
        std::int64_t ms;
    };
    static constexpr Entry table[] = {
        {"1s", 1'000},      {"1m", 60'000},      {"3m", 180'000},    {"5m", 300'000},     {"15m", 900'000},
        {"30m", 1'800'000}, {"1h", 3'600'000},   {"2h", 7'200'000},  {"4h", 14'400'000},  {"6h", 21'600'000},
        {"8h", 28'800'000}, {"12h", 43'200'000}, {"1d", 86'400'000}, {"1w", 604'800'000}, {"1M", 2'592'000'000},
    };
    for (const auto& e : table) {
        if (e.text == tf) return e.ms;
    }
    return 60'000;
}

std::int64_t bucket_start(std::int64_t t, std::int64_t tf_ms, std::string_view timeframe) {
    if (tf_ms < 1) return t;
    if (timeframe == "1w") {
        const std::int64_t shifted = saturating_sub(t, kWeekAnchorMs);
        std::int64_t out;
        if (__builtin_mul_overflow(floor_div(shifted, tf_ms), tf_ms, &out)) return t - (t % tf_ms);
        return saturating_add(out, kWeekAnchorMs);
    }
    if (timeframe == "1M") {
        std::int64_t out;
        if (!__builtin_mul_overflow(first_of_month_days(floor_div(t, kDayMs)), kDayMs, &out)) return out;
    }
    return t - (t % tf_ms);
}

std::int64_t next_bucket_start(std::int64_t start, std::int64_t tf_ms, std::string_view timeframe) {
    if (timeframe == "1M") return bucket_start(saturating_add(start, 2'764'800'000), tf_ms, timeframe);
    return saturating_add(start, tf_ms);
}

void bucket_candles(std::vector<OhlcvCandle>& batch, std::int64_t tf_ms, std::string_view timeframe) {
    for (auto& candle : batch) {
        candle.timestamp = bucket_start(candle.timestamp, tf_ms, timeframe);
        repair_candle_range(candle);
    }
}

bool merge_candles(std::vector<OhlcvCandle>& candles, std::span<const OhlcvCandle> batch, std::optional<std::int64_t> live_bucket,
                   std::optional<double> live_price) {
    const std::size_t before = candles.size();
    bool changed = false;
    bool inserted = false;
    std::int64_t newest_inserted = std::numeric_limits<std::int64_t>::min();

    auto widen_at = [&](std::size_t i, const OhlcvCandle& k) {
        const OhlcvCandle old = candles[i];
        widen(candles[i], k, live_price);
        changed = changed || !same_candle(old, candles[i]);
    };

    for (const OhlcvCandle& k : batch) {
        const std::size_t i = lower_index(candles, k.timestamp);
        const bool found = i < candles.size() && candles[i].timestamp == k.timestamp;
        if (live_bucket && k.timestamp == *live_bucket && found) {
            widen_at(i, k);
            continue;
        }
        if (found) {
            if (i + 1 == candles.size() && live_price) {
                widen_at(i, k);
            } else if (!same_values(candles[i], k)) {
                candles[i] = k;
                changed = true;
            }
            continue;
        }
        OhlcvCandle entering = k;
        if (i == candles.size() && live_price) {
            entering.close = *live_price;
            entering.high = std::fmax(entering.high, *live_price);
            entering.low = std::fmin(entering.low, *live_price);
        }
        candles.insert(candles.begin() + static_cast<std::ptrdiff_t>(i), entering);
        inserted = true;
        newest_inserted = std::max(newest_inserted, entering.timestamp);
    }

    trim_to(candles, kCandleFeedLimit);
    // An inserted candle changes the list unless the trim dropped it again with the oldest.
    if (inserted && (candles.size() != before || (!candles.empty() && newest_inserted >= candles.front().timestamp))) {
        changed = true;
    }

    if (live_bucket) {
        const std::size_t i = lower_index(candles, *live_bucket);
        if (i > 0 && i < candles.size() && candles[i].timestamp == *live_bucket) {
            const double previous_close = candles[i - 1].close;
            OhlcvCandle& live = candles[i];
            if (!(std::fabs(live.open - previous_close) <= kContinuityEpsilon)) {
                const OhlcvCandle old = live;
                live.open = previous_close;
                live.high = std::fmax(live.high, previous_close);
                live.low = std::fmin(live.low, previous_close);
                changed = changed || !same_candle(old, live);
            }
        }
    }
    return changed;
}

bool merge_into(CandleFeedState& state, std::span<const OhlcvCandle> batch, std::uint64_t page) {
    // Two pages asked for one after the other may reach the feed the other way round (the task
    // that hands one on ran late): the later one holds the closed bars as the service settled them.
    if (page != 0) {
        if (page < state.page) return false;
        state.page = page;
    }
    auto& candles = state.candles;
    // Every step of a merge touches the candle at or after a batch candle's (or the live bucket's)
    // place, so a batch from the newest candle on leaves the older ones as they were, unless the
    // trim drops the oldest.
    bool at_the_end = true;
    std::optional<std::int64_t> oldest;
    if (!candles.empty()) {
        const std::int64_t newest = candles.back().timestamp;
        oldest = candles.front().timestamp;
        at_the_end = std::all_of(batch.begin(), batch.end(), [&](const OhlcvCandle& c) { return c.timestamp >= newest; }) &&
                     (!state.live_bucket || *state.live_bucket >= newest);
    }
    // A batch that opens a bucket newer than the live one closes the live one: the live price
    // shapes the newest bucket from here on, as the next price would have it, and an update of
    // the bucket before (its final values in a page fetched again) is taken as it comes instead
    // of being widened into what the chart showed.
    std::optional<std::int64_t> live = state.live_bucket;
    if (live) {
        for (const OhlcvCandle& c : batch) live = std::max(*live, c.timestamp);
        if (!candles.empty()) live = std::max(*live, candles.back().timestamp);
    }
    const bool merged = merge_candles(candles, batch, live, state.live_price);
    state.live_bucket = live;
    if (!merged) return false;
    if (!at_the_end || (oldest && (candles.empty() || candles.front().timestamp != *oldest))) ++state.history;
    return true;
}

bool roll_forward(CandleFeedState& state, std::int64_t tf_ms, std::string_view timeframe, std::int64_t t) {
    auto& candles = state.candles;
    if (tf_ms <= 0 || candles.empty()) return false;
    const std::int64_t next = next_bucket_start(bucket_start(candles.back().timestamp, tf_ms, timeframe), tf_ms, timeframe);
    if (t < next) return false;
    const std::int64_t current = bucket_start(t, tf_ms, timeframe);
    const std::int64_t gap = saturating_sub(current, next) / tf_ms;
    std::int64_t s = gap >= kMaxGapBuckets ? current : next;
    double previous = candles.back().close;
    const double live = state.live_price.value_or(previous);

    for (;;) {
        const double close = s == current ? live : previous;
        candles.push_back({s, previous, std::fmax(previous, close), std::fmin(previous, close), close, 0});
        previous = close;
        if (candles.size() > kCandleFeedLimit + kRollSlack) {
            if (trim_to(candles, kCandleFeedLimit)) ++state.history;
            state.live_bucket = current;
            return true;
        }
        if (s >= current) break;
        const std::int64_t following = next_bucket_start(s, tf_ms, timeframe);
        if (following <= s) break;
        s = following;
    }
    if (trim_to(candles, kCandleFeedLimit)) ++state.history;
    state.live_bucket = current;
    return true;
}

void apply_ticker_price(CandleFeedState& state, double price, std::int64_t tick_ms, std::int64_t now, std::int64_t tf_ms,
                        std::string_view timeframe) {
    if (!std::isfinite(price) || !(price > 0)) return;
    // A tick stamped far in the future (a unit mix-up) would roll the chart to a bucket that
    // never ends; only a small lead over the local clock is believed.
    const std::int64_t tolerance = std::max<std::int64_t>(tf_ms, 60'000);
    const std::int64_t t = tick_ms > saturating_add(now, tolerance) ? now : std::max(now, tick_ms);
    state.live_price = price;
    const bool rolled = roll_forward(state, tf_ms, timeframe, t);
    auto& candles = state.candles;
    if (candles.empty()) {
        const std::int64_t start = bucket_start(t, tf_ms, timeframe);
        candles.push_back({start, price, price, price, price, 0});
        state.live_bucket = start;
        state.bump(t);
        return;
    }
    OhlcvCandle& last = candles.back();
    const double high = std::fmax(last.high, price);
    const double low = std::fmin(last.low, price);
    state.live_bucket = last.timestamp;
    if (last.low == low && last.high == high && last.close == price) {
        if (rolled) state.bump(t);
        return;
    }
    last.close = price;
    last.high = high;
    last.low = low;
    state.bump(t);
}

// ---------------------------------------------------------------------------------------------

std::int64_t CandleFeed::Shared::now_ms() const { return clock ? clock() : platform::time::unix_now_ms(); }

CandleFeed::CandleFeed(broadcast::Receiver<CandleBatch> candles, std::optional<broadcast::Receiver<TickHandle>> ticker,
                       std::optional<std::string> timeframe, WallClock clock, platform::runtime::SharedStrand strand)
    : shared_(std::make_shared<Shared>()) {
    shared_->timeframe = timeframe.value_or("1m");
    shared_->clock = std::move(clock);
    shared_->tf_ms = candle_timeframe_ms(shared_->timeframe);
    shared_->state.candles.reserve(kCandleFeedLimit + kRollSlack + 1);
    platform::runtime::http_runtime()
        .spawn_on(strand, [candles = std::move(candles), ticker = std::move(ticker), shared = shared_]() mutable {
            return drain_loop(std::move(candles), std::move(ticker), shared);
        })
        .detach();
}

void CandleFeed::roll_to_now_locked() const {
    const std::int64_t now = shared_->now_ms();
    if (roll_forward(shared_->state, shared_->tf_ms, shared_->timeframe, now)) shared_->state.bump(now);
}

std::vector<OhlcvCandle> CandleFeed::candles() const {
    std::lock_guard lock(shared_->mutex);
    roll_to_now_locked();
    return shared_->state.candles;
}

CandleSnapshot CandleFeed::snapshot() const {
    std::lock_guard lock(shared_->mutex);
    roll_to_now_locked();
    return {shared_->state.candles, shared_->state.revision, shared_->state.history};
}

std::size_t CandleFeed::candle_count() const {
    std::lock_guard lock(shared_->mutex);
    roll_to_now_locked();
    return shared_->state.candles.size();
}

std::vector<OhlcvCandle> CandleFeed::visible_candles(double scroll_offset, std::size_t visible_count) const {
    std::lock_guard lock(shared_->mutex);
    roll_to_now_locked();
    const auto& candles = shared_->state.candles;
    std::size_t start = 0;
    const double floored = std::floor(scroll_offset);
    if (floored > 0) {
        start = floored >= 1.8e19 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(floored);
    }
    start = std::min(start, candles.size());
    const std::size_t span = visible_count > candles.size() ? candles.size() + 2 : visible_count + 2;
    const std::size_t end = std::min(start + span, candles.size());
    return {candles.begin() + static_cast<std::ptrdiff_t>(start), candles.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::int64_t CandleFeed::last_update_ms() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.last_update_ms;
}

std::uint64_t CandleFeed::revision() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.revision;
}

std::optional<std::string> CandleFeed::error_text() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.error;
}

void CandleFeed::set_error(std::string text) {
    std::lock_guard lock(shared_->mutex);
    shared_->state.error = std::move(text);
    shared_->state.bump();
}

void CandleFeed::merge(std::vector<OhlcvCandle> batch, bool live, std::uint64_t page) {
    bucket_candles(batch, shared_->tf_ms, shared_->timeframe);
    const std::int64_t now = shared_->now_ms();
    std::lock_guard lock(shared_->mutex);
    auto& state = shared_->state;
    if (merge_into(state, batch, page)) state.bump(live ? std::optional<std::int64_t>(now) : std::nullopt);
}

void CandleFeed::merge_history(std::vector<OhlcvCandle> candles) { merge(std::move(candles), false, 0); }

void CandleFeed::prepend_history(std::vector<OhlcvCandle> candles, std::uint64_t page) {
    if (candles.empty()) return;
    merge(std::move(candles), true, page);
}

namespace {

// The drain task's timer: rolls the list to the current bucket every 250 ms until `stop`.
boost::asio::awaitable<void> roll_loop(std::shared_ptr<CandleFeed::Shared> shared, platform::runtime::CancellationToken stop) {
    // Ticks every 250 ms from the start; a late tick is not made up for, the next is a period on.
    constexpr auto kPeriod = std::chrono::milliseconds(250);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        next += kPeriod;
        if (next <= now) next = now + kPeriod;
        if (!co_await stop.sleep(next - now)) co_return;
        const std::int64_t wall = shared->now_ms();
        std::lock_guard lock(shared->mutex);
        if (roll_forward(shared->state, shared->tf_ms, shared->timeframe, wall)) shared->state.bump(wall);
    }
}

// The drain task's ticker side: moves the live candle with every price until the channel closes
// (the bridge closes it with the candles; a closed ticker alone is simply no longer read).
boost::asio::awaitable<void> follow_ticker(broadcast::Receiver<TickHandle> ticker, std::shared_ptr<CandleFeed::Shared> shared) {
    std::vector<TickHandle> ticks;
    for (;;) {
        ticks.clear();
        auto got = co_await ticker.recv_all(ticks);
        if (!got) {
            if (got.error().kind == broadcast::RecvError::Kind::closed) co_return;
            continue;  // a lost price is replaced by the next
        }
        const std::int64_t now = shared->now_ms();
        std::lock_guard lock(shared->mutex);
        for (const TickHandle& tick : ticks) {
            if (tick) apply_ticker_price(shared->state, tick->price, tick->timestamp_ms, now, shared->tf_ms, shared->timeframe);
        }
    }
}

// The ticker side until `stop`; the token is a copy of its own, as the drain task's may be gone
// by the time this starts.
boost::asio::awaitable<void> ticker_loop(broadcast::Receiver<TickHandle> ticker, std::shared_ptr<CandleFeed::Shared> shared,
                                         platform::runtime::CancellationToken stop) {
    (void)co_await stop.run_until_cancelled(follow_ticker(std::move(ticker), std::move(shared)));
}

}  // namespace

boost::asio::awaitable<void> CandleFeed::drain_loop(broadcast::Receiver<CandleBatch> candles,
                                                    std::optional<broadcast::Receiver<TickHandle>> ticker,
                                                    std::shared_ptr<Shared> shared) {
    platform::log::info(kCandleFeedLog, "CandleFeed: drain loop started, waiting for OHLCV and ticker messages");
    const std::int64_t tf_ms = shared->tf_ms;
    const std::string timeframe = shared->timeframe;
    // The 250 ms roll and the ticker's drain run beside this loop on the same strand and end with
    // it, so each task waits on one thing alone: a quiet market wakes nothing but the roll's
    // timer, and no wait is raced against another and cancelled (which costs an exception) on
    // every wake-up.
    platform::runtime::CancellationToken stop_side_tasks;
    struct StopSideTasks {
        platform::runtime::CancellationToken token;
        ~StopSideTasks() { token.cancel(); }
    } stop_on_exit{stop_side_tasks};
    const auto executor = co_await boost::asio::this_coro::executor;
    boost::asio::co_spawn(executor, roll_loop(shared, stop_side_tasks), boost::asio::detached);
    if (ticker) {
        boost::asio::co_spawn(executor, ticker_loop(std::move(*ticker), shared, stop_side_tasks), boost::asio::detached);
    }

    // Every batch waiting is taken in one turn: a burst costs one wake-up of this task.
    std::vector<CandleBatch> batches;
    std::vector<OhlcvCandle> scratch;
    for (;;) {
        batches.clear();
        auto got = co_await candles.recv_all(batches);
        if (!got) {
            if (got.error().kind == broadcast::RecvError::Kind::closed) {
                platform::log::info(kCandleFeedLog, "CandleFeed: channel closed, drain loop exiting");
                co_return;
            }
            platform::log::warn(kCandleFeedLog, "CandleFeed: lagged by {} messages — some candle updates dropped",
                                got.error().missed);
            continue;
        }
        for (const CandleBatch& batch : batches) {
            if (!batch || batch->candles.empty()) continue;
            const std::int64_t now = shared->now_ms();
            scratch.assign(batch->candles.begin(), batch->candles.end());
            bucket_candles(scratch, tf_ms, timeframe);
            std::lock_guard lock(shared->mutex);
            auto& state = shared->state;
            if (merge_into(state, scratch, batch->page)) state.bump(now);
        }
    }
}

}  // namespace orvane::data
