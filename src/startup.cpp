/*
 * Takes the program from its launch callback to a main window on screen. `on_app_launched`
 * prepares the component library and the pane kinds, then spawns `run_startup_task`, which opens
 * the window and registers the observer that quits once it is gone. A failure comes back as text
 * in the task's result and is handled in one place: logged, recorded in a process-wide flag and
 * followed by a quit. `startup_failed` reads that flag.
 */
#include "src/startup.hpp"

#include <algorithm>
#include <array>
#include <atomic>

#include <fmt/format.h>

#include "platform/log/log.hpp"
#include "platform/os/process.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/mainview/main_view.hpp"
#include "src/components/pane_kinds.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/title_bar.hpp"

namespace orvane {

namespace {

using namespace platform::ui;

constexpr std::string_view kStartupLog = "orvane::startup";
// Set by `report_startup_failure` and not cleared again, so one failure marks the whole run.
std::atomic<bool> g_startup_failed{false};

// Where the start-up's time goes (debug), until the main window's first frame.
void note_start_step(std::string_view step) {
    if (auto ms = platform::os::milliseconds_since_process_start())
        platform::log::debug(kStartupLog, "startup: {} {:.0f} ms after process start", step, *ms);
}


}  // namespace

WindowOptions main_window_options(std::vector<std::byte> icon_png) {
    WindowOptions options;
    options.min_size = Size<Pixels>{px(800), px(600)};
    options.titlebar = TitlebarOptions{std::nullopt, true, Point<Pixels>{px(9), px(9)}};
    options.decorations = WindowDecorations::Client;
    options.app_id = std::string(kAppId);
    options.icon_png = std::move(icon_png);
    options.focus = options.show = options.is_movable = options.is_resizable = options.is_minimizable = true;
    options.kind = WindowKind::Normal;
    options.background = WindowBackgroundAppearance::Opaque;
    return options;
}

tl::expected<WindowId, std::string> open_main_window(App& app, const WindowOptions& options) {
    // The main view is made first and then wrapped in the library's `Root`, which becomes the
    // window's top view.
    return app.open_window(options, [](Window& window, App& app) {
        auto view = ui::MainView::create(app, data::ApiClient::from_environment());
        note_start_step("main view made");
        return AnyView(quenril::Root::make(AnyView(view), window, app, px(ui::kTitleBarHeight)));
    });
}

void register_quit_observer(App& app, WindowId main_window) {
    // The id is captured by value and the subscription detached, since both must outlast this
    // call.
    app.observe_window_closed([main_window](App& app, WindowId) {
           auto open = app.windows();
           // Looks for the main window among those still open instead of comparing the closed id,
           // so closing another window leaves the program running.
           if (std::find(open.begin(), open.end(), main_window) == open.end()) app.quit();
       })
        .detach();
}

// The parameters are taken by value so that the coroutine's own frame holds them, whatever happens
// to the caller's copies.
Task<tl::expected<void, std::string>> run_startup_task(std::vector<std::byte> icon_png, AsyncApp cx) {
    WindowOptions options = main_window_options(std::move(icon_png));
    auto opened = cx.update([&](App& app) { return open_main_window(app, options); });
    // Two layers can fail: the outer result says whether the update ran on the application, the
    // inner one whether the window opened. Hence the double dereference further down.
    if (!opened) co_return tl::unexpected(std::string(to_string(opened.error())));
    if (!*opened) co_return tl::unexpected(opened->error());
    WindowId main_window = **opened;
    auto registered = cx.update([&](App& app) { register_quit_observer(app, main_window); });
    if (!registered) co_return tl::unexpected(std::string(to_string(registered.error())));
    co_return tl::expected<void, std::string>{};
}

void init_app(App& app) {
    quenril::init_component_library(app);
    ui::register_pane_kinds(ui::pane_module_registry(app));
}

void on_app_launched(App& app, std::vector<std::byte> icon_png) {
    note_start_step("application launched");
    // Must finish before the task is spawned, as the main window is built from what it registers.
    init_app(app);
    note_start_step("component library and pane kinds ready");
    // The start-up task's result is its own business, except that a program without its main
    // window has nothing to show: that is logged and ends the run with a failure.
    app.foreground_executor().spawn_detached([icon = std::move(icon_png), cx = app.to_async()]() mutable -> Task<void> {
        auto started = co_await run_startup_task(std::move(icon), cx);
        if (started) co_return;
        // Reported before the quit, so the flag is already set when the run ends.
        report_startup_failure(started.error());
        (void)cx.update([](App& app) { app.quit(); });
    });
}

void report_startup_failure(std::string_view reason) {
    platform::log::error(kStartupLog, "startup: the main window could not be opened: {}", reason);
    g_startup_failed = true;
}

bool startup_failed() { return g_startup_failed; }

}  // namespace orvane
