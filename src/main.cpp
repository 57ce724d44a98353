// The program's entry: the command line, the panic hook, the log and the application icon, then
// the application itself.
#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"
#include "src/app_icon.hpp"
#include "src/data/version.hpp"
#include "src/embedded_assets.hpp"
#include "src/panic_hook.hpp"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

namespace {

constexpr std::string_view kTarget = "orvane";
constexpr std::string_view kPrintUpdateUrl = "--print-update-url";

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

    // 2. Panic hook.
    install_orvane_panic_hook();

    // 3. Log.
    if (auto installed = platform::log::install(platform::log::config_from_process_env()); !installed) {
        platform::panic::raise("failed to install the log output: {}", installed.error());
    }

    // 4. Icon: one copy for every window through APP_ICON, one for the main window.
    std::vector<std::byte> main_window_icon;
    if (auto icon = EmbeddedAssets::get("app-icon-256.png")) {
        store_app_icon(std::vector<std::byte>(icon->bytes.begin(), icon->bytes.end()));
        main_window_icon.assign(icon->bytes.begin(), icon->bytes.end());
    }

    platform::log::info(kTarget, "orvane: the window layer is not built yet; start-up ends after the log and the icon");
    return 0;
}

}  // namespace

}  // namespace orvane

int main(int argc, char** argv) { return orvane::orvane_main(std::span<char* const>(argv, static_cast<std::size_t>(argc))); }
