// The drawing colour window of one chart pane: a saturation and value square, a hue strip and 25
// presets; every pick goes at once to the pane's chart panel as the colour of its new drawings
// (existing drawings keep theirs). Shows "Chart pane closed" while the pane has no chart panel.
// It redraws whenever the pane grid does, and Escape closes it. UI thread.
#pragma once

#include "platform/ui/ui.hpp"
#include "src/components/ui/chart_tools/chart_tool_registry.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::ui {

class ChartPanel;

// The chart panel of the target's pane while the pane still shows a chart.
std::optional<platform::ui::Entity<ChartPanel>> chart_panel_of_pane(const ChartToolTarget& target, platform::ui::App& app);

// "#RRGGBB" after trimming white space and any number of leading "#"; alpha 1.
std::optional<platform::ui::Hsla> parse_hex_color(std::string_view text);
platform::ui::Hsla hsv_to_hsla(float hue, float saturation, float value);
// "#" and the red, green and blue bytes in upper-case hexadecimal.
std::string hex_text(platform::ui::Hsla color);

inline constexpr std::array<std::string_view, 25> kDrawingColorPresets{
    "#C4E855", "#00F0FF", "#FFD600", "#FF0055", "#FFFFFF", "#00E676", "#2EBD85", "#AEEA00", "#76FF03",
    "#00B0FF", "#2979FF", "#651FFF", "#3D5AFE", "#FFEA00", "#FF9100", "#FF6D00", "#FF3D00", "#F6465D",
    "#FF1744", "#F50057", "#D500F9", "#ECEFF1", "#90A4AE", "#546E7A", "#263238"};

struct ColorRect {
    float x = 0, y = 0, width = 0, height = 0;
};

class ColorWindow {
public:
    using Cx = platform::ui::Context<ColorWindow>;
    enum class Drag : std::uint8_t { Square, Hue, None };

    ColorWindow(ChartToolTarget target, platform::ui::Window& window, Cx& cx);
    platform::ui::AnyElement render(platform::ui::Window& window, Cx& cx);

    std::optional<platform::ui::Entity<ChartPanel>> chart_panel(platform::ui::App& app) const;
    void pick_color_at(platform::ui::Point<platform::ui::Pixels> position, bool on_hue_strip, Cx& cx);
    void set_hex_color(std::string_view text, Cx& cx);
    void apply_color(std::string hex, Cx& cx);

    std::string pane_id;
    std::string hex;
    float hue = 0, saturation = 0, value = 0;
    Drag drag = Drag::None;
    std::shared_ptr<ColorRect> square_bounds = std::make_shared<ColorRect>();
    std::shared_ptr<ColorRect> hue_bounds = std::make_shared<ColorRect>();

private:
    // "Chart pane closed", shown while the window's chart pane is gone.
    platform::ui::Div closed_notice(Cx& cx) const;
    // The square, the hue strip, the chosen colour and the palette.
    platform::ui::Div picker(Cx& cx);
    // A framed control as wide as the square.
    platform::ui::Div framed_control(std::string_view name, float height, Cx& cx) const;
    // Saturation across, value down, at the current hue; the marker at the chosen colour.
    platform::ui::Div saturation_value_square(Cx& cx);
    platform::ui::Div hue_strip(Cx& cx);
    platform::ui::Div palette(Cx& cx);
    platform::ui::Div footer(Cx& cx) const;
    // A swatch pressed: its colour becomes the drawing colour.
    void pick_preset(std::string_view preset, Cx& cx);
    // Press, drag and release on the square or the strip.
    void drag_listeners(platform::ui::Div& control, Drag target, Cx& cx);

    platform::ui::WeakEntity<PaneGridRenderer> pane_grid_;
    platform::ui::FocusHandle focus_handle_;
    platform::ui::Subscription grid_observation_;
};

}  // namespace orvane::ui
