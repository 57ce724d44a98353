// The full chart view: a tool rail and a canvas with the candles or pixel columns, volume, axes,
// legend and crosshair, a scale chip, and the trader's gestures (magnet crosshair, pan with a
// rubber band and a kinetic glide, wheel zoom, axis drags, keys). The chart panel pushes series,
// options, palette and scale into it and follows it through its events; the view never reads a
// feed. UI thread only; a frame costs the draw range (pixel columns when bars are dense).
#pragma once

#include "platform/ui/ui.hpp"
#include "quenril/src/chart/chart_view_frame.hpp"
#include "quenril/src/chart/kinetic_pan.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenril {

struct ChartViewEvent {
    enum class Kind : std::uint8_t { CrosshairMoved, ViewportChanged, PriceScaleChanged };
    Kind kind = Kind::ViewportChanged;
    // CrosshairMoved
    double price = 0.0;
    std::optional<std::size_t> bar;
    std::optional<std::int64_t> time;
    // ViewportChanged
    bool follows_live = false;
    double offset = 0.0;
    double visible_bars = 0.0;
    // PriceScaleChanged
    PriceScaleMode mode = PriceScaleMode::Linear;
    double anchor = 0.0;
    std::optional<PriceRange> range;
};

enum class ChartZone : std::uint8_t { None, PriceAxis, TimeAxis };
enum class ContextMenuZone : std::uint8_t { PriceAxis = 0, TimeAxis = 1, Plot = 2 };

// One entry of the right-click menu; the menu component lays them out and runs `action`.
struct ChartMenuEntry {
    enum class Action : std::uint8_t {
        FitVisible,
        ResetChart,
        ResetZoom,
        JumpToLive,
        Magnet,
        AutoRange,
        Linear,
        Log,
        Percent,
        Invert
    };
    std::string label;
    Action action = Action::FitVisible;
    bool checked = false;
    bool separator_before = false;
};

class ChartView : public platform::ui::EventEmitter<ChartViewEvent> {
public:
    using Cx = platform::ui::Context<ChartView>;

    static ChartView make(ChartSeries series, ChartViewOptions options, ChartStyle style, Cx& cx);

    platform::ui::AnyElement render(platform::ui::Window& window, Cx& cx);

    // Updates from the owner; each ignores an unchanged value.
    void set_series(ChartSeries series, Cx& cx);
    void set_options(ChartViewOptions options, Cx& cx);
    void set_palette(const ChartStyle& style, Cx& cx);
    void set_price_range(std::optional<PriceRange> range, Cx& cx);
    void set_scale_mode(PriceScaleMode mode, double anchor, Cx& cx);

    void cycle_scale_mode(Cx& cx);
    void reset_zoom(Cx& cx);
    void jump_to_live(Cx& cx);
    void fit_visible(Cx& cx);
    void hide_crosshair(Cx& cx);
    void toggle_magnet(Cx& cx);
    void reset_chart(Cx& cx);
    void on_tick(Cx& cx);

    // Gestures, in window coordinates.
    void on_mouse_down(float x, float y, std::uint32_t clicks, platform::ui::Window& window, Cx& cx);
    void on_mouse_move(float x, float y, bool alt, platform::ui::Window& window, Cx& cx);
    void on_mouse_up(platform::ui::Window& window, Cx& cx);
    void on_scroll_wheel(float dx, float dy, float x, float y, Cx& cx);
    void on_key_down(std::string_view key, Cx& cx);
    void on_canvas_hover(bool hovered, Cx& cx);

    // The right-click menu: where the last right press landed and what it offers there.
    void record_menu_point(float x, float y, Cx& cx);
    ContextMenuZone context_menu_zone() const;
    std::vector<ChartMenuEntry> context_menu_entries() const;
    void run_menu_entry(ChartMenuEntry::Action action, Cx& cx);
    void apply_menu_scale(int choice, Cx& cx);

    const TimeViewport& viewport() const { return viewport_; }
    std::optional<PriceRange> manual_range() const { return manual_range_; }
    PriceScaleMode scale_mode() const { return options_.scale_mode; }
    double percent_anchor() const { return options_.percent_anchor; }
    bool magnet() const { return magnet_; }
    const std::optional<CrosshairState>& crosshair() const { return crosshair_; }
    const ChartPaintState& paint_state() const { return *paint_; }
    std::string scale_chip_text() const;

private:
    std::size_t bar_count() const;
    PriceRange valid_painted_range() const;
    PriceScale scale_of_last_paint() const;
    double spacing() const;
    ChartZone zone_at(float x, float y) const;
    bool in_plot(float x, float y) const;
    CrosshairState crosshair_at_bar(double position, float y, bool magnet) const;
    CrosshairState crosshair_at_pointer(float x, float y, bool magnet) const;
    void set_crosshair(CrosshairState state, Cx& cx);
    void clear_crosshair();
    void emit_viewport(Cx& cx);
    void emit_scale(Cx& cx);
    void step_kinetic(platform::ui::Window& window);
    double seconds_since(platform::ui::TimePoint since, platform::ui::Window& window) const;

    platform::ui::AnyElement rail(Cx& cx);
    platform::ui::AnyElement scale_chip(Cx& cx);

    // What the owner pushes in.
    ChartViewOptions options_;
    ChartSeries series_;
    ChartStyle style_;
    std::optional<PriceRange> manual_range_;
    // What is on screen.
    TimeViewport viewport_;
    ViewportConfig config_;
    PaneLayoutConfig panes_;
    std::optional<CrosshairState> crosshair_;
    std::optional<std::size_t> hovered_bar_;
    bool magnet_ = false;
    std::shared_ptr<ChartPaintState> paint_ = std::make_shared<ChartPaintState>();
    std::shared_ptr<ChartTextCache> cache_ = std::make_shared<ChartTextCache>(2048);
    platform::ui::FocusHandle focus_;
    std::optional<std::array<float, 2>> menu_point_;
    // Gestures.
    ChartZone drag_ = ChartZone::None;
    ChartZone hover_zone_ = ChartZone::None;
    bool moved_ = false;
    float press_coordinate_ = 0.0f;
    double start_a_ = 0.0, start_b_ = 0.0, anchor_ = 0.0;
    bool plot_pressed_ = false;
    bool pan_started_ = false;
    std::array<float, 2> press_point_{};
    static constexpr float pan_threshold_ = 3.0f;
    double offset_at_press_ = 0.0;
    platform::ui::TimePoint press_clock_{};
    VelocityTracker velocity_{0.08};
    KineticPan kinetic_;
    platform::ui::TimePoint animation_clock_{};
    platform::ui::Task<void> tick_task_;
    bool rendered_since_tick_ = false;
};

// The chart panel's side: creating its view, pushing its data into it on every sync (each setter
// ignores what did not change, so scale and range emit only when they moved), and its colours on
// every render.
platform::ui::Entity<ChartView> create_chart_view_entity(ChartSeries series, const ChartStyle& style, platform::ui::App& app);
void sync_chart_view_entity(const platform::ui::Entity<ChartView>& view, ChartSeries series, ChartViewOptions options,
                            const ChartStyle& style, PriceScaleMode mode, double anchor, std::optional<PriceRange> manual_range,
                            platform::ui::App& app);
void update_chart_view_palette(const platform::ui::Entity<ChartView>& view, const ChartStyle& style, platform::ui::App& app);

}  // namespace quenril
