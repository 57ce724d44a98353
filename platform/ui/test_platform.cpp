/*
 * Drives an App with no screen and no real input, for tests. Simulated events go straight into a
 * Window. Nearly all of them then run the queue and draw dirty windows until nothing is left, so
 * the next query reads a settled frame. Element helpers match an id path against the last painted
 * scene, and the resulting point feeds the same mouse functions that take plain coordinates.
 * Positions and element records describe one frame only, so look them up again after anything that
 * may redraw.
 */
#include "platform/ui/test_platform.hpp"

#include "platform/log/log.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/ui/window.hpp"

#include <utility>
#include <vector>

namespace platform::ui {

tl::expected<std::unique_ptr<PlatformWindow>, std::string> TestPlatform::open_window(const WindowOptions& options) {
    // Only the size of the bounds is used here. Without bounds the window takes the default size,
    // which the size-taking `open_window` of the context sets just before it opens.
    Size<Pixels> size = options.bounds ? options.bounds->size : default_size_;
    return std::make_unique<TestPlatformWindow>(size, options);
}

// With the epoch at 1'700'000'000'000 ms and the virtual clock 5 s past `epoch_at_`, this gives
// 1'700'000'005'000 ms.
Duration TestPlatform::wall_clock() const { return std::chrono::milliseconds(epoch_ms_) + (dispatcher_.now() - epoch_at_); }

void TestPlatform::set_wall_clock_ms(std::int64_t unix_ms) {
    epoch_ms_ = unix_ms;
    // Both values must change together: with the old `epoch_at_`, time that had already passed
    // would be added on top of the new epoch.
    epoch_at_ = dispatcher_.now();
}

std::vector<os::PathPromptOptions> TestPlatform::pending_path_prompts() const {
    std::vector<os::PathPromptOptions> pending;
    for (const auto& p : path_prompts_) pending.push_back(p.options);
    return pending;
}

bool TestPlatform::answer_path_prompt(std::optional<os::PathPromptAnswer> answer) {
    if (path_prompts_.empty()) return false;
    // The prompt is moved out and its slot erased before the answer is sent, so the pending list
    // no longer holds it by then. With no answer, the sender is destroyed unsent when this
    // function returns, and the result is still true.
    auto prompt = std::move(path_prompts_.front());
    path_prompts_.erase(path_prompts_.begin());
    if (answer) prompt.answer.send(std::move(*answer));
    return true;
}

TestAppContext::TestAppContext() : TestAppContext(nullptr) {}

TestAppContext::TestAppContext(std::unique_ptr<TextSystem> text_system, std::shared_ptr<AssetSource> assets,
                               std::shared_ptr<HttpClientInterface> http) {
    auto platform = std::make_unique<TestPlatform>(std::move(text_system));
    // The raw pointer has to be taken before the unique_ptr is moved into the App. From then on
    // this class only borrows the platform and must not delete it.
    platform_ = platform.get();
    app_ = std::make_unique<App>(std::move(platform), std::move(assets), std::move(http));
}

// `reset()` empties `app_` before it deletes the App, so code that runs during the teardown must
// not come back through `app()` or `window()`.
TestAppContext::~TestAppContext() { app_.reset(); }

void TestAppContext::run_until_parked() {
    // A paint that always notifies would redraw forever; stop after a generous number of frames.
    for (int round = 0; round < 1000; ++round) {
        // Queued work goes first because it can make windows dirty. The only clean exit is the
        // check right after it, so a draw that queues more work or dirties a window gets another
        // round.
        dispatcher().run_until_parked();
        if (!app_->has_dirty_windows()) return;
        // Ids and frame counts are kept instead of Window pointers, since a window may be gone
        // after the draw. A count that differs afterwards marks a window that really drew, and
        // only those are told their frame was presented.
        std::vector<std::pair<WindowId, std::uint64_t>> frames;
        for (WindowId id : app_->windows())
            if (Window* window = app_->window(id)) frames.emplace_back(id, window->frame_count());
        app_->draw_windows();
        // No screen here: a frame is presented as soon as it is drawn.
        for (auto [id, frame] : frames)
            if (Window* window = app_->window(id); window && window->frame_count() != frame) window->frame_presented();
    }
    // This warns without failing the test: the caller carries on with dirty windows, and work
    // queued by the last draw has not run.
    log::warn("platform::ui", "run_until_parked: windows still dirty after 1000 frames");
}

void TestAppContext::advance_clock(Duration by) {
    dispatcher().advance_clock(by);
    // Work released by the new time may change views, so the windows are settled before the test
    // looks at them.
    run_until_parked();
}

Window& TestAppContext::window(WindowId id) {
    Window* w = app_->window(id);
    // An unknown or closed id ends the test here, so callers need no null check.
    if (!w) fatal("window {} not found", id.value);
    return *w;
}

const Scene& TestAppContext::scene(WindowId id) { return window(id).scene(); }

std::string TestAppContext::scene_dump(WindowId id) { return window(id).scene().dump(); }

std::uint64_t TestAppContext::frame_count(WindowId id) { return window(id).frame_count(); }

// Does not run the queue or draw by itself; call `run_until_parked` before reading the new scene.
void TestAppContext::refresh(WindowId id) { window(id).refresh(); }

void TestAppContext::focus(WindowId id, const FocusHandle& handle) { window(id).focus(handle); }

TestPlatformWindow& TestAppContext::platform_window(WindowId id) {
    // The unchecked cast holds because `TestPlatform::open_window` creates nothing but
    // TestPlatformWindow. Another window class there would break it.
    return static_cast<TestPlatformWindow&>(window(id).platform_window());
}

void TestAppContext::set_scale_factor(WindowId id, float scale) {
    platform_window(id).set_scale_factor(scale);
    // The platform window's setter just stores the number, so the Window has to be asked for a new
    // frame here.
    window(id).refresh();
    run_until_parked();
}

void TestAppContext::simulate_mouse_move(WindowId id, Point<Pixels> position, std::optional<MouseButton> pressed,
                                         Modifiers modifiers) {
    window(id).dispatch_mouse_move(MouseMoveEvent{position, pressed, modifiers});
    run_until_parked();
}

void TestAppContext::simulate_mouse_down(WindowId id, Point<Pixels> position, MouseButton button, std::uint32_t click_count,
                                         Modifiers modifiers) {
    window(id).dispatch_mouse_down(MouseDownEvent{button, position, modifiers, click_count});
    run_until_parked();
}

void TestAppContext::simulate_mouse_up(WindowId id, Point<Pixels> position, MouseButton button, std::uint32_t click_count,
                                       Modifiers modifiers) {
    window(id).dispatch_mouse_up(MouseUpEvent{button, position, modifiers, click_count});
    run_until_parked();
}

void TestAppContext::simulate_click(WindowId id, Point<Pixels> position, MouseButton button, Modifiers modifiers) {
    // Each step settles before the next, so the press meets the frame drawn after the move. The
    // point stays fixed even if that frame moved the element away from it.
    simulate_mouse_move(id, position, std::nullopt, modifiers);
    simulate_mouse_down(id, position, button, 1, modifiers);
    simulate_mouse_up(id, position, button, 1, modifiers);
}

void TestAppContext::simulate_mouse_exit(WindowId id) {
    window(id).dispatch_mouse_exit(MouseExitEvent{});
    run_until_parked();
}

}  // namespace platform::ui

namespace platform::ui {

bool TestAppContext::simulate_keystrokes(WindowId id, std::string_view keystrokes) {
    bool consumed = false;
    std::size_t i = 0;
    while (i < keystrokes.size()) {
        std::size_t end = keystrokes.find(' ', i);
        if (end == std::string_view::npos) end = keystrokes.size();
        // Skips the empty pieces left by repeated spaces: in "ctrl-s  tab" the second space gives
        // `end == i == 7`, and parsing resumes at 8 with "tab".
        if (end > i) {
            auto keystroke = Keystroke::parse(keystrokes.substr(i, end - i));
            if (!keystroke) fatal("simulate_keystrokes: {}", keystroke.error());
            // Overwritten for each keystroke, so an earlier consumed key does not show in the
            // result; a string without keystrokes returns false. Keys before a malformed one have
            // already been dispatched when the test ends.
            consumed = window(id).dispatch_key_down(KeyDownEvent{*keystroke, false});
            run_until_parked();
        }
        i = end + 1;
    }
    return consumed;
}

void TestAppContext::simulate_input(WindowId id, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // The step is one UTF-8 sequence, not one visible character: a letter followed by a
        // combining mark arrives as two key downs.
        const std::size_t n = rope::utf8::sequence_length(static_cast<unsigned char>(text[i]));
        std::string ch(text.substr(i, n));
        i += n;
        Keystroke keystroke;
        keystroke.key_char = ch;
        if (ch == " ") keystroke.key = "space";
        else if (ch.size() == 1 && ch[0] >= 'A' && ch[0] <= 'Z') {
            // "Q" becomes key "q" with Shift, while `key_char` stays "Q". Only ASCII capitals are
            // treated this way; "!" or an accented capital is sent as its own key without Shift.
            keystroke.key = std::string(1, static_cast<char>(ch[0] - 'A' + 'a'));
            keystroke.modifiers.shift = true;
        } else keystroke.key = ch;
        window(id).dispatch_key_down(KeyDownEvent{std::move(keystroke), false});
        run_until_parked();
    }
}

bool TestAppContext::simulate_key_up(WindowId id, std::string_view text) {
    auto keystroke = Keystroke::parse(text);
    if (!keystroke) fatal("simulate_key_up: {}", keystroke.error());
    bool stopped = window(id).dispatch_key_up(KeyUpEvent{*keystroke});
    run_until_parked();
    return stopped;
}

void TestAppContext::simulate_scroll_wheel(WindowId id, Point<Pixels> position, ScrollDelta delta, Modifiers modifiers) {
    window(id).dispatch_scroll_wheel(ScrollWheelEvent{position, delta, modifiers});
    run_until_parked();
}

void TestAppContext::simulate_composition(WindowId id, std::string_view text, std::optional<Utf16Range> selected) {
    // The window takes code points, as the desktop's composition events count them.
    auto code_points = [&](std::size_t utf16) {
        // Example: for "a", a four-byte emoji and "b", the selection {1, 3} ends at byte 5. Two of
        // those bytes are not UTF-8 continuation bytes, so the end is code point 2, the cursor is
        // 1 and the length is 1.
        const std::size_t bytes = byte_offset_for_utf16(text, utf16);
        return static_cast<int>(std::count_if(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bytes),
                                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    // The default range starts and ends at the end of the text, which gives a selection length of
    // 0.
    const Utf16Range range = selected.value_or(Utf16Range{utf16_length(text), utf16_length(text)});
    const int cursor = code_points(range.start);
    window(id).dispatch_text_composition(text, cursor, code_points(range.end) - cursor);
    run_until_parked();
}

void TestAppContext::simulate_activation(WindowId id, bool active) {
    // The flag is set first so that the window already finds the new state when it handles the
    // change.
    platform_window(id).set_active(active);
    window(id).activation_changed();
    run_until_parked();
}

}  // namespace platform::ui

// ---- elements by id ---------------------------------------------------------------------------

namespace platform::ui {

namespace {

// Whether the ids of `index` and its ancestors end with `tail`, compared from the innermost out.
bool path_ends_with(const Scene& scene, std::uint32_t index, std::string_view tail) {
    auto elements = scene.elements();
    std::uint32_t at = index;
    while (!tail.empty()) {
        // The ancestors ran out while part of the tail is still unmatched.
        if (at == PaintedElement::kNone) return false;
        // For "dialog/ok" the first round compares "ok" with the element, the next "dialog" with
        // its parent. Whole ids are compared, so "ok" does not match "book". An id that itself
        // contains a slash can't match, and an empty tail matches every element.
        const std::size_t slash = tail.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? tail : tail.substr(slash + 1);
        if (elements[at].id.display_string() != last) return false;
        tail = slash == std::string_view::npos ? std::string_view{} : tail.substr(0, slash);
        at = elements[at].parent;
    }
    return true;
}

const PaintedElement& find_element(const Scene& scene, std::string_view path) {
    std::vector<std::uint32_t> found;
    for (std::uint32_t i = 0; i < scene.elements().size(); ++i)
        if (path_ends_with(scene, i, path)) found.push_back(i);
    // Exactly one match is required, and a nested element with the same id counts as a second one.
    // Adding a parent id to the path tells them apart.
    if (found.size() == 1) return scene.elements()[found.front()];
    // Several: the matching ones; none: every element of the frame.
    const bool none = found.empty();
    // `none` was saved beforehand because `found` is now refilled with every element for the
    // message.
    if (none)
        for (std::uint32_t i = 0; i < scene.elements().size(); ++i) found.push_back(i);
    std::string candidates;
    for (std::uint32_t i : found) candidates += "\n  " + scene.element_path(i);
    fatal("{} element with an id ending in \"{}\" in the last frame; candidates:{}", none ? "no" : "more than one", path,
          candidates.empty() ? " none" : candidates);
}

}  // namespace

Bounds<Pixels> TestAppContext::bounds_of(WindowId id, std::string_view path) { return find_element(scene(id), path).bounds; }

const PaintedElement& TestAppContext::element_of(WindowId id, std::string_view path) { return find_element(scene(id), path); }

Point<Pixels> TestAppContext::center_of(WindowId id, std::string_view path) {
    const PaintedElement& e = find_element(scene(id), path);
    if (e.visible.size.width <= px(0) || e.visible.size.height <= px(0))
        fatal("element \"{}\" is laid out at ({}, {}) but clipped out of sight", path, e.bounds.origin.x.value,
              e.bounds.origin.y.value);
    // Uses the visible part, not the layout bounds: a 100x20 element at (0, 0) showing only its
    // top 8 pixels gives (50, 4), not (50, 10), which would be clipped.
    return e.visible.center();
}

std::string TestAppContext::text_of(WindowId id, std::string_view path) {
    const Scene& s = scene(id);
    const PaintedElement& e = find_element(s, path);
    std::string out;
    for (std::uint32_t i = e.primitives_begin; i < e.primitives_end; ++i) {
        const auto* run = std::get_if<GlyphRun>(&s.primitives()[i]);
        if (!run || run->text.empty()) continue;
        // Runs are joined by a space unless a blank (a space or a no-break one) already stands between them.
        constexpr std::string_view no_break_space = "\xC2\xA0";
        // The no-break space takes two bytes, so it is compared as a string and not through
        // `back()`. "BTC" and "43" join as "BTC 43", and "BTC " and "43" give the same.
        const bool blank_before = !out.empty() && (out.back() == ' ' || std::string_view(out).ends_with(no_break_space));
        const bool blank_after = run->text.front() == ' ' || std::string_view(run->text).starts_with(no_break_space);
        if (!out.empty() && !blank_before && !blank_after) out += ' ';
        out += run->text;
    }
    return out;
}

void TestAppContext::simulate_click_on(WindowId id, std::string_view path, Modifiers modifiers, MouseButton button) {
    simulate_click(id, center_of(id, path), button, modifiers);
}

void TestAppContext::simulate_mouse_down_on(WindowId id, std::string_view path, Modifiers modifiers, MouseButton button,
                                            std::uint32_t click_count) {
    // Measured once, before the move: if hovering shifts the layout, the press still lands on the
    // old point.
    const Point<Pixels> at = center_of(id, path);
    simulate_mouse_move(id, at, std::nullopt, modifiers);
    simulate_mouse_down(id, at, button, click_count, modifiers);
}

void TestAppContext::simulate_mouse_up_on(WindowId id, std::string_view path, Modifiers modifiers, MouseButton button,
                                          std::uint32_t click_count) {
    // No move is sent first, and the element is looked up anew, so the release follows it if the
    // press moved it.
    simulate_mouse_up(id, center_of(id, path), button, click_count, modifiers);
}

void TestAppContext::simulate_drag_on(WindowId id, std::string_view path, Point<Pixels> to, Modifiers modifiers) {
    const Point<Pixels> from = center_of(id, path);
    simulate_mouse_move(id, from, std::nullopt, modifiers);
    simulate_mouse_down(id, from, MouseButton::Left, 1, modifiers);
    // From (10, 10) to (50, 30) this passes (30, 20). The drag thus has two moves with the button
    // held, so a handler that starts dragging on the first still gets another before the release.
    simulate_mouse_move(id, {(from.x + to.x) / 2.0f, (from.y + to.y) / 2.0f}, MouseButton::Left, modifiers);
    simulate_mouse_move(id, to, MouseButton::Left, modifiers);
    simulate_mouse_up(id, to, MouseButton::Left, 1, modifiers);
}

void TestAppContext::simulate_scroll_on(WindowId id, std::string_view path, ScrollDelta delta, Modifiers modifiers) {
    const Point<Pixels> at = center_of(id, path);
    // The pointer is brought over the element first, so hover state is settled before the wheel
    // event arrives.
    simulate_mouse_move(id, at, std::nullopt, modifiers);
    simulate_scroll_wheel(id, at, delta, modifiers);
}

}  // namespace platform::ui
