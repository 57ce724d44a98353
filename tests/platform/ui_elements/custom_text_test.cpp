// Text for custom elements: the line wrapper (rows from cached advances, by the rule shaped
// text wraps by), the text layout kept across frames (hit tests, positions, painting only what
// the content mask shows, lines cut with "…") and painting one shaped line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"
#include "tests/support/counting_text_system.hpp"

namespace platform::ui {
namespace {

using platform::ui::test_doubles::CountingText;

constexpr Pixels kSize = px(10);
const Font kFont{"sans-serif"};

TextRun run_of(std::size_t len) { return TextRun{len, kFont, black(), {}, {}, {}}; }

TEST(LineWrapper, BreaksWhereShapedTextBreaks) {
    struct Case {
        std::string text;
        float width;
        std::vector<std::size_t> starts;
    };
    const std::vector<Case> cases = {
        {"alpha beta gamma", 45, {0, 6, 11}},  // breaks after spaces
        {"alpha   beta", 25, {0, 8}},          // spaces hang at the end of a row
        {"abcdefghij", 20, {0, 4, 8}},         // an over-long word breaks between characters
        {"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 10, {0, 3, 7}},  // ... at character boundaries
        {"a.corrupt-1797822793", 70, {0, 10}},          // ... before a figure it would cut
        {"net:$-2,500.75", 50, {0, 4}},                 // ... with its sign, '$' and separators
        {"x1234567890123", 30, {0, 1, 7, 13}},          // a figure longer than a row breaks in it
        {"ab/cd1234", 30, {0, 3}},                      // a path separator first
        {"USD$-2.50", 30, {0, 3}},                      // '$' goes with the figure after a word
        {"C++17isgreat", 15, {0, 3, 6, 9}},             // '+' after a word is not a sign
        {"at 63 750 now", 30, {0, 3, 10}},              // a space grouping thousands is no break
        {"at 1 000 000", 45, {0, 3}},                   // ... nor are several
        {"levels 100 200 300 400", 30, {0, 7, 11, 15, 19}},  // ... unless a row holds no more than one
        {"x1 234 567 890", 30, {0, 3, 7, 11}},              // ... also on the rows after another break
        {"10 1000 x", 25, {0, 3, 8}},                   // digits after a space that are no group of three
        {"v2 100 x", 15, {0, 3, 7}},                    // ... or after a word
        {"file12.txt", 30, {0, 6}},                     // '.' with no digit after it ends the figure
        {"one\n\ntwo three", 30, {0, 4, 5, 9}},        // '\n' ends a line; an empty line is a row
        {"", 30, {0}},
    };
    CountingText text;
    LineWrapper wrapper(text, kFont, kSize);
    for (const auto& c : cases) {
        EXPECT_EQ(wrapper.row_starts(c.text, px(c.width)), c.starts) << '"' << c.text << '"';
        // Shaped text wraps the same way.
        const TextRun run = run_of(c.text.size());
        std::vector<std::size_t> shaped;
        for (const auto& row : text.shape_text(c.text, kSize, {&run, 1}, px(c.width))) shaped.push_back(row.start);
        EXPECT_EQ(shaped, c.starts) << '"' << c.text << '"';
    }
}

TEST(LineWrapper, WrapsAMegabyteShapingEachCharacterOnce) {
    std::string big;
    const std::string paragraph = "The quick brown fox \xC3\xA9 jumps over 12 lazy dogs; ";
    while (big.size() < (1u << 20)) big += big.size() % 4096 < paragraph.size() ? paragraph + "\n" : paragraph;
    CountingText text;
    LineWrapper wrapper(text, kFont, kSize);
    const std::vector<std::size_t> starts = wrapper.row_starts(big, px(300));
    const int distinct = text.shaped;
    EXPECT_LE(distinct, 40);  // the paragraph's distinct characters
    EXPECT_GT(starts.size(), big.size() / 60);
    // Every row fits: no row holds more than 60 characters of 5 px before its hanging spaces.
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        std::string_view row(big.data() + starts[i], starts[i + 1] - starts[i]);
        while (!row.empty() && (row.back() == ' ' || row.back() == '\n')) row.remove_suffix(1);
        ASSERT_LE(row.size(), 61u) << i;  // é is two bytes and one character
    }
    // Wrapping again, at another width, shapes nothing.
    (void)wrapper.row_starts(big, px(200));
    EXPECT_EQ(text.shaped, distinct);
}

// Ten rows of "row N" (5 px a character, 20 px a row), wrapped at 100 px.
struct WrappedRows {
    std::string text;
    WrappedRows() {
        for (int i = 0; i < 10; ++i) text += (i ? "\n" : "") + ("row " + std::to_string(i));
    }
};

TEST(TextLayout, KeepsItsRowsWhileTheInputsStayAndAnswersPositions) {
    CountingText text;
    const WrappedRows rows;
    const TextRun run = run_of(rows.text.size());
    TextLayout layout;
    EXPECT_TRUE(layout.layout(text, rows.text, {&run, 1}, kSize, px(20), px(100)));
    const int shaped = text.shaped;
    EXPECT_FALSE(layout.layout(text, rows.text, {&run, 1}, kSize, px(20), px(100)));
    EXPECT_EQ(text.shaped, shaped);
    EXPECT_EQ(layout.size(), (Size<Pixels>{px(25), px(200)}));

    struct Hit {
        Point<Pixels> at;
        std::optional<std::size_t> index;
        std::size_t closest;
    };
    // "row 0\nrow 1\n...": row r starts at byte 6 r.
    const std::vector<Hit> hits = {
        {{px(0), px(0)}, 0, 0},     {{px(7), px(5)}, 1, 1},        // in the second glyph, before its middle
        {{px(8), px(25)}, 7, 8},       // row 1, past the middle of its second glyph
        {{px(30), px(25)}, {}, 11},    // right of the row's end: its end
        {{px(-3), px(45)}, 12, 12},    // left of a row: its start
        {{px(3), px(-1)}, {}, 1},      // above: the first row
        {{px(3), px(250)}, {}, 55},    // below: the last row
    };
    for (const auto& h : hits) {
        EXPECT_EQ(layout.index_for_position(h.at), h.index) << h.at.x.value << "," << h.at.y.value;
        EXPECT_EQ(layout.closest_index_for_position(h.at), h.closest) << h.at.x.value << "," << h.at.y.value;
    }
    EXPECT_EQ(layout.position_for_index(8), (Point<Pixels>{px(10), px(20)}));
    EXPECT_EQ(layout.position_for_index(11), (Point<Pixels>{px(25), px(20)}));  // the '\n' ends row 1
    EXPECT_EQ(layout.position_for_index(999), (Point<Pixels>{px(25), px(180)}));

    // A narrower width wraps "row 0" after its space.
    EXPECT_TRUE(layout.layout(text, rows.text, {&run, 1}, kSize, px(20), px(20)));
    EXPECT_EQ(layout.rows().size(), 20u);
    EXPECT_EQ(layout.position_for_index(4), (Point<Pixels>{px(0), px(20)}));

    // A frame asks for several widths: each is kept, and the unwrapped rows serve any width they
    // fit in, so going back and forth shapes nothing.
    const int after_widths = (layout.layout(text, rows.text, {&run, 1}, kSize, px(20), std::nullopt), text.shaped);
    for (const Pixels width : {px(100), px(20), px(25), px(300)}) {
        EXPECT_FALSE(layout.layout(text, rows.text, {&run, 1}, kSize, px(20), width));
        EXPECT_EQ(layout.rows().size(), width == px(20) ? 20u : 10u);
    }
    EXPECT_EQ(text.shaped, after_widths);
    // So do rows wrapped at a width that cut no line; rows with a cut serve no other width.
    TextLayout wrapped;
    EXPECT_TRUE(wrapped.layout(text, rows.text, {&run, 1}, kSize, px(20), px(20)));
    EXPECT_TRUE(wrapped.layout(text, rows.text, {&run, 1}, kSize, px(20), px(100)));
    EXPECT_EQ(wrapped.rows().size(), 10u);
    EXPECT_FALSE(wrapped.layout(text, rows.text, {&run, 1}, kSize, px(20), px(25)));
    EXPECT_EQ(wrapped.rows().size(), 10u);
    // Another line height drops every kept width.
    EXPECT_TRUE(layout.layout(text, rows.text, {&run, 1}, kSize, px(21), px(100)));
}

TEST(TextLayout, CutsEachLineThatDoesNotFitWithAnEllipsis) {
    struct Case {
        std::string text;
        float width;
        std::vector<std::string> shown;  // each row as painted
    };
    const std::string dots = "\xE2\x80\xA6";
    const std::vector<Case> cases = {
        {"65 400.00", 45, {"65 400.00"}},              // it fits: whole
        {"65 400.00", 30, {"65 40" + dots}},           // the glyphs that fit beside "…"
        {"ab\nabcdefgh\n", 20, {"ab", "abc" + dots, ""}},  // per line, never wrapped
        {"abcdef", 3, {dots}},                         // no room for a glyph
        {"a\xC3\xA9\xC3\xA9\xC3\xA9", 15, {"a\xC3\xA9" + dots}},  // at a character boundary
    };
    CountingText text;
    for (const auto& c : cases) {
        const TextRun run = run_of(c.text.size());
        TextLayout layout;
        layout.layout(text, c.text, {&run, 1}, kSize, px(20), px(c.width), std::nullopt, LineFit::Truncate);
        std::vector<std::string> shown;
        for (const auto& row : layout.rows()) {
            shown.push_back(row.line.text);
            EXPECT_LE(row.line.width, px(std::max(c.width, 5.0f))) << '"' << c.text << '"';
        }
        EXPECT_EQ(shown, c.shown) << '"' << c.text << '"';
    }

    // The "…" takes the style of the last glyph kept; runs cut off go.
    const std::string figure = "63 750 BTC";
    std::vector<TextRun> runs = {run_of(3), run_of(4), run_of(3)};
    runs[1].font.weight = 700;
    TextLayout layout;
    layout.layout(text, figure, runs, kSize, px(20), px(30), std::nullopt, LineFit::Truncate);
    const ShapedLine& line = layout.rows().at(0).line;
    ASSERT_EQ(line.text, "63 75" + dots);
    ASSERT_EQ(line.runs.size(), 2u);
    EXPECT_EQ(line.runs[0].len, 3u);
    EXPECT_EQ(line.runs[1].len, 2u + dots.size());
    EXPECT_EQ(line.runs[1].font.weight, 700);

    // The row keeps its whole line's bytes: a hit on the "…" or past it is in the line.
    EXPECT_EQ(layout.rows()[0].start, 0u);
    EXPECT_EQ(layout.rows()[0].end, figure.size());
    EXPECT_EQ(layout.index_for_position({px(27), px(5)}), 5u);
    EXPECT_EQ(layout.closest_index_for_position({px(29), px(5)}), figure.size());

    // Cut rows serve no other width, and wrapping is asked apart from cutting.
    EXPECT_TRUE(layout.layout(text, figure, runs, kSize, px(20), px(40), std::nullopt, LineFit::Truncate));
    EXPECT_EQ(layout.rows().at(0).line.text, "63 750 " + dots);
    EXPECT_TRUE(layout.layout(text, figure, runs, kSize, px(20), px(30)));
    EXPECT_EQ(layout.rows().size(), 2u);
    // Rows that nothing cut serve both.
    EXPECT_TRUE(layout.layout(text, figure, runs, kSize, px(20), px(100)));
    EXPECT_FALSE(layout.layout(text, figure, runs, kSize, px(20), px(60), std::nullopt, LineFit::Truncate));
    EXPECT_EQ(layout.rows().at(0).line.text, figure);
}

TEST(TextLayout, HitsAndPositionsOnACutRowFallInItsWholeLine) {
    // 5 px a glyph, 25 px wide: four glyphs and "…", which stands for the rest of the line. A hit
    // on the "…" is the cut, its right half or beyond the line's end; a byte past the cut is drawn
    // at the "…". The second line, "aééé…" of "aéééééé", has 2-byte characters past its cut.
    const std::string text = "abcdefghijkl\na\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::size_t second = 13, end = text.size();
    const TextRun run = run_of(text.size());
    CountingText system;
    TextLayout layout;
    layout.layout(system, text, {&run, 1}, kSize, px(20), px(25), std::nullopt, LineFit::Truncate);
    ASSERT_EQ(layout.rows().size(), 2u);
    ASSERT_EQ(layout.rows()[1].line.text, "a\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6");

    struct Hit {
        float x, y;
        std::optional<std::size_t> under;
        std::size_t closest;
    };
    const Hit hits[] = {
        {13, 5, 2, 3},  // before the cut: as shown
        {21, 5, 4, 4},  // the "…"'s left half
        {24, 5, 4, 12},  // its right half
        {60, 5, std::nullopt, 12},  // past the row
        {17, 25, second + 5, second + 5},  // the third "é"
        {24, 25, second + 7, end},  // "…", right half
        {90, 25, std::nullopt, end},  // past the row
    };
    for (const Hit& h : hits) {
        const Point<Pixels> at{px(h.x), px(h.y)};
        EXPECT_EQ(layout.index_for_position(at), h.under) << h.x << ", " << h.y;
        EXPECT_EQ(layout.closest_index_for_position(at), h.closest) << h.x << ", " << h.y;
    }

    struct Place {
        std::size_t index;
        float x;
    };
    const Place places[] = {{3, 15}, {4, 20}, {7, 20}, {12, 25}, {second + 7, 20}, {second + 10, 20}, {end, 25}};
    for (const Place& p : places)
        EXPECT_EQ(layout.position_for_index(p.index).x, px(p.x)) << p.index;
}

// A custom element painting a layout it keeps across frames, inside a mask of rows 3 to 5.
struct KeptLayoutView {
    std::shared_ptr<TextLayout> layout = std::make_shared<TextLayout>();
    AnyElement render(Window&, Context<KeptLayoutView>&) {
        return into_any_element(
            div().size_full().child(canvas([](Bounds<Pixels>, Window&, App&) { return 0; },
                                           [layout = layout](Bounds<Pixels> b, int&, Window& w, App&) {
                                               const WrappedRows rows;
                                               const TextRun run = run_of(rows.text.size());
                                               layout->layout(w.text_system(), rows.text, {&run, 1}, kSize, px(20), b.size.width);
                                               w.with_content_mask(ContentMask{{{b.origin.x, px(70)}, {b.size.width, px(40)}}},
                                                                   [&] { layout->paint(w, b.origin); });
                                           })
                                        .size_full()));
    }
};

TEST(TextLayout, PaintsOnlyTheRowsInsideTheContentMask) {
    TestAppContext cx;
    auto [window, log] =
        cx.open_window<KeptLayoutView>({px(200), px(300)}, [](Context<KeptLayoutView>&) { return KeptLayoutView{}; });
    // WrappedRows 3, 4 and 5 cross the mask from y 70 to 110; each sits centred in its 20 px (the
    // fake's ascent is 8 px, its descent 2).
    EXPECT_EQ(cx.scene_dump(window),
              "text (0, 73) \"row 3\" 10px #000000\n"
              "text (0, 93) \"row 4\" 10px #000000\n"
              "text (0, 113) \"row 5\" 10px #000000\n");
}

TEST(TextLayout, MarksTheRowsItsLinesWrapOnto) {
    // 20 px wide, each "row N" wraps after its space: the mask shows rows 3 to 5, "1", "row " and
    // "2". The first it paints goes on from a row it does not paint, so it stands alone.
    TestAppContext cx;
    auto [window, log] =
        cx.open_window<KeptLayoutView>({px(20), px(300)}, [](Context<KeptLayoutView>&) { return KeptLayoutView{}; });
    std::vector<std::pair<std::string, RowPlace>> places;
    for (const auto& primitive : cx.scene(window).primitives())
        if (const auto* run = std::get_if<GlyphRun>(&primitive)) places.emplace_back(run->text, run->row_place);
    const std::vector<std::pair<std::string, RowPlace>> expected = {
        {"1", RowPlace::Start}, {"row ", RowPlace::Start}, {"2", RowPlace::Wrapped}};
    EXPECT_EQ(places, expected);
}

TEST(PaintLine, PaintsEachRunWithItsBackgroundAndDecorations) {
    struct Line {
        AnyElement render(Window&, Context<Line>&) {
            return into_any_element(canvas([](Bounds<Pixels>, Window&, App&) { return 0; },
                                           [](Bounds<Pixels>, int&, Window& w, App&) {
                                               TextRun plain = run_of(3), marked = run_of(2);
                                               marked.background_color = rgb(0xffff00);
                                               marked.underline = UnderlineStyle{px(1), rgb(0xff0000), false};
                                               const TextRun runs[] = {plain, marked};
                                               const ShapedLine line = w.text_system().shape_line("abcde", kSize, runs);
                                               paint_line(w, {px(10), px(20)}, px(20), line);
                                           })
                                        .size_full());
        }
    };
    TestAppContext cx;
    auto [window, line] = cx.open_window<Line>({px(100), px(100)}, [](Context<Line>&) { return Line{}; });
    EXPECT_EQ(cx.scene_dump(window),
              "text (10, 33) \"abc\" 10px #000000\n"
              "quad (25, 20, 10x20) bg #ffff00\n"
              "text (25, 33) \"de\" 10px #000000\n"
              "underline (25, 34) w 10 #ff0000\n");
}

}  // namespace
}  // namespace platform::ui
