// The desktop platform on SDL2: windows sharing one OpenGL 3.3 context, mouse input, cursors,
// the clipboard, display scale, frame pacing and an event loop that sleeps while nothing is due.
//
// Frames are paced by one timer at the display's refresh rate with swap interval 0, so that
// several windows never wait for each other's buffer swaps; only windows with a new frame are
// drawn, and of those only what changed is painted (ORVANE_FULL_FRAMES set: the whole window, to
// compare against). Windows drawn by the program (client-side decorations) are borderless and
// resize from their eight edges.
//
//   auto platform = SdlPlatform::create("com.example.app");   // fails without a display
//   SdlPlatform& sdl = **platform;
//   App app(std::move(*platform), assets, http);
//   sdl.attach(app);
//   app.run(on_launched);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/ui/platform.hpp"

namespace platform::ui {

class App;

// What the windows' frames have cost so far: frames put on the screen, device pixels the renderer
// painted for them, and the device pixels of the window the last one went to. `frames_reshown`:
// the frames among them that painted nothing and only showed a window's kept picture again, as
// the window system asked (another window stopped covering it, it was restored or resized).
// With ORVANE_CHECK_PICTURE set, `frames_checked` against a whole frame and those found differing.
struct RenderTotals {
    std::uint64_t frames_presented = 0;
    std::uint64_t pixels_rasterised = 0;
    std::uint64_t window_pixels = 0;
    std::uint64_t frames_reshown = 0;
    std::uint64_t frames_checked = 0;
    std::uint64_t frames_differing = 0;
};

class SdlPlatform final : public Platform {
public:
    // Starts SDL's video with `app_id` as every window's application id. Fails with SDL's reason
    // when no display can be opened.
    static tl::expected<std::unique_ptr<SdlPlatform>, std::string> create(std::string_view app_id);
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // The App the windows' events go to; call before `run`.
    void attach(App& app);
    // Where the renderer keeps its shader programs' binaries between runs (GlRenderer::create);
    // call before the first window opens. Without, they are linked at every start.
    void keep_programs_in(std::filesystem::path folder);
    // Where the renderer keeps its icons' masks between runs (SvgRasterizer); call before the
    // first window opens. Without, every icon is drawn from its document at every start.
    void keep_icons_in(std::filesystem::path folder);

    RenderTotals render_totals() const;
    // Called with the totals on the event loop when the process gets SIGUSR1, and once more when
    // `run` returns: so that a measuring script can take them at any two moments.
    void report_render_totals(UniqueFunction<void(const RenderTotals&)> report);

    Dispatcher& dispatcher() override;
    TextSystem& text_system() override;
    void run(UniqueFunction<void()> on_launched) override;
    void quit() override;
    // Why the run ended as a failure: the GL (context or renderer), started beside the first
    // window's opening, could not start. None while it runs well; `run` returns once it is set.
    const std::optional<std::string>& failure() const;
    tl::expected<std::unique_ptr<PlatformWindow>, std::string> open_window(const WindowOptions& options) override;
    void write_to_clipboard(std::string text) override;
    // Text through SDL; on X11 an item that offers no text is told apart from an empty clipboard.
    std::optional<ClipboardItem> read_from_clipboard() override;
    bool clipboard_has_text() override;
    // The desktop portal's colour scheme (ORVANE_APPEARANCE overrides it), else light.
    WindowAppearance appearance() const override;
    // ORVANE_AUTO_HIDE_SCROLLBARS, else off.
    bool should_auto_hide_scrollbars() const override;

    struct Impl;

private:
    SdlPlatform();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
