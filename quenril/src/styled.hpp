// The library's layout starters and its focus mark: `row_box` (a row, children centred across),
// `column_box` (a column), and `focus_ring`, a thin outline laid outside a focused element in the
// theme's ring colour. Styles a caller sets afterwards win over these.
#pragma once

#include <vector>

#include "platform/ui/div.hpp"
#include "platform/ui/style.hpp"

namespace quenril {

platform::ui::Div row_box();
platform::ui::Div column_box();

// The faint shadow under buttons, checkbox boxes and tab bodies: one black layer at 5 %, 1 px down
// with blur 2.
const platform::ui::BoxShadows& shadow_xs();
// The library's shadows, both in two black layers at 10 %: `shadow_md` under thumbs and
// dropdown lists, `shadow_lg` under floating panels and menus.
const platform::ui::BoxShadows& shadow_md();
const platform::ui::BoxShadows& shadow_lg();
// The extra-large shadow of raised layers (dialogs, sheets): two black layers at alpha 0.1 × `strength`,
// 20 px down with blur 25 and spread −5, and 8 px down with blur 10 and spread −6.
std::vector<platform::ui::BoxShadow> shadow_xl(float strength = 1.0f);

// `element` with, when `focused`, a last absolutely placed child outlining it 1.5 px wide at
// `gap` px beyond its border, its corners following the element's own radii.
platform::ui::Div focus_ring(platform::ui::Div element, bool focused, float gap, platform::ui::Window& window,
                             platform::ui::App& app);

}  // namespace quenril
