// The numeric routines behind every indicator kind. Each reads the candle list (oldest first)
// and the counts and values taken from the indicator's parameters, and allocates its result (from
// the point store in use on its thread, if any): points (one value per candle) or rows (three
// values per candle). No point is written for a candle before a routine's warm-up, so a result
// is usually shorter than the candle list.
#pragma once

#include "src/klinechart/candle.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace orvane::klinechart {

struct IndicatorPoint {
    std::int64_t timestamp = 0;
    double value = 0.0;

    friend bool operator==(const IndicatorPoint&, const IndicatorPoint&) = default;
};

struct IndicatorRow {
    std::int64_t timestamp = 0;
    double first = 0.0;
    double second = 0.0;
    double third = 0.0;

    friend bool operator==(const IndicatorRow&, const IndicatorRow&) = default;
};

using IndicatorPoints = std::vector<IndicatorPoint>;

// Emptied point vectors kept for reuse. While a `Use` of a store is in scope on a thread, the
// routines on that thread take the vectors of their results from it, so that lines computed again
// over about as many candles fill the memory of the lines they replace instead of new pages.
class PointStore {
public:
    class Use {
    public:
        explicit Use(PointStore& store);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        PointStore* outer_;
    };

    // Keeps `points`' memory (its points are dropped); the smallest spare goes beyond a few dozen.
    void give(IndicatorPoints points);
    // An empty vector with room for `capacity` points: the smallest spare that has it, or new.
    IndicatorPoints take(std::size_t capacity);
    std::size_t spare_count() const { return spare_.size(); }

private:
    static constexpr std::size_t kMaxSpare = 64;
    std::vector<IndicatorPoints> spare_;
};

// An empty vector with room for `capacity` points, from the store in use on this thread if any.
IndicatorPoints reserved_points(std::size_t capacity);

// Three values per candle, kept as the three lines they are drawn as (same timestamps), so that
// a routine's result becomes an indicator's lines without being copied.
struct IndicatorRows {
    IndicatorPoints first;
    IndicatorPoints second;
    IndicatorPoints third;

    std::size_t size() const { return first.size(); }
    bool empty() const { return first.empty(); }
    void reserve(std::size_t count) {
        for (IndicatorPoints* line : {&first, &second, &third}) {
            if (line->empty()) {
                *line = reserved_points(count);
            } else {
                line->reserve(count);
            }
        }
    }
    void push_back(const IndicatorRow& row) {
        first.push_back({row.timestamp, row.first});
        second.push_back({row.timestamp, row.second});
        third.push_back({row.timestamp, row.third});
    }
    IndicatorRow operator[](std::size_t i) const { return {first[i].timestamp, first[i].value, second[i].value, third[i].value}; }

    friend bool operator==(const IndicatorRows&, const IndicatorRows&) = default;
};

// Finds a line's value by timestamp; a later point with the same timestamp replaces an earlier
// one. Lines with strictly rising timestamps (the normal case) are searched in place with a
// cursor, so a join in timestamp order costs O(1) per lookup and allocates nothing.
class TimestampLookup {
public:
    explicit TimestampLookup(std::span<const IndicatorPoint> points);
    std::optional<double> find(std::int64_t timestamp) const;

private:
    std::span<const IndicatorPoint> points_;
    bool rising_ = true;
    mutable std::size_t cursor_ = 0;
    std::unordered_map<std::int64_t, double> by_time_;  // only when timestamps do not rise
};

// Whether each candle's timestamp is above the one before.
bool timestamps_rise(std::span<const OhlcvCandle> candles);

// The running values of the routines that carry them from candle to candle.
struct SarState {
    bool up = true;
    double ep = 0.0;
    double sar = 0.0;
    double af = 0.0;
};
struct AvpSums {
    double volume = 0.0;
    double turnover = 0.0;
};
struct RsiAverages {
    double gain = 0.0;
    double loss = 0.0;
};
// The fast and slow averages and the signal line's average.
struct MacdState {
    double fast = 0.0;
    double slow = 0.0;
    double dea = 0.0;
};
// The three averages at a candle, and with a signal smoothing longer than one its running sum
// and the changes it sums (oldest first).
struct TrixState {
    double e1 = 0.0;
    double e2 = 0.0;
    double e3 = 0.0;
    double sum = 0.0;
    std::vector<double> window;
};

// Where a routine with running values leaves them as they stand after the candle before the last,
// when asked and when the candles reach past its warm-up there (and, for a routine that reads the
// timestamps, rise): a tail update goes on from them without reading the older candles again.
template <class State>
using BeforeLast = std::optional<State>*;

// Mean of the last n closes at each candle from candle n-1 on, on a running sum; nothing when n is
// 0 or exceeds the candle count.
IndicatorPoints close_moving_average(std::span<const OhlcvCandle> candles, std::size_t n, BeforeLast<double> sum = nullptr);
// close[i] - close[i-n] from candle n on; nothing when n is 0 or not below the candle count.
IndicatorPoints close_momentum(std::span<const OhlcvCandle> candles, std::size_t n);

IndicatorPoints ema_points(std::span<const OhlcvCandle> candles, std::size_t n);
IndicatorRows boll_rows(std::span<const OhlcvCandle> candles, std::size_t n, double deviations);
IndicatorPoints sar_points(std::span<const OhlcvCandle> candles, double step, double max_step,
                           BeforeLast<SarState> state = nullptr);
// The four sums are those of the 3-, 6-, 12- and 24-candle averages.
IndicatorPoints bbi_points(std::span<const OhlcvCandle> candles, BeforeLast<std::array<double, 4>> sums = nullptr);
IndicatorPoints avp_points(std::span<const OhlcvCandle> candles, BeforeLast<AvpSums> sums = nullptr);
IndicatorRows macd_rows(std::span<const OhlcvCandle> candles, std::size_t fast, std::size_t slow, std::size_t signal,
                        BeforeLast<MacdState> state = nullptr);
IndicatorRows kdj_rows(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t k, std::size_t d);
IndicatorPoints rsi_points(std::span<const OhlcvCandle> candles, std::size_t n, BeforeLast<RsiAverages> averages = nullptr);
IndicatorPoints wr_points(std::span<const OhlcvCandle> candles, std::size_t n);
IndicatorPoints cci_points(std::span<const OhlcvCandle> candles, std::size_t n);
IndicatorPoints roc_points(std::span<const OhlcvCandle> candles, std::size_t n);
IndicatorPoints trix_points(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t signal,
                            BeforeLast<TrixState> state = nullptr);
// The running sum is that of the closes, as the average's.
IndicatorPoints bias_points(std::span<const OhlcvCandle> candles, std::size_t n, BeforeLast<double> sum = nullptr);
IndicatorPoints psy_points(std::span<const OhlcvCandle> candles, std::size_t n);
IndicatorPoints vol_points(std::span<const OhlcvCandle> candles);
IndicatorPoints obv_points(std::span<const OhlcvCandle> candles);
IndicatorPoints pvt_points(std::span<const OhlcvCandle> candles);

// Continuations: each extends a result whose last point (or row) belongs to the candle before
// `from` over candles `from` onwards, exactly as the full routine would have gone on. Those with
// running values take them as they stand after the candle before `from` and leave them as they
// stand after the last candle; their output is optional, so the values can be rebuilt alone.
void ema_continue(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t from, IndicatorPoints& out);
void kdj_continue(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t k, std::size_t d, std::size_t from,
                  double k_value, double d_value, IndicatorRows& out);
void close_average_continue(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t from, double& sum,
                            IndicatorPoints* out);

// Runs `run(candles, from, state)`, a continuation going on from `state` over the candles from
// `from` on, so that `state` is left as it stands after the candle before the last and the last
// candle (which may still change) runs on a copy. `from` is at most the last candle's index.
template <class State, class Run>
void run_keeping(std::span<const OhlcvCandle> candles, std::size_t from, State& state, Run run) {
    run(candles.first(candles.size() - 1), from, state);
    State last = state;
    run(candles, candles.size() - 1, last);
}

void sar_continue(std::span<const OhlcvCandle> candles, double step, double max_step, std::size_t from, SarState& state,
                  IndicatorPoints* out);

void avp_continue(std::span<const OhlcvCandle> candles, std::size_t from, AvpSums& sums, IndicatorPoints* out);

// The averages at candle n, from the first n changes.
RsiAverages rsi_start(std::span<const OhlcvCandle> candles, std::size_t n);
double rsi_value(const RsiAverages& averages);
void rsi_continue(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t from, RsiAverages& averages,
                  IndicatorPoints* out);

// The state at the first candle with a signal value (candle slow + signal - 2, which must exist).
MacdState macd_start(std::span<const OhlcvCandle> candles, std::size_t fast, std::size_t slow, std::size_t signal);
void macd_continue(std::span<const OhlcvCandle> candles, std::size_t fast, std::size_t slow, std::size_t signal, std::size_t from,
                   MacdState& state, IndicatorRows* out);

void trix_continue(std::span<const OhlcvCandle> candles, std::size_t n, std::size_t signal, std::size_t from, TrixState& state,
                   IndicatorPoints* out);

// (close - average) / average * 100, and 0 over a zero average.
double bias_value(double close, double average);

void obv_continue(std::span<const OhlcvCandle> candles, std::size_t from, IndicatorPoints& out);
void pvt_continue(std::span<const OhlcvCandle> candles, std::size_t from, IndicatorPoints& out);

// BBI: walks the 24-period average and keeps a point where the 3-, 6- and 12-period lookups all
// hold its timestamp; value (sma3 + sma6 + sma12 + sma24) / 4.
IndicatorPoints combine_bbi(std::span<const IndicatorPoint> sma24, const TimestampLookup& sma3, const TimestampLookup& sma6,
                            const TimestampLookup& sma12);

struct MacdRow {
    std::int64_t time = 0;
    double macd = 0.0;
    double signal = 0.0;
    double histogram = 0.0;  // twice the difference

    friend bool operator==(const MacdRow&, const MacdRow&) = default;
};

// The row of one signal point when the MACD line has a value at its timestamp.
std::optional<MacdRow> macd_row(const TimestampLookup& macd_line, IndicatorPoint signal);
MacdRow macd_row_of(std::int64_t time, double macd, double signal);

}  // namespace orvane::klinechart
