// Start-up after the log and the icon: the component library's start-up, the main window (the
// library's `Root` around its first view) and the observer that quits when the main window is
// gone. The main window shows the main view.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/app.hpp"
#include "platform/ui/ui.hpp"

namespace orvane {

// The application identifier: every window of the program carries it.
inline constexpr std::string_view kAppId = "com.vandrel.orvane";

// The main window's options: default placement, at least 800 × 600, a transparent title bar
// without text and the controls at (9, 9), drawn by the program, the app id and the icon.
platform::ui::WindowOptions main_window_options(std::vector<std::byte> icon_png);

tl::expected<platform::ui::WindowId, std::string> open_main_window(platform::ui::App& app,
                                                                   const platform::ui::WindowOptions& options);
// Quits the application once no open window has the main window's id.
void register_quit_observer(platform::ui::App& app, platform::ui::WindowId main_window);
platform::ui::Task<tl::expected<void, std::string>> run_startup_task(std::vector<std::byte> icon_png, platform::ui::AsyncApp cx);
// What every window of the program is drawn with: the component library's start-up (the embedded
// fonts, the theme, the key bindings), then the program's pane kinds. The sample renders start
// with it too.
void init_app(platform::ui::App& app);
// The run callback: `init_app`, then the start-up task, detached.
void on_app_launched(platform::ui::App& app, std::vector<std::byte> icon_png);
// Says that the main window could not be shown (it failed to open, or the GL it is drawn with
// could not start) and marks the start-up failed.
void report_startup_failure(std::string_view reason);
// True once the main window failed to open or to be drawn (the application has then been told to
// quit).
bool startup_failed();

}  // namespace orvane
