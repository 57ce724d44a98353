#include "quenril/src/chart/candlestick_overlays.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenril {
namespace {

// An edge tag's width follows its text between the look's least and most, at the pane's right;
// a pane narrower than the tag narrows it.
TEST(EdgeTags, WidthAndPlaceAcross) {
    const EdgeTagLook look{90, 160, 18, 3, 0xE0};
    const PlotRect pane{0, 0, 300, 200};
    struct Case {
        const char* name;
        std::string text;
        PlotRect pane;
        EdgeTagBox expected;
    };
    const Case cases[] = {
        {"short text takes the least width", "1234", pane, {202, 90, 18}},
        {"long text is capped", std::string(40, '9'), pane, {132, 160, 18}},
        {"between them, 6.5 px a byte and 16", std::string(16, '9'), pane, {172, 120, 18}},
        {"a plot narrower than the tag narrows it", "1234", {10, 0, 60, 200}, {14, 48, 18}},
        {"a sliver leaves it no width", "1234", {10, 0, 8, 200}, {14, 0, 18}},
    };
    for (const Case& c : cases) {
        const EdgeTagBox box = edge_tag_box(c.text, look, c.pane);
        EXPECT_FLOAT_EQ(box.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(box.width, c.expected.width) << c.name;
        EXPECT_FLOAT_EQ(box.height, c.expected.height) << c.name;
    }
}

// Where the edge tags of one side stand: the rows from the pane's edge inwards, stepping past what
// is taken, and the "+N" note for the levels left without a row.
TEST(EdgeTags, RowsFromTheEdgeStepPastWhatIsTakenAndTheLastCountsTheRest) {
    const PlotRect pane{0, 0, 300, 200};
    const EdgeTagBox position{150, 140, 18}, order{160, 130, 16}, alert{200, 90, 18}, note{200, 90, 18};
    struct Case {
        std::string name;
        PlotRect pane;
        bool above;
        std::vector<EdgeTagBox> tags;
        std::size_t count;
        std::vector<PlotRect> owner;  // the legend, the extremes' labels, the levels' labels
        std::vector<float> tops;      // of the tags shown, then of the note
        std::size_t tags_shown;
        bool note;
    };
    const Case cases[] = {
        {"a tag 4 px below the top", pane, true, {position}, 1, {}, {4}, 1, false},
        {"three kinds stack from the bottom, each its own height", pane, false, {position, order, alert}, 3, {},
         {180, 164, 146}, 3, false},
        {"five: three tags and a note for two", pane, true, {alert, alert, alert}, 5, {}, {4, 22, 40, 58}, 3, true},
        {"below the legend", pane, true, {position, order}, 2, {{0, 0, 200, 30}}, {32, 50}, 2, false},
        {"beside a legend they do not meet", pane, true, {position}, 1, {{0, 0, 100, 30}}, {4}, 1, false},
        {"past the high's price, then on", pane, true, {position, order, alert}, 3, {{160, 30, 50, 12}}, {4, 44, 60}, 3, false},
        {"above the low's price at the bottom", pane, false, {order}, 1, {{160, 172, 50, 12}}, {154}, 1, false},
        {"one row left under the legend: the note counts all three", {0, 0, 300, 60}, true, {position, order, alert}, 3,
         {{0, 0, 300, 30}}, {32}, 0, true},
        {"two rows left: one tag and a note for the other two", {0, 0, 300, 70}, true, {position, order, alert}, 3,
         {{0, 0, 300, 30}}, {32, 50}, 1, true},
        {"no row left: nothing", {0, 0, 300, 40}, true, {position}, 4, {{0, 0, 300, 30}}, {}, 0, false},
        {"a pane lower than a tag: nothing", {0, 0, 300, 16}, false, {alert}, 1, {}, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakenRects taken{c.owner};
        const EdgeTagRows rows = place_edge_tags(c.pane, c.above, c.tags, c.count, note, taken);
        EXPECT_EQ(rows.tags, c.tags_shown);
        EXPECT_EQ(rows.note, c.note);
        const std::size_t shown = rows.tags + (rows.note ? 1 : 0);
        ASSERT_EQ(shown, c.tops.size());
        for (std::size_t i = 0; i < shown; ++i) EXPECT_FLOAT_EQ(rows.tops[i], c.tops[i]) << i;
        EXPECT_EQ(taken.row_count, shown) << "the rows found are taken";
    }
}

// The top's tags keep off the rows the bottom's took: in a pane with room for three rows, two
// below leave the top's three levels one row, which counts them.
TEST(EdgeTags, TheTopsRowsKeepOffTheBottoms) {
    const PlotRect pane{0, 0, 300, 62};
    const EdgeTagBox tag{150, 140, 18}, note{200, 90, 18};
    TakenRects taken{};
    const std::vector<EdgeTagBox> two{tag, tag}, three{tag, tag, tag};
    const EdgeTagRows below = place_edge_tags(pane, false, two, 2, note, taken);
    EXPECT_EQ(below.tags, 2u);
    const EdgeTagRows above = place_edge_tags(pane, true, three, 3, note, taken);
    EXPECT_EQ(above.tags, 0u);
    EXPECT_TRUE(above.note);
    EXPECT_FLOAT_EQ(above.tops[0], 4.0f);
}

}  // namespace
}  // namespace quenril
