// fit_row() and fit_column(): items give way whole, lowest priority first; what is shown is never cut,
// but for a cut item, and a growing item takes the room of those that gave way.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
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

// A prompt that grows beside an optional 60 px button and a 40 px one that stays longer; inside the
// prompt, a mark at its end shows where its own layout put its end. The prompt never gives way: in
// less than its least room it takes what there is. Below it, a row whose growing item is half as
// high as the row made it (its 40 px content): laid out again in every frame, it stays 20 px.
struct Composer {
    float width = 300;
    std::shared_ptr<int> clicks = std::make_shared<int>(0);
    AnyElement render(Window&, Context<Composer>& cx) {
        return into_any_element(div().w(px(width)).flex().flex_col().child(
            fit_row()
                .id("composer")
                .w_full()
                .gap(px(6))
                .growing_item(px(80),
                              div()
                                  .id("prompt")
                                  .w_full()
                                  .h(px(20))
                                  .flex()
                                  .justify_end()
                                  .child(div().id("prompt-end").w(px(4)).h(px(4)))
                                  .on_click(cx.listener([](Composer& c, const ClickEvent&, Window&, Context<Composer>&) {
                                      ++*c.clicks;
                                  })))
                .item(0, div().id("model").w(px(60)).h(px(20)))
                .item(1, div().id("send").w(px(40)).h(px(20))))
            .child(fit_row()
                       .w_full()
                       .growing_item(px(80), div().id("half").w_full().h(relative(0.5)).child(div().h(px(40))))
                       .item(0, div().w(px(60)).h(px(10)))));
    }
};

TEST(FitStack, AGrowingItemTakesTheRoomOfItemsThatGaveWay) {
    struct Case {
        float width;
        bool model, send;
        float prompt;
    };
    const Case cases[] = {
        {300, true, true, 300 - 60 - 40 - 2 * 6},
        {80 + 6 + 60 + 6 + 40, true, true, 80},
        {80 + 6 + 60 + 6 + 39, false, true, 80 + 6 + 60 - 1},
        {80 + 6 + 40, false, true, 80},
        {80 + 6 + 39, false, false, 80 + 6 + 39},
        {50, false, false, 50},
    };
    TestAppContext cx;
    auto [window, view] = cx.open_window<Composer>({px(400), px(80)}, [](Context<Composer>&) { return Composer{}; });
    auto count_painted = [&](std::string_view name) {
        int n = 0;
        for (const auto& e : cx.scene(window).elements()) n += e.id.name() == name;
        return n;
    };
    // One window resized from frame to frame, wider and narrower again, each width drawn twice
    // (the second frame keeps what it can of the first one's layout): nothing of an earlier frame's
    // layout stays where it should not.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            view.update(cx.app(), [&](Composer& composer, Context<Composer>& ccx) {
                composer.width = c.width;
                ccx.notify();
            });
            for (int frame = 0; frame < 2; ++frame) {
                SCOPED_TRACE(fmt::format("{} px, frame {}", c.width, frame));
                cx.refresh(window);
                cx.run_until_parked();
                EXPECT_EQ(count_painted("model"), c.model ? 1 : 0);
                EXPECT_EQ(count_painted("send"), c.send ? 1 : 0);
                const Bounds<Pixels> row = cx.bounds_of(window, "composer"), prompt = cx.bounds_of(window, "prompt");
                EXPECT_FLOAT_EQ(prompt.origin.x.value, row.origin.x.value);
                EXPECT_FLOAT_EQ(prompt.size.width.value, c.prompt);
                // Laid out at that width inside, and where it is shown.
                const Bounds<Pixels> mark = cx.bounds_of(window, "prompt-end");
                EXPECT_FLOAT_EQ(mark.origin.x.value + 4, prompt.origin.x.value + c.prompt);
                EXPECT_FLOAT_EQ(mark.origin.y.value, prompt.origin.y.value);
                EXPECT_FLOAT_EQ(cx.bounds_of(window, "half").size.height.value, 20);
                // The shown items follow the prompt and end where the row ends.
                if (c.send) {
                    const Bounds<Pixels> send = cx.bounds_of(window, "send");
                    EXPECT_FLOAT_EQ(send.origin.x.value + send.size.width.value, row.origin.x.value + c.width);
                }
                const int before = *view.read(cx.app()).clicks;
                cx.simulate_click(window, {prompt.origin.x + prompt.size.width - px(2), prompt.origin.y + px(10)});
                EXPECT_EQ(*view.read(cx.app()).clicks, before + 1) << "its listener covers its whole width";
            }
        }
    }
}

// A name that is cut rather than giving way, between a tag that gives way before it and a
// button that stays longer: 60 px of text at 6 px a character.
struct Title {
    float width = 200;
    AnyElement render(Window&, Context<Title>&) {
        return into_any_element(div().w(px(width)).child(
            fit_row()
                .id("title")
                .w_full()
                .gap(px(6))
                .text_size(px(12))
                .item(1, div().id("tag").w(px(40)).h(px(10)))
                .cut_item(3, div().id("name").min_w(px(0)).truncate().child("ABCDEFGHIJ"))
                .item(2, div().id("more").w(px(30)).h(px(10)))
                .item(4, div().id("button").w(px(50)).h(px(10)))));
    }
};

TEST(FitStack, ACutItemIsCutToTheRoomLeftWhereItNoLongerFitsWhole) {
    EXPECT_EQ(([] {
                  std::vector<std::uint8_t> shown(3);
                  const float cut = FitStack::choose(std::vector<float>{30, 60, 20}, std::vector<int>{1, 2, 3}, 50,
                                                     5, std::vector<std::uint8_t>{0, 1, 0}, shown);
                  return std::pair(cut, shown);
              }()),
              std::pair(25.0f, std::vector<std::uint8_t>{0, 2, 1}));
    struct Case {
        float width;
        bool tag, more;
        float name;  // 0: not shown
    };
    const Case cases[] = {
        {40 + 6 + 60 + 6 + 30 + 6 + 50, true, true, 60},
        {40 + 6 + 60 + 6 + 30 + 6 + 49, false, true, 60},
        {60 + 6 + 50, false, false, 60},
        {60 + 6 + 49, false, false, 59},
        {6 + 50 + 20, false, false, 20},
        {6 + 50, false, false, 0},
    };
    TestAppContext cx;
    auto [window, view] = cx.open_window<Title>({px(400), px(40)}, [](Context<Title>&) { return Title{}; });
    auto painted = [&](std::string_view name) {
        for (const auto& e : cx.scene(window).elements())
            if (e.id.name() == name) return true;
        return false;
    };
    // Wider and narrower again, each width drawn twice: a cut of an earlier frame does not stay.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            view.update(cx.app(), [&](Title& title, Context<Title>& tcx) {
                title.width = c.width;
                tcx.notify();
            });
            for (int frame = 0; frame < 2; ++frame) {
                SCOPED_TRACE(fmt::format("{} px, frame {}", c.width, frame));
                cx.refresh(window);
                cx.run_until_parked();
                EXPECT_EQ(painted("tag"), c.tag);
                EXPECT_EQ(painted("more"), c.more);
                ASSERT_TRUE(painted("button"));
                const Bounds<Pixels> row = cx.bounds_of(window, "title"), button = cx.bounds_of(window, "button");
                if (c.name == 0) {
                    EXPECT_FALSE(painted("name"));
                    continue;
                }
                const Bounds<Pixels> name = cx.bounds_of(window, "name");
                EXPECT_FLOAT_EQ(name.size.width.value, c.name);
                EXPECT_FLOAT_EQ(name.origin.x.value, row.origin.x.value + (c.tag ? 46 : 0));
                // The items after it follow it, the gap kept.
                EXPECT_FLOAT_EQ(button.origin.x.value,
                                name.origin.x.value + c.name + 6 + (c.more ? 36 : 0));
                const std::string text = cx.text_of(window, "name");
                if (c.name == 60) EXPECT_EQ(text, "ABCDEFGHIJ");
                else EXPECT_TRUE(text.ends_with("…")) << text;
            }
        }
    }
}

// An item larger across the stack than the stack: a row shows what its items draw below or above
// it (a prompt's shadow), a column keeps its items inside its width (a nowrap text does not run
// over its neighbour).
struct Overhang {
    bool column = false;
    AnyElement render(Window&, Context<Overhang>&) {
        FitStack stack = column ? fit_column().id("stack").w(px(100)) : fit_row().id("stack").h(px(20));
        stack.item(0, div().id("big").w(px(column ? 300 : 50)).h(px(column ? 20 : 40)));
        return into_any_element(div().p(px(50)).child(std::move(stack)));
    }
};

TEST(FitStack, ARowClipsAlongItsAxisAndAColumnOnBothAxes) {
    for (const bool column : {false, true}) {
        SCOPED_TRACE(column ? "column" : "row");
        TestAppContext cx;
        auto [window, view] = cx.open_window<Overhang>({px(400), px(200)}, [&](Context<Overhang>&) { return Overhang{column}; });
        const auto& elements = cx.scene(window).elements();
        const auto big = std::find_if(elements.begin(), elements.end(), [](const auto& e) { return e.id.name() == "big"; });
        ASSERT_NE(big, elements.end());
        const Bounds<Pixels> stack = cx.bounds_of(window, "stack");
        if (column) {
            EXPECT_FLOAT_EQ(big->visible.size.width.value, 100);
            EXPECT_FLOAT_EQ(big->visible.origin.x.value, stack.origin.x.value);
        } else {
            EXPECT_FLOAT_EQ(big->visible.size.height.value, 40);
            EXPECT_FLOAT_EQ(big->visible.size.width.value, 50);
        }
    }
}

}  // namespace
}  // namespace platform::ui
