// What the field's text element lays out and paints, state by state, against a recorded copy
// (prepaint_frames.txt beside this file): the scene with every path's points, the visible lines
// and their rows, the cursor rectangle, the scroll offset and size the frame left in the state.
// A change to how a frame is laid out shows here as a difference in one named state; the frame
// a case draws now is written to the test's temporary folder, so it can be compared and, when
// the change is meant, taken over.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "quenril/src/input/element.hpp"
#include "tests/quenril/src/text_input/field_host.hpp"

namespace {

using namespace text_input_test;
namespace fs = std::filesystem;

// Writes the shortest digits that read back as the same float, so even a tiny shift in a position
// changes the recorded text. Negative zero compares equal to 0 and is replaced, because its sign
// would otherwise count as a difference.
std::string num(pui::Pixels p) { return fmt::format("{}", p.value == 0 ? 0.0f : p.value); }  // no "-0"
std::string point(pui::Point<pui::Pixels> p) { return "(" + num(p.x) + ", " + num(p.y) + ")"; }
std::string rect(pui::Bounds<pui::Pixels> b) { return point(b.origin) + " " + num(b.size.width) + "x" + num(b.size.height); }
std::string range(quenril::Range r) { return fmt::format("[{}, {})", r.start, r.end); }

// Turns the last frame and the state it left into text, one fact to a line. Optional parts, such
// as the bounds or the cursor, are left out when absent, so their coming or going shows up as
// well. The wording is part of the recorded copy: changing a label, the order or the number format
// here changes the recorded cases too.
std::string record(Field& field) {
    std::string out = field.cx.scene_dump(field.window);
    for (const auto& path : primitives_of<pui::PathPrimitive>(field.cx.scene(field.window))) {
        out += "path";
        for (const auto& command : path.commands) {
            // The number of points depends on the verb: none for a close, three for a cubic curve
            // (two controls and the end), one for the others. Writing more would record points the
            // command does not use.
            const int points = command.verb == pui::PathPrimitive::Verb::Close     ? 0
                               : command.verb == pui::PathPrimitive::Verb::CubicTo ? 3
                                                                                   : 1;
            // The verb is written as its number, so reordering the enum would alter the recorded
            // paths.
            out += fmt::format(" {}", static_cast<int>(command.verb));
            for (int i = 0; i < points; ++i) out += point(command.points[i]);
        }
        out += '\n';
    }
    const qi::InputState& s = field.read();
    out += "scroll " + point(s.scroll_handle.offset()) + " size " + num(s.scroll_size.width) + "x" + num(s.scroll_size.height) +
           "\n";
    if (s.last_bounds) out += "content " + rect(*s.last_bounds) + " input " + rect(s.input_bounds) + "\n";
    // Without a layout there are no lines or cursor to describe, and the dereference below would
    // be invalid.
    if (!s.last_layout) return out + "no layout\n";
    const qi::LastLayout& l = *s.last_layout;
    out += "lines " + range(l.visible_range) + " bytes " + range(l.visible_range_offset) + " top " + num(l.visible_top) +
           " line height " + num(l.line_height) + " gutter " + num(l.line_number_width) + " wrap " +
           (l.wrap_width ? num(*l.wrap_width) : "none") + "\n";
    if (l.cursor_bounds) out += "cursor " + rect(*l.cursor_bounds) + "\n";
    // Each visible line is written with its wrapped rows and their text, so a break that moves by
    // one word shows even if the number of rows stays the same.
    for (const auto& line : *l.lines) {
        out += fmt::format("line {} bytes, {} wide:", line.len, num(line.width));
        for (const auto& row : line.rows) out += fmt::format(" [{} {} \"{}\"]", row.len(), num(row.width), row.text);
        out += '\n';
    }
    out += fmt::format("wrapper rows {} of {} lines{}\n", s.text_wrapper.row_count(), s.text_wrapper.lines().size(),
                       s.text_wrapper.wrap_pending() ? ", wrap pending" : "");
    return out;
}

// The recorded frames, by case name: a "== name" line opens each.
std::map<std::string, std::string> recorded_frames() {
    // Read from the source tree, wherever the test runs. If the file cannot be opened the map
    // stays empty, and each case then fails as having no recorded frame.
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/tests/quenril/src/text_input/prepaint_frames.txt");
    std::map<std::string, std::string> frames;
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.starts_with("== ")) name = line.substr(3);
        else if (!name.empty()) frames[name] += line + "\n";
    }
    return frames;
}

// The lines are numbered so that they can be told apart in a recorded frame. The last one has no
// newline, so three lines really make three and not a fourth empty one.
std::string lines_of_words(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += fmt::format("line {} has a few words that wrap in a field of two hundred pixels{}", i, i + 1 < lines ? "\n" : "");
    return text;
}

// One state of the field to record. The name is the key into the recorded file; configure and
// decorate may be left empty for a plain field; drive brings the finished field into the state,
// and the frame is recorded right after it.
struct Case {
    std::string name;
    std::function<qi::InputState(qi::InputState)> configure;
    std::function<qi::Input(qi::Input)> decorate;
    float width = 300;
    std::function<void(Field&)> drive;
};

auto multi(float height = 100) {
    return [height](qi::Input i) { return std::move(i).height(px(height)); };
}
auto multi_line_state(qi::InputState s) { return std::move(s).multi_line(true); }

std::vector<Case> cases() {
    std::vector<Case> all;
    all.push_back({"empty", {}, {}, 300, [](Field&) {}});
    all.push_back({"empty focused", {}, {}, 300, [](Field& f) { f.focus(); }});
    all.push_back(
        {"placeholder", [](qi::InputState s) { return std::move(s).placeholder_text("Limit price"); }, {}, 300, [](Field&) {}});
    all.push_back(
        {"placeholder cut to the field",
         [](qi::InputState s) { return std::move(s).placeholder_text("A placeholder much longer than the field it sits in"); },
         {},
         80,
         [](Field&) {}});
    all.push_back({"one line, cursor at its end", {}, {}, 300, [](Field& f) {
                       f.focus();
                       f.set("hello world");
                   }});
    all.push_back({"one line selected backwards", {}, {}, 300, [](Field& f) {
                       f.focus();
                       f.set("hello wide world");
                       f.select(2, 9, true);
                   }});
    // Nine characters of 7 px make 63 px in a text area of 68 px, so the cursor's place at the end
    // falls within the 10 px margin on the right.
    all.push_back({"one line a little wider than the text area", {}, {}, 100, [](Field& f) {
                       f.focus();
                       f.set("67250.125");
                   }});
    all.push_back({"one line scrolled to its end", {}, {}, 120, [](Field& f) {
                       f.focus();
                       f.set("a single line of text far longer than the field is wide");
                       f.keys("end");
                   }});
    all.push_back({"one line scrolled back to its start", {}, {}, 120, [](Field& f) {
                       f.focus();
                       f.set("a single line of text far longer than the field is wide");
                       // Scrolls away first, so that "home" has an offset to undo.
                       f.keys("end");
                       f.keys("home");
                   }});
    all.push_back({"masked",
                   [](qi::InputState s) { return std::move(s).masked_input(true); },
                   {},
                   300,
                   [](Field& f) {
                       f.focus();
                       f.set(
                           "s\xC3\xA9"
                           "cret");
                       // Bytes 1 to 3 are the two bytes of "é", which is a single asterisk on the
                       // screen.
                       f.select(1, 3);
                   }});
    all.push_back({"marked text of an input method", {}, {}, 300, [](Field& f) {
                       f.focus();
                       f.set("abc ");
                       // The composed "ni" follows the committed "abc " and is still marked when
                       // the frame is recorded.
                       f.cx.simulate_composition(f.window, "ni");
                   }});
    all.push_back({"multi-line placeholder",
                   [](qi::InputState s) { return std::move(s).multi_line(true).placeholder_text("First\nSecond"); }, multi(), 300,
                   [](Field&) {}});
    all.push_back({"multi-line wrapped", multi_line_state, multi(), 200, [](Field& f) {
                       f.focus();
                       f.set(lines_of_words(3));
                   }});
    all.push_back({"multi-line selection across lines", multi_line_state, multi(), 200, [](Field& f) {
                       f.focus();
                       f.set(lines_of_words(3));
                       // Each of these lines has 65 characters and a newline, so the second starts
                       // at 66. Offset 20 is in the first line and 110 is 44 characters into the
                       // second.
                       f.select(20, 110);
                   }});
    all.push_back({"multi-line scrolled by the wheel", multi_line_state, multi(), 200, [](Field& f) {
                       f.set(lines_of_words(20));
                       // The field is not focused here, so the offset comes from the wheel and not
                       // from following the cursor.
                       f.cx.simulate_scroll_wheel(f.window, f.at(2, 1), {pui::ScrollDelta::Unit::Lines, {0, -5}});
                       f.cx.run_until_parked();
                   }});
    all.push_back({"multi-line cursor below the view", multi_line_state, multi(), 200, [](Field& f) {
                       f.focus();
                       const std::string text = lines_of_words(20);
                       f.set(text);
                       f.select(text.size(), text.size());
                   }});
    all.push_back({"multi-line narrow", multi_line_state, multi(), 40, [](Field& f) {
                       f.focus();
                       f.set("narrow words\nx");
                   }});
    all.push_back({"multi-line without soft wrap",
                   [](qi::InputState s) {
                       s = std::move(s).multi_line(true);
                       // A line of 65 characters is 455 px wide in a 200 px field, so with
                       // wrapping off the text runs past the edge.
                       s.soft_wrap = false;
                       return s;
                   },
                   multi(), 200,
                   [](Field& f) {
                       f.focus();
                       f.set(lines_of_words(3));
                   }});
    all.push_back({"auto grow",
                   [](qi::InputState s) { return std::move(s).auto_grow(1, 4); },
                   {},
                   200,
                   [](Field& f) {
                       f.focus();
                       // Three lines lie between the two limits given to auto_grow, and no height
                       // is set from outside.
                       f.set("one\ntwo\nthree");
                   }});
    all.push_back({"small field",
                   {},
                   [](qi::Input i) { return std::move(i).size(quenril::ComponentSize::small()); },
                   300,
                   [](Field& f) {
                       f.focus();
                       f.set("small");
                   }});
    all.push_back({"code editor", [](qi::InputState s) { return std::move(s).code_editor("json"); }, multi(160), 300,
                   [](Field& f) {
                       f.focus();
                       f.set("{\n  \"a\": [\n    1,\n\n    true\n  ],\n  \"b\": \"text\"\n}");
                       // Runs from the opening quote of "a" at offset 4 to just before the "]" at
                       // 30, across the empty line in between.
                       f.select(4, 30);
                   }});
    // A text over the size wrapped at once: its first frame wraps only the lines in view.
    all.push_back({"a megabyte, first frame", multi_line_state, multi(), 200, [](Field& f) {
                       std::string text;
                       while (text.size() < (1u << 20))
                           text += "a line long enough to wrap in the field, and some more words\nshort\n";
                       // Sets the value directly and draws a single time. Running until parked
                       // would let the remaining slices finish, and the recorded frame would no
                       // longer be the first.
                       f.state().update(f.cx.app(), [&](qi::InputState& s, qi::InputState::Cx& c) {
                           s.set_value(text, f.cx.window(f.window), c);
                       });
                       f.cx.app().draw_windows();
                   }});
    return all;
}

// Draws each case in a new field and compares its text with the recorded one. The frames are
// written in the format recorded_frames() reads, so the written file can take the place of the
// recorded one.
TEST(InputFrames, EachStateLaysOutAndPaintsAsRecorded) {
    const auto frames = recorded_frames();
    const fs::path written = fs::temp_directory_path() / "prepaint_frames.txt";
    std::ofstream now(written);
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        Field field(c.configure, c.decorate, {px(400), px(300)}, px(c.width));
        c.drive(field);
        const std::string frame = record(field);
        // Written before the comparison, so that a case that differs or has no record yet is in
        // the file too.
        now << "== " << c.name << "\n" << frame;
        const auto it = frames.find(c.name);
        if (it == frames.end()) {
            ADD_FAILURE() << "no recorded frame; this one is in " << written;
            // Goes on with the next case, so one run collects the frames of several new cases; the
            // iterator must not be used below.
            continue;
        }
        EXPECT_EQ(frame, it->second) << "this frame is in " << written;
    }
}

}  // namespace
