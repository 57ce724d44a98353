// A chart pane as a trader keeps it, for the chart panel's sample renders and its benchmark: the
// hourly sample market in a candle feed, volume, MA, EMA, MACD and RSI, drawings on the visible
// bars, a long position, a buy limit order and an alert on the market. Deterministic.
#pragma once

#include "platform/ui/test_platform.hpp"
#include "src/components/ui/chart_panel/chart_panel.hpp"

#include <cstddef>

namespace orvane::ui {

struct ChartPanelSample {
    platform::ui::WindowId window;
    platform::ui::Entity<orvane::ui::ChartPanel> panel;
    std::shared_ptr<orvane::data::CandleFeed> feed;
};

struct ChartPanelSampleOptions {
    std::size_t bars = 10000;
    std::uint64_t visible = 300;
    std::size_t drawings = 3;
    bool trades = true;        // the position, the order and the alert
    bool alerts_beyond = false;  // an alert above the visible prices and one below them
    // A long position, a sell limit and an alert above the visible prices and a buy limit below
    // them, in place of the trades on screen.
    bool trades_beyond = false;
    bool settings_popup = false;
    std::optional<std::string> error;  // an empty feed failing with this text
    // After the first frames, the series replaced by one this share above it (0: none), as a
    // refetch after a resync brings it.
    double reload_shift = 0.0;
    // Bars left out just after the middle of those in view, as a lost stretch of data leaves them
    // (0: none); the drawings then lie on the candles either side of the hole.
    std::size_t hole = 0;
    // The market shown, its prices the sample's times this.
    std::string symbol = "BTC/USDT";
    double price_scale = 1.0;
    // "1h", the sample's own; "1s" puts its bars a second apart, the newest one now.
    std::string timeframe = "1h";
    std::vector<orvane::klinechart::IndicatorKindId> indicators{
        orvane::klinechart::IndicatorKindId::Vol, orvane::klinechart::IndicatorKindId::Ma,
        orvane::klinechart::IndicatorKindId::Ema, orvane::klinechart::IndicatorKindId::Macd,
        orvane::klinechart::IndicatorKindId::Rsi};
};

ChartPanelSample open_chart_panel_sample(platform::ui::TestAppContext& cx, platform::ui::Size<platform::ui::Pixels> size,
                                         const ChartPanelSampleOptions& options);

// A live update: `last` (the feed's newest candle) again with this close.
void tick_chart_panel_sample(const ChartPanelSample& sample, orvane::data::OhlcvCandle last, double close);

}  // namespace orvane::ui
