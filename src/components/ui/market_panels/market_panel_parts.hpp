// Pieces the market panels (ticker, order book, tape, watchlist) share: the waiting block shown
// before the first data, fixed-decimal texts chosen by magnitude, and the way each panel copes
// with a pane size given again by the grid. Pure or element builders; UI thread.
#pragma once

#include "platform/ui/element.hpp"
#include "quenril/src/theme/theme_color.hpp"

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orvane::ui {

// "{value:.Nf}" with N the decimals of the first step whose floor `value` reaches, else
// `otherwise`; no digit grouping; "—" when not finite. Steps are given largest floor first.
struct DecimalStep {
    double floor;
    int decimals;
};
std::string fixed_by_magnitude(double value, std::initializer_list<DecimalStep> steps, int otherwise);
// The N that fixed_by_magnitude writes `value` with.
int decimals_by_magnitude(double value, std::initializer_list<DecimalStep> steps, int otherwise);
// A traded price as the ticker and the tape write it: 2 decimals from 1000, 4 from 1, 6 from
// 0.0001, else 8 (at six, neighbouring prices of a market at 0.00001234 would read alike).
std::string traded_price_text(double price);

// The two centred lines a market pane shows until its data arrives: `title` (0.875 rem, medium)
// over `detail` (0.75 rem, faded).
platform::ui::AnyElement waiting_block(std::string title, std::string detail, const quenril::ThemeColor& colors);

// "No data fetched" while no REST base address is configured, else `waiting`; the detail line
// likewise (the guest hint, else `streaming`).
platform::ui::AnyElement service_waiting_block(std::string_view rest_base, std::string_view waiting, std::string_view guest_hint,
                                               std::string_view streaming, const quenril::ThemeColor& colors);

// A pane size handed in again is taken only when it moved by half a pixel or more.
inline bool size_moved(float old_w, float old_h, float w, float h) {
    return !(std::abs(old_w - w) < 0.5f) || !(std::abs(old_h - h) < 0.5f);
}

}  // namespace orvane::ui
