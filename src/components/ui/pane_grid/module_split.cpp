/*
 * Draws the split grid from one piece of lasting state, the hover map. Each build reads the pane's
 * entry, paints the cells from it and attaches handlers that rewrite or erase that entry and then
 * call `redraw`, so the next build shows the change. A press does not go through the map: the cell
 * passes its own row and column straight to `on_choose`.
 */
#include "src/components/ui/pane_grid/module_split.hpp"

#include "quenril/src/theme/theme.hpp"

#include <fmt/format.h>

namespace orvane::ui {

namespace pui = platform::ui;

pui::AnyElement module_split(const std::string& pane_id, std::shared_ptr<SplitHoverMap> hover, ModuleSplitHandlers handlers,
                             const pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    // A pane without an entry gets {0, 0}. Cells count from 1, so that pair lights none of them.
    // The pair is copied here, so later changes to the map show only at the next build.
    const auto found = hover->find(pane_id);
    const auto lit = found == hover->end() ? std::pair<std::uint32_t, std::uint32_t>{0, 0} : found->second;

    auto rows = pui::div().flex().flex_col();
    for (std::uint32_t r = 1; r <= kModuleSplitSide; ++r) {
        auto row = pui::div().flex().flex_row();
        for (std::uint32_t col = 1; col <= kModuleSplitSide; ++col) {
            // A cell is lit when neither its row nor its column lies beyond the hovered one: with
            // {2, 3} stored, rows 1 to 2 of columns 1 to 3 are filled, six cells in all.
            row.child(pui::div()
                          .id(fmt::format("matrix-cell-{}-{}", r, col))
                          .size(pui::px(50))
                          .border_1()
                          .border_color(c.primary)
                          .cursor_pointer()
                          .bg(r <= lit.first && col <= lit.second ? c.primary.opacity(0.6f) : c.background)
                          .on_mouse_move([hover, pane_id, r, col, redraw = handlers.redraw](const pui::MouseMoveEvent&,
                                                                                            pui::Window&, pui::App& app) {
                              // The outer panel also listens for moves and erases the entry.
                              // Without this stop, a move over a cell would set the highlight and
                              // lose it again at once.
                              app.stop_propagation();
                              // Indexing creates a {0, 0} entry for a pane not yet in the map,
                              // which equals no cell, so the first move always goes on to store
                              // and redraw. Further moves within the same cell return early and
                              // cost no redraw.
                              auto& entry = (*hover)[pane_id];
                              if (entry == std::pair{r, col}) return;
                              entry = {r, col};
                              redraw(app);
                          })
                          .on_mouse_down(pui::MouseButton::Left,
                                         [r, col, choose = handlers.on_choose](const pui::MouseDownEvent&, pui::Window& window,
                                                                               pui::App& app) { choose(r, col, window, app); }));
        }
        rows.child(std::move(row));
    }

    auto grid = pui::div()
                    .id("matrix-grid")
                    .border_1()
                    .border_color(c.primary)
                    .on_mouse_down_out(
                        [hover, pane_id, redraw = handlers.redraw](const pui::MouseDownEvent&, pui::Window&, pui::App& app) {
                            hover->erase(pane_id);
                            redraw(app);
                        })
                    .child(std::move(rows));

    return pui::into_any_element(
        pui::div()
            .id("module-split")
            .flex()
            .flex_col()
            .p(pui::px(8))
            .gap(pui::px(4))
            .bg(c.background)
            .text_color(c.foreground)
            .on_mouse_move([hover, pane_id, redraw = handlers.redraw](const pui::MouseMoveEvent&, pui::Window&, pui::App& app) {
                // Reached by moves over the title, the text or the padding. The count returned by
                // erase limits the redraw to the move that really removed a highlight.
                if (hover->erase(pane_id) > 0) redraw(app);
            })
            .child(pui::div().id("module-split-title").text_size(pui::rems(0.875f)).font_weight(500).child("Module Split"))
            .child(pui::div().text_size(pui::rems(0.75f)).text_color(c.muted_foreground).child("Split module layout"))
            .child(pui::div().h(pui::px(4)))
            .child(pui::div()
                       .flex_grow(1)
                       .flex_shrink(1)
                       .flex_basis(pui::px(0))
                       .flex()
                       .items_center()
                       .justify_center()
                       .child(std::move(grid))));
}

}  // namespace orvane::ui
