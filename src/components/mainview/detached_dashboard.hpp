// A dashboard in a window of its own: the program's title bar with the dashboard's name and an
// "Attach to Main Window" button, over a pane grid of its own built from the dashboard's layout.
// Every layout change of that grid is handed to the main view, which stores and writes it; the
// attach button hands the dashboard back and closes the window. While the window is open the
// application's `DashboardRegistry` holds an entry for it marked detached; the entry goes when the
// window closes, however it was closed. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"
#include "src/components/pages/home.hpp"
#include "src/data/pane_layout/dashboard_registry.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::ui {

class MainView;

// What the detach command hands the window, copied when it starts. `folder` is the layouts folder
// the dashboard belongs to: the window opens only while that folder is still the workspace.
// `panes_from` is the main window's view of the dashboard, when it has one: the window's grid
// takes its live panels.
struct DetachRequest {
    std::string id;
    std::string name;
    platform::json::Value layout;
    platform::ui::WeakEntity<MainView> main_view;
    std::filesystem::path folder;
    std::optional<platform::ui::WeakEntity<HomePage>> panes_from;
};

struct DetachedDashboard {
    std::string dashboard_id;
    std::string name;
    platform::ui::Entity<HomePage> grid;
    std::optional<platform::ui::WeakEntity<MainView>> main_view;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<DetachedDashboard>& cx);
    // Hands the dashboard back to the main view when it is still there, then closes the window.
    void attach(platform::ui::Window& window, platform::ui::Context<DetachedDashboard>& cx);
};

// The options of a detached window: a transparent title bar without text, controls at 9, 9, the
// program's id and icon; the platform's defaults otherwise.
platform::ui::WindowOptions detached_window_options();
// Opens the window, registers it and starts the write-back; the window's id, or why it failed.
tl::expected<platform::ui::WindowId, std::string> open_detached_dashboard_window(DetachRequest request, platform::ui::App& app);

// The dashboards shown in windows of their own whose views are still there, by id.
std::vector<std::pair<std::string, platform::ui::Entity<HomePage>>> detached_dashboard_views(const platform::ui::App& app);

// True when the registry lists `id` as shown in a window of its own.
bool dashboard_is_detached(const platform::ui::App& app, std::string_view id);
// The window of its own that shows `id`, when one is open.
std::optional<platform::ui::WindowId> detached_dashboard_window(const platform::ui::App& app, std::string_view id);

// Closes every window of its own whose dashboard `gone` picks; their registry entries go at once.
void close_detached_dashboard_windows(platform::ui::App& app, const std::function<bool(std::string_view)>& gone);

// Why `path` may not be renamed or moved, or deleted: a dashboard at or under it is shown in a
// window of its own, which keeps saving to the path it was opened from. None when no such window
// is open.
std::optional<std::string> detached_rename_refusal(const platform::ui::App& app, std::string_view path);
std::optional<std::string> detached_delete_refusal(const platform::ui::App& app, std::string_view path);

}  // namespace orvane::ui
