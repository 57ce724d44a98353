/*
 * Starts a pane drag and draws the picture that follows the pointer. `start_pane_drag` writes the
 * pane's id into the shared cell, asks for a redraw and moves the preview into a new entity, whose
 * release empties the cell again. `render` derives the pane's kind from the stored title, which
 * decides between a market badge and a plain title, and then stacks title bar and body in a frame
 * of the pane's size. The cell is written without a null check, so the caller must set `drag_cell`
 * before starting a drag.
 */
#include "src/components/ui/pane_grid/drag_view.hpp"

#include "platform/text/unicode.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/pane_grid/market_choice.hpp"
#include "src/components/ui/pane_grid/pane.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

// The short tag beside the market badge, or nothing for a kind without one. The comparison is
// exact and in lower case, so `render` lowers the title first: "Orderbook" becomes "orderbook" and
// gives "OB". A chart has no tag here because `render` shows its interval instead.
std::optional<std::string_view> drag_chip(std::string_view kind) {
    if (kind == "tape" || kind == "trades") return "TRADES";
    if (kind == "agent") return "AGENT";
    if (kind == "orderbook") return "OB";
    if (kind == "execution" || kind == "tradedesk") return "DESK";
    return std::nullopt;
}

}  // namespace

pui::Entity<DragView> start_pane_drag(const PaneDragValue& value, DragView preview, pui::Window& window, pui::App& app) {
    *preview.drag_cell = value.pane_id;
    // Asked for after the cell is written, so that the redraw finds the pane marked as dragged.
    window.refresh();
    // The builder captures `preview` by reference, so it has to run before this function returns.
    return app.new_entity<DragView>([&](pui::Context<DragView>& cx) {
        // However the drag ends, the grid stops drawing the pane as dragged.
        cx.on_release([](DragView& view, pui::App&) { view.drag_cell->reset(); });
        // The move takes the preview's share of `drag_cell` along, which lets the release handler
        // empty the same optional that was filled above. `preview.drag_cell` is null from here on,
        // so the id has to be written before the entity is made.
        return std::move(preview);
    });
}

pui::AnyElement DragView::render(pui::Window&, pui::Context<DragView>& cx) {
    const auto& theme = quenril::Theme::global(cx);
    const auto& c = theme.colors;
    // Just the fields the title helpers need, rebuilt from the preview's strings: "Agent" gives
    // the kind "agent", and "Select Module" marks the pane as empty.
    PaneView pane;
    pane.module_type = title;
    pane.kind = platform::text::to_lower(title);
    pane.empty = title == "Select Module";
    pane.zone = time_zone;
    // Unlike the pane's own title bar, the preview shows an agent's market too.
    const bool market_bound = pane.kind == "agent" || is_market_bound(pane.kind);

    // Zero basis and zero minimum width let this side become narrower than its content and clip
    // it, so a long title gives way and the icons on the right keep their place.
    auto left = pui::div()
                    .flex()
                    .flex_row()
                    .flex_grow(1)
                    .flex_shrink(1)
                    .flex_basis(pui::px(0))
                    .min_w(pui::px(0))
                    .gap(pui::px(6))
                    .items_center()
                    .overflow_hidden();
    if (market_bound) {
        // The fixed part "drag" gives the circles ids such as "ex-icon-drag", apart from those of
        // a badge built with another id part.
        left.child(market_badge("drag", exchange, symbol));
        if (auto chip = drag_chip(pane.kind)) {
            left.child(pui::div()
                           .flex_shrink(0)
                           .pl(pui::px(4))
                           .pr(pui::px(4))
                           .pt(pui::px(1))
                           .pb(pui::px(1))
                           .bg(c.background.opacity(0.2f))
                           .border_1()
                           .border_color(c.primary_foreground.opacity(0.4f))
                           .text_size(pui::px(10))
                           .font_weight(700)
                           .text_color(c.primary_foreground)
                           .child(std::string(*chip)));
        }
        // `drag_chip` returned nothing for a chart, so the thin divider follows the badge directly
        // and sets the interval off from it.
        if (pane.kind == "chart") {
            left.child(
                pui::div().w(pui::px(1)).h(pui::px(14)).bg(c.border.opacity(0.6f)).flex_shrink(0).ml(pui::px(2)).mr(pui::px(2)));
            left.child(pui::div()
                           .pl(pui::px(8))
                           .pr(pui::px(8))
                           .pt(pui::px(1))
                           .pb(pui::px(1))
                           .bg(c.background)
                           .text_size(pui::px(11))
                           .font_weight(700)
                           .text_color(c.primary)
                           .child(interval));
        }
    } else {
        left.child(pui::div()
                       .min_w(pui::px(0))
                       .whitespace_nowrap()
                       .overflow_hidden()
                       .truncate()
                       .text_size(pui::rems(0.875f))
                       .font_weight(500)
                       .child(pane_title_text(pane)));
    }

    // Pictures of the title bar's buttons, with no ids or handlers: they make the preview look
    // like the pane but do not react.
    auto icons = pui::div().flex().flex_row().items_center().gap(pui::px(4));
    for (auto name :
         {quenril::IconName::LayoutDashboard, quenril::IconName::Settings, quenril::IconName::Maximize, quenril::IconName::Close})
        icons.child(quenril::Icon::from_name(name)
                        .with_size(quenril::ComponentSize::px(14))
                        .with_text_color(c.primary_foreground.opacity(0.85f)));

    // `relative` makes this box the reference for the absolute layer added last, which therefore
    // covers the body and not the title bar.
    auto body = pui::div()
                    .flex_grow(1)
                    .flex_shrink(1)
                    .flex_basis(pui::px(0))
                    .w(pui::full())
                    .min_h(pui::px(0))
                    .overflow_hidden()
                    .relative();
    if (content) body.child(content);
    else body.child(pui::div().size_full().flex().items_center().justify_center().child(title));
    body.child(pui::div().absolute().inset(pui::px(0)));

    const std::vector<pui::BoxShadow> shadow{{pui::Hsla{0, 0, 0, 0.1f}, {pui::px(0), pui::px(10)}, pui::px(15), pui::px(-3)},
                                             {pui::Hsla{0, 0, 0, 0.1f}, {pui::px(0), pui::px(4)}, pui::px(6), pui::px(-4)}};
    // The padding keeps the bordered frame 4 px inside the preview's box on each side. Within the
    // frame the body is the part that grows, taking the height the title bar leaves.
    return pui::into_any_element(
        // Drawn over the window, outside the root's tree: the root's font is set again.
        pui::div()
            .id("pane-drag-preview")
            .w(pui::px(width))
            .h(pui::px(height))
            .p(pui::px(4))
            .font_family(theme.font_family)
            .child(pui::div()
                       .size_full()
                       .bg(c.background)
                       .text_color(c.foreground)
                       .border_2()
                       .border_color(c.primary)
                       .shadow(shadow)
                       .overflow_hidden()
                       .flex()
                       .flex_col()
                       .child(pui::div()
                                  .w(pui::full())
                                  .h(pui::px(kPaneTitleBarHeight))
                                  .pl(pui::px(8))
                                  .pr(pui::px(8))
                                  .flex()
                                  .flex_row()
                                  .items_center()
                                  .justify_between()
                                  .bg(c.primary)
                                  .text_color(c.primary_foreground)
                                  .border_b()
                                  .border_color(c.border)
                                  .child(std::move(left))
                                  .child(std::move(icons)))
                       .child(std::move(body))));
}

}  // namespace orvane::ui
