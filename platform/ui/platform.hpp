// The platform under the App: the dispatcher, windows, the text system, the clipboard and the
// event loop. Two implementations: SDL2 (real windows) and TestPlatform (headless, for tests).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/dispatcher.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/unique_function.hpp"

namespace platform::ui {

class TextSystem;
struct WindowOptions;

enum class CursorStyle : std::uint8_t {
    Arrow,
    PointingHand,
    IBeam,
    Crosshair,
    ClosedHand,
    OpenHand,
    ResizeLeft,
    ResizeRight,
    ResizeLeftRight,
    ResizeUp,
    ResizeDown,
    ResizeUpDown,
    ResizeUpLeftDownRight,
    ResizeUpRightDownLeft,
    ResizeColumn,
    ResizeRow,
    OperationNotAllowed,
};

// The edge or corner a window is resized from.
enum class ResizeEdge : std::uint8_t { Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, TopLeft };

// One window of the platform. The App's Window drives it.
class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual Size<Pixels> content_size() const = 0;
    virtual float scale_factor() const = 0;
    virtual Point<Pixels> mouse_position() const = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_cursor_style(CursorStyle style) = 0;
    virtual bool is_active() const = 0;
    // The window asks to be drawn; the platform calls back through the App when it is time.
    virtual void request_frame() = 0;

    // Window management. Platforms that cannot do one leave it a no-op.
    // Bounds in screen coordinates; the last bounds in the normal state while maximised.
    virtual Bounds<Pixels> bounds() const { return {{}, content_size()}; }
    virtual Bounds<Pixels> restore_bounds() const { return bounds(); }
    virtual bool is_maximized() const { return false; }
    virtual bool is_fullscreen() const { return false; }
    virtual void activate() {}
    virtual void minimize() {}
    virtual void toggle_maximize() {}
    // Hands the pointer to the window manager to move or resize the window (a button is held).
    virtual void start_move() {}
    virtual void start_resize(ResizeEdge edge) { (void)edge; }
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual Dispatcher& dispatcher() = 0;
    virtual TextSystem& text_system() = 0;
    // Runs the event loop, calling `on_launched` first; returns after `quit`.
    virtual void run(UniqueFunction<void()> on_launched) = 0;
    virtual void quit() = 0;
    virtual tl::expected<std::unique_ptr<PlatformWindow>, std::string> open_window(const WindowOptions& options) = 0;
    virtual void write_to_clipboard(std::string text) = 0;
    virtual std::optional<std::string> read_from_clipboard() = 0;
};

}  // namespace platform::ui
