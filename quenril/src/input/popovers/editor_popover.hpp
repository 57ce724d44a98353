// The look the text input's popovers share: the framed block of the completion and code-action
// menus and of the hover panel, the Markdown view of documentation, hover text and diagnostic
// messages, and the hover background of a menu row. Colours come from the theme at each render.
#pragma once

#include <string>

#include "platform/ui/div.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/text/text_view.hpp"

namespace quenril::input {

// The popover frame: 20 rem wide, popover colours, 1 px border, the theme's radius, a soft
// two-layer shadow, 0.75 rem text, 0.25 rem padding.
platform::ui::Div editor_popover_container(platform::ui::ElementId id, platform::ui::App& app);
// The frame's style alone (the hover panel lays it under its own).
platform::ui::StyleRefinement editor_popover_style(platform::ui::App& app);

// Headings in a popover stay small: levels 1 to 3 keep `base`, level 4 is 0.9 of it, deeper 0.8.
float popover_heading_size(std::uint8_t level, float base);

// A selectable Markdown view with tight paragraphs, small headings and bare code blocks.
TextView editor_popover_markdown(platform::ui::ElementId id, std::string text, platform::ui::Window& window,
                                 platform::ui::App& app);

// Presses on a popover are its own: the editor's text below it must not take them (and drop the
// menu before its row's click).
platform::ui::Div keep_presses(platform::ui::Div popover);

// A menu row's hover background: the accent at 80 % of its alpha.
platform::ui::Div editor_popover_row_hover(platform::ui::Div row, platform::ui::App& app);
// A row of the completion or code-action menu, with the id of its index: one line of small text
// with the row hover, in the accent colours when selected.
platform::ui::Div editor_popover_row(std::size_t index, bool selected, platform::ui::App& app);

}  // namespace quenril::input
