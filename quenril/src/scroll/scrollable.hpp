// Scroll areas. `Scrollable` wraps a box and scrolls it on one or both axes with the library's
// scrollbar over it; the window keeps its offset under the area's id, unless the owner hands it a
// handle to keep (a view drawn in another window later keeps its offset). `ScrollbarLayer` lays a
// scrollbar over an element whose scrolling is driven elsewhere (a scroll box's handle or a list).
// Values built every frame. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <source_location>

#include "platform/ui/div.hpp"
#include "platform/ui/list.hpp"
#include "platform/ui/scroll.hpp"
#include "quenril/src/scroll/scroll_source.hpp"
#include "quenril/src/scroll/scrollbar.hpp"

namespace quenril {

class Scrollable {
public:
    // The id defaults to one made from the place that creates the scroll area.
    Scrollable(platform::ui::Div content, ScrollAxes axes, std::source_location where = std::source_location::current());

    // The offset kept in `handle` instead of the window.
    Scrollable&& track_scroll(platform::ui::ScrollHandle handle) && {
        handle_ = std::move(handle);
        return std::move(*this);
    }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

    // `element` with a scrollbar layer (id "scrollbar_layer") as its last child.
    static platform::ui::Div attach_scrollbar_layer(platform::ui::Div element, platform::ui::ScrollHandle handle,
                                                    ScrollAxes axes);
    static platform::ui::Div attach_scrollbar_layer(platform::ui::Div element, platform::ui::ListState list, ScrollAxes axes);
    // An absolutely placed box over the whole parent holding the scrollbar `id` for `handle`.
    static platform::ui::Div scrollbar_overlay(platform::ui::ElementId id, platform::ui::ScrollHandle handle, ScrollAxes axes);

private:
    platform::ui::Div content_;
    platform::ui::ElementId id_;
    ScrollAxes axes_;
    std::optional<platform::ui::ScrollHandle> handle_;
};

class ScrollbarLayer {
public:
    ScrollbarLayer(std::shared_ptr<ScrollSource> source, ScrollAxes axes) : source_(std::move(source)), axes_(axes) {}
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    std::shared_ptr<ScrollSource> source_;
    ScrollAxes axes_;
};

}  // namespace quenril
