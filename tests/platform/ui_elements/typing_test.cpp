// Typed text, compositions and key ups reaching the focused element through the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;

// Bound to enter inside the field. Its handler does not propagate, so the key is consumed and
// types nothing.
struct Submit : ActionBase<Submit> {
    static constexpr std::string_view kName = "field::Submit";
};
// Bound to x inside the field. Its handler propagates the action, so the key stays unconsumed and
// its text is still typed.
struct Indent : ActionBase<Indent> {
    static constexpr std::string_view kName = "field::Indent";
};

// A one-line field keeping its ranges in UTF-16, 100 × 20 px at (10, 10), offering its text
// operations to the platform while it is drawn. A root listener focuses it on "/" and consumes
// the key, as a search box's shortcut does.
struct Field {
    // One handle serves track_focus, the "/" listener and handle_input, so key dispatch and typed
    // text agree on which element is focused.
    FocusHandle focus;
    // Read during render, so a change takes effect only once cx.notify() has led to a new frame.
    bool registers_handler = true;
    bool password = false;
    std::string text;
    // Counted in UTF-16 units while text holds UTF-8, so offsets go through byte_offset_for_utf16
    // before they index the string. An empty range is the caret.
    Utf16Range selection;
    // The composition in progress, in UTF-16 units; nullopt when there is none.
    std::optional<Utf16Range> marked;
    std::vector<std::string> log;

    std::optional<Utf16Range> selected_text_range(Window&, Context<Field>&) { return selection; }
    std::optional<Utf16Range> marked_text_range(Window&, Context<Field>&) { return marked; }
    // The range is returned unchanged in adjusted, since this field never widens or clips a
    // request.
    std::optional<std::string> text_for_range(Utf16Range r, std::optional<Utf16Range>& adjusted, Window&, Context<Field>&) {
        adjusted = r;
        std::size_t a = byte_offset_for_utf16(text, r.start), b = byte_offset_for_utf16(text, r.end);
        return text.substr(a, b - a);
    }
    // Puts the caret after the inserted text. It does not touch marked: committing a composition
    // also needs a call to unmark_text.
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view with, Window&, Context<Field>& cx) {
        Utf16Range r = splice(range, with);
        selection = {r.start + utf16_length(with), r.start + utf16_length(with)};
        cx.notify();
    }
    // Marks all of the inserted text and reads selected as relative to its start. Inserting two
    // kana at offset 1 marks {1, 3}, and a selected range of {2, 2} becomes the selection {3, 3}.
    // Without selected, the caret goes to the end. An empty string leaves an empty range in
    // marked, not nullopt, so ending a composition still needs unmark_text.
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view with,
                                        std::optional<Utf16Range> selected, Window&, Context<Field>& cx) {
        Utf16Range r = splice(range, with);
        marked = Utf16Range{r.start, r.start + utf16_length(with)};
        Utf16Range rel = selected.value_or(Utf16Range{utf16_length(with), utf16_length(with)});
        selection = {r.start + rel.start, r.start + rel.end};
        cx.notify();
    }
    // Drops only the mark; the composed text stays in the field.
    void unmark_text(Window&, Context<Field>&) { marked.reset(); }
    // Six pixels per UTF-16 unit from the element's left edge.
    std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range r, Bounds<Pixels> element, Window&, Context<Field>&) {
        // A caret gives a box of zero width and full height: with the element at x = 10, the range
        // {2, 2} starts at 10 + 2 × 6 = 22.
        return Bounds<Pixels>{{element.origin.x + px(6.0f * static_cast<float>(r.start)), element.origin.y},
                              {px(6.0f * static_cast<float>(r.end - r.start)), element.size.height}};
    }
    std::optional<std::size_t> character_index_for_point(Point<Pixels>, Window&, Context<Field>&) { return std::nullopt; }

    // Replaces a UTF-16 range of the UTF-8 text and returns the range as it was before the edit,
    // from whose start callers compute the new positions. A missing range means the selection, not
    // the marked text, so an update that should replace the previous composition must pass the
    // marked range.
    Utf16Range splice(std::optional<Utf16Range> range, std::string_view with) {
        Utf16Range r = range.value_or(selection);
        std::size_t a = byte_offset_for_utf16(text, r.start), b = byte_offset_for_utf16(text, r.end);
        text.replace(a, b - a, with);
        return r;
    }

    AnyElement render(Window&, Context<Field>& cx) {
        auto self = *cx.entity();
        // The paint callback runs after render has returned, so it captures copies of these values
        // and the entity, not references to the field.
        const bool registers = registers_handler, masked = password;
        const FocusHandle handle = focus;
        // Registration happens in paint because the handler needs the element's final bounds and
        // has to be offered again in each frame.
        auto paint_handler = [self, registers, masked, handle](Bounds<Pixels> bounds, Window& w, App& app) {
            if (!registers) return;
            auto handler = std::make_shared<ElementInputHandler<Field>>(self, bounds, w, app);
            // Set before handle_input, which takes over the handler.
            handler->set_password_mode(masked);
            w.handle_input(handle, std::move(handler));
        };
        return into_any_element(
            div()
                .id("root")
                .key_context("Root")
                .size_full()
                .pt(px(10))
                .pl(px(10))
                .on_key_down(cx.listener([](Field& f, const KeyDownEvent& e, Window& w, Context<Field>& cx) {
                    // Other keys return without stopping propagation, so they go on to bindings
                    // and text input.
                    if (e.keystroke.key != "/") return;
                    f.focus.focus(w);
                    // Without this, the "/" that moved the focus could also be typed into the
                    // newly focused field.
                    cx.stop_propagation();
                }))
                .on_key_up(cx.listener([](Field& f, const KeyUpEvent& e, Window&, Context<Field>&) {
                    f.log.push_back("root up " + e.keystroke.key);
                }))
                .capture_key_up(cx.listener([](Field& f, const KeyUpEvent& e, Window&, Context<Field>& cx) {
                    f.log.push_back("root capture up " + e.keystroke.key);
                    // Stopping in the capture phase keeps escape from the field's listener and
                    // from the root's own bubble listener.
                    if (e.keystroke.key == "escape") cx.stop_propagation();
                }))
                .child(div()
                           .id("field")
                           .key_context("Field")
                           .track_focus(focus)
                           .w(px(100))
                           .h(px(20))
                           .on_action<Submit>(
                               cx.listener([](Field& f, const Submit&, Window&, Context<Field>&) { f.log.push_back("submit"); }))
                           .on_action<Indent>(cx.listener([](Field& f, const Indent&, Window&, Context<Field>& cx) {
                               f.log.push_back("indent passes");
                               // Keeps the key unconsumed; the submit handler above has no such
                               // call, so enter ends there.
                               cx.propagate();
                           }))
                           .on_key_up(cx.listener([](Field& f, const KeyUpEvent& e, Window&, Context<Field>&) {
                               f.log.push_back("field up " + e.keystroke.key);
                           }))
                           .child(canvas([](Bounds<Pixels>, Window&, App&) {}, std::move(paint_handler)).size_full())));
    }
};

WindowId open_field(TestAppContext& cx, Entity<Field>& field, bool registers_handler = true) {
    // Both bindings are limited to the "Field" key context, so enter and x trigger their actions
    // only while focus is in the field.
    cx.app().keymap().add_bindings({KeyBinding::make("enter", Submit{}, "Field"), KeyBinding::make("x", Indent{}, "Field")});
    auto [w, f] = cx.open_window<Field>({px(200), px(100)}, [registers_handler](Context<Field>&) {
        Field field;
        field.registers_handler = registers_handler;
        return field;
    });
    field = f;
    return w;
}

struct TypingTest : ::testing::Test {
    TestAppContext cx;
    Entity<Field> field;
    // Declared last because its initialiser uses cx and also assigns field; both must already be
    // constructed.
    WindowId window = open_field(cx, field);

    const Field& state() { return field.read(cx.app()); }
    void focus_field() {
        cx.focus(window, state().focus);
        // Runs the work queued by the focus change, so a test starts typing from a settled window.
        cx.run_until_parked();
    }
};

TEST_F(TypingTest, UnconsumedKeysTypeTheirTextIntoTheFocusedField) {
    focus_field();
    // "Ab " is three UTF-16 units, the emoji two and é one, which puts the caret at 6 although the
    // text is nine bytes long.
    cx.simulate_input(window, "Ab \xF0\x9F\x98\x80\xC3\xA9");
    EXPECT_EQ(state().text, "Ab \xF0\x9F\x98\x80\xC3\xA9");
    EXPECT_EQ(state().selection, (Utf16Range{6, 6})) << "the emoji counts two UTF-16 units";
}

TEST(Typing, WhatHappensToAKeysText) {
    struct Case {
        const char* name;
        bool focused;
        bool registers;
        const char* typed;  // "\n" presses enter
        const char* text;
        std::vector<std::string> log;
    } cases[] = {
        {"a consumed key types nothing and the focus it moved takes later keys", false, true, "/a", "a", {}},
        {"a binding whose action is handled consumes the key", true, true, "b\n", "b", {"submit"}},
        {"a binding whose action propagates lets the text through", true, true, "x", "x", {"indent passes"}},
        {"nothing is typed without focus", false, true, "ab", "", {}},
        {"a focused element without a handler takes no text", true, false, "ab", "", {}},
    };
    for (const auto& c : cases) {
        // A new context for each case keeps focus, text and log from leaking into the next one.
        TestAppContext cx;
        Entity<Field> field;
        WindowId w = open_field(cx, field, c.registers);
        if (c.focused) {
            cx.focus(w, field.read(cx.app()).focus);
            cx.run_until_parked();
        }
        // Sends one byte at a time, so the typed strings in the table must stay ASCII.
        for (char ch : std::string_view(c.typed)) {
            // Enter goes in as a named keystroke so that it can match the "enter" binding.
            if (ch == '\n') cx.simulate_keystrokes(w, "enter");
            else cx.simulate_input(w, std::string(1, ch));
        }
        EXPECT_EQ(field.read(cx.app()).text, c.text) << c.name;
        EXPECT_EQ(field.read(cx.app()).log, c.log) << c.name;
    }
}

TEST_F(TypingTest, HandlerLastsOneFrame) {
    focus_field();
    cx.simulate_input(window, "a");
    field.update(cx.app(), [](Field& f, Context<Field>& cx) {
        f.registers_handler = false;
        cx.notify();
    });
    // Draws a frame in which the field registers nothing; the handler from the frame before must
    // not survive it.
    cx.run_until_parked();
    cx.simulate_input(window, "b");
    EXPECT_FALSE(cx.window(window).dispatch_text_input("c"));
    EXPECT_EQ(state().text, "a");
}

TEST_F(TypingTest, CompositionUpdatedThenCommittedOrCancelled) {
    focus_field();
    cx.simulate_input(window, "x");
    Window& w = cx.window(window);
    // Kana under composition, replaced by each update, then committed as kanji.
    EXPECT_TRUE(w.dispatch_text_composition("\xE3\x81\xAB", 1, 0));
    // Two kana of one unit each replace the first one, so the mark grows from {1, 2} to {1, 3} and
    // the text does not repeat the earlier kana.
    EXPECT_TRUE(w.dispatch_text_composition("\xE3\x81\xAB\xE3\x81\xBB", 2, 0));
    EXPECT_EQ(state().text, "x\xE3\x81\xAB\xE3\x81\xBB");
    EXPECT_EQ(state().marked, (Utf16Range{1, 3}));
    // The commit replaces the marked range: "x" plus two kanji leaves the caret at 3.
    EXPECT_TRUE(w.dispatch_text_input("\xE6\x97\xA5\xE6\x9C\xAC"));
    EXPECT_EQ(state().text, "x\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_FALSE(state().marked);
    EXPECT_EQ(state().selection, (Utf16Range{3, 3}));
    // A composition the input method drops leaves the text as it was.
    w.dispatch_text_composition("\xF0\x9F\x98\x80", 1, 0);
    // One emoji takes two UTF-16 units, hence 3..5 and not 3..4.
    EXPECT_EQ(state().marked, (Utf16Range{3, 5}));
    // An empty composition removes the marked emoji and also clears the mark.
    w.dispatch_text_composition("", 0, 0);
    EXPECT_EQ(state().text, "x\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_FALSE(state().marked);
}

TEST_F(TypingTest, APasswordFieldGivesTheInputMethodNoTextAndTakesOnlyCommittedText) {
    field.update(cx.app(), [](Field& f, Context<Field>& cx) {
        f.password = true;
        cx.notify();
    });
    focus_field();
    cx.simulate_input(window, "pw");
    Window& w = cx.window(window);
    InputHandler* handler = w.focused_input_handler();
    ASSERT_NE(handler, nullptr);
    std::optional<Utf16Range> adjusted;
    // The field's own text_for_range would return "pw", so the refusal comes from the handler's
    // password mode.
    EXPECT_EQ(handler->text_for_range({0, 2}, adjusted), std::nullopt) << "the input method reads nothing";
    w.dispatch_text_composition("\xE3\x81\xAB", 1, 0);
    EXPECT_EQ(state().text, "pw") << "no composition reaches a masked field";
    EXPECT_FALSE(state().marked);
    EXPECT_EQ(handler->marked_text_range(), std::nullopt);
    EXPECT_TRUE(w.dispatch_text_input("\xE6\x97\xA5"));
    EXPECT_EQ(state().text, "pw\xE6\x97\xA5");
}

TEST_F(TypingTest, PlatformToldWhereTheSelectionIsWhileAFieldTakesText) {
    auto& pw = cx.platform_window(window);
    EXPECT_FALSE(pw.text_input_area());
    focus_field();
    ASSERT_TRUE(pw.text_input_area());
    // An empty field has its caret at the element's origin, (10, 10) because of the root's
    // padding, with no width and the field's height of 20.
    EXPECT_EQ(*pw.text_input_area(), (Bounds<Pixels>{{px(10), px(10)}, {px(0), px(20)}}));
    cx.simulate_input(window, "ab");
    // Two letters at six pixels each: 10 + 12 = 22.
    EXPECT_EQ(pw.text_input_area()->origin.x, px(22)) << "follows the caret";
    cx.window(window).blur();
    cx.run_until_parked();
    EXPECT_FALSE(pw.text_input_area());
}

TEST_F(TypingTest, KeyUpRunsCaptureThenBubbleAndStops) {
    focus_field();
    // False because no listener stopped the event, although three of them saw it; escape returns
    // true because the capture listener stops it.
    EXPECT_FALSE(cx.simulate_key_up(window, "a"));
    EXPECT_TRUE(cx.simulate_key_up(window, "escape"));
    EXPECT_EQ(state().log, (std::vector<std::string>{"root capture up a", "field up a", "root up a", "root capture up escape"}));
    EXPECT_EQ(state().text, "") << "a key up types nothing";
}

}  // namespace
