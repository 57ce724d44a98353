// The field on screen: hit tests and the mouse, the visible lines, cursor tracking, the gutter,
// the selection shape, the wheel, and the field's frame and buttons.
#include <chrono>
#include <cstdint>

#include "platform/ui/window.hpp"
#include "quenril/src/input/element.hpp"
#include "quenril/src/input/rope_ext.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "tests/quenril/src/text_input/field_host.hpp"

namespace {

using namespace text_input_test;
using namespace std::chrono_literals;

// Gives the pair of callables a multi-line case hands to Field: the first configures the state,
// the second sets the input's height. At the default 100 px only a few 20 px lines fit, so the
// 30-line texts below have plenty to scroll.
auto multi_line_field(float height = 100) {
    return std::pair{[](qi::InputState s) { return std::move(s).multi_line(true); },
                     [height](qi::Input i) { return std::move(i).height(px(height)); }};
}

// Sends the full sequence of a double click: a plain click first, then a press and a release that
// carry a click count of 2. The count is passed in, so the test clock has no say in whether the
// presses belong together.
void double_click(Field& field, pui::Point<pui::Pixels> at) {
    field.cx.simulate_click(field.window, at);
    field.cx.simulate_mouse_down(field.window, at, pui::MouseButton::Left, 2);
    field.cx.simulate_mouse_up(field.window, at, pui::MouseButton::Left, 2);
}

// Columns count characters while the expected ranges count bytes. A click at .25 rounds to the
// boundary before its character, and the selection takes the group that character belongs to.
// Column 8.25 is the space, so 8 to 9 is selected; the é at column 14 takes two bytes, so its
// range is 14 to 16.
TEST(InputMouse, DoubleClickSelectsWordsSpacesAndSingleCharacters) {
    struct Case {
        const char* name;
        float column;
        quenril::Range selected;
    };
    // f o o _ b a r 1 ␠ b a z , ␠ é; each click on the left half of its character
    const Case cases[] = {
        {"inside foo_bar1", 3.25f, {0, 8}},
        {"the space", 8.25f, {8, 9}},
        {"a comma alone", 12.25f, {12, 13}},
        {"a non-ASCII letter alone", 14.25f, {14, 16}},
    };
    // A new field for each case keeps one case's selection and clicks from influencing the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Field field;
        field.set("foo_bar1 baz, \xC3\xA9");
        double_click(field, field.at(c.column));
        EXPECT_EQ(field.selection(), c.selected);
    }
}

// The click at column 20.25 lands on character 20. Going back, the text starts before 128
// characters are used up, so the selection begins at 0. Going forward it takes the clicked
// character and 128 more, 20 + 1 + 128 = 149, well short of the 300 in the text.
TEST(InputMouse, DoubleClickLooksAtMost128CharactersEachWay) {
    Field field;
    field.focus();
    field.set(std::string(300, 'a'));
    // The focused field follows its cursor, which the new text leaves at the end, so the start has
    // to come back into view before a column near it can be clicked.
    field.keys("home");
    double_click(field, field.at(20.25f));
    EXPECT_EQ(field.selection(), (quenril::Range{0, 20 + 1 + 128}));
}

TEST(InputMouse, ShiftClickExtendsAndADragOutsideKeepsSelecting) {
    Field field;
    field.set("hello world");
    // The plain click fixes one end of the selection at 2; the shift-click moves only the other
    // end, to 5.
    field.cx.simulate_click(field.window, field.at(2));
    EXPECT_TRUE(field.read().is_focused(field.cx.window(field.window)));
    field.cx.simulate_click(field.window, field.at(5), pui::MouseButton::Left, pui::Modifiers{.shift = true});
    EXPECT_EQ(field.selection(), (quenril::Range{2, 5}));

    // A press without shift drops the old selection and starts a new one at 1. The pointer then
    // moves right of and below the field, which takes the selection to the end of the text at 11.
    // The release must leave it as it is.
    field.cx.simulate_mouse_down(field.window, field.at(1));
    field.cx.simulate_mouse_move(field.window, {px(395), px(250)}, pui::MouseButton::Left);
    EXPECT_EQ(field.selection(), (quenril::Range{1, 11}));
    field.cx.simulate_mouse_up(field.window, {px(395), px(250)});
    EXPECT_EQ(field.selection(), (quenril::Range{1, 11}));
}

TEST(InputMouse, AClickOnAMaskCountsCharacters) {
    Field field([](qi::InputState s) { return std::move(s).masked_input(true); });
    field.set(
        "a\xC3\xB1"
        "b");  // a, ñ, b: three asterisks over four bytes
    EXPECT_EQ(field.cx.text_of(field.window, "input-state"), "***");
    field.cx.simulate_click(field.window, field.at(2.45f));  // just left of the third asterisk's middle
    // Two characters lie before the click, "a" of one byte and "ñ" of two, so the cursor goes to
    // byte 3. Taking an asterisk for a byte would give 2, which is the middle of the "ñ".
    EXPECT_EQ(field.selection(), (quenril::Range{3, 3}));
}

TEST(InputMouse, AClickBelowTheTextOrInTheGutter) {
    auto [state, frame] = multi_line_field();
    Field field(state, frame);
    field.set("abc\ndef");
    // Row 3 is below both lines. The click goes to the end of the text, offset 7, and not to
    // column 1 of the last line, which would be offset 5.
    field.cx.simulate_click(field.window, field.at(1, 3));
    EXPECT_EQ(field.selection(), (quenril::Range{7, 7}));

    Field code([](qi::InputState s) { return std::move(s).code_editor("json"); }, frame);
    code.set("abc\ndef");
    EXPECT_EQ(code.read().last_layout->line_number_width.value, 5 * 7 + 16);
    // Half a column is 3.5 px, well inside the gutter of 51 px. A click there goes to the start of
    // the line beside it, and "def" starts at offset 4.
    code.cx.simulate_click(code.window, code.at(0.5f, 1));  // on line 2's number
    EXPECT_EQ(code.selection(), (quenril::Range{4, 4}));
}

TEST(InputLayout, TheVisibleLinesStartAboveTheViewport) {
    auto [state, frame] = multi_line_field();
    Field field(state, frame);
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line\n";
    field.set(text);
    for (auto [offset, first] : {std::pair{-190.0f, std::size_t{8}}, std::pair{-180.0f, std::size_t{7}}}) {
        field.update([&](qi::InputState& s, pui::Window&, qi::InputState::Cx& c) {
            // The offset is written straight into the handle, without a wheel event. The notify
            // asks for a new frame, because last_layout describes the last frame laid out and
            // would otherwise still belong to the old offset.
            s.scroll_handle.set_offset({px(0), px(offset)});
            c.notify();
        });
        EXPECT_EQ(field.read().last_layout->visible_range.start, first) << offset;
        EXPECT_EQ(field.read().last_layout->visible_top.value, 20.0f * first);
    }
}

TEST(InputLayout, TheCursorStaysTenPixelsInsideTheRightEdge) {
    Field field;
    field.focus();
    field.set(std::string(60, 'x'));
    // Sixty characters of 7 px make 420 px, wider than the field. Going home first and then to the
    // end makes the field scroll the whole way within this test's own key presses.
    field.keys("home end");
    const auto cursor = *field.read().last_layout->cursor_bounds;
    const auto area = field.text_bounds();
    EXPECT_FLOAT_EQ(cursor.origin.x.value, (area.origin.x + area.size.width).value - 10);
    // The margin is kept on the right side only: at the start of the text the cursor sits exactly
    // on the left edge of the text area.
    field.keys("home");
    EXPECT_FLOAT_EQ(field.read().last_layout->cursor_bounds->origin.x.value, area.origin.x.value);
}

// The margin kept right of the cursor applies once the text is wider than the field: a figure
// that fits shows from the field's left edge, however near its end comes to the right one.
TEST(InputLayout, AFigureThatFitsIsNeverScrolled) {
    // A text area of 68 px: "67250.125" is 63 px, within the 10 px margin of its right edge.
    Field field({}, {}, {px(400), px(300)}, px(100));
    // Checks both the stored offset and the place where the glyphs were painted, so a frame that
    // paints at another offset than the state holds is caught too. The cursor is expected at 63 px
    // although the margin would begin at 58. A failed ASSERT leaves only this lambda, and the test
    // goes on with its next step.
    const auto shows_unscrolled = [&](const char* when) {
        SCOPED_TRACE(when);
        const qi::InputState& s = field.read();
        EXPECT_EQ(s.value(), "67250.125");
        EXPECT_EQ(s.scroll_handle.offset().x.value, 0);
        const auto texts = primitives_of<pui::GlyphRun>(field.cx.scene(field.window));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].baseline_origin.x.value, s.input_bounds.origin.x.value);
        ASSERT_TRUE(s.last_layout && s.last_layout->cursor_bounds);
        EXPECT_EQ(s.last_layout->cursor_bounds->origin.x.value, s.input_bounds.origin.x.value + 63);
    };
    field.focus();
    // Typing one character at a time runs the cursor tracking at each length. Eight characters end
    // at 56 px, still left of the margin; the ninth ends at 63 px, inside it, and must not cause a
    // scroll.
    for (const char c : std::string_view("67250.125")) field.type(std::string(1, c));
    shows_unscrolled("typed");

    field.type("45");
    EXPECT_LT(field.read().scroll_handle.offset().x.value, 0) << "77 px overflow the field";
    // Eleven characters had scrolled the field. Back at nine the text fits again, so the offset
    // left over from the longer text has to return to 0.
    field.keys("backspace backspace");
    shows_unscrolled("deleted back to a figure that fits");

    field.keys("tab");
    ASSERT_FALSE(field.read().is_focused(field.cx.window(field.window)));
    shows_unscrolled("after the focus left");
    // The click gives the focus back near the start of the text, and "end" then moves the cursor
    // into the margin once more, this time by a key and not by typing.
    field.cx.simulate_click(field.window, field.at(2));
    ASSERT_TRUE(field.read().is_focused(field.cx.window(field.window)));
    field.keys("end");
    shows_unscrolled("focused again, the cursor at the end");
}

// A figure wider than its field is read from its first digits: the field shows it from its start
// whenever it is not being edited (a value set from outside, after the focus left), and keeps the
// cursor in view while it is.
TEST(InputLayout, AFigureTooWideShowsFromItsStartUnlessItIsEdited) {
    // A text area of 68 px: "6543210.125" is 77 px.
    Field field({}, {}, {px(400), px(300)}, px(100));
    // Used for the states where the field is not being edited, and for the moment after a click.
    // The run of glyphs has to start at the input's left edge as well as the offset being 0.
    const auto shows_from_start = [&](const char* when) {
        SCOPED_TRACE(when);
        const qi::InputState& s = field.read();
        EXPECT_EQ(s.scroll_handle.offset().x.value, 0);
        const auto texts = primitives_of<pui::GlyphRun>(field.cx.scene(field.window));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].baseline_origin.x.value, s.input_bounds.origin.x.value);
    };
    // In these steps the text left of the cursor is wider than the area less its margin, so the
    // cursor has to sit exactly 10 px inside the right edge: in an area of 68 px, at 58.
    const auto cursor_in_view = [&](const char* when) {
        SCOPED_TRACE(when);
        const qi::InputState& s = field.read();
        EXPECT_LT(s.scroll_handle.offset().x.value, 0);
        ASSERT_TRUE(s.last_layout && s.last_layout->cursor_bounds);
        const auto area = field.text_bounds();
        EXPECT_FLOAT_EQ(s.last_layout->cursor_bounds->origin.x.value, (area.origin.x + area.size.width).value - 10);
    };
    field.set("6543210.125");
    shows_from_start("set while not focused, the cursor at its end");
    field.focus();
    cursor_in_view("focused");
    field.type("9");
    cursor_in_view("typing");
    field.keys("tab");
    ASSERT_FALSE(field.read().is_focused(field.cx.window(field.window)));
    shows_from_start("after the focus left");
    field.set("7654321.125");
    shows_from_start("set again from outside");

    // A press within the right margin places the cursor where it lands; the text stays under the
    // mouse until the cursor moves.
    field.cx.simulate_click(field.window, field.at(9.25));
    ASSERT_TRUE(field.read().is_focused(field.cx.window(field.window)));
    EXPECT_EQ(field.selection(), (quenril::Range{9, 9}));
    shows_from_start("clicked near its right edge");
    // The character goes in at offset 9 and puts the cursor at 10, which is 70 px into the text.
    // The field now has to scroll, by 12 px, to bring it to 58.
    field.type("9");
    cursor_in_view("typing after the click");
    field.keys("tab");
    shows_from_start("the focus left again");
    // From the control after the field, another tab leads back to the field. Unlike the click
    // above, focus that arrives by keyboard scrolls to the cursor at once.
    field.keys("tab");
    ASSERT_TRUE(field.read().is_focused(field.cx.window(field.window)));
    cursor_in_view("focused by the keyboard");
}

TEST(InputLayout, TheGutterWidensAtTenThousandLines) {
    auto [state, frame] = multi_line_field();
    Field code([](qi::InputState s) { return std::move(s).code_editor("text"); }, frame);
    // A text has one line more than it has newlines: 9,998 of them make 9,999 lines, which still
    // fit the five-character gutter of 51 px, and one more makes 10,000 lines and a gutter of six
    // characters, 58 px.
    code.set(std::string(9'998, '\n'));
    EXPECT_EQ(code.read().last_layout->line_number_width.value, 5 * 7 + 16);
    code.set(std::string(9'999, '\n'));
    EXPECT_EQ(code.read().last_layout->line_number_width.value, 6 * 7 + 16);
}

TEST(InputLayout, ASmallFieldsCursorIsThreeQuartersOfALine) {
    Field field({}, [](qi::Input i) { return std::move(i).size(quenril::ComponentSize::small()); });
    field.focus();
    field.type("ab");
    const auto cursor = *field.read().last_layout->cursor_bounds;
    // Three quarters of the 20 px line is 15 px. The 5 px left over are split evenly above and
    // below, which puts the cursor 2.5 px under the top of the line.
    EXPECT_FLOAT_EQ(cursor.size.height.value, 15.0f);
    EXPECT_FLOAT_EQ((cursor.origin.y - field.text_bounds().origin.y).value, 2.5f);
    EXPECT_FLOAT_EQ(cursor.size.width.value, 1.5f);
}

TEST(InputLayout, ASelectionOverThreeLinesIsOneShape) {
    auto [state, frame] = multi_line_field();
    Field field(state, frame);
    field.set("abcd\n\nxyz");
    const auto path = qi::TextElement::layout_range_path({2, 8}, *field.read().last_layout, {});
    ASSERT_TRUE(path);
    std::vector<std::pair<float, float>> points;
    // A Close command adds no point of its own to the outline, so it is left out of the
    // comparison.
    for (const auto& c : path->commands)
        if (c.verb != pui::PathPrimitive::Verb::Close) points.emplace_back(c.points[0].x.value, c.points[0].y.value);
    // Line 1 from x 14 to its end (28), the empty line 2 as a 6 px block, line 3 to x 14.
    const std::vector<std::pair<float, float>> expected{{28, 0},  {28, 20}, {14, 20}, {6, 20}, {6, 40},  {0, 40}, {14, 40},
                                                        {14, 60}, {0, 60},  {0, 40},  {0, 20}, {14, 20}, {14, 0}};
    EXPECT_EQ(points, expected);
    // An empty range yields no path at all, so a bare cursor paints no selection.
    EXPECT_FALSE(qi::TextElement::layout_range_path({3, 3}, *field.read().last_layout, {}));
}

TEST(InputLayout, AnInactiveWindowHidesSelectionAndCursor) {
    Field field;
    field.focus();
    field.set("hello");
    field.keys("ctrl-a");
    const auto& colors = quenril::Theme::global(field.cx.app()).colors;
    // Counts by color, since the scene may hold other paths and quads. The comparison adds 1 for
    // each match.
    auto selection_paths = [&] {
        int n = 0;
        for (const auto& p : primitives_of<pui::PathPrimitive>(field.cx.scene(field.window))) n += p.color == colors.selection;
        return n;
    };
    auto carets = [&] {
        int n = 0;
        for (const auto& q : primitives_of<pui::Quad>(field.cx.scene(field.window))) n += q.background == colors.caret;
        return n;
    };
    EXPECT_EQ(selection_paths(), 1);
    EXPECT_EQ(carets(), 1);
    // Only the window's activation changes here; neither the focus nor the selection is touched
    // before the counts must fall to 0.
    field.cx.simulate_activation(field.window, false);
    EXPECT_EQ(selection_paths(), 0);
    EXPECT_EQ(carets(), 0);
}

TEST(InputLayout, TheWheelScrollsByLinesAndPassesOnAtTheLimit) {
    auto [state, frame] = multi_line_field();
    Field field(state, frame);
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line\n";
    field.set(text);
    const auto center = field.cx.center_of(field.window, "input-state");
    // A negative delta moves down the text: three lines of 20 px give an offset of -60. While the
    // field can scroll it keeps the event, so the host has seen nothing yet.
    field.cx.simulate_scroll_wheel(field.window, center, {pui::ScrollDelta::Unit::Lines, {0, -3}});
    EXPECT_EQ(field.read().scroll_handle.offset().y.value, -60.0f);
    EXPECT_TRUE(field.host().passed_on.empty());
    field.cx.simulate_scroll_wheel(field.window, center, {pui::ScrollDelta::Unit::Lines, {0, 3}});
    EXPECT_EQ(field.read().scroll_handle.offset().y.value, 0.0f);
    // The field is back at the top and cannot go further up, so this event reaches the host around
    // it.
    field.cx.simulate_scroll_wheel(field.window, center, {pui::ScrollDelta::Unit::Lines, {0, 3}});
    EXPECT_EQ(field.host().passed_on, std::vector<std::string>{"wheel"});

    // A one-line field has no lines to scroll through, so its vertical offset stays 0.
    Field single;
    single.set("short");
    single.cx.simulate_scroll_wheel(single.window, single.at(1), {pui::ScrollDelta::Unit::Lines, {0, -3}});
    EXPECT_EQ(single.read().scroll_handle.offset().y.value, 0.0f);
}

// A cursor taken below the last line shown, by keys, at once, or with the text before the field
// has laid it out, scrolls the field to it; taken back above, it scrolls back.
TEST(InputLayout, TheFieldScrollsToACursorBelowTheLinesShown) {
    auto [state, frame] = multi_line_field();  // about four 20 px lines shown
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line\n";
    // Compares the cursor's row with the part of the text in view, both measured in pixels from
    // the top of the text. Multiplying the row by 20 holds only because each "line" is short
    // enough to stay unwrapped, so that lines and rows agree.
    const auto cursor_shown = [](Field& field, const char* when) {
        const qi::InputState& s = field.read();
        ASSERT_TRUE(s.last_bounds) << when;
        const float top = -s.scroll_handle.offset().y.value;
        const float row = 20.0f * static_cast<float>(quenril::RopeExt::offset_to_point(s.text, s.cursor()).row);
        EXPECT_GE(row, top) << when;
        EXPECT_LE(row + 20.0f, top + s.last_bounds->size.height.value) << when;
    };
    const auto move = [](Field& field, void (qi::InputState::*to)(pui::Window&, qi::InputState::Cx&)) {
        field.update([&](qi::InputState& s, pui::Window& w, qi::InputState::Cx& c) { (s.*to)(w, c); });
        field.cx.run_until_parked();
    };

    Field field(state, frame);
    field.focus();
    field.set(text);
    move(field, &qi::InputState::move_to_start);
    cursor_shown(field, "at the start");
    // Row 12 ends 260 px down, far below a field 100 px high, so some of these steps must scroll.
    for (int i = 0; i < 12; ++i) field.keys("down");
    cursor_shown(field, "twelve lines down");
    move(field, &qi::InputState::move_to_end);
    cursor_shown(field, "at the end");
    move(field, &qi::InputState::move_to_start);
    cursor_shown(field, "back at the start");

    Field fresh(state, frame);
    fresh.focus();
    // Setting the text and moving to its end happen in one update, so no frame comes between them
    // and the scroll has to wait until the lines have been laid out.
    fresh.update([&](qi::InputState& s, pui::Window& w, qi::InputState::Cx& c) {
        s.set_value(text, w, c);
        s.move_to_end(w, c);
    });
    fresh.cx.run_until_parked();
    cursor_shown(fresh, "at the end with the text");
}

TEST(InputElement, CleanButtonAndSpinner) {
    Field field({}, [](qi::Input i) { return std::move(i).cleanable(true); });
    auto shows = [&](std::string_view icon) { return shows_icon(field.cx.scene(field.window), icon); };
    EXPECT_FALSE(shows("icons/circle-x.svg"));
    field.focus();
    field.type("abc");
    EXPECT_TRUE(shows("icons/circle-x.svg"));
    // While loading, the spinner takes the place of the clean button, although the field still has
    // text to empty.
    field.update([](qi::InputState& s, pui::Window&, qi::InputState::Cx& c) { s.set_loading(true, c); });
    EXPECT_FALSE(shows("icons/circle-x.svg"));
    EXPECT_TRUE(shows("icons/loader.svg"));
    field.update([](qi::InputState& s, pui::Window&, qi::InputState::Cx& c) { s.set_loading(false, c); });
    // Two seconds pass between the typing and the emptying, and the undo below must bring back
    // "abc", not the empty field from before the typing.
    field.cx.advance_clock(2s);
    field.cx.simulate_click_on(field.window, "clean");
    EXPECT_EQ(field.text(), "");
    field.keys("ctrl-z");  // the clean button's emptying can be undone
    EXPECT_EQ(field.text(), "abc");
}

TEST(InputElement, TheToggleShowsTheSecretWhileHeld) {
    Field field([](qi::InputState s) { return std::move(s).masked_input(true); },
                [](qi::Input i) { return std::move(i).mask_toggle(true); });
    field.set("pw");
    EXPECT_EQ(field.cx.text_of(field.window, "input-state"), "**");
    // Press and release are sent separately, because the secret shows only between the two.
    field.cx.simulate_mouse_down_on(field.window, "toggle-mask");
    EXPECT_EQ(field.cx.text_of(field.window, "input-state"), "pw");
    field.cx.simulate_mouse_up_on(field.window, "toggle-mask");
    EXPECT_EQ(field.cx.text_of(field.window, "input-state"), "**");
}

TEST(InputElement, ADisabledFieldPassesEnterAndEscapeOn) {
    Field field({}, [](qi::Input i) { return std::move(i).disabled(true); });
    field.focus();
    field.set("abc");
    // Enter and escape are left to the surroundings even though the field is disabled. Backspace
    // is neither passed on nor allowed to change the text.
    field.keys("enter escape backspace");
    EXPECT_EQ(field.host().passed_on, (std::vector<std::string>{"enter", "escape"}));
    EXPECT_EQ(field.text(), "abc");
}

TEST(InputElement, TheGapFollowsTheSize) {
    struct Case {
        quenril::ComponentSize size;
        float gap;
    };
    for (const auto& c : {Case{quenril::ComponentSize::small(), 4}, Case{quenril::ComponentSize::medium(), 6},
                          Case{quenril::ComponentSize::large(), 8}}) {
        Field field({}, [size = c.size](qi::Input i) {
            return std::move(i).size(size).prefix(pui::into_any_element(pui::div().id("prefix").w(px(10)).h(px(10))));
        });
        const auto prefix = field.cx.bounds_of(field.window, "prefix");
        // The gap runs from the prefix's right edge, its left edge plus its fixed width of 10 px,
        // to the start of the text area.
        EXPECT_FLOAT_EQ((field.text_bounds().origin.x - prefix.origin.x - prefix.size.width).value, c.gap);
    }
}

}  // namespace

namespace {

// A long text opened: the lines in view are wrapped for its first frames and the rest in
// slices after them, ending as one whole wrap, and the field goes idle.
TEST(InputLayout, ALongTextEndsWrappedAsAWholeAfterItsFirstFrames) {
    // Adds pairs of a long and a short line until the text is just over the size wrapped at once,
    // so that the wrapping in slices is really used.
    std::string text;
    while (text.size() <= qi::TextWrapper::kWrapAtOnceBytes)
        text += "a line long enough to wrap once the field knows its width, and then some more words\nshort\n";
    Field field([&](qi::InputState s) { return std::move(s).multi_line(true).default_value(text); },
                [](qi::Input i) { return std::move(i).height(px(100)); });
    field.cx.run_until_parked();
    const qi::InputState& s = field.read();
    const qi::TextWrapper& shown = s.text_wrapper;
    ASSERT_TRUE(shown.wrap_width().has_value());
    EXPECT_FALSE(shown.wrap_pending());

    // The reference wrapper takes the font, size and width of the field's own, so a difference in
    // rows can come only from the slicing. It gets the whole text as one insertion and wraps it in
    // a single slice without a practical limit.
    qi::TextWrapper whole(field.cx.window(field.window).text_system(), shown.font(), shown.font_size());
    whole.set_wrap_width(shown.wrap_width());
    whole.update(s.text, quenril::Range{0, 0}, s.text.to_string());
    whole.wrap_slice(SIZE_MAX, 0);
    // Has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(shown.lines().size(), whole.lines().size());
    for (std::size_t line = 0; line < whole.lines().size(); ++line)
        ASSERT_EQ(shown.lines()[line].rows, whole.lines()[line].rows) << line;
    EXPECT_EQ(shown.row_count(), whole.row_count());
    // Without any wrapped line the comparison above would hold trivially.
    EXPECT_GT(whole.row_count(), whole.lines().size()) << "the long lines wrap";

    auto& window = field.cx.window(field.window);
    const auto frames = window.frame_count();
    field.cx.run_until_parked();
    EXPECT_EQ(window.frame_count(), frames);
}

TEST(InputLayout, AnIdleFieldDrawsNoFurtherFrames) {
    auto [state, frame] = multi_line_field();
    Field field(state, frame);
    field.set("a line long enough to wrap once the field knows its width, and then some more words");
    auto& window = field.cx.window(field.window);
    const auto frames = window.frame_count();
    field.cx.run_until_parked();
    // Moving the clock gives a timer the chance to fire. Neither a drawn frame nor a pending one
    // may come of it in a field that is not focused.
    field.cx.advance_clock(std::chrono::seconds(2));
    field.cx.run_until_parked();
    EXPECT_EQ(window.frame_count(), frames);
    EXPECT_FALSE(window.is_dirty());
}

}  // namespace

namespace {

// The window's root names the field while it is focused and forgets it in the frame after.
TEST(InputElement, TheRootKnowsTheFocusedField) {
    pui::TestAppContext cx;
    auto [window, form] = widgets_test::open_in_root<Form>(cx, {}, [](pui::Context<Form>&) { return Form{}; });
    auto state = *form.read(cx.app()).state;
    // Reads the root anew on each call, so each check sees the state after the latest frame.
    auto named = [&] { return quenril::Root::read(cx.window(window), cx.app()).focused_input(); };
    EXPECT_FALSE(named());
    state.update(cx.app(), [&](qi::InputState& s, qi::InputState::Cx& c) { s.focus(cx.window(window), c); });
    cx.run_until_parked();
    ASSERT_TRUE(named());
    EXPECT_EQ(*named(), state);
    // Moves the focus to another control of the form; running until parked then draws the frame in
    // which the root drops the field.
    cx.focus(window, form.read(cx.app()).after);
    cx.run_until_parked();
    EXPECT_FALSE(named());
}

}  // namespace
