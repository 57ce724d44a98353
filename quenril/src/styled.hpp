// The library's layout starters and its focus mark: `row_box` (a row, children centred across),
// `column_box` (a column), and `focus_ring`, a thin outline laid outside a focused element in the
// theme's ring colour. Styles a caller sets afterwards win over these.
#pragma once

#include "platform/ui/div.hpp"

namespace quenril {

platform::ui::Div row_box();
platform::ui::Div column_box();

// `element` with, when `focused`, a last absolutely placed child outlining it 1.5 px wide at
// `gap` px beyond its border, its corners following the element's own radii.
platform::ui::Div focus_ring(platform::ui::Div element, bool focused, float gap, platform::ui::Window& window,
                             platform::ui::App& app);

}  // namespace quenril
