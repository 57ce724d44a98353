// The library's layout starters and its focus mark: `row_box` (a row, children centred across),
// `column_box` (a column), and `focus_ring`, a thin outline laid outside a focused element in the
// theme's ring colour. Styles a caller sets afterwards win over these.
#pragma once

#include <vector>

#include "platform/ui/div.hpp"

namespace quenril {

platform::ui::Div row_box();
platform::ui::Div column_box();

// The large shadow of raised layers (dialogs, sheets): two black layers at alpha 0.1 × `strength`,
// 20 px down with blur 25 and spread −5, and 8 px down with blur 10 and spread −6.
std::vector<platform::ui::BoxShadow> shadow_lg(float strength = 1.0f);

// `element` with, when `focused`, a last absolutely placed child outlining it 1.5 px wide at
// `gap` px beyond its border, its corners following the element's own radii.
platform::ui::Div focus_ring(platform::ui::Div element, bool focused, float gap, platform::ui::Window& window,
                             platform::ui::App& app);

}  // namespace quenril
