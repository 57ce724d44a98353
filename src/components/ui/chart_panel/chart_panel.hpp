// The chart module of a dashboard pane: the pane's candle feed drawn as a candlestick canvas with
// indicators, drawings, the trader's orders, positions and alert lines, legends and a settings
// popup, or as the chart engine's full chart view when the program started with ORVANE_CHART_V2.
// It pages older history in through the pane grid's loader as the trader scrolls left, keeps a
// layout file per exchange, symbol and timeframe (read and written on the runtime's blocking
// pool, written once 500 ms after the last change), and answers the pane title bar's menus.
// A repaint task polls the feed, the clock, the trade store and the alert list every 250 ms.
// UI thread only; the feed, trade store and alert list are read under their own locks.
#pragma once

#include "platform/json/json.hpp"
#include "platform/runtime/mpsc.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/chart/candlestick_chart_state.hpp"
#include "quenril/src/chart/chart_view.hpp"
#include "quenril/src/chart/indicator_series.hpp"
#include "src/chart/chart_pointer.hpp"
#include "src/components/ui/chart_panel/chart_canvas_inputs.hpp"
#include "src/components/ui/pane_grid/pane_stream.hpp"
#include "src/components/ui/pane_grid/snapshot_part_cache.hpp"
#include "src/data/candle_feed.hpp"
#include "src/data/market_records.hpp"
#include "src/klinechart/drawing.hpp"
#include "src/klinechart/indicator_instance.hpp"
#include "src/klinechart/indicator_series.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane::chart {
struct ChartLayout;
}

namespace orvane::ui {

using PriceRangePair = std::array<double, 2>;  // lowest, highest

// Pointer work on drawings.
struct DrawingIdle {};
struct DrawingPlacing {
    std::vector<klinechart::DrawingPoint> points;
    klinechart::DrawingTool tool = klinechart::DrawingTool::Trendline;
};
struct DrawingSelected {
    std::string id;
};
struct DrawingDraggingPoint {
    std::string id;
    std::size_t index = 0;
};
struct DrawingMoving {
    std::string id;
    std::vector<klinechart::DrawingPoint> press_points;
    std::int64_t anchor_time = 0;
    double anchor_price = 0;
};
using DrawingInteraction = std::variant<DrawingIdle, DrawingPlacing, DrawingSelected, DrawingDraggingPoint, DrawingMoving>;

// A drag on an axis strip, from the press.
struct AxisDrag {
    chart::AxisZone kind = chart::AxisZone::None;
    bool moved = false;
    float start = 0;            // x for the time axis, y for the price axis
    float anchor_fraction = 0;  // time axis
    double start_visible = 0;   // time axis
    PriceRangePair start_range{};  // price axis
    double anchor = 0;          // bar index or price under the pointer
};

struct SettingsPopup {
    enum class Target : std::uint8_t { None, Main, Indicator, Volume };
    Target target = Target::None;
    std::size_t indicator = 0;
    float x = 240, y = 48;
    bool dragging = false;
    float drag_pointer_x = 0, drag_pointer_y = 0, drag_popup_x = 0, drag_popup_y = 0;
};

// Where a chart pane keeps its layout files: the configuration directory's "orvane" folder; none
// when no configuration directory is known (layouts are then neither read nor written).
std::optional<std::filesystem::path> chart_layouts_base();

// Whether the program started with ORVANE_CHART_V2 (any value): read once.
bool full_chart_view_from_environment();

// The wall clock's second, for a chart's countdown to its bar's close: an entity of its own, read
// by its chart panel alone, so that the tick each second draws that panel alone (an isolated view)
// and nothing that reads the panel.
struct ChartCountdown {
    std::int64_t second = 0;
};

struct ChartPanelOptions {
    std::shared_ptr<data::CandleFeed> feed;
    std::string requested_symbol;
    std::string timeframe = "1m";
    std::optional<std::filesystem::path> layout_base = chart_layouts_base();
    bool full_chart_view = full_chart_view_from_environment();
    std::string rest_base_url;  // empty: guest session, nothing is fetched
};

class ChartPanel {
public:
    using Cx = platform::ui::Context<ChartPanel>;

    ChartPanel(ChartPanelOptions options, Cx& cx);

    platform::ui::AnyElement render(platform::ui::Window& window, Cx& cx);
    // The wall clock reached `second`, and nothing else it shows moved: its countdown is drawn
    // again, the panel alone.
    void countdown_tick(std::int64_t second, Cx& cx);

    // ---- what the pane grid sets -----------------------------------------------------------
    std::function<void(std::int64_t until, platform::runtime::mpsc::Sender<HistoryDone> done)> request_history;
    std::function<void()> on_new_bar;
    std::function<void(platform::ui::Window&, platform::ui::App&)> open_indicators;
    // The market the pane shows; a change reads that market's layout again.
    void set_market(std::string exchange, std::string symbol, Cx& cx);
    void set_style(std::string_view code, std::string zone, Cx& cx);
    void set_pane_size(float width, float height);
    void set_price_precision(std::optional<data::PrecisionInfo> precision) { price_precision = std::move(precision); }
    // The view whose title bar shows this panel's style, indicators and drawing settings (the
    // pane grid's). It reads them without depending on the panel, so that new candles draw the
    // panel alone: the panel tells it when what it shows has changed.
    void set_title_bar_view(platform::ui::EntityId view) { title_bar_view_ = view; }
    const std::optional<platform::ui::EntityId>& title_bar_view() const { return title_bar_view_; }

    // ---- commands of the title bar, keys and tool windows ----------------------------------
    void toggle_magnet(Cx& cx);
    void clear_drawings(Cx& cx);
    void toggle_grid(Cx& cx);
    void go_to_latest(Cx& cx);
    void reset_view(Cx& cx);
    void set_drawing_color(std::string color, Cx& cx);
    void arm_tool(std::optional<klinechart::DrawingTool> tool, Cx& cx);
    std::string add_indicator(const klinechart::IndicatorKind& kind, Cx& cx);
    void remove_indicator(std::string_view id, Cx& cx);
    void toggle_indicator_visibility(std::string_view id, Cx& cx);
    void toggle_indicator_kind(const klinechart::IndicatorKind& kind, Cx& cx);
    std::optional<std::string> set_indicator_params(std::string_view id, klinechart::IndicatorParams params, Cx& cx);
    void on_key_down(const platform::ui::KeyDownEvent& event, platform::ui::Window& window, Cx& cx);

    // ---- pointer (default canvas), window coordinates --------------------------------------
    void on_mouse_down(float x, float y, std::uint32_t clicks, Cx& cx);
    void on_mouse_move(float x, float y, Cx& cx);
    void on_mouse_up(Cx& cx);
    void on_scroll_wheel(float dx, float dy, float x, float y, Cx& cx);
    void on_canvas_hover(bool hovered, Cx& cx);

    // ---- the legends (each press stops there, so the canvas under it sees nothing) ---------
    void on_main_legend_eye(Cx& cx);
    // Opens the main series' settings popup beside the press.
    void on_main_legend_settings(platform::ui::Point<platform::ui::Pixels> position, Cx& cx);
    void on_main_legend_hover(bool hovered, Cx& cx);
    void on_legend_eye(std::string_view indicator_id, Cx& cx);
    void on_legend_settings(platform::ui::Window& window, Cx& cx);
    void on_legend_close(std::string_view indicator_id, Cx& cx);
    // `position` is the indicator's place in `indicators`.
    void on_legend_row_hover(std::size_t position, bool hovered, Cx& cx);
    void on_volume_legend_eye(Cx& cx);
    void on_volume_legend_close(Cx& cx);
    void on_volume_legend_hover(bool hovered, Cx& cx);
    std::optional<std::string> drawing_at(float x, float y) const;
    // The full chart view changed its scale: mirrored into the layout.
    void on_chart_view_event(const quenril::ChartViewEvent& event, Cx& cx);

    // ---- layout ------------------------------------------------------------------------------
    // Where a layout read comes from: the market's stored layout for a chart that opens it, or
    // the one another chart of the market wrote since this one read or wrote it.
    enum class LayoutSource { stored, another_chart };
    // Reads the market's layout on the blocking pool; a read overtaken by a newer one is dropped.
    void load_layout(Cx& cx, LayoutSource source = LayoutSource::stored);
    // Writes the layout on the blocking pool when a write is due; a failed write keeps the mark.
    void save_layout(Cx& cx);
    void flush_layout_if_due(Cx& cx);
    // Another chart of the same market wrote its layout: read again, unless this one has changes,
    // a read or write, or a drawing under the pointer of its own (then it looks again next time).
    void follow_written_layout(Cx& cx);
    void apply_layout(const chart::ChartLayout& layout, LayoutSource source = LayoutSource::stored);
    chart::ChartLayout layout() const;

    // A layout read or write is on the blocking pool.
    bool layout_busy() const { return layout_loading_ || layout_saving_; }

    // The pane's state for the agent: market, the last 120 candles, update time and loading.
    platform::json::Value snapshot_json() const;

    // ---- state ---------------------------------------------------------------------------------
    std::shared_ptr<data::CandleFeed> candle_feed;
    std::string requested_symbol, symbol, timeframe;
    std::string exchange = "binance";
    std::string timezone = "UTC";
    std::optional<data::PrecisionInfo> price_precision;

    std::uint8_t candle_style = 0;
    bool show_grid = false;
    std::string price_scale_mode = "linear";
    std::optional<PriceRangePair> manual_price_range;
    std::optional<double> percent_anchor;
    std::vector<klinechart::IndicatorInstance> indicators;
    std::vector<klinechart::DrawingInstance> drawings;
    std::string drawing_color = "#C4E855";
    bool magnet = true;

    quenril::CandlestickChartState chart_state = quenril::CandlestickChartState::make();
    platform::ui::Entity<quenril::ChartView> chart_view;
    platform::ui::FocusHandle focus_handle;
    klinechart::IndicatorCache indicator_cache;
    std::string sync_key;
    bool full_chart_view = false;
    std::string rest_base_url;

    bool layout_dirty = false;
    platform::ui::TimePoint last_change{};
    std::optional<std::filesystem::path> layout_base;

    std::optional<platform::runtime::mpsc::Receiver<HistoryDone>> history_rx;
    bool history_loading = false;
    std::uint8_t history_attempts = 0;
    std::optional<platform::ui::TimePoint> history_retry_at;
    std::int64_t oldest_bar_ts = 0;
    std::int64_t newest_bar_ts = 0;

    DrawingInteraction pending_drawing;
    std::optional<klinechart::DrawingTool> armed_tool;
    // What the title bar showed of this panel when it was last drawn (set_title_bar_view).
    struct TitleBarState {
        std::uint8_t candle_style = 0;
        std::size_t indicators = 0;
        std::optional<klinechart::DrawingTool> armed_tool;
        bool magnet = true, show_grid = false;
        std::string drawing_color;
        bool operator==(const TitleBarState&) const = default;
    };
    std::optional<TitleBarState> title_bar_shown_;
    std::optional<platform::ui::EntityId> title_bar_view_;
    std::optional<std::string> selected_drawing;
    std::optional<std::pair<std::int64_t, double>> hover_point;
    std::optional<PriceRangePair> pan_start_price_range;
    AxisDrag axis_drag;
    chart::AxisZone hovered_axis = chart::AxisZone::None;
    SettingsPopup settings_popup;
    std::vector<std::size_t> hovered_legend_rows;
    bool main_legend_hovered = false;
    bool volume_legend_hovered = false;
    bool show_main_series = true;
    float last_plot_width = 800, last_hover_x = 400;
    std::array<float, 2> pane_size{800, 500};
    // `manual_price_range` is the trader's (an axis drag, a pan of the dragged scale, a stored
    // layout) unless `price_range_adopted`: then it was only taken over from a paint, is held while
    // the same bars are shown and their candles fit it, and is never written to the layout.
    bool price_range_adopted = false;
    bool skip_price_range_adoption = false;
    bool price_scale_dragged = false;
    // The trader's range: none while the range is only adopted.
    std::optional<PriceRangePair> hand_price_range() const { return price_range_adopted ? std::nullopt : manual_price_range; }

private:
    struct Prepared {
        std::shared_ptr<const std::vector<OhlcvCandle>> raw;    // sanitised
        std::shared_ptr<const std::vector<OhlcvCandle>> drawn;  // Heikin-Ashi in that style
        std::uint64_t revision = 0;
        std::uint64_t history = 0;  // the feed's candle history
        std::uint8_t style = 0;
    };

    void mark_layout_changed(Cx& cx);
    void release_adopted_price_range();
    platform::ui::TimePoint now(Cx& cx) const;
    const Prepared& prepare_candles(Cx& cx);
    void page_history(std::span<const OhlcvCandle> candles, Cx& cx);
    void note_newest_bar(std::span<const OhlcvCandle> candles, Cx& cx);
    void sync_chart_view(Cx& cx);
    std::string chart_view_sync_key(std::uint64_t revision) const;
    std::size_t candle_count() const;
    chart::ChartPaintGeometry paint_geometry() const;
    std::optional<std::pair<std::int64_t, double>> point_to_time_price(float x, float y) const;
    std::optional<double> price_at_y(float y) const;
    double bar_spacing() const;
    bool in_settings_popup(float x, float y) const;
    bool below_price_pane(float y) const;
    void place_drawing_point(float x, float y, Cx& cx);
    void select_at(float x, float y, Cx& cx);
    void start_pan(float x, float y, Cx& cx);
    void finish_drawing_drag(Cx& cx);
    void hide_crosshair(Cx& cx);

    platform::ui::AnyElement status_screen(Cx& cx) const;
    platform::ui::AnyElement full_view(Cx& cx);
    platform::ui::AnyElement canvas(const Prepared& prepared, Cx& cx);
    platform::ui::AnyElement legends(const Prepared& prepared, const IndicatorLines& lines, Cx& cx);
    // Fills the legend column it is put in and writes the column's bounds to the chart state.
    platform::ui::AnyElement legend_bounds_recorder() const;
    // The symbol and the bar's open, high, low, close and change.
    platform::ui::Div main_legend_row(const OhlcvCandle& bar, float width, Cx& cx);
    // An indicator's label and its lines' values at `timestamp`.
    platform::ui::Div indicator_legend_row(std::size_t position, std::span<const IndicatorLine* const> own,
                                           std::int64_t timestamp, float width, Cx& cx);
    platform::ui::Div volume_legend(const OhlcvCandle& bar, float top, Cx& cx);
    platform::ui::AnyElement popup(Cx& cx);
    platform::ui::CursorStyle canvas_cursor() const;
    float popup_width() const;
    std::shared_ptr<const std::vector<quenril::IndicatorSeries>> element_series(const IndicatorLines& lines,
                                                                                std::uint64_t revision,
                                                                                std::span<const OhlcvCandle> candles);

    Prepared prepared_;
    // What a paint shows: the feed's history, and the bars in view (the scroll offset and how
    // many). The painted range is taken over only for the view it was painted for, and held only
    // while that view stays.
    struct ShownBars {
        std::uint64_t history = 0;
        double offset = 0;
        std::uint64_t visible_bars = 0;
        bool operator==(const ShownBars&) const = default;
    };
    ShownBars adopted_for_;  // the view the adopted range was painted for
    std::optional<ShownBars> painting_;  // the view the last render gave its paint
    std::shared_ptr<const std::vector<quenril::IndicatorSeries>> element_series_;
    std::uint64_t element_series_revision_ = 0;
    std::array<std::size_t, 2> element_series_range_{};
    std::vector<klinechart::IndicatorInstance> element_series_indicators_;
    struct Panning {
        float start_x = 0, start_y = 0;
        double start_offset = 0;
    };
    std::optional<Panning> panning_;
    struct DividerDrag {
        std::uint64_t key = 0;
        float start_y = 0, start_ratio = 0.18f;
    };
    std::optional<DividerDrag> divider_drag_;
    std::uint64_t layout_generation_ = 0;  // the newest read asked for
    // The market's newest write ticket when the layout held was read or written, and the newest
    // ticket of any market when it was last compared (see PendingChartLayouts).
    std::uint64_t layout_ticket_ = 0;
    std::uint64_t tickets_seen_ = 0;
    bool layout_loading_ = false;
    bool layout_saving_ = false;
    bool layout_flush_armed_ = false;  // a timer will write the layout once it is quiet
    platform::ui::Entity<ChartCountdown> countdown_;
    platform::ui::Task<void> repaint_task_;
    platform::ui::Subscription chart_view_events_;
    // The last candles of `snapshot_json`, by the feed and its revision.
    mutable SnapshotListCache<std::pair<const data::CandleFeed*, std::uint64_t>, data::OhlcvCandle> snapshot_candles_;
};

}  // namespace orvane::ui
