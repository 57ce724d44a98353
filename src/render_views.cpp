// The program's own views for tools/render-view.
#include "src/startup.hpp"
#include "tools/render-view/view_registry.hpp"

namespace {

using namespace platform::ui;

const bool registered = render_view::register_views({
    {"placeholder", {px(1000), px(700)}, [](TestAppContext& cx, Size<Pixels> size) {
         return cx.open_window<orvane::PlaceholderView>(size, [](Context<orvane::PlaceholderView>&) { return orvane::PlaceholderView{}; }).first;
     }},
});

}  // namespace
