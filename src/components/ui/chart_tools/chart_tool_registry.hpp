// The chart panes' tool windows (the indicator window and the drawing colour window), each a
// floating window of its own beside the window that shows its pane. `ChartToolRegistry`, an App
// global, keeps at most one per pane, hosting window and kind: a repeated request brings the
// open one to the front, and a request made while one is still being created opens nothing (the
// mark expires after 15 s). Closed windows leave the registry at the next request. UI thread.
// Log target: orvane::components::ui::chart_tools.
#pragma once

#include "platform/ui/ui.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane::ui {

struct PaneGridRenderer;

enum class ChartToolKind : std::uint8_t { Indicators = 0, DrawingColor = 1 };
// "Indicators", "Drawing color".
std::string_view chart_tool_label(ChartToolKind kind);

// The pane a tool window works on and the grid that owns it.
struct ChartToolTarget {
    std::string pane_id;
    platform::ui::WeakEntity<PaneGridRenderer> pane_grid;
};

struct ChartToolKey {
    std::string pane_id;
    platform::ui::WindowId window_id;
    ChartToolKind kind = ChartToolKind::Indicators;
    bool operator==(const ChartToolKey&) const = default;
};

struct ChartToolKeyHash {
    std::size_t operator()(const ChartToolKey& key) const;
};

// The title row of a tool window: its icon and title, and a close button.
struct ToolWindowHeader {
    std::string id, icon, title, close_id;
    float height = 32;
};
platform::ui::AnyElement tool_window_header(const ToolWindowHeader& header, platform::ui::App& app);

// A tool window's root: the whole window in the theme's colours, holding the window's focus.
platform::ui::Div tool_window_root(std::string id, const platform::ui::FocusHandle& focus, platform::ui::App& app);

// A column taking the height a tool window leaves below its header (and may scroll or shrink).
platform::ui::Div tool_window_body();

// A new tool window centred over its parent, at least 24 px inside it on each axis.
platform::ui::Bounds<platform::ui::Pixels> centered_tool_window_bounds(platform::ui::Bounds<platform::ui::Pixels> parent,
                                                                       float width, float height);

// How long an accepted open blocks the same key while its window is being created.
inline constexpr auto kChartToolOpeningExpiry = std::chrono::seconds(15);

struct ChartToolRegistry {
    // An open tool window, and the grid whose pane it works on.
    struct OpenWindow {
        platform::ui::WindowId id;
        platform::ui::EntityId grid;
    };
    std::unordered_map<ChartToolKey, OpenWindow, ChartToolKeyHash> windows;
    std::unordered_map<ChartToolKey, platform::ui::TimePoint, ChartToolKeyHash> opening;

    std::optional<platform::ui::WindowId> window_for(const ChartToolKey& key) const;
    std::vector<ChartToolKey> open_windows() const;
    // Drops marks 15 s old or older; false while the key is still marked, else marks it now.
    bool mark_opening(const ChartToolKey& key, platform::ui::TimePoint now);
    void forget_window(const ChartToolKey& key) { windows.erase(key); }
    void clear_opening(const ChartToolKey& key) { opening.erase(key); }
    void remove_window(const ChartToolKey& key);
    void register_window(const ChartToolKey& key, platform::ui::WindowId id, platform::ui::EntityId grid);

    // Brings the pane's tool window of `kind` in `window` to the front, or opens it on the next
    // turn of the UI loop.
    static void open_window(ChartToolKind kind, ChartToolTarget target, platform::ui::Window& window, platform::ui::App& app);
    // Closes, after the current update, the tool windows working on panes of `grid`: its panels
    // have moved to another grid in another window.
    static void close_windows_on(platform::ui::EntityId grid, platform::ui::App& app);
};

}  // namespace orvane::ui
