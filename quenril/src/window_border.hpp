// The outermost element of every window, around the root view's "root" container. With the
// window system's decorations it is only a full-size transparent backdrop. When the program draws
// the frame itself it also draws a 1 px line on every side that is not tiled, shows a resize
// cursor over the 4 px bands along the window's edges and starts a window resize from there on a
// left press. The bands lie over the content and are measured from the window's current size.
// Built for one frame, keeps nothing. UI thread only.
#pragma once

#include <vector>

#include "platform/ui/element.hpp"

namespace quenril {

class WindowBorder {
public:
    template <platform::ui::IntoElement C>
    WindowBorder child(C&& c) && {
        children_.push_back(platform::ui::into_any_element(std::forward<C>(c)));
        return std::move(*this);
    }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    std::vector<platform::ui::AnyElement> children_;
};

}  // namespace quenril
