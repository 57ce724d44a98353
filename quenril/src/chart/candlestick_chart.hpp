// The candlestick chart element: candles in seven styles, volume, indicator panes, price and time
// axes, the last price with its countdown, high and low markers, the trader's overlays and the
// crosshair, in one paint over its bounds. Built by value each frame by the chart panel or the
// agent's chart from the caller's candles and accessors; with a state it writes the geometry it
// used into the state's shared cells for the owner's mouse handling. UI thread only.
//
// A paint costs the drawn range (the visible bars plus two), never the whole list, and reuses its
// buffers from paint to paint, so a steady chart allocates nothing per candle.
#pragma once

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/chart/candlestick_chart_state.hpp"
#include "quenril/src/chart/candlestick_label_painters.hpp"
#include "quenril/src/chart/candlestick_overlays.hpp"
#include "quenril/src/chart/heikin_ashi.hpp"
#include "quenril/src/chart/indicator_series.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quenril {

// How the element splits its height: the panes above the 18 px time axis, the main pane on top and
// the sub-panes below it, each 4 px below the one above. A sub-pane takes its ratio of the panes'
// height (0.18 for an index without one), the ratios scaled down to 80 % together when they sum
// to more. The one split of the chart: the paint lays out by it and the owner's legends follow it.
struct CandlestickPanes {
    struct Band {
        float top = 0.0f;  // from the element's top
        float height = 0.0f;
    };
    float panes_height = 0.0f;  // the element's height less the time axis
    float main_height = 0.0f;   // at least 10 px
    std::vector<Band> sub_panes;
};
// Fills `out` (its buffer reused) for an element `height` px high; at most 64 sub-panes are laid out.
void candlestick_panes(float height, std::uint64_t sub_pane_count, const std::unordered_map<std::uint64_t, float>* ratios,
                       CandlestickPanes& out);
CandlestickPanes candlestick_panes(float height, std::uint64_t sub_pane_count,
                                   const std::unordered_map<std::uint64_t, float>* ratios);

// (timestamp, label step, previous label's timestamp) -> text.
using TimeFormatter = std::function<std::string(std::int64_t, std::int64_t, std::optional<std::int64_t>)>;

// Everything of the element but its candles and accessors.
struct CandlestickChartOptions {
    std::optional<std::pair<double, double>> manual_price_range;  // used when finite and low < high
    // A range the owner keeps only while the candles fit it (one it took over from an earlier
    // paint, not one the trader set): used while every drawn candle lies inside it, else the range
    // follows the candles. The manual range wins over it.
    std::optional<std::pair<double, double>> held_price_range;
    std::optional<CandlestickChartState> state;                   // absent: a static chart
    std::shared_ptr<const std::vector<IndicatorSeries>> series;  // shared with the owner, never copied
    std::vector<PositionOverlay> positions;
    std::vector<OrderOverlay> orders;
    std::vector<AlertOverlay> alerts;
    std::optional<std::string> timeframe;  // "1m", "1h", ...; else the bar length comes from the candles
    PriceFormatter price_formatter;        // empty: the default price label
    TimeFormatter time_formatter;          // empty: the clock time
    std::uint64_t sub_pane_count = 0;
    float body_ratio = 0.8f;
    bool show_grid = false;
    bool show_main = true;
    bool show_volume = true;
    bool show_last_price = true;
    CandleStyle candle_style = CandleStyle::Solid;
};

// The candles a paint draws, read once through the accessors.
struct DrawnCandles {
    std::span<const OhlcValues> prices;
    std::span<const std::int64_t> times;
    std::span<const double> volumes;  // empty without a volume accessor
    std::size_t first = 0;            // index of prices[0] in the whole list
    std::size_t total = 0;
    OhlcValues last;  // the newest candle of the whole list
    std::int64_t last_time = 0;
    // The whole list's open times, read where the paint publishes where times stand (with a state).
    std::shared_ptr<const std::vector<std::int64_t>> all_times;
};

// Where a paint reads its candles into; one per UI thread, kept from paint to paint.
struct CandleBuffers {
    std::vector<OhlcValues> prices;
    std::vector<std::int64_t> times;
    std::vector<double> volumes;
};
CandleBuffers& candle_buffers();

// First and end of the drawn candles: every candle without a state, else from floor(offset) up to
// visible_bars + 2 bars further.
std::pair<std::size_t, std::size_t> drawn_candle_range(const std::optional<CandlestickChartState>& state, std::size_t total);

void paint_candlestick_chart(const CandlestickChartOptions& options, const DrawnCandles& candles,
                             platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window,
                             platform::ui::App& app);

template <class Item>
class CandlestickChart final : public platform::ui::Element, public CandlestickChartOptions {
public:
    std::shared_ptr<const std::vector<Item>> candles;  // oldest first; shared with the owner, never copied
    std::function<std::int64_t(const Item&)> time;
    std::function<double(const Item&)> open;
    std::function<double(const Item&)> high;
    std::function<double(const Item&)> low;
    std::function<double(const Item&)> close;
    std::function<double(const Item&)> volume;

    platform::ui::LayoutId request_layout(platform::ui::Window& window, platform::ui::App&) override {
        platform::ui::Style style;
        style.size = {platform::ui::relative(1.0f), platform::ui::relative(1.0f)};
        return platform::ui::request_leaf_layout(window, style);
    }

    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window, platform::ui::App& app) override {
        if (!time || !open || !high || !low || !close || !candles || candles->empty()) return;
        const std::vector<Item>& all = *candles;
        const auto [first, end] = drawn_candle_range(state, all.size());
        if (first >= end) return;
        CandleBuffers& buffers = candle_buffers();
        buffers.prices.clear();
        buffers.times.clear();
        buffers.volumes.clear();
        for (std::size_t i = first; i < end; ++i) {
            const Item& item = all[i];
            buffers.prices.push_back({open(item), high(item), low(item), close(item)});
            buffers.times.push_back(time(item));
            if (volume) buffers.volumes.push_back(volume(item));
        }
        const Item& newest = all.back();
        const DrawnCandles drawn{buffers.prices, buffers.times, buffers.volumes,
                                 first,          all.size(),    {open(newest), high(newest), low(newest), close(newest)},
                                 time(newest),   all_times()};
        paint_candlestick_chart(*this, drawn, bounds, window, app);
    }

private:
    // The list's open times as the last paint of the same list read them, else read now.
    std::shared_ptr<const std::vector<std::int64_t>> all_times() const {
        if (!state) return nullptr;
        const auto& known = *state->time_slots;
        const std::weak_ptr<const void>& source = *state->time_slots_source;
        if (known && known->times && known->times->size() == candles->size() && !source.owner_before(candles) &&
            !candles.owner_before(source)) {
            return known->times;
        }
        auto times = std::make_shared<std::vector<std::int64_t>>();
        times->reserve(candles->size());
        for (const Item& item : *candles) times->push_back(time(item));
        *state->time_slots_source = candles;
        return times;
    }
};

}  // namespace quenril
