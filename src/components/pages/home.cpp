/*
 * Turns pane commands into edits of a pane grid's layout tree and hosts the grid as a page.
 * Commands come from the grid's own events, from the page's methods, or from free functions that
 * reach the page last registered as the home view. They meet in HomePage::apply_command, where
 * apply_pane_command changes the model and its result decides whether the layout change is
 * announced; the page passes that announcement on as HomeLayoutChanged. Live panels sit in a map
 * keyed by pane id beside the tree, so swapping panes or handing a grid over to another page has
 * to move those records too.
 */
#include "src/components/pages/home.hpp"

#include "platform/log/log.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/chart_tools/chart_tool_registry.hpp"
#include "src/data/pane_layout/pane_tree_ops.hpp"

namespace orvane::ui {

namespace pui = platform::ui;
using data::PaneNode;

namespace {

constexpr std::string_view kHomeLog = "orvane::home";

// Joins the lambdas into one overload set for std::visit. A command type without a matching lambda
// fails to compile, so a new command cannot be forgotten here.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Both records are taken out before either goes back, because an insert under a key still in use
// would be rejected. With a record under "p1" and none under "p2", swapping the two leaves it
// under "p2" and nothing under "p1".
void swap_panel_records(PanelMap& panels, const std::string& a, const std::string& b) {
    auto first = panels.extract(a);
    auto second = panels.extract(b);
    if (!first.empty()) {
        first.key() = b;
        panels.insert(std::move(first));
    }
    if (!second.empty()) {
        second.key() = a;
        panels.insert(std::move(second));
    }
}

}  // namespace

// Returns true when the caller should announce a layout change, not whether the model changed:
// focus, maximise and each resize step alter the model and still return false. Tree edits are made
// on a clone, so a command that stops halfway leaves the model's layout as it was. `refusal` may
// be null; it is filled only when the new tree is turned down for its depth.
bool apply_pane_command(data::PaneGridModel& model, std::optional<std::string>& dragged_pane, const HomePaneCommand& command,
                        std::optional<std::string>* refusal) {
    if (!model.layout()) return false;
    PaneNode tree = model.layout()->clone();
    auto install = [&](PaneNode next) {
        // Judges the step from the current tree to the new one, so it must run before set_layout
        // replaces the current tree.
        if (data::step_outgrows_layout_file(*model.layout(), next)) {
            if (refusal) *refusal = std::string(data::kTreeTooDeepForLayoutFile);
            return false;
        }
        model.set_layout(std::move(next));
        return true;
    };
    return std::visit(
        Overloaded{
            [&](const UpdateConfig& c) {
                // The comma operator finishes the edit before install moves the tree away, and the
                // value returned is install's.
                return data::pane_tree_update_config(tree, c.pane_id, c.patch), install(std::move(tree));
            },
            [&](const SetModuleKind& c) {
                return data::pane_tree_set_module_kind(tree, c.pane_id, c.kind), install(std::move(tree));
            },
            [&](const ToggleMaximize& c) {
                // Asking for the pane that is already maximised restores the grid: with "p1"
                // maximised, "p1" clears it and "p2" switches to that pane.
                model.set_maximized_pane(model.maximized_pane() == c.node_id ? std::nullopt : std::optional(c.node_id));
                return false;
            },
            [&](const SplitPane& c) { return data::pane_tree_split_at(tree, c.pane_id, c.axis), install(std::move(tree)); },
            [&](const SplitPaneMatrix& c) {
                return data::pane_tree_split_matrix_at(tree, c.pane_id, c.rows, c.cols), install(std::move(tree));
            },
            [&](const ClosePane& c) {
                auto rest = data::pane_tree_remove(std::move(tree), c.pane_id);
                // When the removal gives back no tree, the command is dropped and the old layout
                // stays.
                return rest ? install(std::move(*rest)) : false;
            },
            [&](const FocusPane& c) {
                model.set_focused_pane(c.pane_id);
                return false;
            },
            [&](const SwapPanes& c) {
                // Cleared before the checks, so a drop that changes nothing still ends the drag.
                dragged_pane.reset();
                if (c.dragged == c.target || !data::pane_tree_swap(tree, c.dragged, c.target)) return false;
                return install(std::move(tree));
            },
            [&](const DropSplit& c) {
                dragged_pane.reset();
                platform::log::debug(kHomeLog, "DropSplit: target={}, dragged={}, region={}", c.target, c.dragged, c.region);
                if (c.target == c.dragged) return false;
                // Looked up before the removal, which consumes the tree: the pane's id and data
                // are needed to put it back beside the target.
                auto moved = data::pane_tree_find_node(tree, c.dragged);
                if (!moved) return false;
                const auto* pane = std::get_if<PaneNode::Pane>(&moved->node);
                if (!pane) return false;
                auto rest = data::pane_tree_remove(std::move(tree), c.dragged);
                if (!rest) return false;
                data::pane_tree_drop_split(*rest, c.target, pane->id, pane->data, c.region);
                return install(std::move(*rest));
            },
            [&](const ResizeSplit& c) {
                // A ratio changes no depth: every frame of a drag is taken as it comes.
                data::pane_tree_set_ratio(tree, c.split_id, c.ratio);
                // Skips install and announces nothing. ResizeSplitEnd returns true instead, so a
                // drag of forty steps and one end is announced once.
                model.set_layout(std::move(tree));
                return false;
            },
            [&](const ResizeSplitEnd&) { return true; },
        },
        command);
}

HomePage::HomePage(pui::Entity<PaneGridRenderer> grid_, pui::Context<HomePage>& cx) : grid(std::move(grid_)) {
    grid_events_ =
        cx.subscribe<PaneGridEvent>(grid, [](HomePage& self, const pui::Entity<PaneGridRenderer>&, const PaneGridEvent& event,
                                             pui::Context<HomePage>& cx) { self.apply_command(event, cx); });
    layout_changes_ = cx.subscribe<data::GridLayoutChanged>(
        grid.read(cx).grid, [](HomePage&, const pui::Entity<data::PaneGrid>&, const data::GridLayoutChanged&,
                               pui::Context<HomePage>& cx) { cx.emit(HomeLayoutChanged{}); });
}

pui::AnyElement HomePage::render(pui::Window& window, pui::Context<HomePage>& cx) {
    // Kept for show_refusal, which has no window at hand when a command arrives.
    window_ = window.id();
    return pui::into_any_element(
        pui::div()
            .id("home-dashboard-workspace")
            .flex()
            .flex_col()
            .size_full()
            .bg(quenril::Theme::global(cx).colors.background)
            .on_mouse_down(pui::MouseButton::Left,
                           cx.listener([](HomePage&, const pui::MouseDownEvent&, pui::Window&, pui::Context<HomePage>& cx) {
                               // A left press makes this page the one that send_home_command
                               // reaches.
                               if (auto self = cx.entity()) register_home_view(cx, *self);
                           }))
            .child(grid));
}

void HomePage::apply_command(const HomePaneCommand& command, pui::Context<HomePage>& cx) {
    std::optional<std::string> refusal;
    grid.update(cx, [&](PaneGridRenderer& view, pui::Context<PaneGridRenderer>&) {
        data::update_pane_grid(view.grid, cx, [&](data::PaneGridModel& model) {
            // A swap that was refused or had no effect must leave here, or the panel records would
            // part from their panes.
            if (!apply_pane_command(model, *view.dragged_pane, command, &refusal)) return;
            // Swapped panes keep their live panels: the records follow the module data.
            if (const auto* swap = std::get_if<SwapPanes>(&command))
                swap_panel_records(*view.panels, swap->dragged, swap->target);
            model.emit_layout_changed();
        });
    });
    if (refusal) show_refusal(std::move(*refusal), cx);
}

void HomePage::show_refusal(std::string message, pui::Context<HomePage>& cx) {
    platform::log::warn(kHomeLog, "{}", message);
    // Before the first render there is no window to show the notice in, so the log line is all
    // that remains.
    if (!window_) return;
    // After the current update, as every notice: the window may be drawing.
    cx.app().defer([window = *window_, message = std::move(message)](pui::App& app) {
        (void)app.update_window(window, [&](pui::Window& w, pui::App& a) {
            quenril::push_window_notification(quenril::Notification::make().message(message), w, a);
        });
    });
}

void HomePage::set_pane_module(std::string pane_id, std::string kind, pui::Context<HomePage>& cx) {
    apply_command(SetModuleKind{std::move(pane_id), std::move(kind)}, cx);
}

void HomePage::toggle_maximize(std::string pane_id, pui::Context<HomePage>& cx) {
    apply_command(ToggleMaximize{std::move(pane_id)}, cx);
}

void HomePage::set_news_priority(std::string pane_id, std::string priority, pui::Context<HomePage>& cx) {
    apply_command(UpdateConfig{std::move(pane_id), config_patch("priority", std::move(priority))}, cx);
}

// Holds the page weakly, so registering it does not keep it alive.
void register_home_view(pui::App& app, const pui::Entity<HomePage>& page) { app.set_global(GlobalHomeView{page.downgrade()}); }

// Without a registered page the command is dropped silently, and the result of the update is
// ignored.
void send_home_command(pui::App& app, HomePaneCommand command) {
    if (!app.has_global<GlobalHomeView>()) return;
    (void)app.global<GlobalHomeView>().page.update(
        app, [&](HomePage& page, pui::Context<HomePage>& cx) { page.apply_command(command, cx); });
}

std::function<void(const std::string&, platform::json::Value, pui::App&)> home_pane_config_sink() {
    // Captures no page: the target is looked up at each call, so a sink made earlier follows a
    // later registration.
    return [](const std::string& pane_id, platform::json::Value patch, pui::App& app) {
        send_home_command(app, UpdateConfig{pane_id, std::move(patch)});
    };
}

void toggle_maximize_in_home_view(pui::App& app, std::string pane_id) {
    send_home_command(app, ToggleMaximize{std::move(pane_id)});
}

void update_pane_config_in_home_view(pui::App& app, std::string pane_id, platform::json::Value patch) {
    send_home_command(app, UpdateConfig{std::move(pane_id), std::move(patch)});
}

void hand_over_panels(const pui::Entity<HomePage>& from, const pui::Entity<HomePage>& to, pui::App& app) {
    const auto& source = from.read(app).grid.read(app);
    const auto& target = to.read(app).grid.read(app);
    // With one map shared by both grids, the clear below would wipe the panels of the target as
    // well.
    if (source.panels == target.panels) return;
    // A record `to` made already for a pane stays; the moved one goes with `source`'s map.
    target.panels->merge(*source.panels);
    source.panels->clear();
    // A chart's tool windows stood beside the window it left and worked on its old grid.
    ChartToolRegistry::close_windows_on(from.read(app).grid.entity_id(), app);
    const auto& tree = target.grid.read(app).model.layout();
    if (!tree) return;
    prune_panels(*target.panels, *tree, pane_module_registry(app));
    // The pane the trader was in and the one they maximised, where the new tree still holds them.
    const auto& old = source.grid.read(app).model;
    auto held = [&](const std::optional<std::string>& id) { return id && data::pane_tree_find_node(*tree, *id).has_value(); };
    // Copied out before the target's model is updated. A pane the new tree lacks gives none, and
    // the target then keeps its own choice.
    const std::optional<std::string> focused = held(old.focused_pane()) ? old.focused_pane() : std::nullopt;
    const std::optional<std::string> maximized = held(old.maximized_pane()) ? old.maximized_pane() : std::nullopt;
    data::update_pane_grid(target.grid, app, [&](data::PaneGridModel& model) {
        if (focused) model.set_focused_pane(focused);
        if (maximized) model.set_maximized_pane(maximized);
    });
    app.notify(to.read(app).grid.entity_id());
}

// Built from the inside out: the renderer needs the grid, and the page's constructor subscribes to
// both. The handles are moved into the result only after the page has taken its copy of the
// renderer's.
PaneGridHandles new_pane_grid_renderer(pui::App& app) {
    auto grid = data::new_pane_grid(app);
    auto renderer = new_pane_grid_view(app, grid);
    auto home = app.new_entity<HomePage>([&](pui::Context<HomePage>& cx) { return HomePage(renderer, cx); });
    return {std::move(grid), std::move(renderer), std::move(home)};
}

}  // namespace orvane::ui
