#include "src/klinechart/indicator_tail.hpp"

#include "src/klinechart/indicator_params.hpp"

namespace orvane::klinechart {

namespace {

// Removes every point from candle `from` on; the lines' timestamps rise with the candles'.
void drop_tail(IndicatorSeriesList& lines, std::int64_t from_time) {
    for (IndicatorSeries& line : lines) {
        while (!line.points.empty() && line.points.back().timestamp >= from_time) line.points.pop_back();
    }
}

void append(IndicatorPoints& line, const IndicatorPoints& tail) {
    line.insert(line.end(), tail.begin(), tail.end());
}

// Points whose value at a candle depends only on the `window` candles ending there: the full
// routine run over the last window of candles gives them exactly.
bool recompute_window(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles,
                      std::size_t window, std::size_t from, IndicatorSeriesList& lines) {
    if (window == 0 || from + 1 < window) return false;
    const IndicatorSeriesList tail = compute_indicator(indicator, candles.subspan(from + 1 - window));
    if (tail.size() != lines.size()) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) append(lines[i].points, tail[i].points);
    return true;
}

// Runs `run(candles, from, state)` up to the candle before the last, keeps the running values
// there for the next update, then runs the last candle on a copy of them.
template <class State, class Run>
void run_keeping(std::span<const OhlcvCandle> candles, std::size_t from, State& state, Run run) {
    run(candles.first(candles.size() - 1), from, state);
    State last = state;
    run(candles, candles.size() - 1, last);
}

void append_rows(IndicatorSeriesList& lines, const IndicatorRows& rows) {
    append(lines[0].points, rows.first);
    append(lines[1].points, rows.second);
    append(lines[2].points, rows.third);
}

// The BBI's four averages.
constexpr std::array<std::size_t, 4> kBbiPeriods{3, 6, 12, 24};

bool update_with_state(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles,
                       std::size_t warm_up, std::size_t from, IndicatorSeriesList& lines,
                       IndicatorTailState& state) {
    using K = IndicatorKindId;
    const IndicatorParams& p = indicator.params;
    auto& v = state.values;
    const auto before = candles.first(from);  // rebuilds the running values when not yet kept
    switch (indicator.kind.id) {
        case K::Ma:
        case K::Sma:
        case K::Bias: {
            const std::size_t n = warm_up;
            if (!state.valid) close_average_continue(before, n, 0, v[0], nullptr);
            IndicatorPoints averages;
            run_keeping(candles, from, v[0], [&](auto span, std::size_t at, double& sum) {
                close_average_continue(span, n, at, sum, &averages);
            });
            if (indicator.kind.id != K::Bias) {
                append(lines[0].points, averages);
                return true;
            }
            for (std::size_t j = 0; j < averages.size(); ++j) {
                lines[0].points.push_back(
                    {averages[j].timestamp, bias_value(candles[from + j].close, averages[j].value)});
            }
            return true;
        }
        case K::Bbi: {
            if (!state.valid) {
                for (std::size_t k = 0; k < 4; ++k) {
                    close_average_continue(before, kBbiPeriods[k], 0, v[k], nullptr);
                }
            }
            std::array<IndicatorPoints, 4> averages;
            run_keeping(candles, from, v, [&](auto span, std::size_t at, std::array<double, 4>& sums) {
                for (std::size_t k = 0; k < 4; ++k) {
                    close_average_continue(span, kBbiPeriods[k], at, sums[k], &averages[k]);
                }
            });
            append(lines[0].points, combine_bbi(averages[3], TimestampLookup(averages[0]),
                                                TimestampLookup(averages[1]),
                                                TimestampLookup(averages[2])));
            return true;
        }
        case K::Avp: {
            AvpSums sums{v[0], v[1]};
            if (!state.valid) avp_continue(before, 0, sums, nullptr);
            run_keeping(candles, from, sums, [&](auto span, std::size_t at, AvpSums& running) {
                avp_continue(span, at, running, &lines[0].points);
            });
            v = {sums.volume, sums.turnover, 0.0, 0.0};
            return true;
        }
        case K::Rsi: {
            const std::size_t n = warm_up - 1;
            RsiAverages averages{v[0], v[1]};
            if (!state.valid) {
                averages = rsi_start(before, n);
                rsi_continue(before, n, n + 1, averages, nullptr);
            }
            run_keeping(candles, from, averages, [&](auto span, std::size_t at, RsiAverages& running) {
                rsi_continue(span, n, at, running, &lines[0].points);
            });
            v = {averages.gain, averages.loss, 0.0, 0.0};
            return true;
        }
        case K::Sar: {
            const double step = param_real(p, "step", 0.02);
            const double max_step = param_real(p, "max_step", 0.2);
            SarState sar{v[0] != 0.0, v[1], v[2], v[3]};
            if (!state.valid) {
                sar = SarState{true, candles[0].high, candles[0].low, step};
                sar_continue(before, step, max_step, 1, sar, nullptr);
            }
            run_keeping(candles, from, sar, [&](auto span, std::size_t at, SarState& running) {
                sar_continue(span, step, max_step, at, running, &lines[0].points);
            });
            v = {sar.up ? 1.0 : 0.0, sar.ep, sar.sar, sar.af};
            return true;
        }
        case K::Macd: {
            const std::size_t fast = param_count(p, "short", 12);
            const std::size_t slow = param_count(p, "long", 26);
            const std::size_t signal = param_count(p, "signal", 9);
            MacdState macd{v[0], v[1], lines[1].points.back().value};
            if (!state.valid) {
                // A signal point stands at the candle before `from`, so the start is within it.
                MacdState rebuilt = macd_start(before, fast, slow, signal);
                macd_continue(before, fast, slow, signal, slow + signal - 1, rebuilt, nullptr);
                macd.fast = rebuilt.fast;
                macd.slow = rebuilt.slow;
            }
            IndicatorRows rows;
            run_keeping(candles, from, macd, [&](auto span, std::size_t at, MacdState& running) {
                macd_continue(span, fast, slow, signal, at, running, &rows);
            });
            append_rows(lines, rows);
            v = {macd.fast, macd.slow, 0.0, 0.0};
            return true;
        }
        case K::Trx: {
            const std::size_t n = param_count(p, "period", 12);
            const std::size_t signal = param_count(p, "signal", 9);
            TrixState trix{v[0], v[1], v[2], v[3], std::move(state.window)};
            if (!state.valid) {
                auto rebuilt = trix_state(before, n, signal);
                if (!rebuilt) return false;
                trix = std::move(*rebuilt);
            }
            run_keeping(candles, from, trix, [&](auto span, std::size_t at, TrixState& running) {
                trix_continue(span, n, signal, at, running, &lines[0].points);
            });
            v = {trix.e1, trix.e2, trix.e3, trix.sum};
            state.window = std::move(trix.window);
            return true;
        }
        default: return false;
    }
}

}  // namespace

bool has_tail_rule(IndicatorKindId kind) { return kind != IndicatorKindId::Other; }

bool update_indicator_tail(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles,
                           std::size_t old_count, std::size_t from, IndicatorSeriesList& lines,
                           IndicatorTailState& state) {
    if (!has_tail_rule(indicator.kind.id) || lines.empty() || from == 0 || from >= candles.size()) {
        return false;
    }
    // Every routine writes one point per candle after its warm-up, so the warm-up (and with it
    // the window or period) is read off the old lines' length.
    std::vector<std::size_t> kept;
    for (const IndicatorSeries& line : lines) {
        if (line.points.empty() || line.points.size() > old_count) return false;
    }
    const std::size_t window = old_count - lines[0].points.size() + 1;
    drop_tail(lines, candles[from].timestamp);
    for (const IndicatorSeries& line : lines) {
        if (line.points.empty() || line.points.back().timestamp != candles[from - 1].timestamp) {
            return false;
        }
        kept.push_back(line.points.size());
    }
    using K = IndicatorKindId;
    const IndicatorParams& p = indicator.params;
    bool done = false;
    switch (indicator.kind.id) {
        case K::Vol:
        case K::Boll:
        case K::Wr:
        case K::Cci:
        case K::Roc:
        case K::Mtm:
        case K::Psy: done = recompute_window(indicator, candles, window, from, lines); break;
        case K::Ema: ema_continue(candles, window, from, lines[0].points); done = true; break;
        case K::Obv: obv_continue(candles, from, lines[0].points); done = true; break;
        case K::Pvt: pvt_continue(candles, from, lines[0].points); done = true; break;
        case K::Kdj: {
            IndicatorRows rows;
            kdj_continue(candles, window, param_count(p, "k_period", 3), param_count(p, "d_period", 3),
                         from, lines[0].points.back().value, lines[1].points.back().value, rows);
            append_rows(lines, rows);
            done = true;
            break;
        }
        default: done = update_with_state(indicator, candles, window, from, lines, state); break;
    }
    if (!done) return false;
    state.valid = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].points.size() != kept[i] + (candles.size() - from)) return false;
    }
    return true;
}

}  // namespace orvane::klinechart
