/*
 * Builds the sheet as nested layers: an anchored box below the top offset, an overlay that fills
 * the rest of the viewport, and the panel pinned to one edge of that overlay. The setters collect
 * the parts, and `render` moves them into the element tree, so a `Sheet` is rendered once.
 * `placed` gives the panel its resting geometry, and `slid` then overrides one offset while the
 * animation runs. The ways of closing meet in `close`, which holds the handler through a shared
 * pointer because events arrive after the `Sheet` value is gone.
 */
#include "quenril/src/sheet.hpp"

#include <chrono>
#include <utility>

#include "platform/ui/animation.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

namespace {

// Shorter than the default 350 px panel, so such a panel starts with 250 px already inside the
// overlay.
constexpr float kSheetSlide = 100.0f;
constexpr auto kAnimation = std::chrono::milliseconds(150);

void close(const std::shared_ptr<const Sheet::CloseHandler>& on_close, pui::Window& window, pui::App& app) {
    // The caller's handler runs before the root is told to close the sheet. It gets a default
    // `ClickEvent`, since Escape and an overlay press have no click to pass on; a null pointer
    // means no handler was set.
    if (on_close) (*on_close)(pui::ClickEvent{}, window, app);
    Root::update_in_window(window, app,
                           [](Root& root, pui::Window& window, pui::Context<Root>& cx) { root.close_sheet(window, cx); });
}

// Size, offsets and the border on the inner side, by the edge the panel is attached to.
pui::Div placed(pui::Div panel, SheetPlacement placement, pui::Length size) {
    // The panel is pinned on its own edge and on the two edges beside it, while the opposite edge
    // stays unset. That leaves `size` in charge of the depth and lets `slid` move the panel
    // without stretching it.
    switch (placement) {
        case SheetPlacement::Top: return std::move(panel).w_full().h(size).top(px(0)).left(px(0)).right(px(0)).border_b();
        case SheetPlacement::Bottom: return std::move(panel).w_full().h(size).bottom(px(0)).left(px(0)).right(px(0)).border_t();
        case SheetPlacement::Left: return std::move(panel).w(size).h_full().top(px(0)).bottom(px(0)).left(px(0)).border_r();
        case SheetPlacement::Right: return std::move(panel).w(size).h_full().top(px(0)).bottom(px(0)).right(px(0)).border_l();
    }
    // Reached only for a value outside the four enumerators. The moves above sit inside return
    // statements, so `panel` is still intact here.
    return panel;
}

// The panel's offset on its own edge, −100 px at the start and flush at the end.
pui::Div slid(pui::Div panel, SheetPlacement placement, float p) {
    // Linear in p: 0.25 gives −75 px and 0.5 gives −50 px.
    const pui::Pixels offset = px(-kSheetSlide + kSheetSlide * p);
    // Replaces the zero offset that `placed` set on the same edge, so both switches must agree on
    // the edge for each placement.
    switch (placement) {
        case SheetPlacement::Top: return std::move(panel).top(offset);
        case SheetPlacement::Bottom: return std::move(panel).bottom(offset);
        case SheetPlacement::Left: return std::move(panel).left(offset);
        case SheetPlacement::Right: return std::move(panel).right(offset);
    }
    return panel;
}

}  // namespace

Sheet Sheet::size(pui::Length size) && {
    size_ = size;
    return std::move(*this);
}
// Moves the top of the overlay down and takes the same amount off its height, so the bottom still
// meets the viewport's edge.
Sheet Sheet::top_offset(pui::Pixels offset) && {
    top_offset_ = offset;
    return std::move(*this);
}
// Without the overlay the layer is drawn transparent and gets no mouse handler, so
// `close_on_overlay_click` has no effect.
Sheet Sheet::overlay(bool on) && {
    overlay_ = on;
    return std::move(*this);
}
Sheet Sheet::close_on_overlay_click(bool on) && {
    close_on_overlay_click_ = on;
    return std::move(*this);
}
Sheet Sheet::placement(SheetPlacement placement) && {
    placement_ = placement;
    return std::move(*this);
}
// Shared so that the close button, the Escape action and the overlay can each keep a copy. The
// handler must be callable, since `close` tests only the pointer.
Sheet Sheet::on_close(CloseHandler handler) && {
    on_close_ = std::make_shared<const CloseHandler>(std::move(handler));
    return std::move(*this);
}
Sheet Sheet::focus_handle(pui::FocusHandle handle) && {
    focus_handle_ = std::move(handle);
    return std::move(*this);
}

pui::AnyElement Sheet::render(pui::Window& window, pui::App& app) && {
    const Theme& theme = Theme::global(app);
    const auto& c = theme.colors;
    const pui::Size<pui::Pixels> viewport = window.viewport_size();
    // A local copy for the lambdas to capture, so that none of them refers back to this `Sheet`.
    const auto on_close = on_close_;

    auto header = pui::div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .justify_between()
                      .pl(rems(1))
                      .pr(rems(0.75f))
                      .p_y(rems(0.5f))
                      .w_full()
                      .font_weight(600);
    if (title_) header.child(std::move(*title_));
    else header.child(pui::div());
    header.child(
        Button("close")
            .variant(ButtonVariant::Kind::Ghost)
            .size(ComponentSize::small())
            .icon(IconName::Close)
            .on_click([on_close](const pui::ClickEvent&, pui::Window& window, pui::App& app) { close(on_close, window, app); }));

    // The panel is a column in which only the middle part scrolls: the header and footer sit
    // outside the `Scrollable`, and `flex_1` gives the content the height they leave. The key
    // context and tracked focus tie the `Cancel` action to the panel.
    auto panel = pui::div()
                     .id("sheet")
                     .key_context("Sheet")
                     .track_focus(focus_handle_)
                     .flex()
                     .flex_col()
                     .absolute()
                     .occlude()
                     .bg(c.background)
                     .border_color(c.border)
                     .shadow(shadow_xl())
                     .on_action<ui::Cancel>([on_close](const ui::Cancel&, pui::Window& window, pui::App& app) {
                         // Lets the action travel on to further handlers even though the sheet
                         // closes on it.
                         app.propagate();
                         close(on_close, window, app);
                     })
                     .child(std::move(header))
                     .child(Scrollable(std::move(pui::div().flex_1().child(pui::div()
                                                                               .id("sheet-content")
                                                                               .flex()
                                                                               .flex_col()
                                                                               .p_x(rems(1))
                                                                               .p_y(rems(0.75f))
                                                                               .children(std::move(children_)))),
                                       ScrollAxes::Both));
    if (footer_)
        panel.child(pui::div()
                        .flex()
                        .flex_row()
                        .items_center()
                        .justify_between()
                        .p_x(rems(1))
                        .p_y(rems(0.75f))
                        .w_full()
                        .child(std::move(*footer_)));
    // Done after the children are added; the panel is moved in and handed back with its edges,
    // size and border set.
    panel = placed(std::move(panel), placement_, size_);

    // Sized to end at the bottom of the viewport: with a height of 800 px and the default offset
    // of 34 px, the layer is 766 px high and starts at y = 34. It occludes what lies beneath even
    // when it is transparent.
    auto overlay =
        pui::div().w(viewport.width).h(viewport.height - top_offset_).occlude().bg(overlay_ ? c.overlay : theme.transparent);
    if (overlay_)
        overlay.id("sheet-overlay")
            .on_any_mouse_down(
                [on_close, closes = close_on_overlay_click_](const pui::MouseDownEvent& e, pui::Window& window, pui::App& app) {
                    // Comes before the button test, so a right or middle press on the overlay is
                    // also stopped here, although only a left one can close the sheet.
                    app.stop_propagation();
                    if (e.button == pui::MouseButton::Left && closes) close(on_close, window, app);
                });
    // Copied out because the animation callback runs with its own progress values and should not
    // depend on this `Sheet`.
    const SheetPlacement placement = placement_;
    overlay.child(std::move(panel).with_animation("slide", pui::Animation(kAnimation), [placement](pui::Div panel, float p) {
        return slid(std::move(panel), placement, p);
    }));
    return pui::into_any_element(pui::anchored().position({px(0), top_offset_}).child(std::move(overlay)));
}

}  // namespace quenril
