#include "src/klinechart/indicator_formulas.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

namespace orvane::klinechart {

// -------------------------------------------------------------------------------------------
// Building blocks. They run over a "close" sequence given by index accessors, so that a line can
// be smoothed again as derived candles (each point a candle whose prices all equal its value)
// without copying it into candle records.
// -------------------------------------------------------------------------------------------

namespace {

struct CandleCloses {
    std::span<const OhlcvCandle> candles;
    std::size_t size() const { return candles.size(); }
    double close(std::size_t i) const { return candles[i].close; }
    std::int64_t time(std::size_t i) const { return candles[i].timestamp; }
};

struct PointCloses {
    std::span<const IndicatorPoint> points;
    std::size_t size() const { return points.size(); }
    double close(std::size_t i) const { return points[i].value; }
    std::int64_t time(std::size_t i) const { return points[i].timestamp; }
};

// Goes on from `sum` (the running sum after the value before `from`) over the rest, adding the
// averages to `out` when given.
template <class Series>
void sma_continue_over(const Series& series, std::size_t n, std::size_t from, double& sum, IndicatorPoints* out) {
    const auto divisor = static_cast<double>(n);
    for (std::size_t i = from; i < series.size(); ++i) {
        sum += series.close(i);
        if (i >= n) sum -= series.close(i - n);
        if (out != nullptr && i + 1 >= n) out->push_back({series.time(i), sum / divisor});
    }
}

double ema_alpha(std::size_t n) { return 2.0 / (static_cast<double>(n) + 1.0); }
double ema_next(double e, double value, double alpha) { return e * (1.0 - alpha) + value * alpha; }

// Extends `out` (whose last point is the average at the candle before `from`) over the rest.
template <class Series>
void ema_continue_over(const Series& series, std::size_t n, std::size_t from, IndicatorPoints& out) {
    double e = out.back().value;
    const double alpha = ema_alpha(n);
    for (std::size_t i = from; i < series.size(); ++i) {
        e = ema_next(e, series.close(i), alpha);
        out.push_back({series.time(i), e});
    }
}

template <class Series>
IndicatorPoints ema_over(const Series& series, std::size_t n) {
    IndicatorPoints out;
    const std::size_t count = series.size();
    if (n == 0 || n > count) return out;
    out = reserved_points(count - n + 1);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += series.close(i);
    out.push_back({series.time(n - 1), sum / static_cast<double>(n)});
    ema_continue_over(series, n, n, out);
    return out;
}

// Windows over the candles are worked out a few at a time: each still goes over its values
// oldest first, as one alone would, so the results are the same to the bit, but the chains of
// additions (or comparisons) of neighbouring windows overlap instead of waiting on each other.
// The loops over a block are unrolled so that its running values stay in registers.
constexpr std::size_t kWindowBlock = 4;

// Calls `block(width, last)` for the windows ending at `first` up to before `end`: `width`
// (a std::integral_constant) windows ending at `last`, `last + 1`, ...; four while four remain.
template <class Block>
void for_window_blocks(std::size_t first, std::size_t end, Block block) {
    std::size_t last = first;
    for (; last + kWindowBlock <= end; last += kWindowBlock) {
        block(std::integral_constant<std::size_t, kWindowBlock>{}, last);
    }
    for (; last < end; ++last) block(std::integral_constant<std::size_t, 1>{}, last);
}

// For each of W windows, the first from `start` to `last` and each of the others one further on,
// the sum of `value(index, window)` over its indices, oldest first.
template <std::size_t W, class Value>
std::array<double, W> window_sums(std::size_t start, std::size_t last, Value value) {
    std::array<double, W> sum{};
    for (std::size_t j = start; j <= last; ++j) {
#pragma GCC unroll 4
        for (std::size_t k = 0; k < W; ++k) sum[k] += value(j + k, k);
    }
    return sum;
}

// Highest high and lowest low of the n candles ending at `last` (and each of the W - 1 after it),
// skipping values that are not a number.
struct Extremes {
    double highest;
    double lowest;
};

template <std::size_t W>
std::array<Extremes, W> window_extremes(std::span<const OhlcvCandle> candles, std::size_t last, std::size_t n) {
    // A comparison with a value that is not a number is false, so such a value is never taken;
    // on a tie the earlier value stays.
    std::array<double, W> highest;
    std::array<double, W> lowest;
    highest.fill(-std::numeric_limits<double>::infinity());
    lowest.fill(std::numeric_limits<double>::infinity());
    for (std::size_t j = last + 1 - n; j <= last; ++j) {
#pragma GCC unroll 4
        for (std::size_t k = 0; k < W; ++k) {
            const double high = candles[j + k].high;
            const double low = candles[j + k].low;
            highest[k] = high > highest[k] ? high : highest[k];
            lowest[k] = low < lowest[k] ? low : lowest[k];
        }
    }
    std::array<Extremes, W> e;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < W; ++k) e[k] = {highest[k], lowest[k]};
    return e;
}

bool rising(std::span<const IndicatorPoint> points) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].timestamp <= points[i - 1].timestamp) return false;
    }
    return true;
}

// Joins two lines by timestamp: `driving` (the one that starts later) walks, `other` is looked
// up; a driving point whose timestamp `other` lacks yields nothing.
template <class Out, class Combine>
std::vector<Out> join_by_timestamp(std::span<const IndicatorPoint> driving, std::span<const IndicatorPoint> other,
                                   Combine combine) {
    std::vector<Out> out;
    out.reserve(driving.size());
    const TimestampLookup lookup(other);
    for (const IndicatorPoint& point : driving) {
        if (const auto value = lookup.find(point.timestamp)) out.push_back(combine(point, *value));
    }
    return out;
}

// The lower (or higher) of a running value and a bound, skipping either one that is not a number
// and keeping the running value on a tie (of +0 and -0): fmin and fmax as the stop and reversal
// rules call them, in one instruction and a branch never taken instead of a call.
double lower_of(double running, double bound) {
    const double lower = bound < running ? bound : running;
    return running != running ? bound : lower;
}
double higher_of(double running, double bound) {
    const double higher = bound > running ? bound : running;
    return running != running ? bound : higher;
}

}  // namespace

namespace {
thread_local PointStore* store_in_use = nullptr;
}  // namespace

PointStore::Use::Use(PointStore& store) : outer_(store_in_use) { store_in_use = &store; }

PointStore::Use::~Use() { store_in_use = outer_; }

void PointStore::give(IndicatorPoints points) {
    if (points.capacity() == 0) return;
    points.clear();
    spare_.push_back(std::move(points));
    if (spare_.size() > kMaxSpare) {
        const auto smallest = std::min_element(spare_.begin(), spare_.end(),
                                               [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
        *smallest = std::move(spare_.back());
        spare_.pop_back();
    }
}

IndicatorPoints PointStore::take(std::size_t capacity) {
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        if (it->capacity() >= capacity && (best == spare_.end() || it->capacity() < best->capacity())) best = it;
    }
    IndicatorPoints out;
    if (best != spare_.end()) {
        out = std::move(*best);
        *best = std::move(spare_.back());
        spare_.pop_back();
    } else {
        out.reserve(capacity);
    }
    return out;
}

IndicatorPoints reserved_points(std::size_t capacity) {
    if (store_in_use != nullptr) return store_in_use->take(capacity);
    IndicatorPoints out;
    out.reserve(capacity);
    return out;
}

bool timestamps_rise(std::span<const OhlcvCandle> candles) {
    for (std::size_t i = 1; i < candles.size(); ++i) {
        if (candles[i].timestamp <= candles[i - 1].timestamp) return false;
    }
    return true;
}

// -------------------------------------------------------------------------------------------
// TimestampLookup
// -------------------------------------------------------------------------------------------

TimestampLookup::TimestampLookup(std::span<const IndicatorPoint> points) : points_(points), rising_(rising(points)) {
    if (rising_) return;
    by_time_.reserve(points.size());
    for (const IndicatorPoint& point : points) by_time_.insert_or_assign(point.timestamp, point.value);
}

std::optional<double> TimestampLookup::find(std::int64_t timestamp) const {
    if (!rising_) {
        const auto it = by_time_.find(timestamp);
        if (it == by_time_.end()) return std::nullopt;
        return it->second;
    }
    // Lookups nearly always come in rising order: walk on from the last position, and go back by
    // a binary search only when the caller asks for an earlier timestamp.
    if (cursor_ > 0 && points_[cursor_ - 1].timestamp >= timestamp) {
        const auto it = std::lower_bound(points_.begin(), points_.end(), timestamp,
                                         [](const IndicatorPoint& p, std::int64_t t) { return p.timestamp < t; });
        cursor_ = static_cast<std::size_t>(it - points_.begin());
    }
    while (cursor_ < points_.size() && points_[cursor_].timestamp < timestamp) ++cursor_;
    if (cursor_ < points_.size() && points_[cursor_].timestamp == timestamp) {
        return points_[cursor_].value;
    }
    return std::nullopt;
}

// -------------------------------------------------------------------------------------------
// Trend and volatility
// -------------------------------------------------------------------------------------------

IndicatorPoints close_moving_average(std::span<const OhlcvCandle> candles, std::size_t n, BeforeLast<double> sum_before_last) {
    IndicatorPoints out;
    if (n == 0 || n > candles.size()) return out;
    out = reserved_points(candles.size() - n + 1);
    double sum = 0.0;
    run_keeping(candles, 0, sum,
                [&](auto span, std::size_t at, double& running) { close_average_continue(span, n, at, running, &out); });
    if (sum_before_last != nullptr && candles.size() >= 2) *sum_before_last = sum;
    return out;
}

void close_average_continue(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t from, double& sum,
                            IndicatorPoints* out) {
    sma_continue_over(CandleCloses{candles}, n, from, sum, out);
}

IndicatorPoints ema_points(std::span<const OhlcvCandle> candles, std::size_t n) { return ema_over(CandleCloses{candles}, n); }

void ema_continue(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t from, IndicatorPoints& out) {
    ema_continue_over(CandleCloses{candles}, n, from, out);
}

IndicatorRows boll_rows(std::span<const OhlcvCandle> candles, std::size_t n, double deviations) {
    IndicatorRows out;
    if (n == 0 || n > candles.size()) return out;
    out.reserve(candles.size() - n + 1);
    const auto divisor = static_cast<double>(n);
    for_window_blocks(n - 1, candles.size(), [&](auto width, std::size_t last) {
        constexpr std::size_t W = decltype(width)::value;
        const std::size_t start = last + 1 - n;
        std::array<double, W> mid = window_sums<W>(start, last, [&](std::size_t i, std::size_t) { return candles[i].close; });
#pragma GCC unroll 4
        for (std::size_t k = 0; k < W; ++k) mid[k] = mid[k] / divisor;
        const auto squares = window_sums<W>(start, last, [&](std::size_t i, std::size_t k) {
            const double away = candles[i].close - mid[k];
            return away * away;
        });
#pragma GCC unroll 4
        for (std::size_t k = 0; k < W; ++k) {
            const double sd = std::sqrt(squares[k] / divisor);
            out.push_back({candles[last + k].timestamp, mid[k], mid[k] + deviations * sd, mid[k] - deviations * sd});
        }
    });
    return out;
}

IndicatorPoints sar_points(std::span<const OhlcvCandle> candles, double step, double max_step,
                           BeforeLast<SarState> state_before_last) {
    IndicatorPoints out;
    if (candles.empty() || step <= 0.0 || step > max_step) return out;
    out = reserved_points(candles.size());
    SarState state{true, candles[0].high, candles[0].low, step};
    out.push_back({candles[0].timestamp, candles[0].low});
    if (candles.size() < 2) return out;
    run_keeping(candles, 1, state,
                [&](auto span, std::size_t at, SarState& running) { sar_continue(span, step, max_step, at, running, &out); });
    if (state_before_last != nullptr) *state_before_last = state;
    return out;
}

void sar_continue(std::span<const OhlcvCandle> candles, double step, double max_step, std::size_t from, SarState& state,
                  IndicatorPoints* out) {
    // Worked on in locals: the points written could alias the state for the compiler, which would
    // then store and load it again on every candle. A new extreme is a coin toss on real prices,
    // so it is taken without a branch; a reversal (about one candle in ten) keeps its own. The
    // bound of the two candles before is taken first, off the chain from one stop to the next:
    // the lowest of three, a tie going to the earliest, is the same in either order.
    SarState s = state;
    for (std::size_t i = from; i < candles.size(); ++i) {
        const OhlcvCandle& c = candles[i];
        const double candidate = s.sar + s.af * (s.ep - s.sar);
        if (s.up) {
            double bound = candles[i - 1].low;
            if (i >= 2) bound = lower_of(bound, candles[i - 2].low);
            const double next = lower_of(candidate, bound);
            if (c.low < next) {
                s = SarState{false, c.low, s.ep, step};
            } else {
                const bool extended = c.high > s.ep;
                const double raised = std::min(s.af + step, max_step);
                s.sar = next;
                s.af = extended ? raised : s.af;
                s.ep = extended ? c.high : s.ep;
            }
        } else {
            double bound = candles[i - 1].high;
            if (i >= 2) bound = higher_of(bound, candles[i - 2].high);
            const double next = higher_of(candidate, bound);
            if (c.high > next) {
                s = SarState{true, c.high, s.ep, step};
            } else {
                const bool extended = c.low < s.ep;
                const double raised = std::min(s.af + step, max_step);
                s.sar = next;
                s.af = extended ? raised : s.af;
                s.ep = extended ? c.low : s.ep;
            }
        }
        if (out != nullptr) out->push_back({c.timestamp, s.sar});
    }
    state = s;
}

IndicatorPoints combine_bbi(std::span<const IndicatorPoint> sma24, const TimestampLookup& sma3, const TimestampLookup& sma6,
                            const TimestampLookup& sma12) {
    IndicatorPoints out;
    out = reserved_points(sma24.size());
    for (const IndicatorPoint& point : sma24) {
        const auto a = sma3.find(point.timestamp);
        if (!a) continue;
        const auto b = sma6.find(point.timestamp);
        if (!b) continue;
        const auto c = sma12.find(point.timestamp);
        if (!c) continue;
        out.push_back({point.timestamp, (((*a + *b) + *c) + point.value) * 0.25});
    }
    return out;
}

IndicatorPoints bbi_points(std::span<const OhlcvCandle> candles, BeforeLast<std::array<double, 4>> sums_before_last) {
    if (candles.size() < 24) return {};
    {
        // Rising times (the normal case): the four averages line up candle by candle, so they run
        // side by side in one pass and no line is stored to be joined; long series stay out of
        // the slower caches. Each sum goes as the average's own would, so the values are equal.
        constexpr std::size_t periods[4] = {3, 6, 12, 24};
        std::array<double, 4> sums{};
        IndicatorPoints out;
        out = reserved_points(candles.size() - 23);
        std::size_t i = 0;
        // Up to candle `end`; false at a timestamp that does not rise.
        const auto run_to = [&](std::size_t end) {
            for (; i < end; ++i) {
                if (i > 0 && candles[i].timestamp <= candles[i - 1].timestamp) return false;
                for (std::size_t k = 0; k < 4; ++k) {
                    sums[k] += candles[i].close;
                    if (i >= periods[k]) sums[k] -= candles[i - periods[k]].close;
                }
                if (i >= 23) {
                    out.push_back(
                        {candles[i].timestamp, (((sums[0] / 3.0 + sums[1] / 6.0) + sums[2] / 12.0) + sums[3] / 24.0) * 0.25});
                }
            }
            return true;
        };
        if (run_to(candles.size() - 1)) {
            const std::array<double, 4> kept = sums;
            if (run_to(candles.size())) {
                if (sums_before_last != nullptr) *sums_before_last = kept;
                return out;
            }
        }
    }
    const IndicatorPoints sma24 = close_moving_average(candles, 24);
    const IndicatorPoints sma3 = close_moving_average(candles, 3);
    const IndicatorPoints sma6 = close_moving_average(candles, 6);
    const IndicatorPoints sma12 = close_moving_average(candles, 12);
    return combine_bbi(sma24, TimestampLookup(sma3), TimestampLookup(sma6), TimestampLookup(sma12));
}

IndicatorPoints avp_points(std::span<const OhlcvCandle> candles, BeforeLast<AvpSums> sums_before_last) {
    IndicatorPoints out;
    if (candles.empty()) return out;
    out = reserved_points(candles.size());
    AvpSums sums;
    run_keeping(candles, 0, sums, [&](auto span, std::size_t at, AvpSums& running) { avp_continue(span, at, running, &out); });
    if (sums_before_last != nullptr && candles.size() >= 2) *sums_before_last = sums;
    return out;
}

void avp_continue(std::span<const OhlcvCandle> candles, std::size_t from, AvpSums& sums, IndicatorPoints* out) {
    for (const OhlcvCandle& c : candles.subspan(from)) {
        sums.volume += c.volume;
        sums.turnover += c.close * c.volume;
        if (out != nullptr) {
            out->push_back({c.timestamp, sums.volume == 0.0 ? c.close : sums.turnover / sums.volume});
        }
    }
}

// -------------------------------------------------------------------------------------------
// Momentum
// -------------------------------------------------------------------------------------------

std::optional<MacdRow> macd_row(const TimestampLookup& macd_line, IndicatorPoint signal) {
    const auto macd = macd_line.find(signal.timestamp);
    if (!macd) return std::nullopt;
    return macd_row_of(signal.timestamp, *macd, signal.value);
}

MacdRow macd_row_of(std::int64_t time, double macd, double signal) { return MacdRow{time, macd, signal, 2.0 * (macd - signal)}; }

IndicatorRows macd_rows(std::span<const OhlcvCandle> candles, std::size_t fast, std::size_t slow, std::size_t signal,
                        BeforeLast<MacdState> state_before_last) {
    if (fast == 0 || slow == 0 || signal == 0 || slow < fast || candles.size() < slow) return {};
    if (timestamps_rise(candles)) {
        // One candle is one point of every line: one pass, without the lines in between.
        IndicatorRows out;
        const std::size_t first = slow + signal - 2;  // the first candle with a signal value
        if (candles.size() <= first) return out;
        out.reserve(candles.size() - first);
        MacdState state = macd_start(candles, fast, slow, signal);
        const MacdRow row = macd_row_of(candles[first].timestamp, state.fast - state.slow, state.dea);
        out.push_back({row.time, row.macd, row.signal, row.histogram});
        if (first + 1 == candles.size()) return out;
        run_keeping(candles, first + 1, state, [&](auto span, std::size_t at, MacdState& running) {
            macd_continue(span, fast, slow, signal, at, running, &out);
        });
        if (state_before_last != nullptr) *state_before_last = state;
        return out;
    }
    const IndicatorPoints fast_line = ema_points(candles, fast);
    const IndicatorPoints slow_line = ema_points(candles, slow);
    // The slow average starts later and drives the join.
    const IndicatorPoints dif = join_by_timestamp<IndicatorPoint>(slow_line, fast_line, [](const IndicatorPoint& s, double f) {
        return IndicatorPoint{s.timestamp, f - s.value};
    });
    const IndicatorPoints dea = ema_over(PointCloses{dif}, signal);
    IndicatorRows out;
    out.reserve(dea.size());
    const TimestampLookup dif_lookup(dif);
    for (const IndicatorPoint& point : dea) {
        if (const auto row = macd_row(dif_lookup, point)) {
            out.push_back({row->time, row->macd, row->signal, row->histogram});
        }
    }
    return out;
}

MacdState macd_start(std::span<const OhlcvCandle> candles, std::size_t fast, std::size_t slow, std::size_t signal) {
    // Each average starts as the mean of its first values, as a line smoothed in full does.
    const auto mean_of_first = [](std::size_t n, auto value) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += value(i);
        return sum / static_cast<double>(n);
    };
    const auto close = [&](std::size_t i) { return candles[i].close; };
    MacdState state;
    state.fast = mean_of_first(fast, close);
    state.slow = mean_of_first(slow, close);
    const double fast_alpha = ema_alpha(fast);
    const double slow_alpha = ema_alpha(slow);
    for (std::size_t i = fast; i < slow; ++i) state.fast = ema_next(state.fast, close(i), fast_alpha);
    // From candle slow - 1 on both averages stand: the differences the signal line starts from.
    state.dea = mean_of_first(signal, [&](std::size_t j) {
        if (j > 0) {
            state.fast = ema_next(state.fast, close(slow - 1 + j), fast_alpha);
            state.slow = ema_next(state.slow, close(slow - 1 + j), slow_alpha);
        }
        return state.fast - state.slow;
    });
    return state;
}

void macd_continue(std::span<const OhlcvCandle> candles, std::size_t fast, std::size_t slow, std::size_t signal, std::size_t from,
                   MacdState& state, IndicatorRows* out) {
    const double fast_alpha = ema_alpha(fast);
    const double slow_alpha = ema_alpha(slow);
    const double signal_alpha = ema_alpha(signal);
    for (std::size_t i = from; i < candles.size(); ++i) {
        state.fast = ema_next(state.fast, candles[i].close, fast_alpha);
        state.slow = ema_next(state.slow, candles[i].close, slow_alpha);
        const double dif = state.fast - state.slow;
        state.dea = ema_next(state.dea, dif, signal_alpha);
        if (out != nullptr) {
            const MacdRow row = macd_row_of(candles[i].timestamp, dif, state.dea);
            out->push_back({row.time, row.macd, row.signal, row.histogram});
        }
    }
}

IndicatorRows kdj_rows(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t k, std::size_t d) {
    IndicatorRows out;
    if (n == 0 || k == 0 || d == 0 || candles.size() < n) return out;
    out.reserve(candles.size() - n + 1);
    kdj_continue(candles, n, k, d, n - 1, 50.0, 50.0, out);
    return out;
}

void kdj_continue(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t k, std::size_t d, std::size_t from,
                  double k_value, double d_value, IndicatorRows& out) {
    const auto kd = static_cast<double>(k);
    const auto dd = static_cast<double>(d);
    for_window_blocks(from, candles.size(), [&](auto width, std::size_t last) {
        constexpr std::size_t W = decltype(width)::value;
        const auto extremes = window_extremes<W>(candles, last, n);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < W; ++k) {
            const Extremes& e = extremes[k];
            const double range = std::max(e.highest - e.lowest, 2.220446049250313e-16);
            const double rsv = (candles[last + k].close - e.lowest) / range * 100.0;
            k_value = (k_value * (kd - 1.0) + rsv) / kd;
            d_value = (d_value * (dd - 1.0) + k_value) / dd;
            out.push_back({candles[last + k].timestamp, k_value, d_value, 3.0 * k_value - 2.0 * d_value});
        }
    });
}

IndicatorPoints rsi_points(std::span<const OhlcvCandle> candles, std::size_t n, BeforeLast<RsiAverages> averages_before_last) {
    IndicatorPoints out;
    if (n == 0 || n >= candles.size()) return out;
    out = reserved_points(candles.size() - n);
    RsiAverages averages = rsi_start(candles, n);
    out.push_back({candles[n].timestamp, rsi_value(averages)});
    if (n + 1 == candles.size()) return out;
    run_keeping(candles, n + 1, averages,
                [&](auto span, std::size_t at, RsiAverages& running) { rsi_continue(span, n, at, running, &out); });
    if (averages_before_last != nullptr) *averages_before_last = averages;
    return out;
}

double rsi_value(const RsiAverages& a) { return a.loss == 0.0 ? 100.0 : 100.0 - 100.0 / (a.gain / a.loss + 1.0); }

RsiAverages rsi_start(std::span<const OhlcvCandle> candles, std::size_t n) {
    const auto nd = static_cast<double>(n);
    double gains = 0.0;
    double losses = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        const double change = candles[i].close - candles[i - 1].close;
        if (change >= 0.0) {
            gains += change;
        } else {
            losses -= change;
        }
    }
    return {gains / nd, losses / nd};
}

void rsi_continue(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t from, RsiAverages& averages,
                  IndicatorPoints* out) {
    const auto nd = static_cast<double>(n);
    for (std::size_t i = from; i < candles.size(); ++i) {
        const double change = candles[i].close - candles[i - 1].close;
        const double gain = change > 0.0 ? change : 0.0;
        const double loss = change < 0.0 ? -change : 0.0;
        averages.gain = (gain + averages.gain * (nd - 1.0)) / nd;
        averages.loss = (loss + averages.loss * (nd - 1.0)) / nd;
        if (out != nullptr) out->push_back({candles[i].timestamp, rsi_value(averages)});
    }
}

IndicatorPoints wr_points(std::span<const OhlcvCandle> candles, std::size_t n) {
    IndicatorPoints out;
    if (n == 0 || n > candles.size()) return out;
    out = reserved_points(candles.size() - n + 1);
    for_window_blocks(n - 1, candles.size(), [&](auto width, std::size_t last) {
        constexpr std::size_t W = decltype(width)::value;
        const auto extremes = window_extremes<W>(candles, last, n);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < W; ++k) {
            const Extremes& e = extremes[k];
            const double close = candles[last + k].close;
            const double value = e.highest == e.lowest ? 0.0 : (e.highest - close) / (e.highest - e.lowest) * -100.0;
            out.push_back({candles[last + k].timestamp, value});
        }
    });
    return out;
}

IndicatorPoints cci_points(std::span<const OhlcvCandle> candles, std::size_t n) {
    IndicatorPoints out;
    if (n == 0 || n > candles.size()) return out;
    out = reserved_points(candles.size() - n + 1);
    std::vector<double> typical(candles.size());
    for (std::size_t i = 0; i < candles.size(); ++i) {
        typical[i] = (candles[i].high + candles[i].low + candles[i].close) / 3.0;
    }
    const auto nd = static_cast<double>(n);
    for_window_blocks(n - 1, candles.size(), [&](auto width, std::size_t last) {
        constexpr std::size_t W = decltype(width)::value;
        const std::size_t start = last + 1 - n;
        std::array<double, W> mean = window_sums<W>(start, last, [&](std::size_t i, std::size_t) { return typical[i]; });
#pragma GCC unroll 4
        for (std::size_t k = 0; k < W; ++k) mean[k] = mean[k] / nd;
        const auto deviation =
            window_sums<W>(start, last, [&](std::size_t i, std::size_t k) { return std::abs(typical[i] - mean[k]); });
#pragma GCC unroll 4
        for (std::size_t k = 0; k < W; ++k) {
            const double md = deviation[k] / nd;
            const double tp = typical[last + k];
            out.push_back({candles[last + k].timestamp, md == 0.0 ? 0.0 : (tp - mean[k]) / (0.015 * md)});
        }
    });
    return out;
}

IndicatorPoints roc_points(std::span<const OhlcvCandle> candles, std::size_t n) {
    IndicatorPoints out;
    if (n == 0 || n >= candles.size()) return out;
    out = reserved_points(candles.size() - n);
    for (std::size_t i = n; i < candles.size(); ++i) {
        const double base = candles[i - n].close;
        out.push_back({candles[i].timestamp, base == 0.0 ? 0.0 : (candles[i].close - base) / base * 100.0});
    }
    return out;
}

IndicatorPoints close_momentum(std::span<const OhlcvCandle> candles, std::size_t n) {
    IndicatorPoints out;
    if (n == 0 || n >= candles.size()) return out;
    out = reserved_points(candles.size() - n);
    for (std::size_t i = n; i < candles.size(); ++i) {
        out.push_back({candles[i].timestamp, candles[i].close - candles[i - n].close});
    }
    return out;
}

namespace {

double trix_change(double previous, double current) { return previous == 0.0 ? 0.0 : (current - previous) / previous * 100.0; }

// An exponential average that starts as the mean of its first n values, as a smoothed line does.
struct WarmingAverage {
    std::size_t n;
    double alpha;
    std::size_t seen = 0;
    double value = 0.0;  // the sum while warming up

    // Whether the average has a value after this one.
    bool add(double x) {
        if (seen == n) {
            value = ema_next(value, x, alpha);
            return true;
        }
        value += x;
        if (++seen < n) return false;
        value = value / static_cast<double>(n);
        return true;
    }
};

// The triple average's rate of change and its signal smoothing in one pass over the candles,
// each average fed as the one before it gets a value: the points go to `out` when given, and the
// running values after the last candle are returned; nothing while a line has no point there.
std::optional<TrixState> trix_run(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t signal, IndicatorPoints* out) {
    if (n == 0) return std::nullopt;
    const double alpha = ema_alpha(n);
    WarmingAverage e1{n, alpha};
    WarmingAverage e2{n, alpha};
    WarmingAverage e3{n, alpha};
    const bool smoothed = signal > 1;
    std::vector<double> recent(smoothed ? signal : 0);  // the last changes, as a ring
    std::size_t changes = 0;
    double sum = 0.0;
    bool started = false;
    for (const OhlcvCandle& c : candles) {
        if (!e1.add(c.close) || !e2.add(e1.value)) continue;
        const double previous = e3.value;
        if (!e3.add(e2.value)) continue;
        if (!started) {
            started = true;
            continue;
        }
        const double change = trix_change(previous, e3.value);
        const std::size_t at = changes++;
        if (!smoothed) {
            if (out != nullptr) out->push_back({c.timestamp, change});
            continue;
        }
        // As a moving average's running sum goes: the new change in, then the oldest out.
        double& slot = recent[at % signal];
        sum += change;
        if (at >= signal) sum -= slot;
        slot = change;
        if (out != nullptr && changes >= signal) {
            out->push_back({c.timestamp, sum / static_cast<double>(signal)});
        }
    }
    if (changes == 0 || (smoothed && changes < signal)) return std::nullopt;
    TrixState state{e1.value, e2.value, e3.value, smoothed ? sum : 0.0, {}};
    if (smoothed) {
        state.window.reserve(signal);
        for (std::size_t k = 0; k < signal; ++k) state.window.push_back(recent[(changes + k) % signal]);
    }
    return state;
}

}  // namespace

IndicatorPoints trix_points(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t signal,
                            BeforeLast<TrixState> state_before_last) {
    IndicatorPoints out;
    // The first change stands at candle 3n - 2.
    if (n == 0 || n > (candles.size() + 1) / 3) return out;
    out = reserved_points(candles.size() + 2 - 3 * n);
    // Up to the candle before the last, whose state is kept, then the last as a continuation
    // would take it; while the line has no point before the last, in one run as it warms up.
    auto kept = trix_run(candles.first(candles.size() - 1), n, signal, &out);
    if (!kept) {
        trix_run(candles, n, signal, &out);
        return out;
    }
    TrixState last = *kept;
    trix_continue(candles, n, signal, candles.size() - 1, last, &out);
    if (state_before_last != nullptr) *state_before_last = std::move(kept);
    return out;
}

void trix_continue(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t signal, std::size_t from, TrixState& state,
                   IndicatorPoints* out) {
    const double alpha = ema_alpha(n);
    for (std::size_t i = from; i < candles.size(); ++i) {
        state.e1 = ema_next(state.e1, candles[i].close, alpha);
        state.e2 = ema_next(state.e2, state.e1, alpha);
        const double e3 = ema_next(state.e3, state.e2, alpha);
        double value = trix_change(state.e3, e3);
        state.e3 = e3;
        if (signal > 1) {
            // The window is full here: a signal point stood at the candle before.
            state.sum += value;
            state.sum -= state.window.front();
            state.window.erase(state.window.begin());
            state.window.push_back(value);
            value = state.sum / static_cast<double>(signal);
        }
        if (out != nullptr) out->push_back({candles[i].timestamp, value});
    }
}

double bias_value(double close, double average) { return average == 0.0 ? 0.0 : (close - average) / average * 100.0; }

IndicatorPoints bias_points(std::span<const OhlcvCandle> candles, std::size_t n, BeforeLast<double> sum_before_last) {
    IndicatorPoints out;
    if (n == 0 || n > candles.size()) return out;
    out = reserved_points(candles.size() - n + 1);
    const auto bias = bias_value;
    {
        // Rising times: the average at a candle is that candle's own, so it is summed in the same
        // pass (as the average's own sum goes) and never stored.
        const auto divisor = static_cast<double>(n);
        double sum = 0.0;
        std::size_t i = 0;
        // Up to candle `end`; false at a timestamp that does not rise.
        const auto run_to = [&](std::size_t end) {
            for (; i < end; ++i) {
                if (i > 0 && candles[i].timestamp <= candles[i - 1].timestamp) return false;
                sum += candles[i].close;
                if (i >= n) sum -= candles[i - n].close;
                if (i + 1 >= n) out.push_back({candles[i].timestamp, bias(candles[i].close, sum / divisor)});
            }
            return true;
        };
        if (run_to(candles.size() - 1)) {
            const double kept = sum;
            if (run_to(candles.size())) {
                if (sum_before_last != nullptr && candles.size() >= 2) *sum_before_last = kept;
                return out;
            }
        }
        out.clear();
    }
    const IndicatorPoints averages = close_moving_average(candles, n);
    // Repeated timestamps: the close of the first candle with the point's timestamp.
    std::unordered_map<std::int64_t, double> first_close;
    first_close.reserve(candles.size());
    for (const OhlcvCandle& c : candles) first_close.try_emplace(c.timestamp, c.close);
    for (const IndicatorPoint& point : averages) {
        out.push_back({point.timestamp, bias(first_close.at(point.timestamp), point.value)});
    }
    return out;
}

IndicatorPoints psy_points(std::span<const OhlcvCandle> candles, std::size_t n) {
    IndicatorPoints out;
    if (n == 0 || n >= candles.size()) return out;
    out = reserved_points(candles.size() - n);
    const auto rose = [&](std::size_t k) { return candles[k].close > candles[k - 1].close; };
    // Each window compares n pairs, the first against the candle before the window.
    std::size_t ups = 0;
    for (std::size_t k = 1; k <= n; ++k) ups += rose(k) ? 1 : 0;
    const auto nd = static_cast<double>(n);
    out.push_back({candles[n].timestamp, 100.0 * static_cast<double>(ups) / nd});
    for (std::size_t i = n + 1; i < candles.size(); ++i) {
        ups += rose(i) ? 1 : 0;
        ups -= rose(i - n) ? 1 : 0;
        out.push_back({candles[i].timestamp, 100.0 * static_cast<double>(ups) / nd});
    }
    return out;
}

// -------------------------------------------------------------------------------------------
// Volume
// -------------------------------------------------------------------------------------------

IndicatorPoints vol_points(std::span<const OhlcvCandle> candles) {
    IndicatorPoints out;
    out = reserved_points(candles.size());
    for (const OhlcvCandle& c : candles) out.push_back({c.timestamp, c.volume});
    return out;
}

IndicatorPoints obv_points(std::span<const OhlcvCandle> candles) {
    IndicatorPoints out;
    if (candles.empty()) return out;
    out = reserved_points(candles.size());
    out.push_back({candles[0].timestamp, 0.0});
    obv_continue(candles, 1, out);
    return out;
}

void obv_continue(std::span<const OhlcvCandle> candles, std::size_t from, IndicatorPoints& out) {
    double total = out.back().value;
    for (std::size_t i = from; i < candles.size(); ++i) {
        // Chosen without a branch: a rising or falling close is a coin toss on real prices. A
        // running total is never -0, so adding +0 for a flat close leaves it as it is.
        const double close = candles[i].close;
        const double previous = candles[i - 1].close;
        const double volume = candles[i].volume;
        const double up = close > previous ? volume : 0.0;
        const double down = close < previous ? volume : 0.0;
        total = (total + up) - down;
        out.push_back({candles[i].timestamp, total});
    }
}

IndicatorPoints pvt_points(std::span<const OhlcvCandle> candles) {
    IndicatorPoints out;
    if (candles.empty()) return out;
    out = reserved_points(candles.size());
    out.push_back({candles[0].timestamp, 0.0});
    pvt_continue(candles, 1, out);
    return out;
}

void pvt_continue(std::span<const OhlcvCandle> candles, std::size_t from, IndicatorPoints& out) {
    double total = out.back().value;
    for (std::size_t i = from; i < candles.size(); ++i) {
        const double previous = candles[i - 1].close;
        if (previous != 0.0) total += (candles[i].close - previous) / previous * candles[i].volume;
        out.push_back({candles[i].timestamp, total});
    }
}

}  // namespace orvane::klinechart
