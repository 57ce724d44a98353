// The program's entry: the command line, the panic hook, the log and the application icon, then
// the application itself on the desktop platform.
#include "platform/log/log.hpp"
#include "platform/os/allocator.hpp"
#include "platform/os/environment.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/process.hpp"
#include "platform/panic/panic.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/restart.hpp"
#include "platform/ui/sdl/sdl_platform.hpp"
#include "src/app_icon.hpp"
#include "src/data/interrupted_saves.hpp"
#include "src/data/update_checker.hpp"
#include "src/data/version.hpp"
#include "src/embedded_assets.hpp"
#include "src/http_client.hpp"
#include "src/panic_hook.hpp"
#include "src/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

namespace {

constexpr std::string_view kTarget = "orvane";
constexpr std::string_view kPrintUpdateUrl = "--print-update-url";

bool has_display() { return platform::os::env_text("DISPLAY") || platform::os::env_text("WAYLAND_DISPLAY"); }

int orvane_main(std::span<char* const> args) {
    // 1. Command line: any argument, the program's own path included, that is exactly the
    //    switch. Nothing else is set up on this path.
    for (const char* arg : args) {
        if (arg && std::string_view(arg) == kPrintUpdateUrl) {
            const std::string line = data::default_version_url() + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
            return 0;
        }
    }

    // 2. The allocator's limits, fixed for the whole run.
    platform::os::fix_allocator_limits();

    // 3. Panic hook.
    install_orvane_panic_hook();

    // 4. Log.
    if (auto installed = platform::log::install(platform::log::config_from_process_env()); !installed) {
        platform::panic::raise("failed to install the log output: {}", installed.error());
    }
    if (auto ms = platform::os::milliseconds_since_process_start())
        platform::log::debug("orvane::startup", "startup: log installed {:.0f} ms after process start", *ms);

    // 5. Icon: one copy for every window through APP_ICON, one for the main window.
    std::vector<std::byte> main_window_icon;
    if (auto icon = EmbeddedAssets::get("app-icon-256.png")) {
        store_app_icon(std::vector<std::byte>(icon->bytes.begin(), icon->bytes.end()));
        main_window_icon.assign(icon->bytes.begin(), icon->bytes.end());
    }

    // A local update host (the simulated one of `make run`) is trusted through its own
    // certificate; the system's roots otherwise. Read once, at start.
    if (auto roots = platform::os::env_text("ORVANE_UPDATE_CA_FILE")) data::set_update_tls_roots(*roots);

    // Before any store saves: what interrupted saves left in the configuration folder goes.
    if (auto config = platform::os::config_dir()) {
        if (std::size_t removed = data::remove_interrupted_saves(*config / "orvane")) {
            platform::log::info(kTarget, "orvane: removed {} temporary files of interrupted saves", removed);
        }
    }

    // 6. Application: the embedded assets and the shared HTTP client. Without any display to
    //    open a window on there is nothing to show: that is said plainly and is not a failure
    //    (SDL_VIDEODRIVER still picks a driver by hand); a display that cannot be used is one.
    if (!has_display() && !platform::os::env_is_set("SDL_VIDEODRIVER")) {
        platform::log::info(kTarget, "orvane: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); exiting");
        return 0;
    }
    auto sdl = platform::ui::SdlPlatform::create(kAppId);
    if (!sdl) {
        platform::log::error(kTarget, "orvane: the window system could not be started: {}", sdl.error());
        return 1;
    }
    std::optional<std::filesystem::path> restart;
    {
        platform::ui::SdlPlatform& sdl_platform = **sdl;
        if (auto cache = platform::os::cache_dir()) {
            sdl_platform.keep_programs_in(*cache / "orvane" / "gl-programs");
            sdl_platform.keep_icons_in(*cache / "orvane" / "icons");
        }
        auto http = create_http_client();
        if (!http) platform::panic::raise("failed to create the HTTP client");
        platform::ui::App app(std::move(*sdl), std::make_shared<EmbeddedAssets>(), http);
        sdl_platform.attach(app);
        // A measuring script reads these (scripts/measure-run.sh): on SIGUSR1 and at the end.
        sdl_platform.report_render_totals([](const platform::ui::RenderTotals& t) {
            platform::log::info(kTarget, "render totals: frames presented {}, pixels rasterised {}, window pixels {}",
                                t.frames_presented, t.pixels_rasterised, t.window_pixels);
        });
        http->set_foreground_executor(app.foreground_executor());

        // 7. Run until the application quits; 8. the launch callback registers the fonts and
        //    opens the main window.
        app.run([icon = std::move(main_window_icon)](platform::ui::App& cx) mutable { on_app_launched(cx, std::move(icon)); });
        if (const auto& failure = sdl_platform.failure()) report_startup_failure(*failure);
        if (startup_failed()) return 1;
        restart = app.restart_requested();
    }

    // A restart asked for while running: the windows and the App are gone; the program starts
    // again in this process.
    if (restart) {
        std::vector<std::string> arguments;
        for (const char* arg : args) arguments.emplace_back(arg ? arg : "");
        std::string failure = platform::ui::restart_process(*restart, arguments);
        platform::log::error(kTarget, "orvane: {}", failure);
        return 1;
    }
    return 0;
}

}  // namespace

}  // namespace orvane

int main(int argc, char** argv) { return orvane::orvane_main(std::span<char* const>(argv, static_cast<std::size_t>(argc))); }
