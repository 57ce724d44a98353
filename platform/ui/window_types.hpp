// The window's small types: what a window is opened with, and what elements hold of a frame by
// value (hitboxes, window-control areas, tooltip builders). Element headers include this one and
// name the Window itself only by reference (fwd.hpp); a source that calls the window includes
// window.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/fwd.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/layout.hpp"
#include "platform/ui/platform.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/unique_function.hpp"

namespace platform::ui {

struct WindowId;

struct TitlebarOptions {
    std::optional<std::string> title;
    bool appears_transparent = false;
    std::optional<Point<Pixels>> traffic_light_position;  // ignored here
};

enum class WindowKind : std::uint8_t { Normal, PopUp, Floating };
enum class WindowDecorations : std::uint8_t { Server, Client };

// The decorations as the window reports them: drawn by the window system, or drawn by the
// program together with the sides that are tiled.
struct Decorations {
    WindowDecorations kind = WindowDecorations::Client;
    Tiling tiling;
    bool operator==(const Decorations&) const = default;
};
enum class WindowBackgroundAppearance : std::uint8_t { Opaque, Transparent, Blurred };

struct WindowOptions {
    std::optional<Bounds<Pixels>> bounds;  // screen coordinates; none: default placement
    std::optional<Size<Pixels>> min_size;
    std::optional<TitlebarOptions> titlebar;
    WindowDecorations decorations = WindowDecorations::Client;
    WindowKind kind = WindowKind::Normal;
    std::string app_id;
    std::vector<std::byte> icon_png;
    bool focus = true;
    bool show = true;
    bool is_movable = true;
    bool is_resizable = true;
    bool is_minimizable = true;
    std::optional<std::uint32_t> display_id;
    WindowBackgroundAppearance background = WindowBackgroundAppearance::Opaque;
};

enum class HitboxBehavior : std::uint8_t {
    Normal,
    BlockMouse,  // hitboxes below this one are not hovered
};

using HitboxId = std::uint64_t;

// Parts of a client-drawn caption the window acts on itself: a press in a drag area moves the
// window once the pointer has moved past a threshold, and a double-click there toggles maximise;
// the buttons minimise, toggle maximise and close on click.
enum class WindowControlArea : std::uint8_t { Drag, Close, Max, Min };

struct Hitbox {
    HitboxId id = 0;
    Bounds<Pixels> bounds;
    ContentMask content_mask;
    HitboxBehavior behavior = HitboxBehavior::Normal;
    bool is_hovered(const Window& window) const;
};

// Builds a tooltip's view each time it is shown (Div::tooltip, Window::register_tooltip).
using TooltipBuilder = UniqueFunction<AnyView(Window&, App&)>;

// For headers that hold the window by reference only: its id, and the layout of a leaf of
// `style` (an element with no children), as the window's own members give them.
WindowId window_id(const Window& window);
LayoutId request_leaf_layout(Window& window, const Style& style);

}  // namespace platform::ui
