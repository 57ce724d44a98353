// The trade desk's pure rules: how it reads and writes numbers, which size class a pane of a
// given size falls in and which chips each class shows, and the liquidation estimate of its
// order summary. No state; any thread.
#pragma once

#include "src/data/trade_store.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::ui {

// The part of the symbol before its first "/", else before its first "-", else all of it.
std::string base_asset(std::string_view symbol);
// Fixed point without separators: 1 decimal from 1000, 2 from 100, 3 from 1, 4 from 0.01, else
// 6; "0.00" for 0, negative or non-finite values.
std::string format_trade_quantity(double quantity);
// Fixed point without separators: 2 decimals from 1000, 4 from 1, else 6; "—" when not finite.
std::string format_desk_price(double price);
// Trimmed, every "$" and "," removed, then a plain decimal number (sign, digits with an optional
// point, optional exponent) and nothing else; none otherwise.
std::optional<double> parse_desk_number(std::string_view text);
// The same without removing "$": how the amount and quantity fields are read back.
std::optional<double> parse_field_number(std::string_view text);
// Whether the text of a quantity field (read as parse_field_number reads it) shows `quantity`:
// written as format_trade_quantity writes the quantity, it is the same figure. The trader's
// "0.0015" shows 0.0015 ("0.001500"); "0.001526" does not show 0.0015267 ("0.001527"), however
// close the two numbers are.
bool reads_as_trade_quantity(std::string_view text, double quantity);

// The size classes of a desk pane of `width` by `height` logical pixels.
struct DeskSize {
    bool tiny_width = false;    // < 290 wide
    bool narrow = false;        // < 360 wide
    bool key_badge = false;     // >= 460 wide
    bool wide = false;          // >= 420 wide
    bool tiny_height = false;   // < 290 high
    bool short_height = false;  // < 380 high
    bool three_columns = false;
    bool two_columns = false;
    bool tall = false;  // the amount preset row fits
    float body_padding = 8;  // around the body, on every side
    // The summary's column is under 290 wide (the whole pane, or its column beside the others):
    // its lines take their short labels, which fit beside their figures there.
    bool short_summary = false;
    // The order form's column is under 240 wide: the price field leaves its quote asset out
    // (the amount field below carries it), so that a price of ten figures shows whole beside
    // the label and the "Last" pill.
    bool bare_price_field = false;
    // Under 200 wide, its "Price" label also gives up the width and margin the three fields'
    // labels share, and the pill keeps 2 px each side of its text.
    bool tight_price_field = false;
    // The width of each body column inside the body's padding, and of each of the two order
    // buttons that share one.
    float column_width = 0;
    float button_width = 0;

    // `rem`: the window's rem size, which spaces the body's columns and the buttons.
    static DeskSize of(float width, float height, float rem = 16);
};

struct PercentChip {
    double fraction;
    std::string_view label;
};
struct StepChip {
    double step;
    std::string_view label;
};

std::span<const std::uint32_t> leverage_chips(const DeskSize& size);
std::span<const PercentChip> size_percent_chips(const DeskSize& size);
std::span<const StepChip> step_chips(const DeskSize& size);
std::span<const double> amount_preset_chips();

// The estimated liquidation price of a position opened at `price` (leverage 0 counts as 1).
double liquidation_price(double price, data::OrderSide side, std::uint32_t leverage);
// How far the liquidation lies from the price, in percent of it; 0 without a price.
double liquidation_buffer(std::optional<double> price, std::optional<double> liquidation);

// Black or white, whichever reads better on `background` (relative luminance above 0.179).
bool dark_text_on(float r, float g, float b);

}  // namespace orvane::ui
