/*
 * Places a floating panel beside a range of the input's text and hides it on a press elsewhere.
 * Each frame runs in three steps that depend on one another: request_layout fetches the open flag,
 * prepaint finds the range on screen, measures the panel and chooses its place, and paint draws it
 * there and listens for presses. An empty `drawn_` tells paint that nothing was placed this frame.
 */
#include "quenril/src/input/popovers/hover_popover.hpp"

#include <algorithm>

#include "platform/ui/div.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/input/popovers/editor_popover.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

namespace pui = platform::ui;
using pui::Pixels;
using pui::px;

pui::Entity<HoverPopover> HoverPopover::create(pui::WeakEntity<InputState> state, std::size_t start, std::size_t end,
                                               lsp::Hover hover, pui::App& app) {
    return app.new_entity<HoverPopover>([&](Cx&) {
        return HoverPopover{std::move(state), std::make_shared<const lsp::Hover>(std::move(hover)), {start, end}};
    });
}

pui::AnyElement HoverPopover::render(pui::Window&, Cx&) {
    return pui::into_any_element(
        pui::deferred(HoverPopoverElement("hover-popover", state, range, [text = hover->text()](pui::Window& w, pui::App& app) {
            return pui::into_any_element(editor_popover_markdown("message", text, w, app));
        })));
}

std::optional<pui::Point<Pixels>> window_position_of(const InputState& s, std::size_t offset) {
    if (!s.last_layout || !s.last_bounds) return std::nullopt;
    const LastLayout& layout = *s.last_layout;
    const Pixels lh = layout.line_height;
    std::size_t start = layout.visible_range_offset.start;
    Pixels top = layout.visible_top;
    // Besides clamping to the first visible line, this keeps the unsigned `offset - start` below
    // from wrapping round.
    offset = std::max(offset, start);
    for (const auto& line : *layout.lines) {
        const std::size_t end = start + line.len;
        // The end is included, so the caret place after a line's last byte belongs to that line.
        // With lines of 5 and 3 bytes from offset 0, the first answers for 0 to 5 and the second
        // for 6 to 9; the `+ 1` below steps over the line break.
        if (offset <= end) {
            auto hit = row_for_index(line.rows, offset - start);
            if (!hit) return std::nullopt;
            return pui::Point<Pixels>{s.last_bounds->origin.x + layout.line_number_width + hit->x,
                                      s.last_bounds->origin.y + top + lh * static_cast<float>(hit->row)};
        }
        // A wrapped line takes one line height per row: 3 rows at 20 px move `top` by 60.
        top += lh * static_cast<float>(line.rows.size());
        start = end + 1;
    }
    return std::nullopt;
}

pui::LayoutId HoverPopoverElement::request_layout(pui::Window& window, pui::App&) {
    // The element is rebuilt every frame, so the flag lives in the window's state under this id
    // and starts true. The press handler set up in paint writes the same bool, which the next
    // prepaint reads.
    open_ =
        window.with_element_id(&id_, [&] { return window.use_state<bool>(pui::ElementId("popover-open"), [] { return true; }); });
    // Takes no room where it stands; the panel is laid out on its own in prepaint.
    pui::Style style;
    style.position = pui::Position::Absolute;
    return window.request_layout(style, {});
}

void HoverPopoverElement::prepaint(pui::Bounds<Pixels>, pui::Window& window, pui::App& app) {
    drawn_.reset();
    auto state = state_.upgrade();
    // Hidden by a press outside: nothing is placed, and nothing can be clicked.
    if (!state || !open_ || !*open_) return;
    const InputState& s = state->read(app);
    const auto start = window_position_of(s, range_.start);
    const auto end = window_position_of(s, range_.end);
    // Both ends need a position: a range that runs past the last visible line shows no panel.
    if (!start || !end) return;
    const Pixels bottom = end->y + s.last_layout->line_height;
    const pui::Size<Pixels> viewport = window.viewport_size();

    auto panel =
        keep_presses(pui::div().id("hover-popover-content").refine_style(editor_popover_style(app)).refine_style(style_));
    // The width limit is the window's width less 16 px, held between 200 and 500: a 400 px window
    // gives 384, a 1000 px one 500.
    panel.max_w(std::max(px(200), std::min(viewport.width - px(16), px(kMaxWidth))))
        .max_h(std::min(viewport.height - px(16), px(320)))
        .overflow_y_scroll()
        .child(content_(window, app));
    // Under the element's own id, which keeps the popovers' panels apart.
    panel_ = pui::into_any_element(pui::div().id(id_).child(std::move(panel)));
    const pui::Size<Pixels> size =
        panel_.layout_as_root({pui::AvailableSpace::min_content(), pui::AvailableSpace::min_content()}, window, app);
    // Above needs 8 px to spare: with the range at y 100, a panel 92 high goes above with its top
    // at 8, and one 93 high goes under the range's last row.
    const Pixels top = size.height <= start->y - px(8) ? start->y - size.height : bottom;
    const Pixels left = size.width <= viewport.width - start->x - px(8) ? start->x : end->x - size.width;
    drawn_ = pui::Bounds<Pixels>{{left, top}, size};
    // The panel was laid out as a root of its own, so it is moved by the difference to the chosen
    // place. Paint must apply the same shift, or the drawing would part from the prepainted areas.
    shift_ = pui::Point<Pixels>{left, top} - panel_.bounds(window).origin;
    window.with_element_offset(shift_, [&] { panel_.prepaint(window, app); });
    if (on_drawn_) on_drawn_(*drawn_, app);
}

void HoverPopoverElement::paint(pui::Bounds<Pixels>, pui::Window& window, pui::App& app) {
    if (!drawn_) return;
    window.with_element_offset(shift_, [&] { panel_.paint(window, app); });
    // Capture lets this see the press before the elements under it, and the press is not stopped,
    // so it still reaches them. The handler shares ownership of the flag, and since a plain bool
    // notifies nobody, it asks for the redraw itself.
    window.on_mouse_event<pui::MouseDownEvent>(
        [open = open_, rect = *drawn_](const pui::MouseDownEvent& e, pui::DispatchPhase phase, pui::Window& w, pui::App&) {
            if (phase != pui::DispatchPhase::Capture || rect.contains(e.position) || !*open) return;
            *open = false;
            w.refresh();
        });
}

}  // namespace quenril::input
