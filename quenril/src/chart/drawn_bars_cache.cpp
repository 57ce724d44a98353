/*
 * Reduces the drawn bars to a padded price range and to pixel columns, and remembers both results.
 * Each result has its own key of bar list, version and draw range, so one can be rebuilt while the
 * other is reused. The columns also depend on the viewport and plot, which are compared
 * separately.
 */
#include "quenril/src/chart/drawn_bars_cache.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenril {

PriceRange padded_price_range(std::span<const ChartBar> bars, double share, double flat_share) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const ChartBar& bar : bars) {
        if (std::isfinite(bar.low)) lo = std::min(lo, bar.low);
        if (std::isfinite(bar.high)) hi = std::max(hi, bar.high);
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0.0, 1.0};
    if (lo < hi) {
        const double pad = (hi - lo) * share;
        return {lo - pad, hi + pad};
    }
    // A flat price of 50 gets a pad of 0.05 with a flat share of 0.001, giving 49.95 to 50.05. At
    // 1 or below the pad is a fixed 0.5, so a price of 0 still gets a range with height.
    const double pad = std::abs(lo) > 1.0 ? flat_share * std::abs(lo) : 0.5;
    return {lo - pad, lo + pad};
}

namespace {

std::span<const ChartBar> bars_of(const ChartSeries& series) {
    return series.bars ? std::span<const ChartBar>(*series.bars) : std::span<const ChartBar>();
}

}  // namespace

PriceRange DrawnBarsCache::automatic_range(const ChartSeries& series, DrawRange range) {
    // A list edited in place keeps its pointer, so only a changed version makes this test fail.
    if (range_of_ && range_of_->same(series, range)) return range_;
    const std::span<const ChartBar> bars = bars_of(series);
    const std::size_t end = std::min(range.end, bars.size());
    const std::size_t start = std::min(range.start, end);
    range_ = padded_price_range(bars.subspan(start, end - start), 0.08, 0.001);
    range_of_ = Drawn{series.bars, series.version, range};
    return range_;
}

std::span<const BarColumn> DrawnBarsCache::columns(const ChartSeries& series, DrawRange range, const ColumnViewport& viewport,
                                                   const PlotRect& plot) {
    const bool same_view = viewport.offset == viewport_.offset && viewport.visible_bars == viewport_.visible_bars &&
                           plot.x == plot_.x && plot.y == plot_.y && plot.width == plot_.width && plot.height == plot_.height;
    if (columns_of_ && same_view && columns_of_->same(series, range)) return columns_;
    // The returned span views this vector, so it holds only until a later call rebuilds the
    // columns.
    columns_ = ChartSeries::aggregate_columns(bars_of(series), range.start, range.end, viewport, plot);
    columns_of_ = Drawn{series.bars, series.version, range};
    viewport_ = viewport;
    plot_ = plot;
    return columns_;
}

}  // namespace quenril
