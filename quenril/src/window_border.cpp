#include "quenril/src/window_border.hpp"

#include "platform/ui/div.hpp"
#include "platform/ui/resize_zone.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;

namespace {

// A canvas over the whole window that shows the resize cursor of the band under the pointer and
// leaves the cursor alone elsewhere. The cursor is worked out when the frame is painted, so a move
// into another band draws the window again (in the capture phase: the frame keeps moves from
// bubbling this far); moves within one band cost nothing.
auto resize_cursor_canvas() {
    return pui::canvas(
               [](pui::Bounds<pui::Pixels>, pui::Window& window, pui::App&) {
                   return window.insert_hitbox({{}, window.viewport_size()}, pui::HitboxBehavior::Normal);
               },
               [](pui::Bounds<pui::Pixels>, pui::Hitbox& hitbox, pui::Window& window, pui::App&) {
                   const auto band = pui::resize_edge_at(window.mouse_position(), window.viewport_size());
                   if (band) window.set_cursor_style(pui::resize_cursor(*band), hitbox);
                   window.on_mouse_event<pui::MouseMoveEvent>(
                       [band](const pui::MouseMoveEvent& e, pui::DispatchPhase phase, pui::Window& window, pui::App&) {
                           if (phase == pui::DispatchPhase::Capture &&
                               pui::resize_edge_at(e.position, window.viewport_size()) != band)
                               window.refresh();
                       });
               })
        .absolute()
        .size_full();
}

}  // namespace

pui::AnyElement WindowBorder::render(pui::Window& window, pui::App& app) && {
    const pui::Decorations decorations = window.window_decorations();
    window.set_client_inset(px(0));
    const Theme& theme = Theme::global(app);

    auto frame = pui::div()
                     .on_mouse_move([](const pui::MouseMoveEvent&, pui::Window&, pui::App& app) { app.stop_propagation(); })
                     .bg(theme.transparent)
                     .size_full()
                     .children(std::move(children_));
    auto backdrop = pui::div().id("window-backdrop").bg(theme.transparent).size_full();
    if (decorations.kind == pui::WindowDecorations::Client) {
        const pui::Tiling tiled = decorations.tiling;
        frame.border_color(theme.colors.window_border);
        if (!tiled.top) frame.border_t();
        if (!tiled.bottom) frame.border_b();
        if (!tiled.left) frame.border_l();
        if (!tiled.right) frame.border_r();
        backdrop.child(resize_cursor_canvas())
            .on_mouse_down(pui::MouseButton::Left, [](const pui::MouseDownEvent& e, pui::Window& window, pui::App&) {
                if (auto edge = pui::resize_edge_at(e.position, window.viewport_size())) window.start_window_resize(*edge);
            });
    }
    return pui::into_any_element(std::move(backdrop).child(std::move(frame)));
}

}  // namespace quenril
