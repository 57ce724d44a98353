// fit_row() and fit_column(): items give way whole, lowest priority first; what is shown is never cut.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace platform::ui {
namespace {

TEST(FitStack, ShowsTheItemsOfHighestPriorityThatFit) {
    struct Case {
        const char* name;
        std::vector<float> sizes;
        std::vector<int> priorities;
        float available;
        std::vector<std::uint8_t> shown;
    };
    const std::vector<Case> cases = {
        {"all fit", {30, 20, 40}, {2, 1, 3}, 100, {1, 1, 1}},
        {"exactly", {30, 20, 40}, {2, 1, 3}, 30 + 20 + 40 + 2 * 5, {1, 1, 1}},
        {"the lowest gives way", {30, 20, 40}, {2, 1, 3}, 99, {1, 0, 1}},
        {"then the next", {30, 20, 40}, {2, 1, 3}, 60, {0, 0, 1}},
        {"none when the highest cannot fit alone", {30, 20, 40}, {2, 1, 3}, 39, {0, 0, 0}},
        {"no lower item once a higher one gave way", {10, 50, 10}, {3, 2, 1}, 30, {1, 0, 0}},
        {"equal priorities give way from the end", {20, 20, 20}, {1, 1, 1}, 50, {1, 1, 0}},
        {"nothing in no room", {1}, {0}, 0, {0}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> shown(c.sizes.size(), 7);
        FitStack::choose(c.sizes, c.priorities, c.available, 5, shown);
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

// A desk footer: cash, P&L and equity at 6 px a character, the equity first to stay.
struct Footer {
    float width;
    std::shared_ptr<int> clicks = std::make_shared<int>(0);
    AnyElement render(Window&, Context<Footer>& cx) {
        return into_any_element(div().w(px(width)).child(
            fit_row()
                .id("footer")
                .w_full()
                .p_x(px(4))
                .gap(px(6))
                .text_size(px(12))
                .justify_end()
                .item(2, div().id("cash").child("CASH: $100000.0"))
                .item(1, "PNL: +$57.7")
                .item(3,
                      div()
                          .id("equity")
                          .child("EQ: $100057.7")
                          .on_click(cx.listener([](Footer& f, const ClickEvent&, Window&, Context<Footer>&) { ++*f.clicks; })))));
    }
};

TEST(FitStack, ItemsGiveWayWholeAndKeepTheirListeners) {
    // 15, 11 and 13 characters: 90, 66 and 78 px.
    struct Case {
        float width;
        std::string text;
    };
    const Case cases[] = {
        {4 + 90 + 6 + 66 + 6 + 78 + 4, "CASH: $100000.0 PNL: +$57.7 EQ: $100057.7"},
        {4 + 90 + 6 + 78 + 4, "CASH: $100000.0 EQ: $100057.7"},
        {4 + 78 + 4, "EQ: $100057.7"},
        {4 + 77 + 4, ""},
    };
    for (const auto& c : cases) {
        TestAppContext cx;
        auto [window, view] = cx.open_window<Footer>({px(400), px(40)}, [&](Context<Footer>&) { return Footer{c.width}; });
        EXPECT_EQ(cx.text_of(window, "footer"), c.text) << c.width;
        if (c.text.empty()) continue;
        // Shown at the row's end, whole and inside it.
        const Bounds<Pixels> row = cx.bounds_of(window, "footer"), equity = cx.bounds_of(window, "equity");
        EXPECT_FLOAT_EQ(equity.origin.x.value + equity.size.width.value, row.origin.x.value + row.size.width.value - 4)
            << c.width;
        EXPECT_FLOAT_EQ(equity.size.width.value, 78) << c.width;
        // Its listener follows it to where it is shown.
        cx.simulate_click_on(window, "equity");
        EXPECT_EQ(*view.read(cx.app()).clicks, 1) << c.width;
    }
}

}  // namespace
}  // namespace platform::ui
