// The sample renders of the views: what the render-view tool draws and its gallery test checks.
// Each folder that has views registers them in its own `render_views.cpp` (compiled into the tool
// only, found by name), so adding a view edits no central table:
//
//   namespace {
//   const bool registered = quenril::register_views({
//       {"order-ticket", {px(420), px(360)}, [](TestAppContext& cx, Size<Pixels> size) {
//            return quenril::open_in_root<OrderTicket>(cx, size, [](Context<OrderTicket>&) { return sample_ticket(); }).first;
//        }},
//   });
//   }  // namespace
//
// A view is built in a context the program's own start-up has run in (the tool's
// `sample_context`), inside the component library's root as every window of the program is
// (`open_in_root`), on data of its own: it waits for what it hands to the runtime, so that the
// same sample always draws the same scene.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "quenril/src/root.hpp"

namespace quenril {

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
const RenderView* find_view(std::string_view name);

// Opens a window of `size` whose first layer is the component library's root around the view
// built by `build(Context<V>&) -> V`, and draws it.
template <typename V, typename F>
std::pair<platform::ui::WindowId, platform::ui::Entity<V>> open_in_root(platform::ui::TestAppContext& cx,
                                                                        platform::ui::Size<platform::ui::Pixels> size,
                                                                        F&& build) {
    cx.platform().set_default_window_size(size);
    std::optional<platform::ui::Entity<V>> view;
    auto id = cx.app().open_window(platform::ui::WindowOptions{}, [&](platform::ui::Window& window, platform::ui::App& app) {
        view = app.new_entity<V>(std::forward<F>(build));
        return platform::ui::AnyView(quenril::Root::make(platform::ui::AnyView(*view), window, app));
    });
    cx.run_until_parked();
    return {*id, *view};
}

// The view that `open_in_root` opened in `window`; none when it is not a `V`.
template <typename V>
std::optional<platform::ui::Entity<V>> view_in_root(platform::ui::TestAppContext& cx, platform::ui::WindowId window) {
    return quenril::Root::read(cx.window(window), cx.app()).view().downcast<V>();
}

}  // namespace quenril
