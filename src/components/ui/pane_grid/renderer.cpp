/*
 * Turns the pane tree into nested flex boxes, handing the pixel size of a node down from `render`
 * through `render_node` and `render_split` until a pane is reached. The sizes start from the
 * grid's own box, which a probe element measures during layout and stores for the next frame. A
 * drag is state kept between frames: a press on a handle records the split, the next render puts
 * move and release listeners on the root, and these emit the new ratio and the end of the drag.
 * `title_bar_boxes` walks the same tree with the same size arithmetic without drawing, so a change
 * to padding or split geometry has to reach both paths.
 */
#include "src/components/ui/pane_grid/renderer.hpp"

#include "platform/text/unicode.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/pane_grid/pane.hpp"
#include "src/data/pane_layout/pane_tree_ops.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using data::PaneNode;

namespace {

// Neither side of a split can be dragged below a tenth of its length.
constexpr float kMinRatio = 0.1f;
constexpr float kMaxRatio = 0.9f;
// The handle is this thick and overlaps each neighbour by half of it, taking no room.
constexpr float kHandleThickness = 8.0f;

}  // namespace

// The move is measured from the press, not from the previous event, so overshooting a limit adds
// up to nothing and returning the pointer restores the start ratio. With a start of 0.5 and an
// extent of 800, 80 px to the right gives 0.6, and 400 px gives 1.0, cut to 0.9.
std::optional<float> resized_ratio(const ResizeState& state, pui::Point<pui::Pixels> position) {
    // The finite test also catches NaN, which a comparison with 0 would let through.
    if (!std::isfinite(state.extent) || state.extent <= 0.0f) return std::nullopt;
    const float delta =
        state.side_by_side ? position.x.value - state.start_position.x.value : position.y.value - state.start_position.y.value;
    return std::min(kMaxRatio, std::max(kMinRatio, state.start_ratio + delta / state.extent));
}

PaneGridRenderer::PaneGridRenderer(pui::Entity<data::PaneGrid> grid_, pui::Context<PaneGridRenderer>& cx)
    : grid(std::move(grid_)) {
    grid_observation_ =
        cx.observe(grid, [](PaneGridRenderer& self, const pui::Entity<data::PaneGrid>& grid, pui::Context<PaneGridRenderer>& cx) {
        // A tree that changed drops the panels of panes gone or of another kind.
            if (const auto& tree = grid.read(cx).model.layout()) prune_panels(*self.panels, *tree, pane_module_registry(cx));
            // Outside the test above, so a change that leaves the grid without a layout is drawn
            // too.
            cx.notify();
        });
}

pui::Entity<PaneGridRenderer> new_pane_grid_view(pui::App& app, const pui::Entity<data::PaneGrid>& grid) {
    return app.new_entity<PaneGridRenderer>([&](pui::Context<PaneGridRenderer>& cx) { return PaneGridRenderer(grid, cx); });
}

void PaneGridRenderer::set_layout(PaneNode tree, pui::App& app) {
    data::update_pane_grid(grid, app, [&](data::PaneGridModel& model) { model.set_layout(std::move(tree)); });
}

// Sets the fields and redraws; panels already in the map are not touched here.
void PaneGridRenderer::apply_display_settings(std::string zone, bool sound, pui::Context<PaneGridRenderer>& cx) {
    timezone = std::move(zone);
    sound_enabled = sound;
    cx.notify();
}

PaneEventSender pane_event_sender(pui::WeakEntity<PaneGridRenderer> renderer) {
    return [renderer](PaneGridEvent event, pui::App& app) {
        // The closure runs after the caller has returned, so it owns the event. Its handle is weak
        // and does not keep the view alive.
        app.defer([renderer, event = std::move(event)](pui::App& app) {
            (void)renderer.update(app, [&](PaneGridRenderer&, pui::Context<PaneGridRenderer>& cx) { cx.emit(event); });
        });
    };
}

// Asks for no redraw, unlike the display settings.
void PaneGridRenderer::set_agent_context(std::shared_ptr<const platform::json::Value> snapshot) {
    agent_context = std::move(snapshot);
}

// The result points into the shared map: do not hold it across anything that may prune panels.
const PanelRecord* PaneGridRenderer::panel_for(std::string_view pane_id) const {
    const auto found = panels->find(pane_id);
    return found == panels->end() ? nullptr : &found->second;
}

// Gives null when the pane has no live panel, when its kind is not registered, and when that kind
// offers no chart panel.
std::shared_ptr<ChartMenuHost> PaneGridRenderer::chart_panel_for(std::string_view pane_id, pui::App& app) const {
    const auto* record = panel_for(pane_id);
    if (!record) return nullptr;
    const auto* entry = pane_module_registry(app).named(record->kind);
    return entry && entry->chart_panel ? entry->chart_panel(*record) : nullptr;
}

std::optional<std::string> PaneGridRenderer::module_kind_of(std::string_view pane_id, pui::App& app) const {
    const auto& tree = grid.read(app).model.layout();
    if (!tree) return std::nullopt;
    const auto node = data::pane_tree_find_node(*tree, pane_id);
    if (!node) return std::nullopt;
    // The id of a split is found in the tree as well, but has no module kind.
    const auto* pane = std::get_if<data::PaneNode::Pane>(&node->node);
    if (!pane) return std::nullopt;
    // A pane without a type reads as "empty".
    return platform::text::to_lower(pane->data.type.value_or("Empty"));
}

void notify_pane_grid(const pui::WeakEntity<PaneGridRenderer>& renderer, pui::App& app) {
    (void)renderer.update(app, [](PaneGridRenderer&, pui::Context<PaneGridRenderer>& cx) { cx.notify(); });
}

platform::json::Object PaneGridRenderer::market_data_snapshot(pui::App& app) const {
    platform::json::Object out;
    // The arrays are inserted first, so one that no panel reports to is still present, as an empty
    // array.
    for (auto array : kSnapshotArrays) out.insert(std::string(array), platform::json::Array{});
    const auto& registry = pane_module_registry(app);
    for (const auto& [id, record] : *panels) {
        const auto* entry = registry.named(record.kind);
        // A kind takes part when it names both the array it belongs in and the function that reads
        // its state.
        if (!entry || !entry->snapshot_array || !entry->snapshot) continue;
        auto* array = out.find(*entry->snapshot_array);
        // An entry naming an array outside `kSnapshotArrays` is left out rather than adding a new
        // key.
        if (!array || !array->as_array()) continue;
        platform::json::Object item;
        item.insert("pane_id", id);
        item.insert("type", entry->snapshot_type);
        item.insert("data", entry->snapshot(record, app));
        array->as_array()->push_back(std::move(item));
    }
    return out;
}

namespace {

// Keeps the grid's box (its padding included) as the frame lays it out, and draws the grid again
// when it changes: the panes are sized from it, not from the window they sit in.
pui::AnyElement box_probe(pui::WeakEntity<PaneGridRenderer> grid) {
    // Positioned absolutely over the full box, so it takes no space from the panes and its bounds
    // include the padding.
    return pui::into_any_element(pui::canvas(
                                     [grid = std::move(grid)](pui::Bounds<pui::Pixels> bounds, pui::Window&, pui::App& app) {
                                         (void)grid.update(app, [&](PaneGridRenderer& self, pui::Context<PaneGridRenderer>& cx) {
                                             // Ends the cycle: a new size asks for another frame,
                                             // and that frame measures the same size and stops
                                             // here.
                                             if (self.box == bounds.size) return;
                                             self.box = bounds.size;
                                             cx.notify();
                                         });
                                     },
                                     [](pui::Bounds<pui::Pixels>, pui::Window&, pui::App&) {})
                                     .absolute()
                                     .top(pui::px(0))
                                     .left(pui::px(0))
                                     .size_full());
}

}  // namespace

pui::AnyElement PaneGridRenderer::render(pui::Window& window, pui::Context<PaneGridRenderer>& cx) {
    const auto& colors = quenril::Theme::global(cx).colors;
    const auto& model = grid.read(cx).model;
    if (!model.layout()) {
        return pui::into_any_element(pui::div()
                                         .id("pane-grid")
                                         .size_full()
                                         .flex()
                                         .items_center()
                                         .justify_center()
                                         .bg(colors.background)
                                         .text_color(colors.muted_foreground)
                                         .child("No layout loaded"));
    }
    // The panes share the grid's box inside its padding, on either path.
    const auto outer = box.value_or(window.viewport_size());
    // A box narrower than the two paddings (8 px) gives 0, not a negative width for the panes. A
    // box 1280 wide leaves 1272.
    const float inner_w = std::max(outer.width.value - 2 * kGridPadding, 0.0f);
    const float inner_h = std::max(outer.height.value - 2 * kGridPadding, 0.0f);
    auto root = pui::div()
                    .id("pane-grid")
                    .relative()
                    .size_full()
                    .bg(colors.background)
                    .p(pui::px(kGridPadding))
                    .child(box_probe(cx.weak_entity()));

    // A maximised id that is no longer in the tree falls through to the full layout.
    if (const auto& maximized = model.maximized_pane()) {
        if (auto subtree = data::pane_tree_find_node(*model.layout(), *maximized)) {
            return pui::into_any_element(std::move(root).child(pui::div()
                                                                   .size_full()
                                                                   .min_w(pui::px(0))
                                                                   .flex_grow(0)
                                                                   .flex_shrink(0)
                                                                   .overflow_hidden()
                                                                   .child(render_node(*subtree, inner_w, inner_h, window, cx))));
        }
    }
    // Attached to the root while a drag is on, so the drag continues when the pointer leaves the
    // thin handle.
    if (resize) {
        root.on_mouse_move(cx.listener(
            [](PaneGridRenderer& self, const pui::MouseMoveEvent& event, pui::Window&, pui::Context<PaneGridRenderer>& cx) {
                // These listeners belong to the last drawn frame, so the drag may have ended
                // before they are replaced.
                if (!self.resize) return;
                if (auto ratio = resized_ratio(*self.resize, event.position))
                    cx.emit(PaneGridEvent{ResizeSplit{self.resize->split_id, *ratio}});
            }));
        root.on_mouse_up(pui::MouseButton::Left, cx.listener([](PaneGridRenderer& self, const pui::MouseUpEvent&, pui::Window&,
                                                                pui::Context<PaneGridRenderer>& cx) {
            // A second release before the redraw finds no state and emits no second end event.
            if (!self.resize) return;
            self.resize.reset();
            cx.emit(PaneGridEvent{ResizeSplitEnd{}});
            cx.notify();
        }));
    }
    return pui::into_any_element(std::move(root).child(render_node(*model.layout(), inner_w, inner_h, window, cx)));
}

pui::AnyElement PaneGridRenderer::render_node(const PaneNode& node, float width, float height, pui::Window& window,
                                              pui::Context<PaneGridRenderer>& cx) {
    if (const auto* split = std::get_if<PaneNode::Split>(&node.node)) return render_split(*split, width, height, window, cx);
    // A node that is not a split must hold a pane, as `std::get` throws otherwise.
    return render_pane(std::get<PaneNode::Pane>(node.node), width, height, window, cx);
}

pui::AnyElement PaneGridRenderer::render_split(const PaneNode::Split& split, float width, float height, pui::Window& window,
                                               pui::Context<PaneGridRenderer>& cx) {
    // The axis names the direction of the dividing line: Vertical puts the sides next to each
    // other.
    const bool side_by_side = split.axis == data::Axis::Vertical;
    const float r = split.ratio;
    const float extent = side_by_side ? width : height;
    const SplitSides sides = split_sides(split, width, height);
    // The two parts add up to 1 and the handle takes no net room, so the sides fill the container.
    // The zero minimum sizes keep wide content from pushing a side beyond its share.
    auto wrapper = [&](float part, const PaneNode& child, float w, float h) {
        return pui::div()
            .flex_basis(pui::relative(part))
            .flex_grow(1)
            .flex_shrink(0)
            .min_w(pui::px(0))
            .min_h(pui::px(0))
            .overflow_hidden()
            .child(render_node(child, w, h, window, cx));
    };

    auto handle = pui::div().id(fmt::format("split-handle-{}", split.id));
    // The negative margins cancel the thickness, 8 - 4 - 4 = 0, leaving the handle lying over 4 px
    // of each side.
    if (side_by_side) {
        handle.w(pui::px(kHandleThickness))
            .h(pui::full())
            .ml(pui::px(-kHandleThickness / 2))
            .mr(pui::px(-kHandleThickness / 2))
            .cursor(pui::CursorStyle::ResizeColumn);
    } else {
        handle.h(pui::px(kHandleThickness))
            .w(pui::full())
            .mt(pui::px(-kHandleThickness / 2))
            .mb(pui::px(-kHandleThickness / 2))
            .cursor(pui::CursorStyle::ResizeRow);
    }
    handle.flex_shrink(0).on_mouse_down(
        pui::MouseButton::Left,
        cx.listener([id = split.id, r, extent, side_by_side](PaneGridRenderer& self, const pui::MouseDownEvent& event,
                                                             pui::Window&, pui::Context<PaneGridRenderer>& cx) {
            // Ratio and extent are those of the drawn frame, captured by value. They stay fixed
            // during the drag, while the ratio in the tree may change with the emitted events.
            self.resize = ResizeState{id, event.position, r, extent, side_by_side};
            cx.notify();  // the grid's root takes the move and release listeners
        }));

    auto container = pui::div().size_full().flex();
    if (side_by_side) container.flex_row();
    else container.flex_col();
    return pui::into_any_element(
        std::move(container)
            .child(wrapper(r, *split.a, sides.a_width, sides.a_height))
            .child(std::move(handle))
            .child(wrapper(1.0f - r, *split.b, sides.b_width, sides.b_height)));
}

// With the Vertical axis, 1272 x 792 at 0.75 gives a first side 954 wide and a second one 318 wide
// starting at x = 954, both 792 high.
SplitSides split_sides(const PaneNode::Split& split, float width, float height) {
    const float r = split.ratio;
    if (split.axis == data::Axis::Vertical) return {width * r, height, width * r, 0.0f, width * (1.0f - r), height};
    return {width, height * r, 0.0f, height * r, width, height * (1.0f - r)};
}

namespace {

// `x` and `y` are the node's origin in the grid's box. The first side keeps it and the second is
// shifted by its offset, so bars come out in tree order, first side before second.
void collect_title_bars(const PaneNode& node, float x, float y, float width, float height, std::vector<TitleBarBox>& out) {
    if (const auto* split = std::get_if<PaneNode::Split>(&node.node)) {
        const SplitSides sides = split_sides(*split, width, height);
        collect_title_bars(*split->a, x, y, sides.a_width, sides.a_height, out);
        collect_title_bars(*split->b, x + sides.b_x, y + sides.b_y, sides.b_width, sides.b_height, out);
        return;
    }
    // Inside the pane's padding and its container's top border.
    out.push_back({x, y + kPanePadding + 1.0f, width, kPaneTitleBarHeight});
}

}  // namespace

// `width` and `height` are the full box with its padding, which is taken off here as in `render`.
// A pane at the top gets its bar at y = 4 + 3 + 1 = 8, ending at 41, the value of
// `kTopTitleBarsEnd`.
std::vector<TitleBarBox> title_bar_boxes(const data::PaneGridModel& model, float width, float height) {
    std::vector<TitleBarBox> out;
    if (!model.layout()) return out;
    const float inner_w = std::max(width - 2 * kGridPadding, 0.0f), inner_h = std::max(height - 2 * kGridPadding, 0.0f);
    // Holds the found subtree for as long as the walk below refers to it. It stays empty for an
    // unknown id, and the whole layout is used, the same fallback as in `render`.
    std::optional<PaneNode> maximised;
    if (const auto& id = model.maximized_pane()) maximised = data::pane_tree_find_node(*model.layout(), *id);
    collect_title_bars(maximised ? *maximised : *model.layout(), kGridPadding, kGridPadding, inner_w, inner_h, out);
    return out;
}

}  // namespace orvane::ui
