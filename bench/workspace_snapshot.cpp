// The agent's workspace snapshot, built on the UI thread every 500 ms, against the 2 ms frame goal.
//   BM_PublishWorkspaceSnapshot   one publication over 20 open dashboards of 12 panes each and a
//                                 workspace of 300 text files, in a 1280 x 800 main window on the
//                                 headless test platform (services on closed loopback ports)
#include <benchmark/benchmark.h>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "src/components/mainview/main_view.hpp"
#include "src/components/pane_kinds.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/data/layout_workspace/tab_settings.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace platform::ui;
namespace fs = std::filesystem;

// Twelve panes of the market kinds, as a chain of splits.
std::string twelve_panes(int dashboard) {
    static constexpr const char* kKinds[] = {"chart", "ticker", "orderbook", "trades", "watchlist", "chart"};
    // The tree grows from the inside out, starting with the last pane, p11, which has no split of
    // its own.
    std::string tree = fmt::format(R"({{"kind":"pane","id":"d{}p11","data":{{"type":"chart","config":{{}}}}}})", dashboard);
    // Each round wraps the tree so far as side b of a new split with pane i as side a. The first
    // makes s10 from p10 and p11, the last makes the root s0, which gives 11 splits over 12 panes,
    // nested 11 deep with the axis alternating.
    for (int i = 10; i >= 0; --i)
        tree = fmt::format(
            R"({{"kind":"split","id":"d{0}s{1}","axis":"{2}","ratio":0.5,)"
            R"("a":{{"kind":"pane","id":"d{0}p{1}","data":{{"type":"{3}","config":{{"symbol":"BTC/USDT"}}}}}},"b":{4}}})",
            dashboard, i, i % 2 ? "vertical" : "horizontal", kKinds[i % 6], tree);
    return tree;
}

// The environment, the files, the window and the open dashboards are all set up first; the timed
// loop holds nothing but publications and a read of their result.
void BM_PublishWorkspaceSnapshot(benchmark::State& state) {
    // The process id gives concurrent runs separate folders; clearing it first drops what an
    // earlier process with the same id left behind.
    const fs::path home = fs::temp_directory_path() / fmt::format("orvane-bench-snapshot-{}", ::getpid());
    fs::remove_all(home);
    ::setenv("APPDATA", home.c_str(), 1);
    ::setenv("ORVANE_VERSION_URL", "https://127.0.0.1:9/alpha/version.json", 1);
    ::setenv("ORVANE_AI_BASE_URL", "http://127.0.0.1:9/v1", 1);
    const fs::path layouts = home / "orvane" / "dashboards";
    std::vector<std::string> ids;
    for (int d = 0; d < 20; ++d) {
        // The file name doubles as the id used to open the dashboard later. It pads the number,
        // the name inside the file does not: "Desk 03.orvane.json" holds "Desk 3".
        ids.push_back(fmt::format("Desk {:02}.orvane.json", d));
        fs::create_directories(layouts);
        std::ofstream(layouts / ids.back()) << R"({"version":1,"name":"Desk )" << d << R"(","tree":)" << twelve_panes(d) << "}";
    }
    // Integer division puts 30 notes in each of ten folders: note 59 lands in notes/1, note 60 in
    // notes/2.
    for (int f = 0; f < 300; ++f) {
        fs::create_directories(layouts / fmt::format("notes/{}", f / 30));
        std::ofstream(layouts / fmt::format("notes/{}/note {}.md", f / 30, f)) << "# note\n";
    }
    (void)orvane::data::TabSettings::save(false, {orvane::data::StartupMode::all, {}, {}, {}});

    // Created after the environment and the files, so that they are in place for anything the app
    // reads at start-up.
    TestAppContext cx;
    quenril::init_component_library(cx.app());
    orvane::ui::register_pane_kinds(orvane::ui::pane_module_registry(cx.app()));
    auto keyring = std::make_shared<platform::credentials::MemoryKeyring>();
    auto store = std::make_shared<orvane::data::SessionStore>(orvane::data::SessionStore::Options{home, keyring});
    // Filled inside the window callback, and needed afterwards to open the dashboards and to
    // publish.
    std::optional<Entity<orvane::ui::MainView>> view;
    cx.platform().set_default_window_size({px(1280), px(800)});
    (void)cx.app().open_window(WindowOptions{}, [&](Window& w, App& app) {
        auto made = orvane::ui::MainView::create(app, orvane::data::ApiClient::create("http://127.0.0.1:9", {.store = store}));
        made.update(app, [](orvane::ui::MainView& v, auto&) { v.update_check_started = true; });
        view = made;
        return AnyView(quenril::Root::make(AnyView(made), w, app));
    });
    // Lets the start-up work settle before the dashboards are opened; the second such call does
    // the same for the loads, so neither runs on into the measurement.
    cx.run_until_parked();
    view->update(cx.app(), [&](orvane::ui::MainView& v, Context<orvane::ui::MainView>& vcx) {
        for (const auto& id : ids) v.load_and_apply_module(id, vcx);
    });
    cx.run_until_parked();

    // Read after the set-up, so its CPU time does not count towards the budget.
    const double start = frame_budget::thread_cpu_ms();
    for (auto _ : state) {
        view->update(cx.app(),
                     [](orvane::ui::MainView& v, Context<orvane::ui::MainView>& vcx) { v.publish_workspace_snapshot(vcx); });
        // Keeps the compiler from treating the published snapshot as unused.
        benchmark::DoNotOptimize(view->read(cx.app()).last_workspace_snapshot);
    }
    frame_budget::report_budget(state, start);
    frame_budget::report_2ms_goal(state);
    // Counted from the snapshot itself, so the report shows whether the 20 dashboards written
    // above really were in it.
    state.counters["dashboards"] =
        static_cast<double>(view->read(cx.app()).last_workspace_snapshot->find("dashboards")->as_array()->size());
    fs::remove_all(home);
}
BENCHMARK(BM_PublishWorkspaceSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
