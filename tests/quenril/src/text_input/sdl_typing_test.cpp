// A text field on a real display (Xvfb will do): SDL's keys, typed text and a composition reach
// the field's state; skipped where there is no display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/ui/sdl/sdl_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "tests/platform/ui_render/sdl_test_platform.hpp"

namespace {

namespace pui = platform::ui;
namespace qi = quenril::input;
using namespace std::chrono_literals;

constexpr const char* kTitle = "text-input-sdl-test";

struct Page {
    std::optional<pui::Entity<qi::InputState>> state;
    pui::AnyElement render(pui::Window& window, pui::Context<Page>& cx) {
        if (!state) state = cx.new_entity<qi::InputState>([&](qi::InputState::Cx& c) { return qi::InputState(window, c); });
        return pui::into_any_element(pui::div().size_full().p(pui::px(10)).child(qi::Input(*state)));
    }
};

Uint32 window_id_by_title() {
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::strcmp(SDL_GetWindowTitle(w), kTitle) == 0) return id;
    return 0;
}

void push(SDL_Event e) { SDL_PushEvent(&e); }

SDL_Event key(Uint32 window, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event text(Uint32 window, const char* typed) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    std::strncpy(e.text.text, typed, sizeof e.text.text - 1);
    return e;
}

SDL_Event composition(Uint32 window, const char* composed, int cursor) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = window;
    std::strncpy(e.edit.text, composed, sizeof e.edit.text - 1);
    e.edit.start = cursor;
    return e;
}

TEST(TextInputOnSdl, TypesMovesAndComposes) {
    auto created = pui::test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    pui::SdlPlatform& sdl = **created;
    pui::App app(std::move(*created), std::make_shared<pui::EmptyAssetSource>(), nullptr);
    sdl.attach(app);
    quenril::register_actions();
    quenril::bind_input_keys(app);
    app.set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));

    std::optional<pui::Entity<Page>> page;
    std::string typed, composing, committed;
    std::optional<quenril::Range> marked;
    app.run([&](pui::App& cx) {
        pui::WindowOptions options;
        options.titlebar = pui::TitlebarOptions{std::string(kTitle)};
        auto id = cx.open_window(options, [&](pui::Window&, pui::App& app) {
            page = app.new_entity<Page>([](pui::Context<Page>&) { return Page{}; });
            return pui::AnyView(*page);
        });
        ASSERT_TRUE(id) << id.error();
        cx.foreground_executor().spawn_detached(
            [&, window = *id, async = cx.to_async(), fg = cx.foreground_executor()]() mutable -> pui::Task<void> {
                co_await fg.timer(200ms);
                (void)async.update([&](pui::App& app) {
                    auto state = *page->read(app).state;
                    state.update(app, [&](qi::InputState& s, qi::InputState::Cx& c) { s.focus(*app.window(window), c); });
                });
                co_await fg.timer(100ms);
                const Uint32 sdl_id = window_id_by_title();
                for (const char* c : {"a", "b", "c"}) {
                    push(key(sdl_id, static_cast<SDL_Keycode>(*c)));
                    push(text(sdl_id, c));
                }
                push(key(sdl_id, SDLK_LEFT));
                push(key(sdl_id, SDLK_BACKSPACE));
                co_await fg.timer(100ms);
                (void)async.update([&](pui::App& app) { typed = page->read(app).state->read(app).value(); });
                push(composition(sdl_id, "\xE3\x81\xAB", 1));
                co_await fg.timer(100ms);
                (void)async.update([&](pui::App& app) {
                    const auto& s = page->read(app).state->read(app);
                    composing = s.value();
                    marked = s.ime_marked_range;
                });
                push(text(sdl_id, "\xE6\x97\xA5"));
                co_await fg.timer(100ms);
                (void)async.update([&](pui::App& app) {
                    committed = page->read(app).state->read(app).value();
                    app.remove_window(window);
                    app.quit();
                });
            });
    });
    EXPECT_EQ(typed, "ac");  // backspace after a move left removed the "b"
    EXPECT_EQ(composing,
              "a\xE3\x81\xAB"
              "c");
    EXPECT_EQ(marked, (quenril::Range{1, 4}));
    EXPECT_EQ(committed,
              "a\xE6\x97\xA5"
              "c");
}

}  // namespace
