// The main window's start-up and its frames, against the whole-program goals: the App to the
// first frame of the main window on the seeded workspace, with the embedded fonts, within 300 ms;
// one frame of that window within 2 ms of CPU. Headless test platform (no GPU): the start-up
// measured here is the program's own share, the renderer's start comes on top
// (scripts/measure-run.sh measures the whole process on a virtual display).
//   BM_StartupToFirstFrame  a fresh configuration folder each time: seeding, workspace load, views
//   BM_MainWindowFrame      the guest's main window with the three seeded panes
#include <benchmark/benchmark.h>

#include "bench/frame_budget.hpp"
#include "platform/credentials/credentials.hpp"
#include "platform/ui/test_platform.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "src/components/mainview/main_view.hpp"
#include "src/components/pane_kinds.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/data/settings/service_address.hpp"

#include <stdlib.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace platform::ui;

constexpr double kStartupGoalMs = 300.0;

// A configuration folder of the run's own, removed afterwards.
struct ConfigFolder {
    std::filesystem::path path;
    ConfigFolder() {
        std::string pattern = "/tmp/orvane-bench-startup-XXXXXX";
        if (::mkdtemp(pattern.data())) path = pattern;
        ::setenv("APPDATA", path.c_str(), 1);
        ::unsetenv("ORVANE_API_URL");
        ::unsetenv("ORVANE_REST_URL");
        orvane::data::reset_api_base_override_for_tests();
    }
    ~ConfigFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

orvane::data::ApiClient offline_client(const std::filesystem::path& config) {
    auto store = std::make_shared<orvane::data::SessionStore>(
        orvane::data::SessionStore::Options{config, std::make_shared<platform::credentials::MemoryKeyring>()});
    return orvane::data::ApiClient::create("", {.store = store});
}

WindowId open_main_window(TestAppContext& cx, const std::filesystem::path& config) {
    quenril::init_component_library(cx.app());
    orvane::ui::register_pane_kinds(orvane::ui::pane_module_registry(cx.app()));
    cx.platform().set_default_window_size({px(1280), px(800)});
    auto id = cx.app().open_window(WindowOptions{}, [&](Window& window, App& app) {
        auto view = orvane::ui::MainView::create(app, offline_client(config));
        // No update check: nothing here may wait on a network.
        view.update(app, [](orvane::ui::MainView& v, auto&) { v.update_check_started = true; });
        return AnyView(quenril::Root::make(AnyView(view), window, app));
    });
    cx.run_until_parked();
    return *id;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    double total_ms = 0;
    for (auto _ : state) {
        ConfigFolder config;
        const auto start = std::chrono::steady_clock::now();
        TestAppContext cx(frame_budget::text_system(frame_budget::Text::font));
        const WindowId window = open_main_window(cx, config.path);
        benchmark::DoNotOptimize(cx.scene(window).size());
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double ms = total_ms / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_to_first_frame"] = ms;
    state.counters["share_of_300ms_goal"] = ms / kStartupGoalMs;
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MainWindowFrame(benchmark::State& state) {
    ConfigFolder config;
    TestAppContext cx(frame_budget::text_system(frame_budget::Text::font));
    const WindowId window = open_main_window(cx, config.path);
    frame_budget::draw_frames(state, cx.window(window));
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_MainWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
