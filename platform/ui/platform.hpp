// The platform under the App: the dispatcher, windows, the text system, the clipboard and the
// event loop. Two implementations: SDL2 (real windows) and TestPlatform (headless, for tests).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/os/path_prompt.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/dispatcher.hpp"
#include "platform/ui/executor.hpp"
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

// What the clipboard holds. Another program may have put something other than text there (a
// picture, files): the item is there, its text is not.
struct ClipboardItem {
    std::optional<std::string> text;
    bool operator==(const ClipboardItem&) const = default;
};

// How the desktop wants programs to look. The dark kinds are 2 and above.
enum class WindowAppearance : std::uint8_t { Light = 0, VibrantLight = 1, Dark = 2, VibrantDark = 3 };
constexpr bool is_dark(WindowAppearance a) { return static_cast<std::uint8_t>(a) >= 2; }

// The edge or corner a window is resized from.
enum class ResizeEdge : std::uint8_t { Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, TopLeft };

// The sides of a window snapped or maximised against the screen's edges. A tiled side draws no
// frame line.
struct Tiling {
    bool top = false;
    bool left = false;
    bool right = false;
    bool bottom = false;
    static constexpr Tiling tiled() { return {true, true, true, true}; }
    bool operator==(const Tiling&) const = default;
};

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
    // One refresh of the display the window is on: animations draw at this pace.
    virtual Duration refresh_interval() const { return std::chrono::nanoseconds(1'000'000'000 / 60); }

    // Window management. Platforms that cannot do one leave it a no-op.
    // Bounds in screen coordinates; the last bounds in the normal state while maximised.
    virtual Bounds<Pixels> bounds() const { return {{}, content_size()}; }
    virtual Bounds<Pixels> restore_bounds() const { return bounds(); }
    virtual bool is_maximized() const { return false; }
    virtual bool is_fullscreen() const { return false; }
    // The sides snapped against the screen's edges. Window systems that do not tell report all
    // of them while maximised and none otherwise.
    virtual Tiling tiling() const { return is_maximized() ? Tiling::tiled() : Tiling{}; }
    virtual void activate() {}
    virtual void minimize() {}
    virtual void toggle_maximize() {}
    // Hands the pointer to the window manager to move or resize the window (a button is held).
    virtual void start_move() {}
    virtual void start_resize(ResizeEdge edge) { (void)edge; }
    // The window's own appearance; none: the application's.
    virtual std::optional<WindowAppearance> appearance() const { return std::nullopt; }
    // After a frame in which it changed: the window rectangle of the focused input's selection
    // (the input method's window goes there), or none when no focused element takes text input.
    virtual void set_text_input_area(std::optional<Bounds<Pixels>> area) { (void)area; }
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
    // Puts `text` on the clipboard as a plain-text item.
    virtual void write_to_clipboard(std::string text) = 0;
    // What the clipboard holds; none when it is empty.
    virtual std::optional<ClipboardItem> read_from_clipboard() = 0;
    // The application's appearance (the desktop's colour scheme).
    virtual WindowAppearance appearance() const { return WindowAppearance::Light; }
    // The wall clock as the time since the Unix epoch (countdowns, clocks, ages); the system's.
    virtual Duration wall_clock() const { return std::chrono::system_clock::now().time_since_epoch(); }
    // The same in whole Unix milliseconds.
    std::int64_t wall_clock_ms() const { return std::chrono::floor<std::chrono::milliseconds>(wall_clock()).count(); }
    // Whether scroll bars should hide until the content scrolls.
    virtual bool should_auto_hide_scrollbars() const { return false; }
    // Whether the clipboard holds text (cheaper than reading it where the platform can tell).
    virtual bool clipboard_has_text() {
        auto item = read_from_clipboard();
        return item && item->text;
    }
    // Opens an http or https address in the browser (the App has checked the scheme).
    virtual tl::expected<void, std::string> open_url(const std::string& url);
    // Asks the person for paths through the desktop, on a thread of its own; `answer` is dropped
    // unsent when the prompt goes away unanswered.
    virtual void prompt_for_paths(const os::PathPromptOptions& options, OneshotSender<os::PathPromptAnswer> answer);
};

}  // namespace platform::ui
