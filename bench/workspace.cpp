// The workspace views against the 2 ms frame goal, on the headless test platform with the
// fixed-advance fake text system.
//   BM_LayoutExplorerFrame/0   2 000 entries in 200 folders, every folder closed (200 rows)
//   BM_LayoutExplorerFrame/1   the same with every folder open (2 200 rows)
//   BM_LayoutExplorerFilter    the filter "report" over the same tree
//   BM_WorkspaceSplitFrame/0   the main window with 40 dashboard tabs in one group
//   BM_WorkspaceSplitFrame/1   the same split into two groups of 20: the split title row with
//                              both strips, and both groups (each strip builds all its tabs, in a
//                              row that scrolls sideways)
//   BM_TabStripFrame/N         the main window at 1600 px with N dashboard tabs in one group and
//                              the last one shown, scrolled to the end of the strip: its strip has
//                              room for about seven tabs, so what more tabs cost is the cost of
//                              tabs out of sight
//   BM_TabDragMoveSameSide     a dragged tab moving within the left 15 % of the body, where the
//                              drop side does not change: main_view_redraws_per_move must stay 0
//   BM_WorkspaceScan           one scan of a workspace of 40 layouts (10 in a folder), one of
//                              them the 5 MB layout of the JSON bench: its time, and the files it
//                              opens (file_reads) and how often it reads each layout
//   BM_WorkspaceLoad           the main view's load of that workspace, as at start-up and after
//                              every settings apply, with the layout files it opens
// Only the rows in view become elements, so an open tree costs about what a closed one does; the
// filter copies the matching part of the tree on each frame.
// The scan read each layout twice (once to classify it, once for its summary), and the load
// scanned twice; CPU 15, 8 rounds against the build before in turn, CPU time, load 5.7-9.5:
// BM_WorkspaceScan 87.6 (83.9-136) ms and 2 reads a layout, now 20.2 (19.2-29.2) ms and one
// (each round 0.23, 0.15-0.34: one reading, the tree taken out of the document rather than
// copied, and the pane tree checked without being built); BM_WorkspaceLoad 225 (178-300) ms and
// 4 reads a layout, now 25.9 (22.8-27.5) and one (each round 0.12, 0.09-0.15). The terminal's
// first frame on this workspace, warm, seen on the X server, 10 rounds in turn (load 3.3-4.1):
// 498 (404-597) ms, now 288 (220-329). A scan still costs about ten frames on the UI thread,
// most of it parsing the 5 MB layout.
// A tab strip built, laid out and painted every tab, also those scrolled out of sight; now only
// those in view. CPU 0, 8 rounds against the build before in turn (7 of /160 after), CPU time per
// frame, load 7-10: BM_TabStripFrame/8 0.416 (0.324-0.472) ms, now 0.419 (0.357-0.452); /40 0.830
// (0.765-0.919), now 0.457 (0.441-0.497); /160 2.62 (2.20-2.77), now 0.517 (0.491-0.564);
// BM_WorkspaceSplitFrame/0 0.884 (0.770-0.923), now 0.436 (0.290-0.512); /1 1.083 (0.978-1.149),
// now 0.676 (0.515-0.727). What 160 tabs still cost over 8 is the walk over the tab list.
#include <benchmark/benchmark.h>

#include "bench/common/layout_text.hpp"
#include "bench/frame_budget.hpp"
#include "platform/credentials/credentials.hpp"
#include "platform/ui/test_platform.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "src/components/mainview/main_view.hpp"
#include "src/components/pane_kinds.hpp"
#include "src/components/ui/dashboard_manager/dashboard_manager.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/data/layout_workspace/layout_files.hpp"
#include "src/data/layout_workspace/workspace_scan.hpp"
#include "src/data/settings/service_address.hpp"
#include "tests/support/file_opens.hpp"
#include "tests/support/temp_folder.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

namespace {

using namespace platform::ui;
using orvane::data::WorkspaceEntry;
using orvane::data::WorkspaceEntryKind;
using orvane::ui::DashboardManager;

std::vector<WorkspaceEntry> sample_tree() {
    std::vector<WorkspaceEntry> folders;
    for (int f = 0; f < 200; ++f) {
        WorkspaceEntry folder{
            .path = fmt::format("desk {:03}", f), .name = fmt::format("desk {:03}", f), .kind = WorkspaceEntryKind::Folder};
        for (int i = 0; i < 10; ++i) {
            const bool layout = i % 2 == 0;
            const std::string name = fmt::format("{} {}", i % 3 == 0 ? "daily report" : "scalp", i);
            folder.children.push_back({.path = fmt::format("{}/{}{}", folder.path, name, layout ? ".orvane.json" : ".txt"),
                                       .name = name,
                                       .layout_count = layout ? 1u : 0u,
                                       .kind = layout ? WorkspaceEntryKind::Layout : WorkspaceEntryKind::File});
            folder.layout_count += layout ? 1 : 0;
        }
        folders.push_back(std::move(folder));
    }
    return folders;
}

struct Host {
    Entity<DashboardManager> explorer;
    AnyElement render(Window&, Context<Host>&) { return into_any_element(div().size_full().child(explorer)); }
};

struct Bench {
    TestAppContext cx;
    WindowId window;
    Bench(bool open_all, std::string filter) {
        quenril::init_component_library(cx.app());
        window = cx.open_window<Host>({px(256), px(900)}, [&](Context<Host>& hcx) {
                       auto explorer =
                           hcx.new_entity<DashboardManager>([](DashboardManager::Cx& ecx) { return DashboardManager(ecx); });
                       explorer.update(hcx, [&](DashboardManager& m, DashboardManager::Cx& ecx) {
                           m.set_workspace_entries(sample_tree(), "Local Workspace", ecx);
                           m.expanded.clear();
                           if (open_all)
                               for (const auto& folder : m.entries) m.expanded.insert(folder.path);
                           m.filter = filter;
                           m.open_layouts = {"desk 000/daily report 0.orvane.json"};
                       });
                       return Host{explorer};
                   }).first;
    }
};

void BM_LayoutExplorerFrame(benchmark::State& state) {
    Bench b(state.range(0) != 0, "");
    frame_budget::draw_frames(state, b.cx.window(b.window));
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_LayoutExplorerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LayoutExplorerFilter(benchmark::State& state) {
    Bench b(false, "report");
    frame_budget::draw_frames(state, b.cx.window(b.window));
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_LayoutExplorerFilter)->Unit(benchmark::kMillisecond);

// A configuration folder of its own, removed with the bench; the workspace root is its
// "orvane/dashboards".
struct ConfigFolder {
    orvane::testing::TempFolder folder{"orvane-bench-workspace"};
    std::filesystem::path path = folder.path();
    ConfigFolder() { ::setenv("APPDATA", path.c_str(), 1); }
};

// 40 layouts: 29 desks of three (empty) panes at the top, 10 in the folder "archive", and "Wall", the
// JSON bench's 5 MB layout (16 384 chart panes), last in display order. Returns the root.
std::filesystem::path write_scan_workspace() {
    const auto root = orvane::data::workspace_root();
    if (!root) return {};
    std::filesystem::create_directories(*root / "archive");
    const auto write = [&](const std::string& rel, const std::string& name, const std::string& tree) {
        std::ofstream(*root / rel) << R"({"version":1,"name":")" << name << R"(","tree":)" << tree
                                   << R"(,"created_at":"2026-01-01T00:00:00+00:00","updated_at":"2026-01-01T00:00:00+00:00"})";
    };
    const auto desk = [](int i) {
        return fmt::format(
            R"({{"kind":"split","id":"s{0}","axis":"vertical","ratio":0.7,"a":{{"kind":"pane","id":"c{0}","data":{{"type":"Empty",)"
            R"("config":{{"exchange":"binance","symbol":"BTC/USDT","interval":"1h"}}}}}},"b":{{"kind":"split","id":"t{0}",)"
            R"("axis":"horizontal","ratio":0.5,"a":{{"kind":"pane","id":"r{0}","data":{{"type":"Empty","config":{{}}}}}},)"
            R"("b":{{"kind":"pane","id":"w{0}","data":{{"type":"Empty","config":{{}}}}}}}}}})",
            i);
    };
    for (int i = 0; i < 29; ++i) write(fmt::format("Desk {:02}.orvane.json", i), fmt::format("Desk {:02}", i), desk(i));
    for (int i = 0; i < 10; ++i)
        write(fmt::format("archive/Old {:02}.orvane.json", i), fmt::format("Old {:02}", i), desk(100 + i));
    write("Wall.orvane.json", "Wall", bench_layout::make_layout());
    return *root;
}

void report_reads(benchmark::State& state, bool opens_counted, std::uint64_t opened, std::uint64_t passes,
                  std::uint64_t layouts) {
    const double per_pass = static_cast<double>(opened) / static_cast<double>(std::max<std::uint64_t>(passes, 1));
    if (!opens_counted) state.SkipWithError("the file opens could not all be counted");
    state.counters["file_reads"] = per_pass;
    state.counters["reads_per_layout"] = per_pass / static_cast<double>(std::max<std::uint64_t>(layouts, 1));
}

void BM_WorkspaceScan(benchmark::State& state) {
    ConfigFolder config;
    orvane::testing::FileOpens opens(write_scan_workspace());
    std::uint64_t opened = 0, passes = 0, layouts = 0;
    for (auto _ : state) {
        auto scan = orvane::data::scan_workspace();
        state.PauseTiming();
        if (!scan) state.SkipWithError("the scan failed");
        else layouts = scan->modules.size();
        scan = {};
        opened += opens.take_total();
        ++passes;
        state.ResumeTiming();
    }
    report_reads(state, opens.ok(), opened, passes, layouts);
    state.counters["layouts"] = static_cast<double>(layouts);
}
BENCHMARK(BM_WorkspaceScan)->Unit(benchmark::kMillisecond);

// The main window on a workspace of `tabs` layouts in a configuration folder of its own, or on
// the scan's workspace when `tabs` is negative.
struct MainWindowBench {
    ConfigFolder folder;
    std::filesystem::path config = folder.path;
    TestAppContext cx;
    WindowId window{};
    std::optional<Entity<orvane::ui::MainView>> view;

    explicit MainWindowBench(int tabs) {
        ::unsetenv("ORVANE_API_URL");
        ::unsetenv("ORVANE_REST_URL");
        orvane::data::reset_api_base_override_for_tests();
        if (tabs < 0) (void)write_scan_workspace();
        for (int i = 0; i < tabs; ++i) (void)orvane::data::workspace_create_layout("", fmt::format("Desk {:02}", i));
        quenril::init_component_library(cx.app());
        orvane::ui::register_pane_kinds(orvane::ui::pane_module_registry(cx.app()));
        cx.platform().set_default_window_size({px(1600), px(900)});
        auto store = std::make_shared<orvane::data::SessionStore>(
            orvane::data::SessionStore::Options{config, std::make_shared<platform::credentials::MemoryKeyring>()});
        window = *cx.app().open_window(WindowOptions{}, [&](Window& w, App& app) {
            auto made = orvane::ui::MainView::create(app, orvane::data::ApiClient::create("", {.store = store}));
            made.update(app, [](orvane::ui::MainView& v, auto&) { v.update_check_started = true; });
            view = made;
            return AnyView(quenril::Root::make(AnyView(made), w, app));
        });
        cx.run_until_parked();
    }
};

void BM_WorkspaceSplitFrame(benchmark::State& state) {
    MainWindowBench b(40);
    if (state.range(0))
        b.view->update(b.cx.app(), [](orvane::ui::MainView& v, Context<orvane::ui::MainView>& vcx) {
            auto tabs = v.workspace.tabs().tabs;
            std::vector<orvane::ui::OpenTab> right(tabs.begin() + 20, tabs.end());
            tabs.resize(20);
            v.workspace.set_groups(std::move(tabs), std::move(right));
            vcx.notify();
        });
    b.cx.advance_clock(std::chrono::milliseconds(300));
    b.cx.run_until_parked();
    state.counters["tabs"] = static_cast<double>(b.view->read(b.cx.app()).workspace.tabs().tabs.size());
    frame_budget::draw_frames(state, b.cx.window(b.window));
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_WorkspaceSplitFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TabStripFrame(benchmark::State& state) {
    MainWindowBench b(static_cast<int>(state.range(0)));
    b.view->update(b.cx.app(), [](orvane::ui::MainView& v, Context<orvane::ui::MainView>& vcx) {
        const std::string last = v.workspace.tabs().tabs.back().text();  // the load changes the tabs
        v.load_and_apply_module(last, vcx);
    });
    b.cx.advance_clock(std::chrono::milliseconds(300));
    b.cx.run_until_parked();
    state.counters["tabs"] = static_cast<double>(b.view->read(b.cx.app()).workspace.tabs().tabs.size());
    frame_budget::draw_frames(state, b.cx.window(b.window));
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_TabStripFrame)->Arg(8)->Arg(40)->Arg(160)->Unit(benchmark::kMillisecond);

void BM_TabDragMoveSameSide(benchmark::State& state) {
    MainWindowBench b(3);
    auto& cx = b.cx;
    const auto tab = cx.center_of(b.window, "dashboard-tab-Desk 01.orvane.json");
    cx.simulate_mouse_down(b.window, tab);
    cx.simulate_mouse_move(b.window, {tab.x + px(30), tab.y + px(60)}, MouseButton::Left);
    const auto body = cx.bounds_of(b.window, "workspace-body");
    const auto y = body.origin.y + body.size.height * 0.5f;
    // The preview follows the pointer, so the window draws each move; the main view must not ask
    // for a redraw of its own while the side stays the same.
    std::uint64_t notifies = 0;
    auto counting = cx.app().add_observer(b.view->entity_id().value, [&](const void*, App&) {
        ++notifies;
        return true;
    });
    std::uint64_t notifies_before = 0;
    frame_budget::measure_steps(state, cx.window(b.window), [&](std::size_t i) {
        // Within the left 15 %: the first step shows the ghost, the rest change nothing.
        cx.simulate_mouse_move(b.window, {body.origin.x + body.size.width * (0.02f + 0.0001f * static_cast<float>(i % 100)), y},
                               MouseButton::Left);
        if (i == 0) notifies_before = notifies;
    });
    state.counters["main_view_redraws_per_move"] =
        static_cast<double>(notifies - notifies_before) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_TabDragMoveSameSide)->Unit(benchmark::kMicrosecond);

void BM_WorkspaceLoad(benchmark::State& state) {
    MainWindowBench b(-1);
    orvane::testing::FileOpens opens(*orvane::data::workspace_root());
    std::uint64_t opened = 0, passes = 0;
    for (auto _ : state) {
        b.view->update(b.cx.app(),
                       [](orvane::ui::MainView& v, Context<orvane::ui::MainView>& vcx) { v.load_layout_workspace(vcx); });
        state.PauseTiming();
        b.cx.run_until_parked();
        opened += opens.take_total();
        ++passes;
        state.ResumeTiming();
    }
    report_reads(state, opens.ok(), opened, passes, b.view->read(b.cx.app()).workspace.dashboards().size());
}
BENCHMARK(BM_WorkspaceLoad)->Unit(benchmark::kMillisecond);

}  // namespace
