/*
 * Keeps the scroll offset and bar count consistent as the chart zooms, and finds which recorded
 * button a press lands on. Both zooms settle the new bar count first, then move the offset so the
 * anchored bar stays put, and store the two together. The geometry cells are allocated here but
 * filled elsewhere; a copied state shares them, while its offset and bar count are its own.
 */
#include "quenril/src/chart/candlestick_chart_state.hpp"

#include <algorithm>
#include <cmath>

namespace quenril {

namespace {

constexpr double min_bars = 12.0;
constexpr double max_bars = 300.0;

// A NaN would pass through the clamp and end up in the offset, so any non-finite anchor becomes
// the middle.
double anchor_share(float anchor) { return std::isfinite(anchor) ? std::clamp<double>(anchor, 0.0, 1.0) : 0.5; }

// Converted before subtracting, since an unsigned total below 2 would wrap; such a list gets 0.
double last_offset(std::uint64_t total) { return std::max(static_cast<double>(total) - 2.0, 0.0); }

}  // namespace

// The result points into `regions`, so it holds only until that vector changes.
const HitRegion* hit_at(const std::vector<HitRegion>& regions, platform::ui::Point<platform::ui::Pixels> point) {
    const auto inside = [&](const platform::ui::Bounds<platform::ui::Pixels>& r) {
        return point.x.value >= r.origin.x.value && point.x.value <= r.origin.x.value + r.size.width.value &&
               point.y.value >= r.origin.y.value && point.y.value <= r.origin.y.value + r.size.height.value;
    };
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        // The button is tested before its own label, which would otherwise swallow the press.
        if (inside(it->rect)) return &*it;
        if (inside(it->label)) return nullptr;
    }
    return nullptr;
}

// The element dereferences cells without a null check, so a state given to it needs them allocated
// as here.
CandlestickChartState CandlestickChartState::make() {
    CandlestickChartState state;
    state.hovered_bar = std::make_shared<std::optional<std::uint64_t>>();
    state.zoom_anchor = std::make_shared<float>(0.5f);
    state.pane_ratios = std::make_shared<std::unordered_map<std::uint64_t, float>>();
    state.frame_bounds = std::make_shared<std::optional<platform::ui::Bounds<platform::ui::Pixels>>>();
    state.separator_ys = std::make_shared<std::unordered_map<std::uint64_t, float>>();
    state.chart_height = std::make_shared<std::optional<float>>();
    state.plot_origin = std::make_shared<std::optional<platform::ui::Point<platform::ui::Pixels>>>();
    state.plot_size = std::make_shared<std::optional<std::pair<float, float>>>();
    state.time_slots = std::make_shared<std::optional<TimeSlotMap>>();
    state.time_slots_source = std::make_shared<std::weak_ptr<const void>>();
    state.price_span = std::make_shared<std::optional<std::pair<double, double>>>();
    state.hit_regions = std::make_shared<std::vector<HitRegion>>();
    state.legend_bounds = std::make_shared<std::optional<platform::ui::Bounds<platform::ui::Pixels>>>();
    return state;
}

void CandlestickChartState::zoom_to_bar_count(double count, std::uint64_t total, float anchor) {
    if (!std::isfinite(count)) return;
    const double a = anchor_share(anchor);
    // The list's length wins over the 12 bar minimum: 5 candles give 5 bars, an empty list 1.
    double n = std::min(std::clamp(std::round(count), min_bars, max_bars), std::max(static_cast<double>(total), 1.0));
    n = std::max(n, 1.0);
    double next = 0.0;
    if (total > 0) {
        const double old = static_cast<double>(visible_bars);
        // From offset 200 with 100 bars, 50 bars at anchor 0.5 give 200 + 49.5 - 24.5 = 225; bar
        // 249.5 stays in the middle.
        next = offset + std::max(old - 1.0, 0.0) * a - std::max(n - 1.0, 0.0) * a;
        // With 100 bars the offset may fall to -98.
        next = std::max(std::min(next, last_offset(total)), std::min(2.0 - n, 0.0));
    }
    visible_bars = static_cast<std::uint64_t>(n);
    offset = next;
    follow_live = false;
}

std::uint64_t CandlestickChartState::zoom_by_factor(float factor, std::uint64_t total, float anchor) {
    // Rounded in 32-bit floats as the wheel's factors are; a negative or NaN product counts as 0.
    const float product = std::round(factor * static_cast<float>(visible_bars));
    double n = std::isnan(product) || product < 0.0f ? 0.0 : static_cast<double>(product);
    n = std::min(std::min(std::max(n, min_bars), std::max(static_cast<double>(total), 1.0)), max_bars);
    if (total > 0) {
        // A NaN anchor takes the middle, as setting a count does, rather than a NaN offset.
        const double a = anchor_share(anchor);
        const double old = static_cast<double>(visible_bars);
        double next = offset + std::max(old - 1.0, 0.0) * a - (n - 1.0) * a;
        // Unlike setting a count, this stops at the first bar, so a negative offset comes back to
        // at least 0.
        next = std::min(std::max(next, 0.0), last_offset(total));
        offset = std::max(next, std::min(2.0 - n, 0.0));
    } else {
        offset = 0.0;
    }
    visible_bars = static_cast<std::uint64_t>(n);
    return visible_bars;
}

}  // namespace quenril
