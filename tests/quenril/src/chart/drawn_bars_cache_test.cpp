/*
 * Checks that bars folded into pixel columns by the cache, and its automatic price range, equal
 * the same results computed afresh. One cache is filled from a base frame and then asked for a
 * changed frame; both answers are compared with an uncached calculation on the same inputs, so a
 * stale entry shows as a mismatch. The padding of the price range is checked separately against
 * hand-worked numbers.
 */
#include "quenril/src/chart/drawn_bars_cache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace quenril {
namespace {

// `count` bars around `level`, each a little different so any stale column shows.
ChartSeries series_at(double level, std::size_t count, std::uint64_t version) {
    // Each call allocates new vectors, so two series can share a version number and still hold
    // different lists, which one case below relies on.
    auto bars = std::make_shared<std::vector<ChartBar>>();
    auto times = std::make_shared<std::vector<std::int64_t>>();
    for (std::size_t i = 0; i < count; ++i) {
        const double mid = level + 3.0 * std::sin(static_cast<double>(i) * 0.37);
        bars->push_back({mid - 0.4, mid + 1.0, mid - 1.0, mid + 0.4, static_cast<double>(i % 11)});
        times->push_back(static_cast<std::int64_t>(i) * 60000);
    }
    return ChartSeries::make(bars, times, version);
}

struct Frame {
    ChartSeries series;
    DrawRange range;
    ColumnViewport viewport;
    PlotRect plot;
};

std::vector<BarColumn> fresh_columns(const Frame& f) {
    return ChartSeries::aggregate_columns(*f.series.bars, f.range.start, f.range.end, f.viewport, f.plot);
}

PriceRange fresh_range(const Frame& f) {
    const std::span<const ChartBar> bars(*f.series.bars);
    // The range end is exclusive. Both padding factors must match those the cache applies, since
    // the results are compared for exact equality.
    return padded_price_range(bars.subspan(f.range.start, f.range.end - f.range.start), 0.08, 0.001);
}

TEST(DrawnBarsCache, EveryChangeThatMovesAColumnOrTheRangeRefolds) {
    // 5000 bars over 1000 px put five bars on each pixel, so columns have to merge bars.
    const Frame base{series_at(100.0, 5000, 1), {0, 5000}, {0.0, 5000.0}, {34.0f, 10.0f, 1000.0f, 400.0f}};
    struct Case {
        const char* name;
        Frame next;
    };
    Frame new_version = base;
    new_version.series = series_at(200.0, 5000, 2);
    Frame same_version_new_list = base;
    same_version_new_list.series = series_at(300.0, 5000, 1);
    Frame panned = base;
    panned.viewport.offset = 7.0;
    // Panning changes two inputs together: the draw range starts two bars before the offset, 7 - 2
    // = 5.
    panned.range = {5, 5000};
    Frame zoomed = base;
    zoomed.viewport.visible_bars = 4000.0;
    Frame narrower = base;
    narrower.plot.width = 700.0f;
    Frame moved = base;
    moved.plot.x = 60.0f;
    Frame fewer_drawn = base;
    fewer_drawn.range = {0, 2500};
    const Case cases[] = {
        {"a new series version", new_version}, {"a new list under the same version", same_version_new_list},
        {"a panned viewport", panned},         {"a zoomed viewport", zoomed},
        {"a narrower plot", narrower},         {"a plot moved by a wider axis", moved},
        {"a shorter draw range", fewer_drawn},
    };
    for (const Case& c : cases) {
        // A new cache per case keeps an earlier case's entry from answering for this one.
        DrawnBarsCache cache;
        const auto first = cache.columns(base.series, base.range, base.viewport, base.plot);
        ASSERT_EQ(std::vector<BarColumn>(first.begin(), first.end()), fresh_columns(base)) << c.name;
        EXPECT_EQ(cache.automatic_range(base.series, base.range), fresh_range(base)) << c.name;

        const auto next = cache.columns(c.next.series, c.next.range, c.next.viewport, c.next.plot);
        EXPECT_EQ(std::vector<BarColumn>(next.begin(), next.end()), fresh_columns(c.next)) << c.name;
        EXPECT_EQ(cache.automatic_range(c.next.series, c.next.range), fresh_range(c.next)) << c.name;
    }
}

TEST(DrawnBarsCache, PaddedRange) {
    const auto range_of = [](std::vector<ChartBar> bars) { return padded_price_range(bars, 0.08, 0.001); };
    // Lowest low 100, highest high 110: 8% of that spread adds 0.8 at each end.
    const PriceRange spread = range_of({{100, 110, 100, 105, 1}, {105, 108, 101, 102, 1}});
    EXPECT_NEAR(spread.min, 99.2, 1e-9);
    EXPECT_NEAR(spread.max, 110.8, 1e-9);
    // Without a spread the second factor is taken of the price: 50 * 0.001 = 0.05 either side.
    const PriceRange flat = range_of({{50, 50, 50, 50, 1}});
    EXPECT_NEAR(flat.min, 49.95, 1e-9);
    EXPECT_NEAR(flat.max, 50.05, 1e-9);
    // That factor would give just 0.0004 here; the padding is 0.5 instead, even though it takes
    // the minimum below zero.
    const PriceRange near_zero = range_of({{0.4, 0.4, 0.4, 0.4, 1}});
    EXPECT_NEAR(near_zero.min, -0.1, 1e-9);
    EXPECT_NEAR(near_zero.max, 0.9, 1e-9);
    // Open and close are finite but do not count: with no usable high or low the range falls back
    // to 0 to 1.
    EXPECT_EQ(range_of({{1, NAN, NAN, 1, 1}}), (PriceRange{0.0, 1.0}));
}

}  // namespace
}  // namespace quenril
