// Keys, the replace step, the editing commands, undo and the blink cursor, driven through the
// field as a trader would (keys, typing, compositions, the virtual clock).
#include <chrono>

#include "platform/ui/window.hpp"
#include "tests/quenril/src/text_input/field_host.hpp"

namespace {

using namespace text_input_test;
using namespace std::chrono_literals;

// Checks cursor movement, text replacement, editing commands, undo grouping, blinking and number
// steps by driving a real field and reading its state back. multi_line() supplies the configure
// function that Field hands to the form, which applies it once when the state is created. Tests
// usually focus, set the text and selection, act, then compare. Positions are byte offsets unless
// a platform UTF-16 range is involved. Time moves only through the virtual clock, and set_value
// leaves no undo entry, so history checks see only the edits that follow it.
auto multi_line() {
    return [](qi::InputState s) { return std::move(s).multi_line(true); };
}

TEST(InputKeys, CursorStopsAndWordStops) {
    struct Case {
        const char* name;
        bool multi;
        const char* text;
        std::size_t from;
        const char* keys;
        std::vector<std::size_t> stops;
    };
    // In "ab\r\ncd" offset 2, just before the carriage return, is never a stop: left goes 4, 3, 1
    // and right goes 1, 3, 4. The end of a line is therefore after its carriage return and before
    // its line feed. In "foo, bar" the comma is a word of its own, while spaces are skipped.
    const Case cases[] = {
        {"left over a carriage return", true, "ab\r\ncd", 4, "left left", {3, 1}},
        {"right over a carriage return", true, "ab\r\ncd", 1, "right right", {3, 4}},
        {"next word ends", false, "foo, bar", 0, "ctrl-right ctrl-right ctrl-right", {3, 4, 8}},
        {"previous word starts", false, "foo, bar", 8, "ctrl-left ctrl-left ctrl-left", {5, 3, 0}},
        {"end of a line before its line feed", true, "a\r\nb", 0, "end", {2}},
        {"home and end of a single line", false, "hello", 2, "home end", {0, 5}},
        {"only spaces after the cursor", false, "ab   ", 2, "ctrl-right", {5}},
        {"left at 0 stays", false, "ab", 0, "left", {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda is wrapped explicitly because it and nullptr have no common type for the
        // conditional. nullptr becomes an empty function, which the form skips.
        Field field(c.multi ? std::function<qi::InputState(qi::InputState)>(multi_line()) : nullptr);
        field.focus();
        field.set(c.text);
        field.select(c.from, c.from);
        std::vector<std::size_t> stops;
        std::string_view keys = c.keys;
        // Sends one keystroke per pass so that every intermediate cursor position is recorded, not
        // just the last. For the last key find() returns npos, so substr takes the whole rest and
        // the view is then emptied to end the loop.
        while (!keys.empty()) {
            const auto space = keys.find(' ');
            field.keys(keys.substr(0, space));
            stops.push_back(field.read().cursor());
            keys = space == std::string_view::npos ? "" : keys.substr(space + 1);
        }
        EXPECT_EQ(stops, c.stops);
    }
}

TEST(InputKeys, ACollapsingMoveAndSelectionsFromTheAnchor) {
    Field field;
    field.focus();
    field.set("hello world");
    field.select(2, 6);
    // Collapsing lands on the selection's edge and moves no further: left gives 2 and right gives
    // 6, not 1 and 7.
    field.keys("left");
    EXPECT_EQ(field.selection(), (quenril::Range{2, 2}));
    field.select(2, 6);
    field.keys("right");
    EXPECT_EQ(field.selection(), (quenril::Range{6, 6}));
    // The anchor stays at 2: selecting to the start flips the selection round it.
    field.select(2, 6);
    field.update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& c) { s.select_to_start(w, c); });
    EXPECT_EQ(field.selection(), (quenril::Range{0, 2}));
    EXPECT_TRUE(field.read().selection_reversed);
    // The cursor is at 0 and the anchor at 2. Three steps move the cursor to 1, 2 and 3: the
    // selection shrinks, becomes empty at the anchor, then grows on the other side as {2, 3} and
    // is no longer reversed.
    field.keys("shift-right shift-right shift-right");
    EXPECT_EQ(field.selection(), (quenril::Range{2, 3}));
    EXPECT_FALSE(field.read().selection_reversed);
}

TEST(InputKeys, TwoMoveDownsKeepTheColumn) {
    Field field(multi_line());
    field.focus();
    field.set("abcdefgh\nab\nabcdefgh");
    field.select(5, 5);
    // select() writes the range straight into the state, so this key gets the cursor to column 6
    // by an ordinary move before the vertical ones start.
    field.keys("right");
    field.keys("down");
    EXPECT_EQ(field.read().cursor(), 11u);  // the end of the short line
    // The short line spans 9 to 11 and the third line starts at 12. The remembered column 6, not
    // the clamped column 2, gives 12 + 6 = 18.
    field.keys("down");
    EXPECT_EQ(field.read().cursor(), 18u);  // back at column 6
    field.keys("up up");
    EXPECT_EQ(field.read().cursor(), 6u);
}

TEST(InputKeys, TabLeavesASingleLineFieldAndIndentsAMultiLineOne) {
    Field single;
    single.focus();
    single.set("ab");
    single.keys("tab");
    EXPECT_EQ(single.text(), "ab");
    EXPECT_EQ(single.host().passed_on, std::vector<std::string>{"tab"});
    // The form answers the passed-on Tab with focus_next(), so the field loses the focus to the
    // second tab stop.
    EXPECT_FALSE(single.read().is_focused(single.cx.window(single.window)));

    Field multi(multi_line());
    multi.focus();
    multi.set("ab");
    multi.keys("tab");
    EXPECT_EQ(multi.text(), "  ab");
    EXPECT_TRUE(multi.host().passed_on.empty());
}

TEST(InputReplaceStep, TypingRecordsOneChangeAndEmitsOnce) {
    Field field;
    field.focus();
    field.set("abcdef");
    field.select(3, 3);
    // Focusing and setting the text may already have emitted events, so the test compares against
    // this count rather than zero.
    const auto before = field.host().events.size();
    field.type("x");
    EXPECT_EQ(field.text(), "abcxdef");
    EXPECT_EQ(field.selection(), (quenril::Range{4, 4}));
    const auto& undos = field.read().history.undos();
    ASSERT_EQ(undos.size(), 1u);  // set_value records nothing
    // The old range refers to the text before the edit and the new range to the text after it. An
    // insertion at 3 has an empty old range {3, 3}, and {3, 4} covers the inserted "x".
    EXPECT_EQ(undos[0].old_range, (quenril::Range{3, 3}));
    EXPECT_EQ(undos[0].old_text, "");
    EXPECT_EQ(undos[0].new_range, (quenril::Range{3, 4}));
    EXPECT_EQ(undos[0].new_text, "x");
    EXPECT_EQ(field.host().events.size(), before + 1);
    EXPECT_EQ(field.host().events.back(), qi::InputEvent::change());
}

TEST(InputReplaceStep, APatternRefusesWhatDoesNotMatch) {
    Field field([](qi::InputState s) {
        // The pattern is tested against the whole resulting text, so "12a" is refused although
        // "12" is fine. The star also lets the empty text match.
        s.pattern = std::regex("^[0-9]*$");
        return s;
    });
    field.focus();
    field.type("12");
    const auto events = field.host().events.size();
    field.type("a");
    EXPECT_EQ(field.text(), "12");
    EXPECT_EQ(field.selection(), (quenril::Range{2, 2}));
    // Each typed digit is its own history entry, even though entries made close together are
    // undone as a group. The refused letter adds none.
    EXPECT_EQ(field.read().history.undos().size(), 2u);
    EXPECT_EQ(field.host().events.size(), events);
    field.set("abc");  // the program's value passes the same test
    EXPECT_EQ(field.text(), "12");
}

TEST(InputReplaceStep, ACompositionUndoesAsOneStep) {
    Field field;
    field.focus();
    field.cx.simulate_composition(field.window, "n");
    field.cx.simulate_composition(field.window, "ni");
    EXPECT_EQ(field.read().ime_marked_range, (quenril::Range{0, 2}));
    // The commit replaces the whole marked range. It goes straight to the window, so the test must
    // let the work settle itself with run_until_parked().
    field.cx.window(field.window).dispatch_text_input("\xE3\x81\xAB");  // committed as one character
    field.cx.run_until_parked();
    EXPECT_EQ(field.text(), "\xE3\x81\xAB");
    EXPECT_FALSE(field.read().ime_marked_range);
    // The clock moves only after the commit, so both compositions and the commit share one moment
    // and a single undo returns to the empty field.
    field.cx.advance_clock(2s);
    field.keys("ctrl-z");
    EXPECT_EQ(field.text(), "");
}

TEST(InputReplaceStep, PlatformRangesAreClampedAndCutAtCharacters) {
    Field field;
    field.focus();
    field.set("hello");
    field.update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& c) {
        // The text has five units, so {100, 200} clamps to {5, 5} and the "!" is appended.
        s.replace_text_in_range(pui::Utf16Range{100, 200}, "!", w, c);
    });
    EXPECT_EQ(field.text(), "hello!");
    field.update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& c) {
        // {5, 0} is read as {0, 5}, which removes "hello" and keeps the "!".
        s.replace_text_in_range(pui::Utf16Range{5, 0}, "", w, c);  // reversed by the platform
    });
    EXPECT_EQ(field.text(), "!");

    // The literal is split because "b" is a hex digit: written directly after \x80 it would be
    // taken into the escape.
    field.set(
        "a\xF0\x9F\x98\x80"
        "b");  // a, an emoji (two UTF-16 units), b
    field.update([](qi::InputState& s, pui::Window& w, qi::InputState::Cx& c) {
        std::optional<pui::Utf16Range> adjusted;
        // The emoji occupies units 1 to 3, so an end of 2 would cut it in half. The end moves back
        // to 1, and the adjusted range reports what was actually returned.
        EXPECT_EQ(s.text_for_range({0, 2}, adjusted, w, c), "a");
        EXPECT_EQ(adjusted, (pui::Utf16Range{0, 1}));
    });
}

TEST(InputEditing, DeletesOverACarriageReturn) {
    // Both keys remove bytes 2 to 4, the "b" together with its carriage return. This matches the
    // cursor stops, which never rest between those two.
    for (auto [key, from] : {std::pair{"backspace", std::size_t{4}}, std::pair{"delete", std::size_t{2}}}) {
        SCOPED_TRACE(key);
        Field field(multi_line());
        field.focus();
        field.set("a b\r\n");
        field.select(from, from);
        field.keys(key);
        EXPECT_EQ(field.text(), "a \n");
    }
}

TEST(InputEditing, EnterCopiesTheIndentOnlyInTheCodeEditor) {
    Field code([](qi::InputState s) { return std::move(s).code_editor("json"); });
    code.focus();
    code.set("    foo");
    code.select(7, 7);
    code.keys("enter");
    // The new line repeats the four leading spaces of the line the cursor was on; a plain
    // multi-line field adds only the line feed.
    EXPECT_EQ(code.text(), "    foo\n    ");
    EXPECT_EQ(code.host().events.back(), qi::InputEvent::press_enter(false));

    Field plain(multi_line());
    plain.focus();
    plain.set("    foo");
    plain.select(7, 7);
    plain.keys("enter");
    EXPECT_EQ(plain.text(), "    foo\n");

    Field single;
    single.focus();
    single.set("foo");
    single.keys("secondary-enter");
    EXPECT_EQ(single.text(), "foo");
    // A single-line field reports Enter as an event and still lets the action go on to the form.
    // The true flag marks the secondary variant.
    EXPECT_EQ(single.host().events.back(), qi::InputEvent::press_enter(true));
    EXPECT_EQ(single.host().passed_on, std::vector<std::string>{"enter"});
}

TEST(InputEditing, IndentAndOutdent) {
    Field field(multi_line());
    field.focus();
    field.set("a\nb\nc");
    field.select(0, 5);
    field.keys("tab");
    EXPECT_EQ(field.text(), "  a\n  b\n  c");
    // Each of the three lines gains two spaces, so the selection's end moves from 5 to 11 and
    // keeps covering the same text. Outdenting reverses it.
    EXPECT_EQ(field.selection(), (quenril::Range{0, 11}));
    field.keys("shift-tab");
    EXPECT_EQ(field.text(), "a\nb\nc");
    EXPECT_EQ(field.selection(), (quenril::Range{0, 5}));

    Field four([](qi::InputState s) {
        // std::get throws if the mode holds another alternative, so this relies on a fresh state
        // starting as PlainText.
        std::get<qi::PlainText>(s.mode.variant).tab_size = 4;
        return std::move(s).multi_line(true);
    });
    four.focus();
    four.set("   x\n    y");
    four.select(2, 2);
    four.keys("shift-tab");
    EXPECT_EQ(four.text(), "   x\n    y");  // three spaces are less than a unit
    four.select(7, 7);                        // inside the second line's unit
    four.keys("shift-tab");
    EXPECT_EQ(four.text(), "   x\ny");
    // The second line starts at 5. Taking four from the cursor at 7 would give 3, on the line
    // above, so it stops at 5.
    EXPECT_EQ(four.selection(), (quenril::Range{5, 5}));  // the line's start, not the line above
}

TEST(InputEditing, Clipboard) {
    Field field;
    field.focus();
    field.cx.platform().set_clipboard(pui::ClipboardItem{"a\nb"});
    field.keys("ctrl-v");
    // A single-line field drops the line feed from pasted text.
    EXPECT_EQ(field.text(), "ab");
    field.keys("ctrl-a ctrl-x");
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(field.cx.platform().read_from_clipboard()->text, "ab");

    Field secret([](qi::InputState s) { return std::move(s).masked_input(true); });
    secret.focus();
    secret.set("hunter2");
    secret.cx.platform().set_clipboard(pui::ClipboardItem{"before"});
    // Neither copying nor cutting may reveal a masked value, and the refused cut must not delete
    // it either.
    secret.keys("ctrl-a ctrl-c ctrl-x");
    EXPECT_EQ(secret.cx.platform().read_from_clipboard()->text, "before");
    EXPECT_EQ(secret.text(), "hunter2");
}

TEST(InputEditing, UndoGroupsKeysTypedWithinASecond) {
    Field quick;
    quick.focus();
    // The three characters are typed with no clock advance between them, so they form one undo
    // group, and redo restores them together.
    quick.type("abc");
    quick.keys("ctrl-z");
    EXPECT_EQ(quick.text(), "");
    quick.keys("ctrl-y");
    EXPECT_EQ(quick.text(), "abc");

    Field paused;
    paused.focus();
    paused.type("ab");
    // 1100 ms is past the one-second grouping limit, so "c" starts a new group and undo leaves
    // "ab".
    paused.cx.advance_clock(1100ms);
    paused.type("c");
    paused.keys("ctrl-z");
    EXPECT_EQ(paused.text(), "ab");
}

TEST(InputEditing, EscapeClearsOnlyWhenAsked) {
    Field keeps;
    keeps.focus();
    keeps.set("abc");
    keeps.keys("escape");
    EXPECT_EQ(keeps.text(), "abc");
    EXPECT_EQ(keeps.host().passed_on, std::vector<std::string>{"escape"});

    Field clears([](qi::InputState s) {
        s.clean_on_escape = true;
        return s;
    });
    clears.focus();
    clears.set("abc");
    clears.keys("escape");
    EXPECT_EQ(clears.text(), "");
    EXPECT_TRUE(clears.host().passed_on.empty());
    // set() records nothing, so what this undoes is the clearing by Escape.
    clears.keys("ctrl-z");
    EXPECT_EQ(clears.text(), "abc");
}

TEST(BlinkCursor, StartsHiddenAndBlinksInHalfSecondPhasesAfterAPause) {
    Field field;
    auto visible = [&] { return field.read().blink_cursor.read(field.cx.app()).visible(); };
    EXPECT_FALSE(visible());
    EXPECT_EQ(field.read().blink_cursor.read(field.cx.app()).epoch(), 0u);
    field.focus();
    field.type("a");
    EXPECT_TRUE(visible());
    // Typing holds the cursor visible for 300 ms, then it toggles every 500 ms. The checks fall at
    // 299, 301, 801 and 1301 ms after the keystroke, just around or after the changes at 300, 800
    // and 1300.
    field.cx.advance_clock(299ms);
    EXPECT_TRUE(visible());
    field.cx.advance_clock(2ms);
    EXPECT_FALSE(visible());
    field.cx.advance_clock(500ms);
    EXPECT_TRUE(visible());
    field.cx.advance_clock(500ms);
    EXPECT_FALSE(visible());

    // Blur stops it: the pending timer only shows the cursor, and nothing is scheduled after.
    field.cx.focus(field.window, field.host().after);
    field.cx.run_until_parked();
    // The pending timer is due at 1800 ms; this moves the clock from 1301 to 1901 and lets it
    // fire.
    field.cx.advance_clock(600ms);
    EXPECT_TRUE(visible());
    const auto epoch = field.read().blink_cursor.read(field.cx.app()).epoch();
    // Visibility alone would prove nothing here: two seconds hold four half-second toggles, which
    // end where they began. An unchanged epoch does show that blinking stopped.
    field.cx.advance_clock(2s);
    EXPECT_EQ(field.read().blink_cursor.read(field.cx.app()).epoch(), epoch);
    EXPECT_EQ(field.host().events.back(), qi::InputEvent::blur());
}

TEST(NumberSteps, UpAndDownStepUnlessDisabled) {
    Field field;
    field.focus();
    field.update(
        [](qi::InputState& s, pui::Window&, qi::InputState::Cx& c) { s.step_number(qi::NumberInputEvent::Increment, c); });
    EXPECT_EQ(field.host().steps, std::vector<qi::NumberInputEvent>{qi::NumberInputEvent::Increment});
    field.update([](qi::InputState& s, pui::Window&, qi::InputState::Cx& c) {
        s.disabled = true;
        s.step_number(qi::NumberInputEvent::Decrement, c);
    });
    // The count stays at the earlier increment, because a disabled state emits no step event.
    EXPECT_EQ(field.host().steps.size(), 1u);
}

}  // namespace

namespace {

TEST(InputReplaceStep, AMaskFormatsWhatIsTypedAndUndoKeepsTheTypedText) {
    Field field([](qi::InputState s) {
        s.mask_pattern = quenril::MaskPattern::pattern("(999) 999-9999");
        return s;
    });
    field.focus();
    field.type("5551234");
    // The mask inserts the brackets, space and dash around the seven digits, giving eleven
    // characters with the cursor after the last.
    EXPECT_EQ(field.text(), "(555) 123-4");
    EXPECT_EQ(field.read().cursor(), field.text().size());
    field.type("x");  // a letter where a digit belongs
    EXPECT_EQ(field.text(), "(555) 123-4");
    EXPECT_EQ(field.read().history.undos().back().new_text, "4");  // as typed, not as formatted
}

TEST(InputReplaceStep, AMaskedFieldTakesNoComposition) {
    Field field([](qi::InputState s) { return std::move(s).masked_input(true); });
    field.focus();
    field.cx.simulate_composition(field.window, "ni");
    EXPECT_EQ(field.text(), "");
    EXPECT_FALSE(field.read().ime_marked_range);
    // Only compositions are refused; ordinary typed text still enters a masked field.
    field.type("pw");
    EXPECT_EQ(field.text(), "pw");
}

}  // namespace
