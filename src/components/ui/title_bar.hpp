// The main window's own title bar, 38 px high: leading elements, a title (with a rule before the
// centre element when there is one), the centre element the main view hands in (its tab strip),
// trailing elements, the spacer the window is dragged by, and the minimise, maximise or restore,
// and close buttons. Stateless values rebuilt on every frame; the window's maximised and
// full-screen states are read while rendering. The controls only mark their window-control areas:
// the system performs dragging, minimising, maximising and closing. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::ui {

inline constexpr float kTitleBarHeight = 38.0f;

enum class ControlIcon : std::uint8_t { Minimize, Restore, Maximize, Close };

platform::ui::AnyElement render_control_icon(ControlIcon kind, platform::ui::App& app);

// "window-controls": minimise, then restore while maximised (full screen does not count) or
// maximise, then close.
platform::ui::AnyElement render_window_controls(platform::ui::Window& window, platform::ui::App& app);

struct OrvaneTitleBar : platform::ui::StyleMethods<OrvaneTitleBar> {
    explicit OrvaneTitleBar(std::string title_text) : title(std::move(title_text)) {}

    std::string title;
    std::optional<platform::ui::AnyElement> center_element;
    std::vector<platform::ui::AnyElement> leading;
    std::vector<platform::ui::AnyElement> trailing;
    platform::ui::StyleRefinement style_refinement;

    OrvaneTitleBar center(platform::ui::AnyElement element) && {
        center_element = std::move(element);
        return std::move(*this);
    }
    platform::ui::StyleRefinement& style() { return style_refinement; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;
};

}  // namespace orvane::ui
