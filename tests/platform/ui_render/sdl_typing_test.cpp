// SDL's key, text and composition events reaching a focused field on a real display (Xvfb will
// do); skipped where there is none.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/sdl/sdl_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "sdl_test_platform.hpp"

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

// An ASCII-and-CJK field: ranges in UTF-16 units; "/" on the root is a consumed shortcut.
struct Field {
    // One handle joins three places: the test focuses it, the inner div tracks it, and the canvas
    // registers the input handler under it.
    FocusHandle focus;
    std::string text;
    // Set by replace_and_mark_text_in_range and cleared only by unmark_text; a plain replacement
    // leaves it as it was.
    std::optional<Utf16Range> marked;

    std::optional<Utf16Range> selected_text_range(Window&, Context<Field>&) {
        // The cursor is not stored: it is an empty range at the end of the text, so "ab" gives {2,
        // 2}.
        return Utf16Range{utf16_length(text), utf16_length(text)};
    }
    std::optional<Utf16Range> marked_text_range(Window&, Context<Field>&) { return marked; }
    std::optional<std::string> text_for_range(Utf16Range, std::optional<Utf16Range>&, Window&, Context<Field>&) { return text; }
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view with, Window&, Context<Field>&) {
        // With no range the text is appended, even while something is marked, so a composition
        // gives way only when the caller passes its range.
        Utf16Range r = range.value_or(Utf16Range{utf16_length(text), utf16_length(text)});
        // std::string counts bytes, so both ends are converted on the text as it still stands. In
        // "a" followed by U+306B, the range {1, 2} is bytes 1 to 4, and three bytes are taken out.
        text.replace(byte_offset_for_utf16(text, r.start),
                     byte_offset_for_utf16(text, r.end) - byte_offset_for_utf16(text, r.start), with);
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view with, std::optional<Utf16Range>,
                                        Window& w, Context<Field>& cx) {
        // Taken before the replacement, since the end of the text moves with it: on "a" with no
        // range the start is 1, and one new unit is marked as {1, 2}.
        std::size_t start = range ? range->start : utf16_length(text);
        replace_text_in_range(range, with, w, cx);
        marked = Utf16Range{start, start + utf16_length(with)};
    }
    void unmark_text(Window&, Context<Field>&) { marked.reset(); }
    std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range, Bounds<Pixels> element, Window&, Context<Field>&) {
        return element;
    }
    std::optional<std::size_t> character_index_for_point(Point<Pixels>, Window&, Context<Field>&) { return std::nullopt; }

    AnyElement render(Window&, Context<Field>& cx) {
        // Captured by value below along with the handle, so the canvas callback does not lean on
        // this call's locals.
        auto self = *cx.entity();
        FocusHandle handle = focus;
        return into_any_element(div()
                                    .size_full()
                                    .on_key_down(cx.listener([](Field&, const KeyDownEvent& e, Window&, Context<Field>& cx) {
                                        // Stopping the event is what makes "/" count as consumed;
                                        // other keys pass through untouched, so their text is
                                        // still typed.
                                        if (e.keystroke.key == "/") cx.stop_propagation();
                                    }))
                                    .child(div().track_focus(focus).size(px(100)).child(
                                        canvas([](Bounds<Pixels>, Window&, App&) {},
                                               [self, handle](Bounds<Pixels> b, Window& w, App& app) {
                                                   // The handler is registered while painting, when the
                                                   // element's bounds are known, so the field takes no
                                                   // text before its first frame.
                                                   w.handle_input(handle,
                                                                  std::make_shared<ElementInputHandler<Field>>(self, b, w, app));
                                               })
                                            .size_full())));
    }
};

constexpr const char* kTitle = "sdl-typing-test";

// SDL's events carry SDL's own window id, not the WindowId that open_window returns, so the window
// is looked up by its title.
Uint32 window_id_by_title() {
    // Ids without a window give null and are passed over; only 1 to 255 are tried.
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::strcmp(SDL_GetWindowTitle(w), kTitle) == 0) return id;
    return 0;
}

void push_key(Uint32 window, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    // Zeroed, so the fields not set here, such as the scancode, are 0. SDL_PushEvent copies the
    // event, so a local will do.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void push_text(Uint32 window, const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    // One byte less than the array holds: the event starts zeroed, so the text stays terminated
    // even when a longer one is cut.
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

void push_composition(Uint32 window, const char* text, int cursor) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = window;
    std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
    // The cursor's place within the composition; the length stays 0, so no part of it is selected.
    e.edit.start = cursor;
    SDL_PushEvent(&e);
}

TEST(SdlTyping, KeysTextAndCompositionsReachTheFocusedField) {
    auto created = test::sdl_platform_on_display();
    if (!created) GTEST_SKIP() << created.error();
    // Taken before the pointer is moved into the app: the move changes the owner, not the
    // platform's address, so the reference stays good.
    SdlPlatform& sdl = **created;
    App app(std::move(*created), std::make_shared<EmptyAssetSource>(), nullptr);
    sdl.attach(app);

    std::optional<Entity<Field>> field;
    // Filled in by the task while the app runs and compared after run has returned.
    std::string after_keys, after_composition, at_end;
    std::optional<Utf16Range> marked_during_composition;
    std::optional<bool> text_input_while_focused, text_input_after_blur;  // none: the window never held the keyboard
    app.run([&](App& cx) {
        WindowOptions options;
        options.titlebar = TitlebarOptions{std::string(kTitle)};
        auto id = cx.open_window(options, [&](Window&, App& app) {
            field = app.new_entity<Field>([](Context<Field>&) { return Field{}; });
            return AnyView(*field);
        });
        ASSERT_TRUE(id) << id.error();
        cx.window(*id)->focus(field->read(cx).focus);
        cx.foreground_executor().spawn_detached(
            [&, window = *id, async = cx.to_async(), fg = cx.foreground_executor()]() mutable -> Task<void> {
                // Gives the window time to open and paint, since the field's input handler is
                // registered only by a paint.
                co_await fg.timer(200ms);
                const Uint32 sdl_id = window_id_by_title();
                (void)async.update([&](App& app) {
                    // Left empty when the window is not active, which can happen without a window
                    // manager, so that the check below is passed over rather than failed.
                    if (app.window(window)->is_window_active()) text_input_while_focused = SDL_IsTextInputActive() == SDL_TRUE;
                });
            // A key's text follows its key down; the consumed "/" types nothing, nor does a chord.
                push_key(sdl_id, SDLK_a);
                push_text(sdl_id, "a");
                // The key and its text are queued back to back, so the text is already waiting
                // when the key is handled.
                push_key(sdl_id, SDLK_SLASH);
                push_text(sdl_id, "/");
                // No text event follows, so a "b" in the result could come only from the key down
                // itself.
                push_key(sdl_id, SDLK_b, KMOD_LCTRL);
            // A consumed key whose text comes late, on its own.
                push_key(sdl_id, SDLK_SLASH);
                // Lets the key be handled with no text behind it, so its consumption has to be
                // remembered until the text arrives.
                co_await fg.timer(100ms);
                push_text(sdl_id, "/");
                co_await fg.timer(100ms);
                (void)async.update([&](App& app) { after_keys = field->read(app).text; });
                // U+306B, one UTF-16 unit in three bytes, with the cursor after it.
                push_composition(sdl_id, "\xE3\x81\xAB", 1);
                co_await fg.timer(100ms);
                (void)async.update([&](App& app) {
                    // Read while the composition is still open; the commit that follows changes
                    // both values.
                    after_composition = field->read(app).text;
                    marked_during_composition = field->read(app).marked;
                });
                // U+65E5 arrives as plain text while a range is marked, which commits it: the
                // marked unit goes and the "a" before it stays.
                push_text(sdl_id, "\xE6\x97\xA5");
                co_await fg.timer(100ms);
                (void)async.update([&](App& app) {
                    at_end = field->read(app).text;
                    // Done only after the text is read; the wait that follows leaves time for text
                    // input to stop.
                    app.window(window)->blur();
                });
                co_await fg.timer(100ms);
                (void)async.update([&](App& app) {
                    if (app.window(window)->is_window_active()) text_input_after_blur = SDL_IsTextInputActive() == SDL_TRUE;
                    app.remove_window(window);
                    app.quit();
                });
            });
    });
    EXPECT_EQ(after_keys, "a");
    EXPECT_EQ(after_composition, "a\xE3\x81\xAB");
    // The "a" is unit 0 and the composition is one unit, so the range is {1, 2}, although its
    // bytes run from 1 to 4.
    EXPECT_EQ(marked_during_composition, (Utf16Range{1, 2}));
    EXPECT_EQ(at_end, "a\xE6\x97\xA5") << "the commit replaces the composition";
    if (text_input_while_focused) {
        EXPECT_TRUE(*text_input_while_focused) << "a focused field starts text input";
    }
    if (text_input_after_blur) {
        EXPECT_FALSE(*text_input_after_blur) << "nothing focused stops it";
    }
    if (!text_input_while_focused) std::printf("the window never held the keyboard: text input start/stop not checked\n");
}

}  // namespace
}  // namespace platform::ui
