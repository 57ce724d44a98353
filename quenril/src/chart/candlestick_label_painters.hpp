// How the candlestick element draws its texts: plain labels, centred labels, filled label tags and
// the high and low markers, plus the measures its layout needs. All shaped in the window's text
// style at 10 px; called inside the paint on the UI thread.
#pragma once

#include "platform/ui/color.hpp"
#include "platform/ui/fwd.hpp"
#include "quenril/src/chart/chart_series.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenril {

using PriceFormatter = std::function<std::string(double)>;

// The element's formatter when it has one, else the default price label.
std::string price_text(const PriceFormatter* formatter, double price);
// The crosshair's time label without a time formatter.
std::string clock_text(std::int64_t timestamp_ms, std::int64_t step_ms);

// Width of the text as one unwrapped line; 6 px per byte when nothing could be shaped.
float measure_text_width(platform::ui::Window& window, float font_size, std::string_view text);
// A bold 10 px badge: the text plus 12, at least 40.
// The width of `text` as a tag on the axis strip writes it (bold, centred in its box).
float tag_label_width(platform::ui::Window& window, std::string_view text);
float badge_width(platform::ui::Window& window, std::string_view text);

// A plain filled rectangle: no border, no corner radius.
void fill_rect(platform::ui::Window& window, const PlotRect& rect, platform::ui::Hsla color);
// A horizontal line from x1 to x2 at y, dashed `dash` on `gap` off (solid when gap is 0).
void horizontal_dashes(platform::ui::Window& window, float x1, float x2, float y, float dash, float gap, float width,
                       platform::ui::Hsla color);

// Top left at (x, y), 10 px, line height 10.
void paint_text_at(std::string_view text, platform::ui::Hsla color, float x, float y, platform::ui::Window& window);
// `text` as `paint_text_at` draws it, cut with an ellipsis where it would pass `width`; empty where
// not even its first glyph has room (`TextSystem::truncate_line`).
std::string fit_text(platform::ui::Window& window, std::string_view text, float width);

// Bold 10 px text centred in `rect`; a row wider than `rect` is left out.
void paint_centred_label(std::string_view text, platform::ui::Hsla color, const PlotRect& rect, platform::ui::Window& window);
// A filled 14 px high tag centred on `centre_y` with the text centred in it.
void paint_label_tag(std::string_view text, platform::ui::Hsla background, platform::ui::Hsla text_color, float x, float centre_y,
                     float width, platform::ui::Window& window);

// Marks the highest high (or lowest low) of the visible bars: a tick, a connector and the price,
// flipped to the other side when the label would leave the main pane, and kept right of the
// plot's left edge. A label that would stand on one of `keep_off` (window coordinates: the
// owner's legend, the levels' labels, the other extreme's label) takes the other side when that is
// clear and inside the pane, else goes below the price just under what it meets, while that stays
// inside the pane; otherwise it gives way whole (a price half covered reads as another), and the
// marker shows its tick alone. The connector is not drawn across what the label keeps clear of.
// Returns the label's box, empty where it gave way.
struct ExtremeMarker {
    double price = 0.0;
    float bar_x = 0.0f;    // window coordinates
    float price_y = 0.0f;  // window coordinates
    bool is_high = true;
};
// `ground` is the colour the label's box is filled with, so that no candle drawn under it runs
// through its figure.
PlotRect paint_extreme_marker(const PriceFormatter* formatter, const ExtremeMarker& marker, platform::ui::Hsla foreground,
                              platform::ui::Hsla ground, float plot_x, float plot_y, float plot_width, float main_pane_height,
                              std::span<const PlotRect> keep_off, platform::ui::Window& window);

}  // namespace quenril
