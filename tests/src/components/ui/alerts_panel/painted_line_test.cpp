/*
 * Paints single lines of text in a test window and compares the glyph runs in its scene with
 * positions worked out by hand. Each case brings a callback that goes into a LineView, whose
 * canvas builds a PaintedLine, lets the callback add the pieces and then paints them. The test
 * reads the scene back in paint order and checks text, x and baseline.
 */
#include "src/components/ui/alerts_panel/painted_line.hpp"

#include "platform/ui/test_platform.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::components::ui::alerts_panel {
namespace {

namespace pui = platform::ui;
using pui::px;

// One painted line across a box of `width` at the window's top-left corner, on the fake text
// system: every code point advances half the font size, ascent 0.8 and descent 0.2 of it.
struct LineView {
    float width;
    float gap;
    PaintedLine::Align align;
    std::function<void(PaintedLine&)> fill;
    pui::AnyElement render(pui::Window&, pui::Context<LineView>&) {
        return pui::into_any_element(pui::div().size_full().child(
            pui::canvas([](pui::Bounds<pui::Pixels>, pui::Window&, pui::App&) {},
                        [gap = gap, align = align, fill = fill](pui::Bounds<pui::Pixels> bounds, pui::Window& window, pui::App&) {
                            FontMetricsMemo fonts;
                            PaintedLine line(window, fonts, gap, align);
                            // Pieces are all added before paint, because where one lands can
                            // depend on later ones: a space or a cut needs the widths of the whole
                            // line. The callback works on copies of the view's fields, so it does
                            // not reach back into the view.
                            fill(line);
                            line.paint(bounds.origin, bounds.size.width.value);
                        })
                .w(px(width))
                .h(px(30))));
    }
};

struct PaintedRun {
    std::string text;
    // Positions in the window. The expected baselines fit a text box 1.2 times the font size: at
    // size 10 it is 12 high, with 1 above the ascent of 8, so 9. Centred in the 24 of size 20 it
    // moves down by 6, to 15.
    float x, baseline;
};

TEST(PaintedLine, PlacesCutsAndAlignsItsTexts) {
    // The fill callbacks hold these two by reference, so they have to outlive every window opened
    // below.
    const TextLook big{20}, small{10};
    // At size 10 a code point is 5 wide. In the case short of room the texts want 40, 15 and 20
    // out of 50. The fixed 15 leaves 35, shared as 23.333 and 11.667, which hold four and two code
    // points with the ellipsis. The next text starts after the share, not after the cut text,
    // hence 23.333 and 38.333.
    const struct {
        const char* name;
        float width, gap;
        PaintedLine::Align align;
        std::function<void(PaintedLine&)> fill;
        std::vector<PaintedRun> runs;
    } cases[] = {
        {"the space pushes what follows it to the end",
         100,
         4,
         PaintedLine::Align::Center,
         [&](PaintedLine& l) { l.text("ab", small).space().text("cd", small); },
         {{"ab", 0, 9}, {"cd", 90, 9}}},
        {"a given gap replaces the line's before the next piece",
         100,
         4,
         PaintedLine::Align::Center,
         [&](PaintedLine& l) { l.text("ab", small).gap(1).text("cd", small).text("ef", small); },
         {{"ab", 0, 9}, {"cd", 11, 9}, {"ef", 25, 9}}},
        {"a text past its maximum width ends with an ellipsis",
         100,
         0,
         PaintedLine::Align::Center,
         [&](PaintedLine& l) { l.text("abcdefgh", small, 20).text("z", small); },
         {{"abc…", 0, 9}, {"z", 20, 9}}},
        {"short of room, texts that may be cut give way in proportion and the others keep their width",
         50,
         0,
         PaintedLine::Align::Center,
         [&](PaintedLine& l) { l.text("aaaaaaaa", small, 100).text("xyz", small).text("cccc", small, 100); },
         {{"aaa…", 0, 9}, {"xyz", 23.333f, 9}, {"c…", 38.333f, 9}}},
        {"with no room left, a text that may be cut is left out (a bare ellipsis names nothing)",
         20,
         0,
         PaintedLine::Align::Center,
         [&](PaintedLine& l) { l.text("abcd", small, 100).text("xyzw", small); },
         {{"xyzw", 0, 9}}},
        {"texts of two sizes share a baseline",
         100,
         0,
         PaintedLine::Align::Baseline,
         [&](PaintedLine& l) { l.text("a", big).text("b", small); },
         {{"a", 0, 18}, {"b", 10, 18}}},
        {"or are centred across the line",
         100,
         0,
         PaintedLine::Align::Center,
         [&](PaintedLine& l) { l.text("a", big).text("b", small); },
         {{"a", 0, 18}, {"b", 10, 15}}},
        {"a dot and kept room take their widths",
         100,
         2,
         PaintedLine::Align::Center,
         [&](PaintedLine& l) { l.dot(4, {}).text("a", small).space().room(30, 20).text("b", small); },
         {{"a", 6, 13}, {"b", 95, 13}}},
    };
    for (const auto& c : cases) {
        pui::TestAppContext cx;
        const pui::WindowId window = cx.open_window<LineView>({px(200), px(60)}, [&](pui::Context<LineView>&) {
                                           return LineView{c.width, c.gap, c.align, c.fill};
                                       }).first;
        std::vector<PaintedRun> painted;
        // Only glyph runs are compared, so the dot shows just through the 4 plus the gap of 2 that
        // put "a" at 6.
        for (const auto& primitive : cx.scene(window).primitives())
            if (const auto* run = std::get_if<pui::GlyphRun>(&primitive))
                painted.push_back({run->text, run->baseline_origin.x.value, run->baseline_origin.y.value});
        // Stops the test on a mismatch, as the loop below indexes both lists by the same i.
        ASSERT_EQ(painted.size(), c.runs.size()) << c.name;
        for (std::size_t i = 0; i < painted.size(); ++i) {
            EXPECT_EQ(painted[i].text, c.runs[i].text) << c.name;
            EXPECT_NEAR(painted[i].x, c.runs[i].x, 0.01f) << c.name << ": " << painted[i].text;
            EXPECT_NEAR(painted[i].baseline, c.runs[i].baseline, 0.01f) << c.name << ": " << painted[i].text;
        }
    }
}

}  // namespace
}  // namespace orvane::components::ui::alerts_panel
