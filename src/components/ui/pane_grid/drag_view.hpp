// The preview the pointer carries while a pane is dragged by its title bar: a copy of the pane
// at its size, the title bar in the focus colours above the pane's own live panel (or its title
// centred when it has none). Made by `start_pane_drag`, which also marks the pane as dragged in
// the grid's shared cell; the cell is emptied when the preview goes away, wherever the drag
// ended. No input of its own. UI thread.
#pragma once

#include "platform/ui/ui.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orvane::ui {

// What a pane drag carries.
struct PaneDragValue {
    std::string pane_id;
};

struct DragView {
    platform::ui::AnyView content;  // the pane's live panel; none: `title` is shown
    std::string title;              // "Select Module" for an empty pane, else the type as stored
    std::string exchange, symbol, interval, time_zone;
    float width = 0, height = 0;
    std::shared_ptr<std::optional<std::string>> drag_cell;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<DragView>& cx);
};

// The preview of a drag of `value`, after putting its pane into `drag_cell` and asking the window
// to redraw.
platform::ui::Entity<DragView> start_pane_drag(const PaneDragValue& value, DragView preview, platform::ui::Window& window,
                                               platform::ui::App& app);

}  // namespace orvane::ui
