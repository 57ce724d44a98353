/*
 * Draws a single pane through a fresh host for each case and checks its title bar by element id:
 * which parts appear at a given width, what they read and how they are coloured. Clicks go through
 * the simulated window, and their effect is read back from the model or the scene. The title
 * wording is checked last, straight from the pane's node, with no window at all.
 */
#include "tests/quenril/src/widgets/widget_host.hpp"
#include "tests/support/cut_marks.hpp"
#include "tests/src/components/ui/pane_grid/grid_host.hpp"

#include "src/components/ui/pane_grid/pane.hpp"

namespace {

using namespace grid_test;
using namespace orvane::ui;
using pui::px;

struct TimeframeCase {
    float width;
    const char* interval;
    const char* selected;  // the element drawn selected, "" for none
    const char* more;      // the more button's label, "" when narrow
};

TEST(PaneTitleBar, ChartTimeframesByPaneWidthAndInterval) {
    // 519 and 520 sit on either side of the change from dropdown to button row. The dropdown
    // repeats the interval as configured, but in the row "4H" matches no button, as case counts,
    // and the more button keeps its plain label. "12h" has no button of its own either, so it
    // becomes the more button's label.
    const TimeframeCase cases[] = {
        {519, "1m", "timeframe-dropdown-p", ""},
        {519, "4H", "timeframe-dropdown-p", ""},
        {520, "1m", "timeframe-p-1m", "More"},
        {520, "12h", "timeframe-more-p", "12h"},
        {520, "4H", "", "More"},
    };
    const auto& dark = *quenril::ThemeColor::default_dark();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.interval);
        GridHost host(pane("p", "chart", config(fmt::format(R"({{"interval":"{}"}})", c.interval))), window_around(c.width, 400));
        EXPECT_EQ(host.shows("timeframe-dropdown-p"), c.width < 520);
        if (c.width < 520) {
            EXPECT_EQ(host.cx.text_of(host.window, "timeframe-dropdown-p"), c.interval);
        } else {
            EXPECT_EQ(host.cx.text_of(host.window, "timeframe-more-p"), c.more);
            for (auto tf : kQuickTimeframes) {
                const auto id = fmt::format("timeframe-p-{}", tf);
                const auto box = widgets_test::box_of(host.cx, host.window, id);
                // A button that is not drawn counts as unselected, so the one named by the case
                // must both exist and have the primary background, while the others must not have
                // it.
                EXPECT_EQ(box && box->background == dark.primary, id == c.selected) << id;
            }
        }
    }
}

// In a bar too narrow for all its parts, each gives way whole: the chart buttons first, then the
// market badge, the timeframe last; on the right, split first and close last. Nothing is drawn
// cut, so the "15m" of a grid cell in an 800 x 600 window never reads "1".
TEST(PaneTitleBar, PartsGiveWayWholeInANarrowBar) {
    struct Case {
        const char* kind;
        float width;
        bool badge, timeframe, chart_buttons, split;
    };
    // Along the chart rows, 90 leaves only the close button, 150 adds the timeframe and split, 250
    // the badge and 300 the chart buttons. A trades pane has no timeframe, even though it gets the
    // same interval.
    const Case cases[] = {
        {"chart", 90, false, false, false, false},  {"chart", 150, false, true, false, true},
        {"chart", 185, false, true, false, true},   {"chart", 250, true, true, false, true},
        {"chart", 300, true, true, true, true},     {"chart", 520, true, true, true, true},
        {"chart", 720, true, true, true, true},     {"trades", 150, false, false, false, true},
        {"trades", 250, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.kind, c.width));
        GridHost host(pane("p", c.kind, config(R"({"interval":"15m"})")), window_around(c.width, 300));
        EXPECT_THAT(orvane::testing::check_scene(host.cx, host.window), ::testing::IsEmpty());
        EXPECT_THAT(orvane::testing::cut_marks(host.cx, host.window, "titlebar-p"), ::testing::IsEmpty());
        EXPECT_EQ(host.shows("ex-icon-p"), c.badge);
        // The timeframe lives under a different id on each side of this width: the dropdown at
        // 300, the 15m button at 720.
        const char* timeframe = c.width < kQuickTimeframesMinWidth ? "timeframe-dropdown-p" : "timeframe-p-15m";
        EXPECT_EQ(host.shows(timeframe), c.timeframe);
        if (c.timeframe) {
            EXPECT_EQ(host.cx.text_of(host.window, timeframe), "15m");
        }
        EXPECT_EQ(host.shows("chart-type-p") && host.shows("chart-view-p"), c.chart_buttons);
        // The kind label comes and goes with the badge, and only on the trades pane: present at
        // 250, absent at 150.
        EXPECT_EQ(host.shows("kind-label-p"), c.badge && std::string_view(c.kind) == "trades");
        EXPECT_EQ(host.shows("split-btn-p"), c.split);
        EXPECT_TRUE(host.shows("close-p"));
    }
}

TEST(PaneTitleBar, PickingATimeframeMergesItIntoTheConfiguration) {
    GridHost host(pane("p", "chart", config(R"({"symbol":"SOL/USDT","interval":"1m"})")), {px(800), px(400)});
    // At 800 the timeframes are separate buttons; below 520 this id would not be drawn.
    host.cx.simulate_click_on(host.window, "timeframe-p-4h");
    // Comparing the whole text shows that the symbol survives and only the interval changes.
    EXPECT_EQ(platform::json::to_text(std::get<PaneNode::Pane>(host.model().layout()->node).data.config),
              R"({"symbol":"SOL/USDT","interval":"4h"})");
    EXPECT_EQ(host.saves(), 1);
}

// The colours of what an element draws inside it: its icon and its label.
std::vector<pui::Hsla> ink_of(pui::TestAppContext& cx, pui::WindowId window, std::string_view id) {
    const auto& e = cx.element_of(window, id);
    const auto& primitives = cx.scene(window).primitives();
    std::vector<pui::Hsla> out;
    // An element's primitives are a half-open index range in the scene. Kinds other than glyph
    // runs and icons are passed over, so the button's own background never counts as ink.
    for (auto i = e.primitives_begin; i < e.primitives_end; ++i) {
        if (const auto* g = std::get_if<pui::GlyphRun>(&primitives[i])) out.push_back(g->color);
        if (const auto* v = std::get_if<pui::SvgPrimitive>(&primitives[i])) out.push_back(v->color);
    }
    return out;
}

// On the focused pane's bar, drawn in the primary colours, a button whose menu is open takes the
// bar's colours swapped, so that neither its icon nor its label melts into the bar.
TEST(PaneTitleBar, AnOpenMenuButtonStandsOutOnTheFocusedBar) {
    const auto& dark = *quenril::ThemeColor::default_dark();
    for (const char* button :
         {"edit-btn-p", "split-btn-p", "chart-view-p", "chart-drawings-p", "chart-type-p", "timeframe-more-p"}) {
        SCOPED_TRACE(button);
        // A new host for each button keeps a menu opened by the previous one from affecting this
        // check.
        GridHost host(pane("p", "chart", config(R"({"interval":"1m"})")), {px(1000), px(500)});
        host.cx.simulate_click_on(host.window, button);  // focuses the pane and opens the menu
        ASSERT_EQ(host.model().focused_pane(), "p");
        // Without a primary-coloured bar behind it, the swapped colours below would prove nothing.
        ASSERT_EQ(widgets_test::box_of(host.cx, host.window, "titlebar-p")->background, dark.primary);
        ASSERT_TRUE(host.shows("popup-menu") || host.shows("module-split"));
        const auto box = widgets_test::box_of(host.cx, host.window, button);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->background, dark.primary_foreground);
        const auto ink = ink_of(host.cx, host.window, button);
        // An empty list would let the loop below pass without comparing a colour.
        ASSERT_FALSE(ink.empty());
        for (const auto& color : ink) EXPECT_EQ(color, dark.primary);
    }
}

TEST(PaneTitleBar, TitlesOfPanesFollowingNoMarket) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {std::nullopt, "Select Module"},
        {"EMPTY", "Select Module"},
        {"AGENT", "Agent"},
        {"newsfeed", "newsfeed"},
        {"MarketCap", "Market Cap"},
        {"feargreed", "Fear & Greed Index"},
        {"clock", "America, Argentina, Buenos Aires"},
    };
    for (const auto& [type, title] : cases) {
        // Every case gets this timezone, but only the clock's title uses it, with slashes turned
        // into commas and underscores into spaces. It wins over the "UTC" passed below.
        const auto pane_node = pane("p", type, config(R"({"timezone":"America/Argentina/Buenos_Aires"})"));
        EXPECT_EQ(pane_title_text(pane_view_of(std::get<PaneNode::Pane>(pane_node.node), 400, 300, "UTC")), title);
    }
}

}  // namespace

