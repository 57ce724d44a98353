/*
 * Keeps the visible window of bars, an offset and a bar count, inside limits that depend on the
 * list's length and the config. Each operation sets the bar count first and the offset after it,
 * because scroll_limits is computed from visible_bars. jump_to_live, show_range and zoom_at end by
 * holding the offset to those limits, while draw_range only reads the window. follows_live is set
 * by jump_to_live, reset and show_range; clamp and zoom_at leave it alone.
 */
#include "quenril/src/chart/time_viewport.hpp"

#include <algorithm>
#include <cmath>

namespace quenril {

ViewportConfig ViewportConfig::sanitised() const {
    ViewportConfig c = *this;
    // The minimum is repaired first because the maximum is checked against it: 200 and 50 become
    // 200 and 200.
    if (!std::isfinite(c.min_visible_bars) || c.min_visible_bars < 1.0) c.min_visible_bars = 12.0;
    if (!std::isfinite(c.max_visible_bars) || c.max_visible_bars < c.min_visible_bars) {
        c.max_visible_bars = std::max(c.min_visible_bars, 100.0);
    }
    c.margin_bars = std::min<std::uint32_t>(c.margin_bars, 64);
    if (!std::isfinite(c.right_gap_bars) || c.right_gap_bars <= 0.0) c.right_gap_bars = 0.0;
    c.left_overscroll = std::isfinite(c.left_overscroll) ? std::clamp(c.left_overscroll, 0.0, 4.0) : 0.0;
    c.right_overscroll = std::isfinite(c.right_overscroll) ? std::clamp(c.right_overscroll, 0.0, 4.0) : 0.0;
    // Infinity is accepted here and becomes 100000; only NaN turns the overscroll off.
    c.max_overscroll_bars = std::isnan(c.max_overscroll_bars) ? 0.0 : std::clamp(c.max_overscroll_bars, 0.0, 100000.0);
    return c;
}

namespace {

double clamp_visible(double visible, const ViewportConfig& c) {
    // A NaN count would pass std::clamp; the minimum stands in for it.
    if (std::isnan(visible)) return c.min_visible_bars;
    return std::clamp(visible, c.min_visible_bars, c.max_visible_bars);
}

}  // namespace

ScrollLimits TimeViewport::scroll_limits(std::size_t bar_count, const ViewportConfig& config) const {
    if (bar_count == 0) return {};
    const ViewportConfig c = config.sanitised();
    const double n = static_cast<double>(bar_count);
    // 500 bars, 100 visible, a gap of 3 and a full screen of overscroll give a maximum of 503 and
    // a minimum of -100.
    const double max = c.right_gap_bars + n - visible_bars + std::min(c.right_overscroll * visible_bars, c.max_overscroll_bars);
    // With few bars the maximum can fall below the left limit; the minimum follows it down, since
    // std::clamp needs ordered bounds.
    const double min = std::min(-std::min(c.left_overscroll * visible_bars, c.max_overscroll_bars), max);
    return {min, max};
}

void TimeViewport::clamp(std::size_t bar_count, const ViewportConfig& config) {
    visible_bars = clamp_visible(visible_bars, config.sanitised());
    if (bar_count == 0) {
        offset = 0.0;
        return;
    }
    const ScrollLimits limits = scroll_limits(bar_count, config);
    // An offset that is not finite lands on the right limit.
    offset = std::isfinite(offset) ? std::clamp(offset, limits.min, limits.max) : limits.max;
}

void TimeViewport::jump_to_live(std::size_t bar_count, const ViewportConfig& config) {
    const ViewportConfig c = config.sanitised();
    visible_bars = clamp_visible(visible_bars, c);
    follows_live = true;
    if (bar_count == 0) {
        offset = 0.0;
        return;
    }
    const ScrollLimits limits = scroll_limits(bar_count, config);
    // 500 bars with 100 visible and a gap of 3 give offset 403, so the window ends at 503, three
    // bars past the list.
    offset = std::clamp(static_cast<double>(bar_count) - visible_bars + c.right_gap_bars, limits.min, limits.max);
}

void TimeViewport::reset(std::size_t bar_count, const ViewportConfig& config) {
    const ViewportConfig c = config.sanitised();
    if (bar_count <= 100) {
        // The minimum is deliberately not applied: a short history is shown whole.
        visible_bars = std::min(c.max_visible_bars, std::max(static_cast<double>(bar_count), 1.0));
        offset = 0.0;
        follows_live = true;
        return;
    }
    visible_bars = std::min(c.max_visible_bars, std::max(c.min_visible_bars, 100.0));
    jump_to_live(bar_count, config);
}

void TimeViewport::show_range(double start, double end, std::size_t bar_count, const ViewportConfig& config) {
    if (!std::isfinite(start) || !std::isfinite(end)) return;
    // An empty or reversed range asks for one bar, which the minimum then widens.
    visible_bars = clamp_visible(end <= start ? 1.0 : end - start, config.sanitised());
    offset = start;
    // Decided from the requested end, before the clamp below may move the window.
    follows_live = end >= static_cast<double>(bar_count);
    clamp(bar_count, config);
}

DrawRange TimeViewport::draw_range(std::size_t bar_count, const ViewportConfig& config) const {
    if (bar_count == 0 || !std::isfinite(offset) || !std::isfinite(visible_bars)) return {};
    const double n = static_cast<double>(bar_count);
    const double margin = config.sanitised().margin_bars;
    // Clamped before the conversion, since a negative double has no valid unsigned value. Offset
    // 10.4 with 100 visible and a margin of 2 gives bars 8 up to, but not including, 113.
    const double start = std::clamp(std::max(std::floor(offset), 0.0) - margin, 0.0, n);
    const double end = std::clamp(std::ceil(offset + visible_bars) + margin, 0.0, n);
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
}

void TimeViewport::zoom_at(double factor, float pointer_x, const PlotRect& plot, std::size_t bar_count,
                           const ViewportConfig& config) {
    if (!std::isfinite(factor) || factor <= 0.0 || !(plot.width > 0.0f) || !std::isfinite(pointer_x)) return;
    const double zoomed = clamp_visible(factor * visible_bars, config.sanitised());
    const double f = std::clamp(static_cast<double>(pointer_x - plot.x) / plot.width, 0.0, 1.0);
    // Uses the clamped count, so a zoom already at its limit does not shift the bars. From offset
    // 400 with 100 visible, factor 0.5 at mid-plot gives 50 visible and offset 425: position 450
    // stays under the pointer. The clamp below can still move it near the ends.
    offset += (visible_bars - zoomed) * f;
    visible_bars = zoomed;
    clamp(bar_count, config);
}

}  // namespace quenril
