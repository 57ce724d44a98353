// Which tabs a sideways-scrolling strip builds: all while they fit, otherwise those in view at the
// scroll position the row takes, with the tab it brings into view.
#include "src/components/mainview/tab_row_span.hpp"

#include <gtest/gtest.h>

namespace orvane::ui {
namespace {

TEST(TabRowSpan, BuildsTheTabsInViewAtTheRowsNextScrollPosition) {
    struct Case {
        const char* name;
        TabRowGeometry row;
        TabRowSpan built;
    };
    const Case cases[] = {
        {"five tabs fit: all", {5, 172, 1000, 0, std::nullopt}, {0, 5}},
        {"not laid out yet: all", {40, 172, 0, 0, 39}, {0, 40}},
        {"960 px in, 700 px wide: the sixth to the tenth", {40, 172, 700, 960, std::nullopt}, {5, 10}},
        {"the last tab brought into view from the start", {40, 172, 700, 0, 39}, {35, 40}},
        {"a tab before the view brought into view at the left", {40, 172, 700, 3000, 2}, {2, 7}},
        {"a tab in view brought into view: no scrolling", {40, 172, 700, 960, 7}, {5, 10}},
        {"a row narrower than a tab shows the tab's start", {40, 172, 100, 0, 3}, {3, 4}},
        {"scrolled past the end once tabs closed: held to the end", {10, 172, 700, 5000, std::nullopt}, {5, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TabRowSpan built = tab_row_span(c.row);
        EXPECT_EQ(built.first, c.built.first);
        EXPECT_EQ(built.end, c.built.end);
    }
}

}  // namespace
}  // namespace orvane::ui
