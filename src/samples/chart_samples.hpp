// Fixed sample markets for the chart engine's sample renders and its benchmark: an hourly random
// walk with volume, the indicators a trader keeps on it (MA, Bollinger bands, MACD) and a few
// trades, so both show the charts as they look in use. Deterministic; built once per process.
#pragma once

#include "platform/ui/test_platform.hpp"
#include "quenril/src/chart/candlestick_chart.hpp"
#include "quenril/src/chart/chart_series.hpp"
#include "quenril/src/chart/chart_view.hpp"
#include "quenril/src/chart/price_scale.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvane::samples {

struct SampleCandle {
    std::int64_t time = 0;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

inline constexpr std::int64_t sample_start_ms = 1'767'225'600'000;  // 2026-01-01 00:00 UTC
inline constexpr std::int64_t sample_step_ms = 3'600'000;

std::shared_ptr<const std::vector<SampleCandle>> sample_candles(std::size_t count);
quenril::ChartSeries sample_chart_series(std::size_t count);

// The candlestick element over `candles` with the newest `visible` bars in view: volume, MA and
// Bollinger bands on the candles, MACD in the second sub-pane, a long position with its
// liquidation level, a buy limit order, an alert on screen and one above it. `state` is shared.
quenril::CandlestickChart<SampleCandle> sample_candlestick_chart(const std::shared_ptr<const std::vector<SampleCandle>>& candles,
                                                                 const quenril::CandlestickChartState& state,
                                                                 std::uint64_t visible);

// Sets the theme and a wall clock half an hour into the newest bar of a market of `bars` bars.
void init_chart_sample(platform::ui::TestAppContext& cx, std::size_t bars);

// A window showing the candlestick element over 10 000 candles, the newest 300 in view, with the
// crosshair over one of them.
platform::ui::WindowId open_candlestick_sample(platform::ui::TestAppContext& cx, platform::ui::Size<platform::ui::Pixels> size);

struct ChartViewWindow {
    platform::ui::WindowId window;
    platform::ui::Entity<quenril::ChartView> chart;
};

// A window showing the full chart view over `bars` hourly bars at the live edge, in `mode`.
ChartViewWindow open_chart_view_sample(platform::ui::TestAppContext& cx, platform::ui::Size<platform::ui::Pixels> size,
                                       std::size_t bars, quenril::PriceScaleMode mode);
// Widens the chart view to `visible` bars (at least 100) by a time-axis drag, as a trader would,
// and returns to the live edge.
void widen_chart_view(platform::ui::TestAppContext& cx, platform::ui::WindowId window, double visible);

}  // namespace orvane::samples
