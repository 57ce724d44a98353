#include "tests/src/components/ui/pane_grid/grid_host.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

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
        GridHost host(pane("p", "chart", config(fmt::format(R"({{"interval":"{}"}})", c.interval))), {px(c.width), px(400)});
        EXPECT_EQ(host.shows("timeframe-dropdown-p"), c.width < 520);
        if (c.width < 520) {
            EXPECT_EQ(host.cx.text_of(host.window, "timeframe-dropdown-p"), c.interval);
        } else {
            EXPECT_EQ(host.cx.text_of(host.window, "timeframe-more-p"), c.more);
            for (auto tf : kQuickTimeframes) {
                const auto id = fmt::format("timeframe-p-{}", tf);
                const auto box = widgets_test::box_of(host.cx, host.window, id);
                EXPECT_EQ(box && box->background == dark.primary, id == c.selected) << id;
            }
        }
    }
}

TEST(PaneTitleBar, PickingATimeframeMergesItIntoTheConfiguration) {
    GridHost host(pane("p", "chart", config(R"({"symbol":"SOL/USDT","interval":"1m"})")), {px(800), px(400)});
    host.cx.simulate_click_on(host.window, "timeframe-p-4h");
    EXPECT_EQ(platform::json::to_text(std::get<PaneNode::Pane>(host.model().layout()->node).data.config),
              R"({"symbol":"SOL/USDT","interval":"4h"})");
    EXPECT_EQ(host.saves(), 1);
}

TEST(PaneTitleBar, TitlesOfPanesFollowingNoMarket) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {std::nullopt, "Select Module"}, {"EMPTY", "Select Module"}, {"AGENT", "Agent"},
        {"newsfeed", "newsfeed"},        {"MarketCap", "Market Cap"}, {"feargreed", "Fear & Greed Index"},
        {"clock", "America, Argentina, Buenos Aires"},
    };
    for (const auto& [type, title] : cases) {
        const auto pane_node = pane("p", type, config(R"({"timezone":"America/Argentina/Buenos_Aires"})"));
        EXPECT_EQ(pane_title_text(pane_view_of(std::get<PaneNode::Pane>(pane_node.node), 400, 300, "UTC")), title);
    }
}

}  // namespace
