/*
 * Checks the fear and greed panel against a local simulator that stands in for its web source. The
 * fixture starts the simulator and puts its address in an environment variable, a test sets the
 * reply, and open() then creates the panel and waits until its load has ended. That order matters,
 * because the panel loads once. After that the tests read the painted window: texts, colours, and
 * the boxes of the gauge, its marker and its labels.
 */
#include "src/components/ui/fear_greed_panel/fear_greed_panel.hpp"

#include "tests/support/panel_window.hpp"
#include "tests/support/scene_checker.hpp"
#include "tools/info-sim/info_sim.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace pui = platform::ui;
using namespace orvane::ui;
using orvane::testing::open_panel_window;
using orvane::testing::settle;
using orvane::testing::text_color_of;
using orvane::tools::InfoSim;

// A band includes its lower edge: 24.9 still has the first colour and 25 already the second. The
// cases stand on both sides of each edge, at 25, 45, 55 and 75.
TEST(FearGreedBands, ColourTheValueByItsBand) {
    const std::pair<float, const char*> cases[] = {{24.9f, "#e85d38"}, {25, "#f18545"}, {44.9f, "#f18545"}, {45, "#9ca3af"},
                                                   {54.9f, "#9ca3af"}, {55, "#8bc34a"}, {74.9f, "#8bc34a"}, {75, "#28a745"}};
    for (const auto& [value, hex] : cases) EXPECT_EQ(pui::color_hex(fear_greed_band_color(value)), hex) << value;
}

struct FearGreedPane : ::testing::Test {
    void SetUp() override {
        // The panel shows a clock time, so a fixed zone keeps the expected text the same on every
        // machine.
        setenv("TZ", "UTC", 1);
        ASSERT_TRUE(sim.start());
        // Has to be set before a panel is created, and after start(), which the simulator's
        // address depends on.
        setenv("ORVANE_FNG_URL", (sim.base_url() + "/fng/?limit=1").c_str(), 1);
    }
    void TearDown() override { unsetenv("ORVANE_FNG_URL"); }

    // Opens a pane of the size and waits for its one load.
    void open(float width, float height) {
        // May be called several times in one test: each call replaces the window and the panel,
        // and the new panel does its own load.
        window = open_panel_window(cx, width, height, [&](pui::App& app) {
            panel = create_fear_greed_panel(app, width, height);
            return *panel;
        });
        // The flag drops after a failed load as well, so the error cases get past this wait too.
        ASSERT_TRUE(settle(cx, [&] { return !panel->read(cx.app()).state.loading; }));
    }
    bool shows(std::string_view id) { return orvane::testing::shows(cx, window, id); }

    // Declared before the app context and the panel, so the simulator is destroyed after them.
    InfoSim sim;
    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<FearGreedPanel>> panel;
};

TEST_F(FearGreedPane, ShowsTheValueItsClassAndTime) {
    sim.set_fear_greed("45", "Neutral", "1714557600");  // 1 May 2024, 10:00 UTC
    open(300, 200);
    EXPECT_EQ(cx.text_of(window, "fear-greed-value"), "45");
    EXPECT_EQ(text_color_of(cx, window, "fear-greed-value"), "#9ca3af");
    EXPECT_EQ(cx.text_of(window, "fear-greed-class"), "NEUTRAL");
    EXPECT_EQ(cx.text_of(window, "fear-greed-updated"), "Updated May 1, 10:00 AM");
    EXPECT_EQ(sim.requests("/fng/").size(), 1u) << "one load per panel";
    // The marker is centred on the value: 45 % of the gauge's width.
    const auto gauge = cx.bounds_of(window, "fear-greed-gauge");
    const auto marker = cx.bounds_of(window, "fear-greed-marker");
    // Compares the marker's middle, not its left edge, with 45 % of the gauge: on a gauge 200 px
    // wide that is 90 px from its left end, give or take half a pixel.
    EXPECT_NEAR((marker.origin.x + marker.size.width / 2 - gauge.origin.x).value, 0.45f * gauge.size.width.value, 0.5f);
}

TEST_F(FearGreedPane, ShowsWhyTheLoadFailed) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        // When it is empty, the test only looks for the status code 500 somewhere in the text.
        const char* shown;  // empty: the HTTP client's own text
    } const cases[] = {
        {"server error", 500, "down", ""},
        {"value not a string", 200, R"({"data":[{"value":45,"value_classification":"N","timestamp":"1"}]})",
         "Failed to parse JSON"},
        {"no entries", 200, R"({"data":[]})", "No data returned"},
    };
    for (const auto& c : cases) {
        sim.set_response("/fng/", {.status = c.status, .body = c.body});
        open(300, 200);
        // Read from the whole panel, so the exact comparison also proves that nothing but the
        // message is shown.
        const auto text = cx.text_of(window, "fear-greed-panel");
        if (*c.shown) EXPECT_EQ(text, c.shown) << c.name;
        else EXPECT_NE(text.find("500"), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(text_color_of(cx, window, "fear-greed-panel"), "#ef4444") << c.name;
    }
}

TEST_F(FearGreedPane, LaysOutByThePaneSize) {
    sim.set_fear_greed("80", "Extreme Greed", "1714557600");
    struct Case {
        float width, height;
        bool row, updated;
    } const cases[] = {{400, 180, true, true}, {300, 180, false, true}, {300, 160, false, false}, {200, 130, true, true}};
    // Width alone does not choose the arrangement: 200 x 130 sets the gauge beside the value,
    // while the wider 300 x 180 stacks them. Nor does height alone decide on the time, which 300 x
    // 160 drops and the lower 200 x 130 keeps.
    for (const auto& c : cases) {
        open(c.width, c.height);
        const auto value = cx.bounds_of(window, "fear-greed-value");
        const auto gauge = cx.bounds_of(window, "fear-greed-gauge");
        // Side by side means that the gauge starts to the right of the value's right edge.
        EXPECT_EQ(gauge.origin.x > value.origin.x + value.size.width, c.row) << c.width << " x " << c.height;
        EXPECT_EQ(shows("fear-greed-updated"), c.updated) << c.width << " x " << c.height;
    }
}

// Under the gauge the three labels keep one row each at their places and never run into one
// another: where the row is too narrow for all three, "Neutral" gives way (it ends in "…") and the
// ends stay whole at the gauge's ends.
TEST_F(FearGreedPane, TheScaleLabelsNeverRunTogether) {
    sim.set_fear_greed("58", "Greed", "1714557600");
    // Listed from left to right; the checks below rely on index 1 being the middle label and on
    // neighbours being next to each other.
    const std::vector<std::string> labels = {"fear-greed-label-fear", "fear-greed-label-neutral", "fear-greed-label-greed"};
    const std::vector<std::string> whole = {"Ext. Fear", "Neutral", "Ext. Greed"};
    const std::pair<float, float> sizes[] = {{300, 200}, {170, 200}, {150, 200}, {140, 200}, {400, 120}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        open(width, height);
        EXPECT_THAT(orvane::testing::check_scene(cx, window, {labels}), ::testing::IsEmpty());
        std::vector<pui::Bounds<pui::Pixels>> boxes;
        std::vector<bool> cut;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            boxes.push_back(cx.bounds_of(window, labels[i]));
            EXPECT_LT(boxes[i].size.height.value, 20) << "one row";
            const std::string text = cx.text_of(window, labels[i]);
            // A label counts as cut as soon as its text differs from the full wording, which
            // includes one left out altogether.
            cut.push_back(text != whole[i]);
            if (cut[i]) {
                EXPECT_TRUE(text.ends_with("…") || text.empty()) << text;
                EXPECT_EQ(i, 1u) << "only the middle gives way";
            }
        }
        // Each label may touch the next but not reach into it, so the two edges may be equal.
        for (std::size_t i = 0; i + 1 < boxes.size(); ++i)
            EXPECT_LE((boxes[i].origin.x + boxes[i].size.width).value, boxes[i + 1].origin.x.value);
        const auto gauge = cx.bounds_of(window, "fear-greed-gauge");
        EXPECT_EQ(boxes[0].origin.x, gauge.origin.x);
        EXPECT_NEAR((boxes[2].origin.x + boxes[2].size.width).value, (gauge.origin.x + gauge.size.width).value, 0.01);
        // The 300 and 400 px panes have room for all three, so a cut there would be a needless
        // one.
        if (width >= 300) {
            EXPECT_EQ(cut, std::vector<bool>(3, false));
        }
    }
}

// Narrower still, where not even the two ends have room side by side, every label ends in "…"
// (or, with no room for a glyph, is left out) inside the gauge's span: none is cut at the pane's
// side, and the greed label still ends at the gauge's right end.
TEST_F(FearGreedPane, TheScaleLabelsEndInAnEllipsisWhereEvenTheEndsHaveNoRoom) {
    sim.set_fear_greed("58", "Greed", "1714557600");
    const std::pair<const char*, const char*> labels[] = {
        {"fear-greed-label-fear", "Ext. Fear"}, {"fear-greed-label-neutral", "Neutral"}, {"fear-greed-label-greed", "Ext. Greed"}};
    // The pane of 200 x 120 belongs here although it is wider than the 140 px one above, whose
    // outer labels stay whole: its low height matters as well.
    const std::pair<float, float> sizes[] = {{128, 200}, {110, 200}, {80, 200}, {200, 120}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        open(width, height);
        const auto gauge = cx.bounds_of(window, "fear-greed-gauge");
        bool any_cut = false;
        for (const auto& [id, whole] : labels) {
            SCOPED_TRACE(id);
            const auto box = cx.bounds_of(window, id);
            // The hundredth of a pixel on both sides allows for rounding in the float sums.
            EXPECT_GE(box.left().value, gauge.left().value - 0.01f);
            EXPECT_LE(box.right().value, gauge.right().value + 0.01f);
            const std::string text = cx.text_of(window, id);
            if (text != whole) {
                any_cut = true;
                // An ellipsis on its own is refused: a cut label keeps at least one character
                // before it or is empty.
                EXPECT_TRUE(text.empty() || (text.ends_with("\u2026") && text != "\u2026")) << text;
            }
        }
        // Without this a size with room for everything would pass and prove nothing about cutting.
        EXPECT_TRUE(any_cut) << "a size too narrow for the three whole";
        EXPECT_NEAR(cx.bounds_of(window, "fear-greed-label-greed").right().value, gauge.right().value, 0.01);
    }
}

}  // namespace
