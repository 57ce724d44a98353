#include "platform/ui/sdl/sdl_platform.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <stb/stb_image.h>

#include "platform/log/log.hpp"
#include "platform/os/environment.hpp"
#include "platform/os/process.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/gpu/frame_targets.hpp"
#include "platform/ui/gpu/picture_check.hpp"
#include "platform/ui/gpu/renderer.hpp"
#include "platform/ui/resize_zone.hpp"
#include "platform/ui/sdl/client_frame.hpp"
#include "platform/ui/sdl/desktop_settings.hpp"
#include "platform/ui/sdl/gl_attributes.hpp"
#include "platform/ui/sdl/hand_cursors.hpp"
#include "platform/ui/sdl/sdl_keys.hpp"
#include "platform/ui/sdl/window_placement.hpp"
#include "platform/ui/sdl/x11_errors.hpp"
#include "platform/ui/sdl/x11_event_wait.hpp"
#include "platform/ui/sdl/x11_move_resize.hpp"
#include "platform/ui/sdl/x11_present.hpp"
#include "platform/ui/sdl/x11_window_gone.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

namespace {

constexpr std::string_view kSdlPlatformLog = "platform::ui::sdl";
constexpr Size<Pixels> kDefaultSize{px(1280), px(800)};

// Signals the event loop acts on: SIGUSR1 asks for the render totals, SIGTERM and SIGINT to quit.
// The handlers only note it and wake the loop, which may be sleeping on its own wait (SDL's
// handlers would leave the quit for its next pump, seconds later).
volatile std::sig_atomic_t g_totals_asked = 0;
volatile std::sig_atomic_t g_quit_asked = 0;
std::atomic<X11EventWait*> g_signal_wake{nullptr};

void wake_for_signal() {
    if (X11EventWait* wait = g_signal_wake.load()) wait->wake();
}
void ask_for_render_totals(int) {
    g_totals_asked = 1;
    wake_for_signal();
}
void ask_to_quit(int) {
    g_quit_asked = 1;
    wake_for_signal();
}

// The start-up's steps until the first frame is on the screen, each with its time since the
// process start (debug): where the first frame's time goes. Any thread may tell one.
std::atomic<bool> g_first_frame_presented{false};
void note_start_step(std::string_view step) {
    if (g_first_frame_presented.load(std::memory_order_relaxed)) return;
    if (auto ms = os::milliseconds_since_process_start())
        log::debug(kSdlPlatformLog, "sdl: {} {:.0f} ms after process start", step, *ms);
}

// The event loop's own thread runs the foreground; a small pool runs the background. Timers and
// the foreground queue are guarded because any thread may post to them.
class SdlDispatcher final : public Dispatcher {
public:
    explicit SdlDispatcher(std::uint32_t wake_event) : wake_event_(wake_event), main_(std::this_thread::get_id()) {
        unsigned n = std::max(2u, std::thread::hardware_concurrency() / 2);
        for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
    }
    ~SdlDispatcher() override {
        g_signal_wake.store(nullptr);
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        background_cv_.notify_all();
        for (auto& t : workers_) t.join();
    }

    void dispatch(Runnable runnable) override {
        {
            std::lock_guard lock(mutex_);
            foreground_.push_back(std::move(runnable));
        }
        wake();
    }
    void dispatch_background(Runnable runnable) override {
        {
            std::lock_guard lock(mutex_);
            background_.push_back(std::move(runnable));
        }
        background_cv_.notify_one();
    }
    TimerId dispatch_after(Duration delay, Runnable runnable) override {
        TimerId id;
        {
            std::lock_guard lock(mutex_);
            id = next_timer_++;
            TimePoint due = now() + delay;
            timers_.emplace(std::make_pair(due, id), std::move(runnable));
            timer_due_[id] = due;
        }
        if (!is_main_thread()) wake();
        return id;
    }
    void cancel_timer(TimerId id) override {
        std::lock_guard lock(mutex_);
        auto it = timer_due_.find(id);
        if (it == timer_due_.end()) return;
        timers_.erase({it->second, id});
        timer_due_.erase(it);
    }
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    bool is_main_thread() const override { return std::this_thread::get_id() == main_; }

    // Runs the queued foreground work and the due timers; returns whether anything ran.
    bool run_due() {
        bool ran = false;
        std::deque<Runnable> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(foreground_);
        }
        for (auto& r : batch) r(), ran = true;
        while (true) {
            Runnable r;
            {
                std::lock_guard lock(mutex_);
                if (timers_.empty() || timers_.begin()->first.first > now()) break;
                auto node = timers_.extract(timers_.begin());
                timer_due_.erase(node.key().second);
                r = std::move(node.mapped());
            }
            r();
            ran = true;
        }
        return ran;
    }
    bool has_foreground() const {
        std::lock_guard lock(mutex_);
        return !foreground_.empty();
    }
    std::optional<TimePoint> next_timer() const {
        std::lock_guard lock(mutex_);
        if (timers_.empty()) return std::nullopt;
        return timers_.begin()->first.first;
    }
    void wake() {
        if (X11EventWait* wait = x11_wait_.load()) return wait->wake();
        SDL_Event e{};
        e.type = wake_event_;
        SDL_PushEvent(&e);
        // The loop may have gone over to its own wait meanwhile, which SDL's queue does not end.
        if (X11EventWait* wait = x11_wait_.load()) wait->wake();
    }
    // The event loop's own wait from now on (the first window is on X11); kept as long as this.
    void use_x11_wait(std::unique_ptr<X11EventWait> wait) {
        if (!wait || x11_wait_owned_) return;
        x11_wait_owned_ = std::move(wait);
        x11_wait_.store(x11_wait_owned_.get());
        g_signal_wake.store(x11_wait_owned_.get());
    }
    X11EventWait* x11_wait() const { return x11_wait_owned_.get(); }

private:
    void work() {
        while (true) {
            Runnable r;
            {
                std::unique_lock lock(mutex_);
                background_cv_.wait(lock, [&] { return stopping_ || !background_.empty(); });
                if (stopping_) return;
                r = std::move(background_.front());
                background_.pop_front();
            }
            r();
        }
    }

    std::uint32_t wake_event_;
    std::thread::id main_;
    mutable std::mutex mutex_;
    std::condition_variable background_cv_;
    std::deque<Runnable> foreground_;
    std::deque<Runnable> background_;
    std::map<std::pair<TimePoint, TimerId>, Runnable> timers_;
    std::map<TimerId, TimePoint> timer_due_;
    TimerId next_timer_ = 1;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::unique_ptr<X11EventWait> x11_wait_owned_;  // set once, on the loop's thread
    std::atomic<X11EventWait*> x11_wait_{nullptr};
};

SDL_SystemCursor system_cursor(CursorStyle style) {
    switch (style) {
        case CursorStyle::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
        case CursorStyle::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
        case CursorStyle::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorStyle::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case CursorStyle::ClosedHand:
        case CursorStyle::OpenHand: return SDL_SYSTEM_CURSOR_HAND;  // only if the bitmap fails
        case CursorStyle::ResizeLeft:
        case CursorStyle::ResizeRight:
        case CursorStyle::ResizeLeftRight:
        case CursorStyle::ResizeColumn: return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorStyle::ResizeUp:
        case CursorStyle::ResizeDown:
        case CursorStyle::ResizeUpDown:
        case CursorStyle::ResizeRow: return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorStyle::ResizeUpLeftDownRight: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case CursorStyle::ResizeUpRightDownLeft: return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorStyle::OperationNotAllowed: return SDL_SYSTEM_CURSOR_NO;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

Modifiers modifiers_now() {
    SDL_Keymod m = SDL_GetModState();
    return Modifiers{(m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_SHIFT) != 0, (m & KMOD_GUI) != 0, false};
}

std::optional<MouseButton> button_of(std::uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        case SDL_BUTTON_X1: return MouseButton::Back;
        case SDL_BUTTON_X2: return MouseButton::Forward;
        default: return std::nullopt;
    }
}

std::optional<MouseButton> held_button(std::uint32_t state) {
    if (state & SDL_BUTTON_LMASK) return MouseButton::Left;
    if (state & SDL_BUTTON_RMASK) return MouseButton::Right;
    if (state & SDL_BUTTON_MMASK) return MouseButton::Middle;
    return std::nullopt;
}

// The scale factor: ORVANE_SCALE_FACTOR when set to a positive number, else the desktop's
// Xft.dpi over 96, else the ratio of the drawable to the window size.
std::optional<float> scale_override() {
    const char* v = std::getenv("ORVANE_SCALE_FACTOR");
    if (!v || !*v) return std::nullopt;
    char* end = nullptr;
    float f = std::strtof(v, &end);
    if (end == v || *end || !(f > 0.25f && f <= 8.0f)) return std::nullopt;
    return f;
}


}  // namespace

class SdlWindow;

struct SdlPlatform::Impl {
    std::uint32_t wake_event = 0;
    std::unique_ptr<SdlDispatcher> dispatcher;
    FontTextSystem text_system;
    App* app = nullptr;
    bool quit_requested = false;
    std::optional<std::string> failure;  // see SdlPlatform::failure
    SDL_GLContext gl = nullptr;
    std::unique_ptr<GlRenderer> renderer;
    std::unordered_map<std::uint32_t, SdlWindow*> windows;  // by SDL window id
    // The SDL id of the window the context last drew into (0: none yet). A window whose back
    // buffer keeps its picture is painted whole once the context has drawn into another since.
    std::uint32_t gl_drawable = 0;
    std::map<SDL_SystemCursor, SDL_Cursor*> cursors;
    SDL_Cursor* hands[2] = {nullptr, nullptr};  // open, closed; made on first use
    DesktopAppearance appearance;  // read from the desktop in the background from the start
    bool frame_requested = false;
    // A consumed key whose text had not arrived yet: its text event is dropped when it comes.
    bool drop_next_text = false;
    TimePoint next_frame{};
    TimePoint next_pump{};  // with the loop's own wait on X11: when SDL pumps even without events
    Duration frame_period = std::chrono::nanoseconds(1'000'000'000 / 60);
    RenderTotals totals;
    UniqueFunction<void(const RenderTotals&)> report_totals;
    // ORVANE_FULL_FRAMES (any value): every frame paints the whole window, to compare against.
    const bool paints_whole_frames = os::env_is_set("ORVANE_FULL_FRAMES");
    // ORVANE_CHECK_PICTURE: after every frame the kept picture is compared with a whole frame of
    // the same scene and what differs is logged (a debugging aid: it paints every frame twice).
    // Naming a folder, the first differing frames' pictures are written there as well, and the
    // latest frame's once a second.
    std::unique_ptr<PictureCheck> picture_check =
        os::env_is_set("ORVANE_CHECK_PICTURE") ? std::make_unique<PictureCheck>() : nullptr;
    std::vector<DeviceRect> checked_parts;  // a frame's painted parts, kept while it is checked
    std::vector<DeviceRect> copied;  // a frame's parts as copied out of the back buffer
    std::chrono::steady_clock::time_point latest_pictures{};
    void check_picture(SdlWindow& window, const Scene& scene, int width, int height, std::span<const DeviceRect>& painted);

    // The GL's start (the context, the renderer's programs, the first window's picture) runs on
    // a thread of its own from the moment the window is there, beside the program's own start-up
    // and the first frame's layout; the loop's thread takes the context over before it draws or
    // touches the GL otherwise.
    struct GlStart {
        SDL_GLContext gl = nullptr;
        std::unique_ptr<GlRenderer> renderer;
        std::unique_ptr<FrameTargets> targets;
        // What the window's first frame would find out first (SdlWindow's member of that name).
        std::optional<bool> copies_sub_buffer;
        std::string error;
    };
    std::thread gl_starter;
    GlStart gl_started;
    std::optional<std::filesystem::path> program_folder;  // where the renderer keeps its programs
    std::optional<std::filesystem::path> icon_folder;     // and its icons' masks
    SdlWindow* gl_window = nullptr;  // the window the context was made for

    void start_gl(SdlWindow& window);
    // Waits for the GL's start (if it is under way) and makes its context current here; false
    // when it failed (the run then ends with `failure`).
    bool finish_gl_start();

    ~Impl() {
        if (gl_starter.joinable()) gl_starter.join();
        for (auto& [k, c] : cursors) SDL_FreeCursor(c);
        for (SDL_Cursor* c : hands)
            if (c) SDL_FreeCursor(c);
    }
    void count_frame(int width, int height, std::uint64_t pixels_painted);
    void set_cursor(CursorStyle style) {
        if (style == CursorStyle::OpenHand || style == CursorStyle::ClosedHand) {
            const bool closed = style == CursorStyle::ClosedHand;
            SDL_Cursor*& hand = hands[closed ? 1 : 0];
            if (!hand) {
                const CursorBitmap& b = hand_cursor(closed);
                hand = SDL_CreateCursor(b.data.data(), b.mask.data(), b.width, b.height, b.hot_x, b.hot_y);
            }
            if (hand) {
                SDL_SetCursor(hand);
                return;
            }
        }
        SDL_SystemCursor id = system_cursor(style);
        auto& c = cursors[id];
        if (!c) c = SDL_CreateSystemCursor(id);
        if (c) SDL_SetCursor(c);
    }
    Window* app_window(SdlWindow* w);
    void handle(const SDL_Event& e);
    // A window whose X window another client destroyed closes as one closed from its title bar
    // does; SDL itself reports nothing then.
    void close_window_gone(const SDL_SysWMmsg& message);
    void handle_key(Window& window, const SDL_Event& e);
    void draw_frame();
    // Sleeps until an event, `wake_at` or a wake-up, and hands every event on.
    void wait_and_handle_events(std::optional<TimePoint> wake_at);
};

class SdlWindow final : public PlatformWindow {
public:
    SdlWindow(SdlPlatform::Impl& platform, SDL_Window* window) : platform_(platform), window_(window) {}
    ~SdlWindow() override {
        platform_.finish_gl_start();
        platform_.windows.erase(SDL_GetWindowID(window_));
        if (platform_.gl && targets_) {
            SDL_GL_MakeCurrent(window_, platform_.gl);
            platform_.gl_drawable = SDL_GetWindowID(window_);
            targets_.reset();
        }
        if (platform_.gl && platform_.windows.empty()) {
            // The context outlives no window: it goes with the last one. The renderer frees its
            // GL objects in that context, which the window destroyed before may have taken along.
            SDL_GL_MakeCurrent(window_, platform_.gl);
            platform_.renderer.reset();
            SDL_GL_DeleteContext(platform_.gl);
            platform_.gl = nullptr;
        }
        SDL_DestroyWindow(window_);
    }

    Size<Pixels> content_size() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        float s = scale_factor();
        return {px(static_cast<float>(w) / s), px(static_cast<float>(h) / s)};
    }
    float scale_factor() const override {
        if (auto s = scale_override()) return *s;
        if (desktop_scale_ > 0.0f) return desktop_scale_;
        int w = 0, h = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        return w > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
    }
    Point<Pixels> mouse_position() const override { return mouse_; }
    void set_title(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }
    void set_cursor_style(CursorStyle style) override {
        cursor_ = style;
        if (is_active() || hovered_) platform_.set_cursor(style);
    }
    bool is_active() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }
    Duration refresh_interval() const override {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
            return std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
        return platform_.frame_period;
    }
    // A frame the window draws is shown because its count moves on: a request that ends in no
    // drawn frame compares nothing again.
    void request_frame() override { platform_.frame_requested = true; }

    // In logical pixels of the screen, like the bounds a window is opened with.
    Bounds<Pixels> bounds() const override {
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowSize(window_, &w, &h);
        float f = units_per_logical();
        return {{px(static_cast<float>(x) / f), px(static_cast<float>(y) / f)},
                {px(static_cast<float>(w) / f), px(static_cast<float>(h) / f)}};
    }
    // SDL's window units per logical pixel: the scale factor where SDL counts device pixels (X11),
    // 1 where the window system scales by itself (Wayland).
    float units_per_logical() const {
        int w = 0, h = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        float ratio = w > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
        return scale_factor() / ratio;
    }
    // SDL gives no normal-state bounds while maximised: they are tracked as the window changes.
    Bounds<Pixels> restore_bounds() const override { return is_maximized() && restore_ ? *restore_ : bounds(); }
    bool is_maximized() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0; }
    bool is_fullscreen() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }
    void activate() override {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
    }
    void minimize() override {
        if (minimizable_) SDL_MinimizeWindow(window_);
    }
    void toggle_maximize() override {
        if (is_maximized()) SDL_RestoreWindow(window_);
        else SDL_MaximizeWindow(window_);
    }
    void start_move() override {
        if (movable_) move_resize(8);
    }
    void start_resize(ResizeEdge edge) override {
        // _NET_WM_MOVERESIZE directions, clockwise from the top-left corner.
        static constexpr long kDirection[] = {1, 2, 3, 4, 5, 6, 7, 0};
        move_resize(kDirection[static_cast<int>(edge)]);
    }
    void note_geometry() {
        if (!is_maximized() && !is_fullscreen()) restore_ = bounds();
    }
    void set_text_input_area(std::optional<Bounds<Pixels>> area) override {
        text_input_area_ = area;
        if (is_active()) apply_text_input();
    }
    // Text input is one state of the keyboard: the window holding the keyboard sets it.
    void apply_text_input() {
        if (!text_input_area_) {
            if (SDL_IsTextInputActive()) SDL_StopTextInput();
            return;
        }
        if (!SDL_IsTextInputActive()) SDL_StartTextInput();
        SDL_Rect rect = sdl_rect(*text_input_area_);
        SDL_SetTextInputRect(&rect);
    }

    // Asked by SDL at each press on a borderless window (see client_frame.hpp).
    static SDL_HitTestResult SDLCALL hit_test(SDL_Window* window, const SDL_Point* p, void* data) {
        auto* self = static_cast<SdlWindow*>(data);
        ClientFrameQuery q;
        q.x = p->x;
        q.y = p->y;
        SDL_GetWindowSize(window, &q.width, &q.height);
        q.resize_border = self->resize_border_;
        q.maximized_or_fullscreen = (SDL_GetWindowFlags(window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) != 0;
        // Installed only where the window system moves windows by this answer alone (Wayland);
        // elsewhere a drag area waits for the pointer to move and a double-click maximises.
        Window* app_window = self->platform_.app_window(self);
        q.over_drag_area = self->movable_ && app_window &&
                           app_window->window_control_area_at(self->logical(p->x, p->y)) == WindowControlArea::Drag;
        return client_frame_hit_test(q);
    }
    // SDL's window coordinates from logical pixels.
    SDL_Rect sdl_rect(Bounds<Pixels> b) const {
        const float f = units_per_logical();
        return SDL_Rect{static_cast<int>(b.origin.x.value * f), static_cast<int>(b.origin.y.value * f),
                        std::max(1, static_cast<int>(b.size.width.value * f)),
                        std::max(1, static_cast<int>(b.size.height.value * f))};
    }
    // Logical pixels from SDL's window coordinates.
    Point<Pixels> logical(int x, int y) const {
        const float f = units_per_logical();
        return {px(static_cast<float>(x) / f), px(static_cast<float>(y) / f)};
    }

    SDL_Window* sdl() const { return window_; }
    std::optional<Bounds<Pixels>> restore_;
    float desktop_scale_ = 0.0f;  // from the desktop's settings; 0: the drawable ratio
    int resize_border_ = 0;  // SDL units of each edge the window system resizes from (client_frame.hpp)
    bool movable_ = true;
    bool minimizable_ = true;
    Hsla background_{0, 0, 0, 1};  // what shows where nothing is drawn
    Point<Pixels> mouse_{};
    CursorStyle cursor_ = CursorStyle::Arrow;
    bool hovered_ = false;
    std::optional<Bounds<Pixels>> text_input_area_;
    bool needs_frame_ = true;
    std::uint64_t drawn_frame_ = UINT64_MAX;
    // The window's picture, kept so that a frame repaints only what changed; `shown_again_`: the
    // window system lost what the window showed (exposed, resized), so it is copied out again.
    // Where the back buffer is copied out without a swap and the context draws into this window
    // alone, it keeps the picture itself and the changes are resolved straight into it; otherwise
    // (a swap leaves the back buffer undefined, and so may drawing into another window) the
    // targets keep a picture of their own, copied into the back buffer (`ensure_targets`).
    std::unique_ptr<FrameTargets> targets_;
    SceneDamage damage_;
    bool shown_again_ = true;
    std::optional<bool> copies_sub_buffer_;  // asked at the GL's start or the first frame (x11_present.hpp)
    int drawn_width_ = 0, drawn_height_ = 0;  // the drawable's size at the last frame

    // Makes the targets `width` × `height`; whether the picture is new. A back buffer that is
    // copied out without a swap keeps the picture only while the context draws into this window
    // alone: once the context also draws into another window, the GL need not keep it (the
    // software GL on X drops it as the context moves between windows), so the targets then keep
    // a picture of their own.
    tl::expected<bool, std::string> ensure_targets(int width, int height, bool context_shared) {
        if (!copies_sub_buffer_) copies_sub_buffer_ = x11_can_copy_sub_buffer(window_);
        if (!targets_) targets_ = std::make_unique<FrameTargets>();
        return targets_->ensure(width, height, /*own_picture=*/!*copies_sub_buffer_ || context_shared);
    }

    // Puts `rect` of the picture into the back buffer, where it is not there already.
    void show_in_back_buffer(DeviceRect rect) {
        if (targets_->has_own_picture()) targets_->copy_to(0, rect);
    }

private:
    // X11 window managers move and resize on request; other window systems have the edges' hit
    // test.
    void move_resize(long direction) { x11_move_resize(window_, direction); }

    SdlPlatform::Impl& platform_;
    SDL_Window* window_;
};

Window* SdlPlatform::Impl::app_window(SdlWindow* w) {
    if (!app || !w) return nullptr;
    for (WindowId id : app->windows())
        if (Window* window = app->window(id); window && &window->platform_window() == w) return window;
    return nullptr;
}

void SdlPlatform::Impl::handle_key(Window& window, const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN: {
            drop_next_text = false;
            auto keystroke = keystroke_from_sdl(e.key.keysym.sym, e.key.keysym.mod);
            if (!keystroke) return;
            // SDL sends a key's text as the next event; it travels with the key down so that a
            // consumed key types nothing.
            const bool may_type = key_may_type(*keystroke);
            SDL_Event next;
            if (may_type && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT && SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
                keystroke->key_char = std::string(next.text.text);
            const bool had_text = keystroke->key_char.has_value();
            const bool consumed = window.dispatch_key_down(KeyDownEvent{std::move(*keystroke), e.key.repeat != 0});
            // An input method may deliver the text later, on its own.
            drop_next_text = consumed && may_type && !had_text;
            return;
        }
        case SDL_KEYUP:
            if (auto keystroke = keystroke_from_sdl(e.key.keysym.sym, e.key.keysym.mod))
                window.dispatch_key_up(KeyUpEvent{std::move(*keystroke)});
            return;
        case SDL_TEXTINPUT:
            if (std::exchange(drop_next_text, false)) return;
            window.dispatch_text_input(e.text.text);
            return;
        case SDL_TEXTEDITING: window.dispatch_text_composition(e.edit.text, e.edit.start, e.edit.length); return;
        case SDL_TEXTEDITING_EXT:
            window.dispatch_text_composition(e.editExt.text ? e.editExt.text : "", e.editExt.start, e.editExt.length);
            return;
        default: return;
    }
}

void SdlPlatform::Impl::handle(const SDL_Event& e) {
    if (e.type == wake_event) return;
    // The extended composition's text is SDL's to allocate and ours to free, whatever happens.
    std::unique_ptr<char, decltype(&SDL_free)> ext_text(e.type == SDL_TEXTEDITING_EXT ? e.editExt.text : nullptr, SDL_free);
    if (e.type == SDL_QUIT) {
        quit_requested = true;
        return;
    }
    if (e.type == SDL_SYSWMEVENT) {
        if (e.syswm.msg) close_window_gone(*e.syswm.msg);
        return;
    }
    std::uint32_t window_id = 0;
    switch (e.type) {
        case SDL_WINDOWEVENT: window_id = e.window.windowID; break;
        case SDL_MOUSEMOTION: window_id = e.motion.windowID; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: window_id = e.button.windowID; break;
        case SDL_MOUSEWHEEL: window_id = e.wheel.windowID; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: window_id = e.key.windowID; break;
        case SDL_TEXTINPUT: window_id = e.text.windowID; break;
        case SDL_TEXTEDITING: window_id = e.edit.windowID; break;
        case SDL_TEXTEDITING_EXT: window_id = e.editExt.windowID; break;
        default: return;
    }
    auto found = windows.find(window_id);
    if (found == windows.end()) return;
    SdlWindow* sw = found->second;
    Window* window = app_window(sw);
    if (!window) return;
    switch (e.type) {
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: {
                    WindowId id = window->id();
                    app->update([&] { app->remove_window(id); });
                    return;
                }
                case SDL_WINDOWEVENT_MOVED: sw->note_geometry(); return;
                case SDL_WINDOWEVENT_SIZE_CHANGED: sw->note_geometry(); [[fallthrough]];
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    sw->needs_frame_ = true;
                    sw->shown_again_ = true;
                    frame_requested = true;
                    window->set_shown(true);
                    window->refresh();
                    return;
                // Minimised or unmapped: its frames wait until it is mapped (shown) or restored.
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_MINIMIZED: window->set_shown(false); return;
                case SDL_WINDOWEVENT_SHOWN: window->set_shown(true); return;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    sw->apply_text_input();
                    window->activation_changed();
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST: window->activation_changed(); return;
                case SDL_WINDOWEVENT_ENTER:
                    sw->hovered_ = true;
                    set_cursor(sw->cursor_);
                    return;
                case SDL_WINDOWEVENT_LEAVE:
                    sw->hovered_ = false;
                    window->dispatch_mouse_exit(MouseExitEvent{sw->mouse_, modifiers_now()});
                    return;
                default: return;
            }
        case SDL_MOUSEMOTION:
            sw->mouse_ = sw->logical(e.motion.x, e.motion.y);
            window->dispatch_mouse_move(MouseMoveEvent{sw->mouse_, held_button(e.motion.state), modifiers_now()});
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            auto button = button_of(e.button.button);
            if (!button) return;
            sw->mouse_ = sw->logical(e.button.x, e.button.y);
            std::uint32_t clicks = std::max<std::uint32_t>(1, e.button.clicks);
            if (e.type == SDL_MOUSEBUTTONDOWN)
                window->dispatch_mouse_down(MouseDownEvent{*button, sw->mouse_, modifiers_now(), clicks});
            else window->dispatch_mouse_up(MouseUpEvent{*button, sw->mouse_, modifiers_now(), clicks});
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_TEXTEDITING_EXT: handle_key(*window, e); return;
        case SDL_MOUSEWHEEL: {
            float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
            ScrollDelta delta{ScrollDelta::Unit::Lines, {-dx, dy}};
            window->dispatch_scroll_wheel(ScrollWheelEvent{sw->mouse_, delta, modifiers_now()});
            return;
        }
        default: return;
    }
}

void SdlPlatform::Impl::close_window_gone(const SDL_SysWMmsg& message) {
    for (const auto& [sdl_id, sw] : windows) {
        if (!x11_window_gone(message, sw->sdl())) continue;
        if (Window* window = app_window(sw)) {
            log::warn(kSdlPlatformLog, "sdl: window {} was destroyed from outside the program; it closes", sdl_id);
            WindowId id = window->id();
            app->update([&] { app->remove_window(id); });
        }
        return;
    }
}

void SdlPlatform::Impl::count_frame(int width, int height, std::uint64_t pixels_painted) {
    ++totals.frames_presented;
    totals.pixels_rasterised += pixels_painted;
    totals.window_pixels = std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0));
}

void SdlPlatform::Impl::start_gl(SdlWindow& window) {
    gl_window = &window;
    SDL_Window* sdl_window = window.sdl();
    const AssetSource* assets = app ? &app->asset_source() : nullptr;
    gl_starter = std::thread([this, sdl_window, assets, program_folder = program_folder, icon_folder = icon_folder] {
        // SDL keeps storage for each thread that calls it; a thread SDL did not start frees its
        // own before it ends, whichever way it ends.
        struct ThreadStorage {
            ~ThreadStorage() { SDL_TLSCleanup(); }
        } const thread_storage;
        GlStart& started = gl_started;
        started.gl = SDL_GL_CreateContext(sdl_window);
        note_start_step("GL context made");
        if (!started.gl) {
            started.error = fmt::format("no OpenGL 3.3 context: {}", SDL_GetError());
            return;
        }
        SDL_GL_SetSwapInterval(0);
        auto renderer = GlRenderer::create(text_system, assets, program_folder, icon_folder);
        if (!renderer) {
            started.error = fmt::format("the renderer could not start: {}", renderer.error());
            SDL_GL_MakeCurrent(sdl_window, nullptr);
            return;
        }
        started.renderer = std::move(*renderer);
        note_start_step("renderer's programs made");
        // The window's picture is made here too, with the way it goes to the screen. It is neither
        // cleared nor shown: the first frame paints all of it and copies it out, and the loop's
        // thread waits for this one, so work done here that the first frame does again would come
        // in front of it. (Drawing through every pipeline here, for the software GL to build them
        // early, built some the first frame never uses: slower from a cold shader cache, and
        // their code stayed resident.)
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(sdl_window, &w, &h);
        started.copies_sub_buffer = x11_can_copy_sub_buffer(sdl_window);
        auto targets = std::make_unique<FrameTargets>();
        if (w > 0 && h > 0 && targets->ensure(w, h, /*own_picture=*/!*started.copies_sub_buffer)) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            started.targets = std::move(targets);
        }
        SDL_GL_MakeCurrent(sdl_window, nullptr);
    });
}

bool SdlPlatform::Impl::finish_gl_start() {
    if (!gl_starter.joinable()) return gl != nullptr;
    gl_starter.join();
    GlStart started = std::move(gl_started);
    gl_started = {};
    gl = started.gl;
    renderer = std::move(started.renderer);
    SdlWindow* window = std::exchange(gl_window, nullptr);
    const bool window_open =
        std::any_of(windows.begin(), windows.end(), [&](const auto& entry) { return entry.second == window; });
    if (gl && window_open) SDL_GL_MakeCurrent(window->sdl(), gl);
    if (!started.error.empty() || !gl) {
        // As the window's opening would have failed with it: the program ends with a failure.
        if (!failure) failure = started.error.empty() ? std::string("no OpenGL context") : std::move(started.error);
        quit_requested = true;
        return false;
    }
    if (window_open && started.targets) {
        window->targets_ = std::move(started.targets);
        window->copies_sub_buffer_ = started.copies_sub_buffer;
    }
    return true;
}

void SdlPlatform::Impl::check_picture(SdlWindow& window, const Scene& scene, int width, int height,
                                      std::span<const DeviceRect>& painted) {
    // The whole frame is painted by the same renderer, which reuses the storage `painted` lies in.
    checked_parts.assign(painted.begin(), painted.end());
    painted = checked_parts;
    if (painted.empty()) return;
    ++totals.frames_checked;
    const auto d = picture_check->compare(*renderer, scene, width, height, window.scale_factor(), window.background_,
                                          *window.targets_, painted);
    if (!d) {
        log::warn(kSdlPlatformLog, "picture check: {}", d.error());
        return;
    }
    const std::optional<std::string> folder = os::env_text("ORVANE_CHECK_PICTURE");
    std::error_code error;
    const bool writes = folder && std::filesystem::is_directory(*folder, error);
    const auto write = [&](std::string_view kind) {
        for (const auto& [name, image] : {std::pair{"kept", &picture_check->kept()}, {"whole", &picture_check->whole()}})
            (void)write_png(std::filesystem::path(*folder) / fmt::format("{}-{}.png", kind, name), *image);
    };
    // The latest frame's pictures once a second, to compare with what the screen shows.
    if (const auto now = std::chrono::steady_clock::now(); writes && now - latest_pictures >= std::chrono::seconds(1)) {
        latest_pictures = now;
        write("latest");
        log::debug(kSdlPlatformLog, "picture check: frame {} written as the latest", totals.frames_checked);
    }
    std::string parts;
    for (const DeviceRect& r : painted) parts += fmt::format(" {},{} {}x{}", r.x, r.y, r.width, r.height);
    if (d->pixels == 0) {
        log::debug(kSdlPlatformLog, "picture check: frame {} equals a whole frame (painted{})", totals.frames_checked, parts);
        return;
    }
    ++totals.frames_differing;
    const auto rgba = [](Image::Pixel p) { return fmt::format("{:02x}{:02x}{:02x}{:02x}", p.r, p.g, p.b, p.a); };
    log::warn(kSdlPlatformLog,
              "picture check: frame {} ({} of {} differ) differs from a whole frame in {} pixels ({} outside the painted "
              "parts) within {},{} {}x{}; first at {},{}: kept {}, whole {}; painted{}",
              totals.frames_checked, totals.frames_differing, totals.frames_checked, d->pixels, d->outside_painted, d->around.x,
              d->around.y, d->around.width, d->around.height, d->first_x, d->first_y, rgba(d->kept), rgba(d->whole), parts);
    constexpr std::uint64_t kFramesWritten = 40;
    if (writes && totals.frames_differing <= kFramesWritten) write(fmt::format("frame-{:05}", totals.frames_checked));
}

void SdlPlatform::Impl::draw_frame() {
    frame_requested = false;
    if (!app) return;
    note_start_step("frame starts");
    app->draw_windows();
    note_start_step("frame laid out and painted");
    if (!finish_gl_start() || !renderer) return;
    note_start_step("GL start joined");
    // Told once every window is out: what they are told to do must not change the windows.
    std::vector<WindowId> presented;
    const bool context_shared = windows.size() > 1;
    for (auto& [id, sw] : windows) {
        Window* window = app_window(sw);
        if (!window) continue;
        if (!sw->needs_frame_ && window->frame_count() == sw->drawn_frame_) continue;
        sw->needs_frame_ = false;
        sw->drawn_frame_ = window->frame_count();
        if (SDL_GL_MakeCurrent(sw->sdl(), gl) != 0) continue;
        const bool drew_elsewhere = std::exchange(gl_drawable, id) != id;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(sw->sdl(), &w, &h);
        auto made = sw->ensure_targets(w, h, context_shared);
        if (!made) {
            // No framebuffers of its own: the whole scene straight into the window's.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            renderer->draw(window->scene(), w, h, sw->scale_factor(), sw->background_);
            SDL_GL_SwapWindow(sw->sdl());
            count_frame(w, h, std::uint64_t(w) * std::uint64_t(h));
            presented.push_back(window->id());
            continue;
        }
        // A back buffer that held the picture may have been dropped while the context drew into
        // another window (ensure_targets), this one idle meanwhile: it is painted whole again.
        if (*made || paints_whole_frames || (drew_elsewhere && !sw->targets_->has_own_picture())) sw->damage_.reset();
        const bool resized = sw->drawn_width_ != 0 && (sw->drawn_width_ != w || sw->drawn_height_ != h);
        sw->drawn_width_ = w, sw->drawn_height_ = h;
        if (resized && *sw->copies_sub_buffer_) {
            // The GL takes the window's new size for its back buffer when the buffers are swapped:
            // until then the back buffer keeps the old one, what is drawn past it is lost and a
            // copy out of it past its edge is an X error, which ends the program. The swap shows
            // what the window showed.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            SDL_GL_SwapWindow(sw->sdl());
        }
        // Only what changed is painted; a frame that changed nothing is not swapped at all.
        std::span<const DeviceRect> painted =
            renderer->draw_changes(window->scene(), w, h, sw->scale_factor(), sw->background_, sw->damage_, *sw->targets_);
        note_start_step("frame's draws given to the GL");
        if (picture_check) check_picture(*sw, window->scene(), w, h, painted);
        if (painted.empty() && !sw->shown_again_) continue;
        const DeviceRect whole{0, 0, w, h};
        std::uint64_t pixels = 0;
        for (const DeviceRect& part : painted) pixels += static_cast<std::uint64_t>(part.area());
        count_frame(w, h, pixels);
        if (painted.empty()) ++totals.frames_reshown;
        const bool all = std::exchange(sw->shown_again_, false) || painted.empty();
        if (*sw->copies_sub_buffer_) {
            // The back buffer is never swapped: only what changed goes into it and out to the
            // screen. Each copy is a round trip to the X server: parts near each other go out as
            // one rectangle, the server copying a few unchanged pixels more, which the back
            // buffer holds (the targets' own picture puts them there when it keeps the picture).
            const auto shown = all ? std::span<const DeviceRect>(&whole, 1) : painted;
            constexpr std::int64_t kCopyNear = 256 * 256;
            constexpr std::size_t kMostCopies = 4;
            copied.clear();
            for (const DeviceRect& part : shown) add_joined(copied, part, kCopyNear, kMostCopies);
            // Every part is put into the back buffer before any is copied out: a copy makes the
            // GL finish all it was given, so the parts go through its rasteriser once, not once
            // each.
            for (const DeviceRect& part : copied) sw->show_in_back_buffer(part);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            for (const DeviceRect& part : copied) x11_copy_sub_buffer(sw->sdl(), h, part.x, part.y, part.width, part.height);
            presented.push_back(window->id());
            continue;
        }
        sw->show_in_back_buffer(whole);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        SDL_GL_SwapWindow(sw->sdl());
        presented.push_back(window->id());
    }
    if (!presented.empty() && !g_first_frame_presented) {
        note_start_step("first frame presented");
        g_first_frame_presented = true;
    }
    for (WindowId id : presented)
        if (Window* window = app->window(id)) window->frame_presented();
}

SdlPlatform::SdlPlatform() : impl_(std::make_unique<Impl>()) {}

SdlPlatform::~SdlPlatform() {
    impl_->dispatcher.reset();
    impl_.reset();
    SDL_Quit();
}

tl::expected<std::unique_ptr<SdlPlatform>, std::string> SdlPlatform::create(std::string_view app_id) {
    // The application id is process-wide: the window class on X11 and the app id on Wayland.
    std::string id(app_id);
    if (!id.empty()) {
        setenv("SDL_VIDEO_X11_WMCLASS", id.c_str(), 0);
        setenv("SDL_VIDEO_WAYLAND_WMCLASS", id.c_str(), 0);
        SDL_SetHint(SDL_HINT_APP_NAME, id.c_str());
    }
    // A software GL rasterises on a thread per core by default and wakes every one of them for
    // each batch of work it is given: for the few small rectangles a streaming frame repaints,
    // waking a dozen threads costs more than their work, on them and on the thread that wakes
    // them. Four (at most one a core) keep a whole-window repaint quick. A GPU driver reads no
    // such setting; the trader's own setting stands.
    const unsigned raster_threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    setenv("LP_NUM_THREADS", std::to_string(raster_threads).c_str(), 0);
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    note_start_step("SDL starts");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return tl::unexpected(std::string(SDL_GetError()));
    note_start_step("SDL started");
    g_quit_asked = 0;
    std::signal(SIGTERM, ask_to_quit);
    std::signal(SIGINT, ask_to_quit);
    // Unless asked for by name, a driver without a screen is no display: windows nobody sees
    // would keep the program running for nothing.
    std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !(chosen && *chosen)) {
        SDL_Quit();
        return tl::unexpected(fmt::format("no display could be opened (only the \"{}\" video driver started)", driver));
    }
    if (driver == "x11") {
        x11_log_protocol_errors(kSdlPlatformLog);
        x11_report_windows_gone();
    }
    std::unique_ptr<SdlPlatform> p(new SdlPlatform());
    p->impl_->wake_event = SDL_RegisterEvents(1);
    p->impl_->dispatcher = std::make_unique<SdlDispatcher>(p->impl_->wake_event);
    SDL_StopTextInput();
    request_window_gl_attributes();
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        p->impl_->frame_period = std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
    log::info(kSdlPlatformLog, "sdl: video driver {}", SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none");
    return p;
}

void SdlPlatform::attach(App& app) { impl_->app = &app; }
void SdlPlatform::keep_programs_in(std::filesystem::path folder) { impl_->program_folder = std::move(folder); }
void SdlPlatform::keep_icons_in(std::filesystem::path folder) { impl_->icon_folder = std::move(folder); }
RenderTotals SdlPlatform::render_totals() const { return impl_->totals; }

void SdlPlatform::report_render_totals(UniqueFunction<void(const RenderTotals&)> report) {
    impl_->report_totals = std::move(report);
    std::signal(SIGUSR1, ask_for_render_totals);
}
Dispatcher& SdlPlatform::dispatcher() { return *impl_->dispatcher; }
TextSystem& SdlPlatform::text_system() { return impl_->text_system; }
WindowAppearance SdlPlatform::appearance() const { return impl_->appearance.get(); }
bool SdlPlatform::should_auto_hide_scrollbars() const { return desktop_auto_hides_scrollbars(); }

const std::optional<std::string>& SdlPlatform::failure() const { return impl_->failure; }

void SdlPlatform::quit() {
    impl_->quit_requested = true;
    impl_->dispatcher->wake();
}

void SdlPlatform::Impl::wait_and_handle_events(std::optional<TimePoint> wake_at) {
    SDL_Event e;
    X11EventWait* wait = dispatcher->x11_wait();
    if (wait) wake_at = wake_at ? std::min(*wake_at, next_pump) : next_pump;
    int timeout = -1;
    if (dispatcher->has_foreground()) timeout = 0;
    else if (wake_at)
        timeout = static_cast<int>(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 *wake_at - dispatcher->now() + std::chrono::microseconds(999))
                                                                 .count()));
    if (!wait) {
        // A wait that ended without an event (a timer or a frame is due) pumps the window system
        // no second time: whatever arrives meanwhile ends the next wait at once.
        if (timeout < 0 ? SDL_WaitEvent(&e) == 0 : SDL_WaitEventTimeout(&e, timeout) == 0) return;
        handle(e);
        while (!quit_requested && SDL_PollEvent(&e)) handle(e);
        return;
    }
    // SDL is asked only when it has events (those it queued itself, those the connection has read
    // already or can read now) or its pump is due.
    const bool events =
        SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || wait->has_events() || (timeout != 0 && wait->wait(timeout));
    if (!events && dispatcher->now() < next_pump) return;
    while (!quit_requested && SDL_PollEvent(&e)) handle(e);
    // SDL holds a window's focus change back for a moment before it reports it, and keeps the
    // screen saver off from its pump: it pumps again soon after events, and now and then anyway.
    next_pump = dispatcher->now() + (events ? std::chrono::milliseconds(250) : std::chrono::milliseconds(10'000));
}

void SdlPlatform::run(UniqueFunction<void()> on_launched) {
    Impl& d = *impl_;
    on_launched();
    d.next_pump = d.dispatcher->now();
    while (!d.quit_requested) {
        // Sleep until an event, the next timer or the next frame: no work, no CPU.
        std::optional<TimePoint> wake_at = d.dispatcher->next_timer();
        if (d.frame_requested) wake_at = wake_at ? std::min(*wake_at, d.next_frame) : d.next_frame;
        d.wait_and_handle_events(wake_at);
        d.dispatcher->run_due();
        if (d.app && d.app->has_dirty_windows()) d.frame_requested = true;
        const auto now = d.dispatcher->now();
        if (d.frame_requested && now >= d.next_frame) {
            d.draw_frame();
            d.next_frame = now + d.frame_period;
        }
        if (g_quit_asked) d.quit_requested = true;
        if (g_totals_asked && d.report_totals) {
            g_totals_asked = 0;
            d.report_totals(d.totals);
        }
    }
    if (d.report_totals) d.report_totals(d.totals);
}

tl::expected<std::unique_ptr<PlatformWindow>, std::string> SdlPlatform::open_window(const WindowOptions& options) {
    Impl& d = *impl_;
    // A second window shares the first one's context, which must be current here for that.
    d.finish_gl_start();
    // Hidden until it has its size in device pixels (known once the window is there).
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.is_resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.decorations == WindowDecorations::Client) flags |= SDL_WINDOW_BORDERLESS;
    if (options.kind == WindowKind::PopUp) flags |= SDL_WINDOW_POPUP_MENU;
    // A display that is there, else the first.
    const int display = options.display_id && static_cast<int>(*options.display_id) < SDL_GetNumVideoDisplays()
                            ? static_cast<int>(*options.display_id)
                            : 0;
    const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    Size<Pixels> size = options.bounds ? options.bounds->size : kDefaultSize;
    int x = options.bounds ? static_cast<int>(options.bounds->origin.x.value) : centred;
    int y = options.bounds ? static_cast<int>(options.bounds->origin.y.value) : centred;
    // Where nothing is drawn a window that is not opaque is cleared to nothing, so a compositor
    // that gives it an alpha channel shows through; blurring is not offered here.
    const bool opaque = options.background == WindowBackgroundAppearance::Opaque;
    std::string title = options.titlebar && options.titlebar->title ? *options.titlebar->title : std::string();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    note_start_step("window opens");
    SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, std::max(1, static_cast<int>(size.width.value)),
                                          std::max(1, static_cast<int>(size.height.value)), flags);
    if (!window) return tl::unexpected(fmt::format("the window could not be created: {}", SDL_GetError()));
    note_start_step("window made");
    auto platform_window = std::make_unique<SdlWindow>(d, window);
    if (!d.dispatcher->x11_wait()) d.dispatcher->use_x11_wait(X11EventWait::open(window));
    platform_window->desktop_scale_ = x11_dpi_scale(window);
    d.windows[SDL_GetWindowID(window)] = platform_window.get();
    // Sizes and positions are logical: on a scaled desktop the window opens that many logical
    // pixels large.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {};
    const WindowPlacement placed =
        place_window(options.bounds, options.min_size, platform_window->units_per_logical(), kDefaultSize, usable.w, usable.h);
    if (placed.min_width > 0) SDL_SetWindowMinimumSize(window, placed.min_width, placed.min_height);
    SDL_SetWindowSize(window, placed.width, placed.height);
    // The GL starts as soon as the window has its size, beside the rest of its opening (placing,
    // showing, its icon) and the first frame's layout, which it would otherwise hold back.
    if (!d.gl && !d.gl_starter.joinable()) d.start_gl(*platform_window);
    if (placed.x && placed.y) SDL_SetWindowPosition(window, *placed.x, *placed.y);
    else SDL_SetWindowPosition(window, centred, centred);
    platform_window->movable_ = options.is_movable;
    platform_window->minimizable_ = options.is_minimizable;
    if (!opaque) platform_window->background_ = Hsla{0, 0, 0, 0};
    if (options.show) SDL_ShowWindow(window);
    platform_window->note_geometry();
    if (options.decorations == WindowDecorations::Client) {
        // Wayland resizes and moves only through the hit test's answer; X11 takes requests, so
        // there the window's own border and caption start them (client_frame.hpp).
        const bool wayland = std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") == "wayland";
        platform_window->resize_border_ =
            wayland && options.is_resizable
                ? std::max(1, static_cast<int>(std::lround(kResizeZoneDepth * platform_window->units_per_logical())))
                : 0;
        if (wayland) SDL_SetWindowHitTest(window, &SdlWindow::hit_test, platform_window.get());
    }
    if (!options.icon_png.empty()) {
        int w = 0, h = 0, n = 0;
        unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(options.icon_png.data()),
                                                      static_cast<int>(options.icon_png.size()), &w, &h, &n, 4);
        if (pixels) {
            SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
            if (icon) {
                SDL_SetWindowIcon(window, icon);
                SDL_FreeSurface(icon);
            }
            stbi_image_free(pixels);
        }
    }
    if (options.focus && options.show) SDL_RaiseWindow(window);
    d.frame_requested = true;
    return platform_window;
}

void SdlPlatform::write_to_clipboard(std::string text) { SDL_SetClipboardText(text.c_str()); }

std::optional<ClipboardItem> SdlPlatform::read_from_clipboard() {
    std::optional<ClipboardItem> item;
    if (SDL_HasClipboardText()) {
        if (char* text = SDL_GetClipboardText()) {
            item = ClipboardItem{std::string(text)};
            SDL_free(text);
        }
    }
    if (item) return item;
    // SDL reads text only; on X11 a selection owner offering no text still holds an item.
    if (!impl_->windows.empty()) {
        auto owned = x11_clipboard_has_owner(impl_->windows.begin()->second->sdl());
        if (owned && *owned) return ClipboardItem{};
    }
    return std::nullopt;
}

bool SdlPlatform::clipboard_has_text() { return SDL_HasClipboardText(); }

}  // namespace platform::ui
