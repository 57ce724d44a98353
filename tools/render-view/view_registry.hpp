// The views render-view can draw. Each folder that has views registers them in its own
// `render_views.cpp` (compiled into the tool only, found by name), so adding a view edits no
// central table:
//
//   namespace {
//   const bool registered = render_view::register_views({
//       {"order-ticket", {px(420), px(360)}, [](TestAppContext& cx, Size<Pixels> size) {
//            return cx.open_window<OrderTicket>(size, [](Context<OrderTicket>&) { return sample_ticket(); }).first;
//        }},
//   });
//   }  // namespace
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"

namespace render_view {

struct RenderView {
    std::string name;
    // The size drawn when the command line gives none.
    platform::ui::Size<platform::ui::Pixels> size;
    // Builds the sample data and opens the view on it in a window of `size`.
    std::function<platform::ui::WindowId(platform::ui::TestAppContext&, platform::ui::Size<platform::ui::Pixels>)> open;
    // Input simulated before the frame is drawn (a hovered row, an open menu); may be empty.
    std::function<void(platform::ui::TestAppContext&, platform::ui::WindowId)> before_frame;
};

// Adds views to the registry (from a static initialiser); a repeated name aborts at start-up.
bool register_views(std::vector<RenderView> views);
// Every registered view, by name.
const std::vector<RenderView>& registered_views();

}  // namespace render_view
