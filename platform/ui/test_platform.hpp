// The headless test platform and TestAppContext, the harness every UI test uses.
//
//   TestAppContext cx;
//   auto [window, view] = cx.open_window<Counter>({px(400), px(300)}, [](Context<Counter>&) { return Counter{}; });
//   cx.simulate_click(window, {px(10), px(10)});
//   EXPECT_EQ(cx.scene_dump(window), "quad (0, 0, 400x300) bg #ffffff\n");
//
// Nothing runs until the test asks: `run_until_parked` runs queued work and draws dirty windows;
// `advance_clock` moves the virtual clock and fires due timers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/dispatcher.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/input_handler.hpp"
#include "platform/ui/platform.hpp"
#include "platform/ui/text_system.hpp"
#include "platform/ui/window_types.hpp"

namespace platform::ui {

class TestPlatformWindow final : public PlatformWindow {
public:
    explicit TestPlatformWindow(Size<Pixels> size, WindowOptions options = {}) : size_(size), options_(std::move(options)) {}
    Size<Pixels> content_size() const override { return size_; }
    float scale_factor() const override { return scale_; }
    Point<Pixels> mouse_position() const override { return mouse_; }
    void set_title(const std::string& title) override { title_ = title; }
    void set_cursor_style(CursorStyle style) override { cursor_ = style; }
    bool is_active() const override { return active_; }
    void request_frame() override { frame_requested_ = true; }
    bool is_maximized() const override { return maximized_; }
    void activate() override { requests_.push_back("activate"); }
    void minimize() override { requests_.push_back("minimize"); }
    void toggle_maximize() override {
        maximized_ = !maximized_;
        requests_.push_back("toggle_maximize");
    }
    void start_move() override { requests_.push_back("start_move"); }
    void start_resize(ResizeEdge edge) override { requests_.push_back("start_resize " + std::to_string(static_cast<int>(edge))); }
    void set_text_input_area(std::optional<Bounds<Pixels>> area) override { text_input_area_ = area; }
    Tiling tiling() const override { return tiling_ ? *tiling_ : PlatformWindow::tiling(); }
    Duration refresh_interval() const override { return std::chrono::nanoseconds(1'000'000'000 / refresh_rate_); }
    void set_refresh_rate(int hertz) { refresh_rate_ = hertz > 0 ? hertz : 60; }
    // The sides a window system reports snapped (none: the maximised rule).
    void set_tiling(std::optional<Tiling> tiling) { tiling_ = tiling; }

    // The window-management requests made so far, in order ("minimize", "start_resize 2", ...).
    const std::vector<std::string>& requests() const { return requests_; }
    // The options the window was opened with (decorations, kind, minimum size, ...).
    const WindowOptions& options() const { return options_; }
    // As a window system does: never below the minimum size of the options.
    void resize(Size<Pixels> size) {
        if (options_.min_size)
            size = {std::max(size.width, options_.min_size->width), std::max(size.height, options_.min_size->height)};
        size_ = size;
    }
    void set_scale_factor(float scale) { scale_ = scale; }
    const std::string& title() const { return title_; }
    CursorStyle cursor() const { return cursor_; }
    bool take_frame_request() { return std::exchange(frame_requested_, false); }
    void set_active(bool active) { active_ = active; }
    std::optional<WindowAppearance> appearance() const override { return appearance_; }
    void set_appearance(std::optional<WindowAppearance> appearance) { appearance_ = appearance; }
    // Where the platform was last told the focused input's selection is; none: no text input.
    const std::optional<Bounds<Pixels>>& text_input_area() const { return text_input_area_; }

private:
    Size<Pixels> size_;
    WindowOptions options_;
    float scale_ = 1.0f;
    std::optional<WindowAppearance> appearance_;
    Point<Pixels> mouse_{};
    std::string title_;
    CursorStyle cursor_ = CursorStyle::Arrow;
    bool active_ = true;
    bool frame_requested_ = false;
    bool maximized_ = false;
    std::vector<std::string> requests_;
    std::optional<Bounds<Pixels>> text_input_area_;
    std::optional<Tiling> tiling_;
    int refresh_rate_ = 60;
};

class TestPlatform final : public Platform {
public:
    // The fixed-advance fake unless a text system is given (renderer tests use real fonts).
    explicit TestPlatform(std::unique_ptr<TextSystem> text_system = nullptr)
        : text_system_(text_system ? std::move(text_system) : std::make_unique<FakeTextSystem>()) {}
    Dispatcher& dispatcher() override { return dispatcher_; }
    TestDispatcher& test_dispatcher() { return dispatcher_; }
    TextSystem& text_system() override { return *text_system_; }
    void run(UniqueFunction<void()> on_launched) override { on_launched(); }
    void quit() override { quit_requested_ = true; }
    tl::expected<std::unique_ptr<PlatformWindow>, std::string> open_window(const WindowOptions& options) override;
    void write_to_clipboard(std::string text) override { clipboard_ = ClipboardItem{std::move(text)}; }
    std::optional<ClipboardItem> read_from_clipboard() override { return clipboard_; }
    // What another program left on the clipboard (none: empty; an item without text: a picture).
    void set_clipboard(std::optional<ClipboardItem> item) { clipboard_ = std::move(item); }
    WindowAppearance appearance() const override { return appearance_; }
    void set_appearance(WindowAppearance appearance) { appearance_ = appearance; }
    bool should_auto_hide_scrollbars() const override { return auto_hide_scrollbars_; }
    void set_auto_hide_scrollbars(bool hide) { auto_hide_scrollbars_ = hide; }

    // Records the address instead of opening a browser.
    tl::expected<void, std::string> open_url(const std::string& url) override {
        opened_urls_.push_back(url);
        return {};
    }
    const std::vector<std::string>& opened_urls() const { return opened_urls_; }
    // Holds the prompt until the test answers it.
    void prompt_for_paths(const os::PathPromptOptions& options, OneshotSender<os::PathPromptAnswer> answer) override {
        path_prompts_.push_back({options, std::move(answer)});
    }
    // The options of the prompts not yet answered, oldest first.
    std::vector<os::PathPromptOptions> pending_path_prompts() const;
    // Answers the oldest prompt; none: it goes away unanswered. False when none is pending.
    bool answer_path_prompt(std::optional<os::PathPromptAnswer> answer);
    // The virtual clock read as the wall clock: the epoch set last plus the time the clock has
    // advanced since (2023-11-14 22:13:20 UTC when no test sets one).
    Duration wall_clock() const override;
    void set_wall_clock_ms(std::int64_t unix_ms);

    bool quit_requested() const { return quit_requested_; }
    // The size the next window opens with when its options give none.
    void set_default_window_size(Size<Pixels> size) { default_size_ = size; }

private:
    TestDispatcher dispatcher_;
    std::unique_ptr<TextSystem> text_system_;
    std::optional<ClipboardItem> clipboard_;
    WindowAppearance appearance_ = WindowAppearance::Light;
    bool auto_hide_scrollbars_ = false;
    bool quit_requested_ = false;
    Size<Pixels> default_size_{px(800), px(600)};
    std::vector<std::string> opened_urls_;
    struct PathPrompt {
        os::PathPromptOptions options;
        OneshotSender<os::PathPromptAnswer> answer;
    };
    std::vector<PathPrompt> path_prompts_;
    std::int64_t epoch_ms_ = 1'700'000'000'000;
    TimePoint epoch_at_ = dispatcher_.now();
};

class TestAppContext {
public:
    TestAppContext();
    // `text_system` none: the fake. The App reads assets and fetches URLs through the others.
    explicit TestAppContext(std::unique_ptr<TextSystem> text_system, std::shared_ptr<AssetSource> assets = nullptr,
                            std::shared_ptr<HttpClientInterface> http = nullptr);
    ~TestAppContext();

    App& app() { return *app_; }
    TestPlatform& platform() { return *platform_; }
    TestDispatcher& dispatcher() { return platform_->test_dispatcher(); }

    // Runs queued work and draws dirty windows until nothing is left to do.
    void run_until_parked();
    void advance_clock(Duration by);

    // Opens a window of `size` whose root view is built by `build(Context<V>&) -> V`, and draws it.
    template <typename V, typename F>
    std::pair<WindowId, Entity<V>> open_window(Size<Pixels> size, F&& build) {
        platform_->set_default_window_size(size);
        return open_window<V>(WindowOptions{}, std::forward<F>(build));
    }
    // The same with the options given (their bounds, else the last default size).
    template <typename V, typename F>
    std::pair<WindowId, Entity<V>> open_window(const WindowOptions& options, F&& build) {
        std::optional<Entity<V>> view;
        auto id = app_->open_window(options, [&](Window&, App& app) {
            view = app.new_entity<V>(std::forward<F>(build));
            return AnyView(*view);
        });
        run_until_parked();
        return {*id, *view};
    }
    Window& window(WindowId id);
    TestPlatformWindow& platform_window(WindowId id);
    // Device pixels per logical pixel of the window (1 at first); the window is drawn again.
    void set_scale_factor(WindowId id, float scale);
    // Sets the wall clock (Unix milliseconds) the App reads; it advances with the virtual clock.
    void set_wall_clock_ms(std::int64_t unix_ms) { platform_->set_wall_clock_ms(unix_ms); }
    const Scene& scene(WindowId id);
    std::string scene_dump(WindowId id);
    // The same as the window's own `frame_count()`, `refresh()` and `focus(handle)`, for a test
    // that asks nothing else of the window.
    std::uint64_t frame_count(WindowId id);
    void refresh(WindowId id);
    void focus(WindowId id, const FocusHandle& handle);

    // ---- elements by id, in the last drawn frame ---------------------------------------------
    // An element is found by the tail of its global id: "ok" or "dialog/ok" (ids joined by '/',
    // as `ElementId::display_string` writes them, views' entity ids left out). No match, or more
    // than one, ends the test with the candidates listed.
    Bounds<Pixels> bounds_of(WindowId id, std::string_view path);
    // The element's record: its bounds and the primitives it painted.
    const PaintedElement& element_of(WindowId id, std::string_view path);
    // The middle of the element's visible part (where a trader would click it).
    Point<Pixels> center_of(WindowId id, std::string_view path);
    // The texts painted inside the element, in paint order, joined by one space unless a space
    // already separates them ("BTC 43 215.50"; the runs of a styled line join the same way).
    std::string text_of(WindowId id, std::string_view path);

    // Input, each followed by run_until_parked. Every mouse event carries `modifiers`.
    void simulate_mouse_move(WindowId id, Point<Pixels> position, std::optional<MouseButton> pressed = std::nullopt,
                             Modifiers modifiers = {});
    void simulate_mouse_down(WindowId id, Point<Pixels> position, MouseButton button = MouseButton::Left,
                             std::uint32_t click_count = 1, Modifiers modifiers = {});
    void simulate_mouse_up(WindowId id, Point<Pixels> position, MouseButton button = MouseButton::Left,
                           std::uint32_t click_count = 1, Modifiers modifiers = {});
    // Move, press and release at one point.
    void simulate_click(WindowId id, Point<Pixels> position, MouseButton button = MouseButton::Left, Modifiers modifiers = {});
    void simulate_mouse_exit(WindowId id);
    // The same on the middle of an element found by id (see bounds_of).
    void simulate_click_on(WindowId id, std::string_view path, Modifiers modifiers = {}, MouseButton button = MouseButton::Left);
    void simulate_mouse_down_on(WindowId id, std::string_view path, Modifiers modifiers = {},
                                MouseButton button = MouseButton::Left, std::uint32_t click_count = 1);
    void simulate_mouse_up_on(WindowId id, std::string_view path, Modifiers modifiers = {},
                              MouseButton button = MouseButton::Left, std::uint32_t click_count = 1);
    // Presses the left button on the element, moves half way and then to `to` with it held, and
    // releases there.
    void simulate_drag_on(WindowId id, std::string_view path, Point<Pixels> to, Modifiers modifiers = {});
    void simulate_scroll_on(WindowId id, std::string_view path, ScrollDelta delta, Modifiers modifiers = {});
    // Key downs for keystrokes separated by spaces ("ctrl-s tab"); returns whether the last one
    // was consumed.
    bool simulate_keystrokes(WindowId id, std::string_view keystrokes);
    // Types `text` one character at a time: a key down carrying the character as its text
    // (Shift for capitals), as a keyboard does.
    void simulate_input(WindowId id, std::string_view text);
    // A key up for one keystroke ("shift", "a"); returns whether a listener stopped it.
    bool simulate_key_up(WindowId id, std::string_view keystroke);
    void simulate_scroll_wheel(WindowId id, Point<Pixels> position, ScrollDelta delta, Modifiers modifiers = {});
    void simulate_activation(WindowId id, bool active);
    // An input method's composition reaching the focused input: `text` marked in place of the
    // last composition (or the selection), `selected` within it (none: the cursor at its end).
    // An empty text cancels the composition; committing is `window(id).dispatch_text_input`.
    void simulate_composition(WindowId id, std::string_view text, std::optional<Utf16Range> selected = std::nullopt);

private:
    TestPlatform* platform_;
    std::unique_ptr<App> app_;
};

}  // namespace platform::ui
