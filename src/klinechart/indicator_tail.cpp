/*
 * Brings indicator lines up to date after the last candle changed or more were appended.
 * update_indicator_tail cuts the points from candle `from` on, checks that each line now ends at
 * the candle before it, and picks one of three routes by kind: computing over the last window of
 * candles, going on from the line's own last value, or going on from the running values in
 * `state`. The cut has to come first, because new points are appended straight after the kept
 * ones. A false result can come after the cut, so the caller cannot go on with those lines.
 */
#include "src/klinechart/indicator_tail.hpp"

#include "src/klinechart/indicator_params.hpp"

namespace orvane::klinechart {

namespace {

// Removes every point from candle `from` on; the lines' timestamps rise with the candles'.
void drop_tail(IndicatorSeriesList& lines, std::int64_t from_time) {
    // Stops at the first older point, so the work depends on the number of points removed and not
    // on the length of the line.
    for (IndicatorSeries& line : lines) {
        while (!line.points.empty() && line.points.back().timestamp >= from_time) line.points.pop_back();
    }
}

void append(IndicatorPoints& line, const IndicatorPoints& tail) { line.insert(line.end(), tail.begin(), tail.end()); }

// Points whose value at a candle depends only on the `window` candles ending there: the full
// routine run over the last window of candles gives them exactly.
bool recompute_window(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles, std::size_t window,
                      std::size_t from, IndicatorSeriesList& lines) {
    // The subtraction below is unsigned and would wrap if the window reached back before the first
    // candle. With window 20, `from` 18 is refused (19 < 20) and 19 passes.
    if (window == 0 || from + 1 < window) return false;
    // Starts so that the first whole window ends at candle `from`: with window 20 and `from` 99
    // the span begins at candle 80, and 101 candles give points for 99 and 100.
    const IndicatorSeriesList tail = compute_indicator(indicator, candles.subspan(from + 1 - window));
    if (tail.size() != lines.size()) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) append(lines[i].points, tail[i].points);
    return true;
}

// There must be three lines, in the order of the rows' members.
void append_rows(IndicatorSeriesList& lines, const IndicatorRows& rows) {
    append(lines[0].points, rows.first);
    append(lines[1].points, rows.second);
    append(lines[2].points, rows.third);
}

// The BBI's four averages.
constexpr std::array<std::size_t, 4> kBbiPeriods{3, 6, 12, 24};

// Goes on from the running values the last computation left in `state` with `run`, a
// continuation; false when it left none (the caller then computes in full).
template <class Running, class Run>
bool continue_from(IndicatorTailState& state, std::span<const OhlcvCandle> candles, std::size_t from, Run run) {
    // The type held in the variant is the test: monostate or another kind's values give null, and
    // nothing has been appended by then.
    Running* running = std::get_if<Running>(&state);
    if (running == nullptr) return false;
    run_keeping(candles, from, *running, run);
    return true;
}

bool update_with_state(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles, std::size_t warm_up,
                       std::size_t from, IndicatorSeriesList& lines, IndicatorTailState& state) {
    using K = IndicatorKindId;
    const IndicatorParams& p = indicator.params;
    switch (indicator.kind.id) {
        case K::Ma:
        case K::Sma:
        case K::Bias: {
            // A moving average has its first point at the candle that completes its period, so
            // here the warm-up is the period.
            const std::size_t n = warm_up;
            IndicatorPoints averages;
            if (!continue_from<double>(state, candles, from, [&](auto span, std::size_t at, double& sum) {
                    close_average_continue(span, n, at, sum, &averages);
                })) {
                return false;
            }
            if (indicator.kind.id != K::Bias) {
                append(lines[0].points, averages);
                return true;
            }
            // averages[0] belongs to candle `from`, so index j pairs with candle from + j.
            for (std::size_t j = 0; j < averages.size(); ++j) {
                lines[0].points.push_back({averages[j].timestamp, bias_value(candles[from + j].close, averages[j].value)});
            }
            return true;
        }
        case K::Bbi: {
            std::array<IndicatorPoints, 4> averages;
            if (!continue_from<std::array<double, 4>>(
                    state, candles, from, [&](auto span, std::size_t at, std::array<double, 4>& sums) {
                        // sums[k] and averages[k] follow the order of kBbiPeriods. Reordering the
                        // periods would break the call below, which takes averages[3] as the
                        // 24-candle average, and would mismatch sums already kept.
                        for (std::size_t k = 0; k < 4; ++k) {
                            close_average_continue(span, kBbiPeriods[k], at, sums[k], &averages[k]);
                        }
                    })) {
                return false;
            }
            append(lines[0].points, combine_bbi(averages[3], TimestampLookup(averages[0]), TimestampLookup(averages[1]),
                                                TimestampLookup(averages[2])));
            return true;
        }
        case K::Avp:
            return continue_from<AvpSums>(state, candles, from, [&](auto span, std::size_t at, AvpSums& sums) {
                avp_continue(span, at, sums, &lines[0].points);
            });
        case K::Rsi: {
            // An RSI works on changes between closes, so its first point needs one candle more
            // than the period: a warm-up of 15 means period 14.
            const std::size_t n = warm_up - 1;
            return continue_from<RsiAverages>(state, candles, from, [&](auto span, std::size_t at, RsiAverages& averages) {
                rsi_continue(span, n, at, averages, &lines[0].points);
            });
        }
        case K::Sar: {
            const double step = param_real(p, "step", 0.02);
            const double max_step = param_real(p, "max_step", 0.2);
            return continue_from<SarState>(state, candles, from, [&](auto span, std::size_t at, SarState& sar) {
                sar_continue(span, step, max_step, at, sar, &lines[0].points);
            });
        }
        case K::Macd: {
            // One warm-up length cannot tell three periods apart, so they are read from the
            // parameters.
            const std::size_t fast = param_count(p, "short", 12);
            const std::size_t slow = param_count(p, "long", 26);
            const std::size_t signal = param_count(p, "signal", 9);
            IndicatorRows rows;
            if (!continue_from<MacdState>(state, candles, from, [&](auto span, std::size_t at, MacdState& macd) {
                    macd_continue(span, fast, slow, signal, at, macd, &rows);
                })) {
                return false;
            }
            append_rows(lines, rows);
            return true;
        }
        case K::Trx: {
            const std::size_t n = param_count(p, "period", 12);
            const std::size_t signal = param_count(p, "signal", 9);
            return continue_from<TrixState>(state, candles, from, [&](auto span, std::size_t at, TrixState& trix) {
                trix_continue(span, n, signal, at, trix, &lines[0].points);
            });
        }
        default: return false;
    }
}

}  // namespace

bool has_tail_rule(IndicatorKindId kind) { return kind != IndicatorKindId::Other; }

bool update_indicator_tail(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles, std::size_t old_count,
                           std::size_t from, IndicatorSeriesList& lines, IndicatorTailState& state) {
    // These cases must leave before candles[from - 1], candles[from] and lines[0] are read below.
    if (!has_tail_rule(indicator.kind.id) || lines.empty() || from == 0 || from >= candles.size()) {
        return false;
    }
    // Every routine writes one point per candle after its warm-up, so the warm-up (and with it
    // the window or period) is read off the old lines' length.
    std::vector<std::size_t> kept;
    for (const IndicatorSeries& line : lines) {
        // A line longer than `old_count` would make the unsigned subtraction below wrap, and an
        // empty one tells nothing about its warm-up.
        if (line.points.empty() || line.points.size() > old_count) return false;
    }
    // With 100 old candles and 81 points the window is 20.
    const std::size_t window = old_count - lines[0].points.size() + 1;
    drop_tail(lines, candles[from].timestamp);
    for (const IndicatorSeries& line : lines) {
        // A line whose one point stood at the changed candle is empty after the cut and has
        // nothing to go on from.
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
        case K::Ema:
            // The point kept at candle from - 1 holds the value to go on from, so `state` is not
            // needed; the same goes for OBV and PVT below.
            ema_continue(candles, window, from, lines[0].points);
            done = true;
            break;
        case K::Obv:
            obv_continue(candles, from, lines[0].points);
            done = true;
            break;
        case K::Pvt:
            pvt_continue(candles, from, lines[0].points);
            done = true;
            break;
        case K::Kdj: {
            IndicatorRows rows;
            // The first two lines carry their own running values: after the cut their last points
            // stand at candle from - 1 and seed the new rows.
            kdj_continue(candles, window, param_count(p, "k_period", 3), param_count(p, "d_period", 3), from,
                         lines[0].points.back().value, lines[1].points.back().value, rows);
            append_rows(lines, rows);
            done = true;
            break;
        }
        default: done = update_with_state(indicator, candles, window, from, lines, state); break;
    }
    if (!done) return false;
    // Each line must have gained one point per candle: with `from` 99 and 102 candles, three.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].points.size() != kept[i] + (candles.size() - from)) return false;
    }
    return true;
}

}  // namespace orvane::klinechart
