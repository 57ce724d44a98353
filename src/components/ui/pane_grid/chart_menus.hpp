// The chart buttons of a chart pane's title bar: chart type, indicators, drawings and view. The
// row reads the pane's chart panel through `ChartMenuHost`, which the chart panel implements, and
// falls back to a fresh chart's values while the panel has not started. It keeps no state: every
// render rebuilds it from the panel. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/menu/popup_menu.hpp"
#include "src/components/ui/pane_grid/settings_menu.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenril {
struct ThemeColor;
}

namespace orvane::ui {

struct PaneGridRenderer;

// The drawing tool field's value when no tool is armed.
inline constexpr std::uint8_t kNoDrawingTool = 255;

// What the chart menus read from a chart panel and ask it to do.
class ChartMenuHost {
public:
    virtual ~ChartMenuHost() = default;
    virtual std::uint8_t chart_style() const = 0;         // 0..6, the order of `kChartStyles`
    virtual std::size_t indicator_count() const = 0;
    virtual std::uint8_t armed_drawing_tool() const = 0;  // 0..9, or `kNoDrawingTool`
    virtual bool snap_to_candles() const = 0;
    virtual bool horizontal_grid() const = 0;
    virtual std::string drawing_color() const = 0;        // "#RRGGBB"
    // The indicator window of this pane; the chart panel notifies `renderer` when it changes.
    virtual void open_indicator_window(std::string_view pane_id, platform::ui::WeakEntity<PaneGridRenderer> renderer,
                                       platform::ui::Window& window, platform::ui::App& app) = 0;
    // The drawings menu, with `color_row` in its style section, and the view menu.
    virtual quenril::menu::PopupMenu drawing_tools_menu(quenril::menu::PopupMenu menu, std::string_view pane_id,
                                                        quenril::menu::PopupMenuItem color_row,
                                                        platform::ui::WeakEntity<PaneGridRenderer> renderer,
                                                        platform::ui::Window& window, platform::ui::App& app) = 0;
    virtual quenril::menu::PopupMenu chart_view_menu(quenril::menu::PopupMenu menu,
                                                     platform::ui::WeakEntity<PaneGridRenderer> renderer,
                                                     platform::ui::Window& window, platform::ui::App& app) = 0;
};

struct ChartStyle {
    std::string_view code, button_label, tooltip_label;
};
inline constexpr std::array<ChartStyle, 7> kChartStyles{{{"candle_solid", "Solid", "Candle Solid"},
                                                         {"candle_stroke", "Stroke", "Candle Stroke"},
                                                         {"candle_up_stroke", "Up", "Candle Up Stroke"},
                                                         {"candle_down_stroke", "Down", "Candle Down Stroke"},
                                                         {"ohlc", "OHLC", "OHLC"},
                                                         {"area", "Area", "Area"},
                                                         {"heikin_ashi", "Heikin", "Heikin-Ashi"}}};

struct DrawingToolName {
    std::string_view short_label, full_label;
};
inline constexpr std::array<DrawingToolName, 10> kDrawingTools{{{"Horiz", "Horizontal Line"},
                                                                {"Vert", "Vertical Line"},
                                                                {"Trend", "Trendline"},
                                                                {"Ray", "Ray"},
                                                                {"Seg", "Segment"},
                                                                {"Fib", "Fib Retracement"},
                                                                {"Chan", "Parallel Channel"},
                                                                {"Note", "Text Note"},
                                                                {"Long", "Long Position"},
                                                                {"Short", "Short Position"}}};

// Labels at and above this width; the indicator count badge at and above the second.
inline constexpr float kChartMenuLabelsMinWidth = 720.0f;
inline constexpr float kChartMenuBadgeMinWidth = 500.0f;

// The panel's values, or a fresh chart's without a panel.
struct ChartMenuState {
    std::uint8_t style = 0;
    std::size_t indicator_count = 0;
    std::uint8_t tool = kNoDrawingTool;
    bool snap_to_candles = true;
    bool horizontal_grid = false;
    std::string drawing_color = "#C4E855";
    bool has_panel = false;
};
ChartMenuState chart_menu_state(const ChartMenuHost* panel);

// The texts and marks of the row at a pane width.
struct ChartMenuLook {
    bool wide = false;
    std::string style_code;
    std::optional<std::string> type_label, indicators_label, drawings_label, view_label;
    std::string type_tooltip, indicators_tooltip, drawings_tooltip;
    std::optional<std::size_t> badge;
    bool dot = false;
};
ChartMenuLook chart_menu_look(const ChartMenuState& state, float pane_width);

struct ChartMenusInput {
    std::string pane_id;
    platform::ui::WeakEntity<PaneGridRenderer> renderer;
    std::shared_ptr<ChartMenuHost> chart_panel;
    float pane_width = 0;
    bool focused = false;
    platform::ui::Hsla text_color;
};
platform::ui::AnyElement render_chart_menus(const ChartMenusInput& input, const PaneEventSender& send,
                                            platform::ui::Window& window, platform::ui::App& app);

// The seven chart types in their two sections, the current one checked; a choice sets the
// pane's "type".
quenril::menu::PopupMenu chart_type_menu(quenril::menu::PopupMenu menu, const std::string& pane_id, std::string_view current_code,
                                         const PaneEventSender& send);

// A title-bar button whose menu may open: on the bar of the focused pane, drawn in the primary
// colours, the open button takes the bar's colours swapped, so that it shows while its menu is
// open; on another bar the variant's own selected look serves. Its icon takes its text colour.
quenril::Button title_bar_menu_button(quenril::Button button, bool focused, const quenril::ThemeColor& colors);

// The "Drawing color…" row: a swatch and the text.
platform::ui::AnyElement drawing_color_row(platform::ui::Hsla border, platform::ui::Hsla swatch);

}  // namespace orvane::ui
