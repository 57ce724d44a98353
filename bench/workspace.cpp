// The workspace views against the 2 ms frame goal, on the headless test platform with the
// fixed-advance fake text system.
//   BM_LayoutExplorerFrame/0   2 000 entries in 200 folders, every folder closed (200 rows)
//   BM_LayoutExplorerFrame/1   the same with every folder open (2 200 rows)
//   BM_LayoutExplorerFilter    the filter "report" over the same tree
// Only the rows in view become elements, so an open tree costs about what a closed one does; the
// filter copies the matching part of the tree on each frame.
#include <benchmark/benchmark.h>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "quenril/src/lib.hpp"
#include "src/components/ui/dashboard_manager/dashboard_manager.hpp"

#include <fmt/format.h>

namespace {

using namespace platform::ui;
using orvane::data::WorkspaceEntry;
using orvane::data::WorkspaceEntryKind;
using orvane::ui::DashboardManager;

std::vector<WorkspaceEntry> sample_tree() {
    std::vector<WorkspaceEntry> folders;
    for (int f = 0; f < 200; ++f) {
        WorkspaceEntry folder{.path = fmt::format("desk {:03}", f), .name = fmt::format("desk {:03}", f), .kind = WorkspaceEntryKind::Folder};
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
                       auto explorer = hcx.new_entity<DashboardManager>([](DashboardManager::Cx& ecx) { return DashboardManager(ecx); });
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

}  // namespace
