#include "platform/ui/test_platform.hpp"

#include "platform/log/log.hpp"
#include "platform/rope/utf8.hpp"

namespace platform::ui {

tl::expected<std::unique_ptr<PlatformWindow>, std::string> TestPlatform::open_window(const WindowOptions& options) {
    Size<Pixels> size = options.bounds ? options.bounds->size : default_size_;
    return std::make_unique<TestPlatformWindow>(size);
}

std::vector<os::PathPromptOptions> TestPlatform::pending_path_prompts() const {
    std::vector<os::PathPromptOptions> pending;
    for (const auto& p : path_prompts_) pending.push_back(p.options);
    return pending;
}

bool TestPlatform::answer_path_prompt(std::optional<os::PathPromptAnswer> answer) {
    if (path_prompts_.empty()) return false;
    auto prompt = std::move(path_prompts_.front());
    path_prompts_.erase(path_prompts_.begin());
    if (answer) prompt.answer.send(std::move(*answer));
    return true;
}

TestAppContext::TestAppContext() : TestAppContext(nullptr) {}

TestAppContext::TestAppContext(std::unique_ptr<TextSystem> text_system, std::shared_ptr<AssetSource> assets,
                               std::shared_ptr<HttpClientInterface> http) {
    auto platform = std::make_unique<TestPlatform>(std::move(text_system));
    platform_ = platform.get();
    app_ = std::make_unique<App>(std::move(platform), std::move(assets), std::move(http));
}

TestAppContext::~TestAppContext() { app_.reset(); }

void TestAppContext::run_until_parked() {
    // A paint that always notifies would redraw forever; stop after a generous number of frames.
    for (int round = 0; round < 1000; ++round) {
        dispatcher().run_until_parked();
        if (!app_->has_dirty_windows()) return;
        app_->draw_windows();
    }
    log::warn("platform::ui", "run_until_parked: windows still dirty after 1000 frames");
}

void TestAppContext::advance_clock(Duration by) {
    dispatcher().advance_clock(by);
    run_until_parked();
}

Window& TestAppContext::window(WindowId id) {
    Window* w = app_->window(id);
    if (!w) fatal("window {} not found", id.value);
    return *w;
}

TestPlatformWindow& TestAppContext::platform_window(WindowId id) {
    return static_cast<TestPlatformWindow&>(window(id).platform_window());
}

void TestAppContext::simulate_mouse_move(WindowId id, Point<Pixels> position, std::optional<MouseButton> pressed) {
    window(id).dispatch_mouse_move(MouseMoveEvent{position, pressed, {}});
    run_until_parked();
}

void TestAppContext::simulate_mouse_down(WindowId id, Point<Pixels> position, MouseButton button, std::uint32_t click_count) {
    window(id).dispatch_mouse_down(MouseDownEvent{button, position, {}, click_count});
    run_until_parked();
}

void TestAppContext::simulate_mouse_up(WindowId id, Point<Pixels> position, MouseButton button, std::uint32_t click_count) {
    window(id).dispatch_mouse_up(MouseUpEvent{button, position, {}, click_count});
    run_until_parked();
}

void TestAppContext::simulate_click(WindowId id, Point<Pixels> position, MouseButton button) {
    simulate_mouse_move(id, position);
    simulate_mouse_down(id, position, button);
    simulate_mouse_up(id, position, button);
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
        if (end > i) {
            auto keystroke = Keystroke::parse(keystrokes.substr(i, end - i));
            if (!keystroke) fatal("simulate_keystrokes: {}", keystroke.error());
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
        const std::size_t n = rope::utf8::sequence_length(static_cast<unsigned char>(text[i]));
        std::string ch(text.substr(i, n));
        i += n;
        Keystroke keystroke;
        keystroke.key_char = ch;
        if (ch == " ") keystroke.key = "space";
        else if (ch.size() == 1 && ch[0] >= 'A' && ch[0] <= 'Z') {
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

void TestAppContext::simulate_scroll_wheel(WindowId id, Point<Pixels> position, ScrollDelta delta) {
    window(id).dispatch_scroll_wheel(ScrollWheelEvent{position, delta, {}});
    run_until_parked();
}

void TestAppContext::simulate_activation(WindowId id, bool active) {
    platform_window(id).set_active(active);
    window(id).activation_changed();
    run_until_parked();
}

}  // namespace platform::ui
