// A dashboard of 12 panes against the 2 ms goal of a frame, on the headless test platform with
// the fixed-advance fake text system. Each pane shows a light panel of a registered test kind.
//   BM_PaneGridFrame          a 3 x 4 grid with title bars, a focused chart with its timeframes
//   BM_PaneGridFrameDragging  the same while a pane is dragged: placeholder and drop zones
//   BM_SetLayoutPruning       installing a tree and pruning the 12 live panels against it
//   BM_MarketDataSnapshot     the agent's market snapshot of 12 reporting panels
//   BM_PaneGridFrameWithAgentSnapshot  BM_PaneGridFrame while the grid holds a workspace snapshot
//                             of 20 dashboards of 12 panes and 300 files for its agent panes
#include <benchmark/benchmark.h>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "src/components/pages/home.hpp"
#include "src/data/pane_layout/pane_tree_ops.hpp"

namespace {

using namespace platform::ui;
using orvane::data::PaneNode;

struct LightPanel {
    std::string label;
    AnyElement render(Window&, Context<LightPanel>&) { return into_any_element(div().size_full().child(label)); }
};

void register_light_panels(App& app) {
    orvane::ui::pane_module_registry(app).add({
        .name = "light",
        .types = {"light", "chart"},
        .create = [](const orvane::ui::PaneModuleContext& c, App& app) -> AnyView {
            return app.new_entity<LightPanel>([&](Context<LightPanel>&) { return LightPanel{c.pane_id}; });
        },
        .snapshot_array = "tickers",
        .snapshot_type = "tick",
        .snapshot = [](const orvane::ui::PanelRecord& r, App&) -> platform::json::Value {
            platform::json::Object data;
            data.insert("exchange", "binance");
            data.insert("symbol", "BTC/USDT");
            data.insert("loading", r.width < 0);
            return data;
        },
    });
}

PaneNode dashboard() {
    PaneNode::Pane first{"p", {"chart", *platform::json::from_text<platform::json::Value>(R"({"interval":"15m"})")}};
    auto tree = orvane::data::pane_tree_matrix(std::move(first), 3, 4);
    orvane::data::pane_tree_for_each_pane(tree, [](orvane::data::ModuleData& data) {
        if (!data.type || *data.type != "chart") data.type = "light";
    });
    return tree;
}

struct Dashboard {
    Entity<orvane::ui::HomePage> home;
    AnyElement render(Window&, Context<Dashboard>&) { return into_any_element(home); }
};

struct Bench {
    TestAppContext cx;
    orvane::ui::PaneGridHandles handles;
    WindowId window;
    Bench() {
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
        register_light_panels(cx.app());
        handles = orvane::ui::new_pane_grid_renderer(cx.app());
        auto tree = dashboard();
        const auto focus = std::get<PaneNode::Pane>(orvane::data::pane_tree_find_node(tree, "p")->node).id;
        orvane::data::update_pane_grid(handles.grid, cx.app(), [&](orvane::data::PaneGridModel& m) {
            m.set_layout(std::move(tree));
            m.set_focused_pane(focus);
        });
        window =
            cx.open_window<Dashboard>({px(1920), px(1080)}, [&](Context<Dashboard>&) { return Dashboard{handles.home}; }).first;
    }
};

void BM_PaneGridFrame(benchmark::State& state) {
    Bench b;
    frame_budget::draw_frames(state, b.cx.window(b.window));
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_PaneGridFrame)->Unit(benchmark::kMillisecond);

void BM_PaneGridFrameDragging(benchmark::State& state) {
    Bench b;
    *b.handles.renderer.read(b.cx.app()).dragged_pane = "p";
    frame_budget::draw_frames(state, b.cx.window(b.window));
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_PaneGridFrameDragging)->Unit(benchmark::kMillisecond);

// A workspace snapshot of the size the main view publishes for 20 open dashboards of 12 panes,
// each with its market data, and 300 workspace files.
platform::json::Value workspace_snapshot(Bench& b) {
    const auto market = b.handles.renderer.read(b.cx.app()).market_data_snapshot(b.cx.app());
    const auto layout = dashboard().to_value();
    platform::json::Array dashboards;
    for (int i = 0; i < 20; ++i) {
        platform::json::Object dashboard;
        dashboard.insert("id", "dashboard-" + std::to_string(i));
        dashboard.insert("name", "Dashboard " + std::to_string(i));
        dashboard.insert("layout", layout);
        dashboard.insert("market_data", market);
        dashboards.emplace_back(std::move(dashboard));
    }
    platform::json::Array files;
    for (int i = 0; i < 300; ++i) {
        platform::json::Object file;
        file.insert("path", "notes/file-" + std::to_string(i) + ".md");
        file.insert("kind", "text");
        files.emplace_back(std::move(file));
    }
    platform::json::Object terminal;
    terminal.insert("workspace_files", std::move(files));
    platform::json::Object document;
    document.insert("captured_at", "2026-12-18T12:00:00.123+00:00");
    document.insert("terminal", std::move(terminal));
    document.insert("dashboards", std::move(dashboards));
    return document;
}

void BM_PaneGridFrameWithAgentSnapshot(benchmark::State& state) {
    Bench b;
    auto snapshot = workspace_snapshot(b);
    b.handles.renderer.update(b.cx.app(), [&](orvane::ui::PaneGridRenderer& grid, Context<orvane::ui::PaneGridRenderer>&) {
        grid.set_agent_context(std::make_shared<const platform::json::Value>(std::move(snapshot)));
    });
    frame_budget::draw_frames(state, b.cx.window(b.window));
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_PaneGridFrameWithAgentSnapshot)->Unit(benchmark::kMillisecond);

void BM_SetLayoutPruning(benchmark::State& state) {
    Bench b;
    const auto tree = dashboard();
    auto& registry = orvane::ui::pane_module_registry(b.cx.app());
    const auto& panels = b.handles.renderer.read(b.cx.app()).panels;
    for (auto _ : state) {
        orvane::data::PaneGridModel model;
        model.set_layout(tree.clone());
        orvane::ui::prune_panels(*panels, *model.layout(), registry);
        benchmark::DoNotOptimize(panels->size());
    }
}
BENCHMARK(BM_SetLayoutPruning)->Unit(benchmark::kMicrosecond);

void BM_MarketDataSnapshot(benchmark::State& state) {
    Bench b;
    for (auto _ : state) benchmark::DoNotOptimize(b.handles.renderer.read(b.cx.app()).market_data_snapshot(b.cx.app()));
}
BENCHMARK(BM_MarketDataSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
