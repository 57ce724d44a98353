// What a chart view frame derives from its drawn bars alone: the padded price range of their lows
// and highs, and the bars folded into the plot's pixel columns. Both cost a pass over every drawn
// bar (thousands when zoomed out), so they are kept from frame to frame and made again only when
// the series, the draw range, the viewport or the plot changes. UI thread only.
#pragma once

#include "quenril/src/chart/chart_series.hpp"
#include "quenril/src/chart/price_scale.hpp"
#include "quenril/src/chart/time_viewport.hpp"

#include <optional>
#include <span>
#include <vector>

namespace quenril {

// lo..hi of the bars' finite lows and highs, widened by `share` of the span each side (a flat
// range by `flat_share` of its price, or 0.5 near 0); (0, 1) when nothing is finite.
PriceRange padded_price_range(std::span<const ChartBar> bars, double share, double flat_share);

class DrawnBarsCache {
public:
    // The drawn bars' range widened by 8 %; `range` lies within the series' bars.
    PriceRange automatic_range(const ChartSeries& series, DrawRange range);

    // The drawn bars as the plot's pixel columns (`ChartSeries::aggregate_columns`).
    std::span<const BarColumn> columns(const ChartSeries& series, DrawRange range, const ColumnViewport& viewport,
                                       const PlotRect& plot);

private:
    // The list is held, not just its address, so a freed list's address never passes for it.
    struct Drawn {
        SharedBars bars;
        std::uint64_t version = 0;
        DrawRange range;

        bool same(const ChartSeries& series, DrawRange other) const {
            return bars == series.bars && version == series.version && range == other;
        }
    };

    std::optional<Drawn> range_of_;
    PriceRange range_;
    std::optional<Drawn> columns_of_;
    ColumnViewport viewport_;
    PlotRect plot_;
    std::vector<BarColumn> columns_;
};

}  // namespace quenril
