// The price pane's one mapping between a price and a y. The range's low lies on the pane's bottom
// edge and its high 10 px below the top edge, so that the highest candle keeps clear of the top.
// Whatever stands on the pane at a price (candles, grid, price labels, crosshair, trade overlays,
// drawings and their hit tests) and the price read under the pointer go through it.
#pragma once

namespace quenril {

// The free band above the range's high.
inline constexpr float price_pane_top_gap = 10.0f;

// The y of `price`, relative to the top of a pane `height` tall that shows lo .. hi. A range
// narrower than 2^-52 (or not a range) puts every price on the bottom edge.
float price_pane_y(double price, float height, double lo, double hi);

// The price at `y` (relative to the pane's top), the inverse of `price_pane_y`; not clamped to
// the range. A pane only as tall as its gap reads `lo` everywhere.
double price_pane_price(double y, float height, double lo, double hi);

}  // namespace quenril
