/*
 * Draws a diagnostic's message in the hover panel and decides when pointer movement closes it.
 * Each drawn frame reports the panel's rectangle back into `bounds`, and hide_if_outside tests the
 * pointer against it, so the test uses the place of the last drawing. Closing just clears `open`;
 * show sets it again on the same entity.
 */
#include "quenril/src/input/popovers/diagnostic_popover.hpp"

#include "platform/ui/div.hpp"
#include "platform/ui/overlay.hpp"
#include "quenril/src/input/popovers/editor_popover.hpp"
#include "quenril/src/input/popovers/hover_popover.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::input {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

pui::Entity<DiagnosticPopover> DiagnosticPopover::create(pui::WeakEntity<InputState> state,
                                                         std::shared_ptr<const Diagnostic> diagnostic, pui::App& app) {
    return app.new_entity<DiagnosticPopover>([&](Cx&) { return DiagnosticPopover{std::move(state), std::move(diagnostic)}; });
}

void DiagnosticPopover::hide_if_outside(pui::Point<pui::Pixels> p, Cx& cx) {
    if (!open) return;
    const auto& b = bounds;
    const pui::Pixels m = px(5);
    // The comparisons are strict, so a point exactly 5 px away still counts as inside: a panel at
    // x 100 and 200 wide keeps pointers from x 95 to 305.
    if (p.x < b.origin.x - m || p.x > b.origin.x + b.size.width + m || p.y < b.origin.y - m ||
        p.y > b.origin.y + b.size.height + m) {
        open = false;
        cx.notify();
    }
}

void DiagnosticPopover::show(Cx& cx) {
    open = true;
    cx.notify();
}

pui::AnyElement DiagnosticPopover::render(pui::Window&, Cx& cx) {
    if (!open) return pui::into_any_element(pui::div());
    const auto& theme = Theme::global(cx);
    const DiagnosticSeverity severity = diagnostic->severity;
    // Laid over the shared popover frame by the panel element, so these colours and the tighter
    // padding win over the frame's.
    auto look = pui::StyleRefinement{}
                    .text_color(diagnostic_color(severity, theme))
                    .bg(diagnostic_background(severity, theme))
                    .border_1()
                    .border_color(diagnostic_border_color(severity, theme))
                    .p_y(rems(0.125))
                    .p_x(rems(0.25));
    const quenril::Range range{diagnostic->range.start, diagnostic->range.end};
    // The message is copied into the content builder. The drawn callback holds a weak handle and
    // records the bounds without notifying: a notify there would ask for a new frame from within
    // every drawing.
    return pui::into_any_element(
        pui::deferred(HoverPopoverElement("diagnostic-popover", state, range,
                                          [text = diagnostic->message](pui::Window& w, pui::App& app) {
                                              return pui::into_any_element(editor_popover_markdown("message", text, w, app));
                                          })
                          .refine_style(std::move(look))
                          .on_drawn([weak = cx.weak_entity()](pui::Bounds<pui::Pixels> drawn, pui::App& app) {
                              (void)weak.update(app, [&](DiagnosticPopover& p, Cx&) { p.bounds = drawn; });
                          })));
}

}  // namespace quenril::input
