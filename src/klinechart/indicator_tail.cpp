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

// Points whose value at a candle depends only on the `window` candles ending there: the full
// routine run over the last window of candles gives them exactly.
bool recompute_window(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles,
                      std::size_t window, std::size_t from, IndicatorSeriesList& lines) {
    if (window == 0 || from + 1 < window) return false;
    const IndicatorSeriesList tail = compute_indicator(indicator, candles.subspan(from + 1 - window));
    if (tail.size() != lines.size()) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto& points = lines[i].points;
        points.insert(points.end(), tail[i].points.begin(), tail[i].points.end());
    }
    return true;
}

}  // namespace

bool has_tail_rule(IndicatorKindId kind) {
    using K = IndicatorKindId;
    switch (kind) {
        case K::Vol:
        case K::Ema:
        case K::Kdj:
        case K::Wr:
        case K::Cci:
        case K::Roc:
        case K::Mtm:
        case K::Boll:
        case K::Obv:
        case K::Pvt:
        case K::Psy: return true;
        default: return false;
    }
}

bool update_indicator_tail(const IndicatorInstance& indicator, std::span<const OhlcvCandle> candles,
                           std::size_t old_count, std::size_t from, IndicatorSeriesList& lines) {
    if (!has_tail_rule(indicator.kind.id) || lines.empty() || from == 0 || from >= candles.size()) return false;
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
            for (const IndicatorRow& row : rows) {
                lines[0].points.push_back({row.timestamp, row.first});
                lines[1].points.push_back({row.timestamp, row.second});
                lines[2].points.push_back({row.timestamp, row.third});
            }
            done = true;
            break;
        }
        default: break;
    }
    if (!done) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].points.size() != kept[i] + (candles.size() - from)) return false;
    }
    return true;
}

}  // namespace orvane::klinechart
