#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace {

using namespace platform::ui;

// Entry i is 40 px high when i is a multiple of 3, else 20 px: 0..40, 40..60, 60..80, 80..120 …
Pixels row_height(std::size_t i) { return px(i % 3 == 0 ? 40.0f : 20.0f); }

struct Feed {
    ListState state;
    AnyElement render(Window&, Context<Feed>&) {
        return into_any_element(div().size_full().child(list(state).w(px(100)).h(px(100))));
    }
};

ListState make_state(std::size_t count, Pixels overdraw, std::shared_ptr<int> renders) {
    return ListState(count, ListAlignment::Top, overdraw, [renders](std::size_t i, Window&, App&) {
        ++*renders;
        return into_any_element(div().h(row_height(i)).bg(rgb(0x202020)));
    });
}

std::vector<std::size_t> range(std::size_t from, std::size_t to) {
    std::vector<std::size_t> v;
    for (std::size_t i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST(List, RendersOnlyTheVisibleEntriesAndRevealsAndResets) {
    TestAppContext cx;
    auto renders = std::make_shared<int>(0);
    auto [window, view] =
        cx.open_window<Feed>({px(200), px(200)}, [&](Context<Feed>&) { return Feed{make_state(100000, px(0), renders)}; });
    ListState state = view.read(cx.app()).state;
    auto redraw = [&] {
        cx.refresh(window);
        cx.run_until_parked();
    };
    // 0..40, 40..60, 60..80, 80..120: four entries fill 100 px.
    EXPECT_EQ(state.rendered_items(), range(0, 4));
    EXPECT_LT(*renders, 20);

    // Reveal an entry below the view: it ends at the bottom (entry 10 spans 280..300).
    state.scroll_to_reveal_item(10);
    redraw();
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{7, px(0)}));  // 200 = top of entry 7
    EXPECT_EQ(state.rendered_items(), range(7, 11));
    // Revealing one already in view changes nothing; one above puts it at the top.
    state.scroll_to_reveal_item(8);
    redraw();
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{7, px(0)}));
    state.scroll_to_reveal_item(2);
    redraw();
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{2, px(0)}));

    // The wheel moves by pixels across entries; it cannot go above the first entry.
    cx.simulate_scroll_wheel(window, {px(10), px(10)}, {ScrollDelta::Unit::Pixels, {0, -30}});
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{3, px(10)}));
    cx.simulate_scroll_wheel(window, {px(10), px(10)}, {ScrollDelta::Unit::Pixels, {0, 1000}});
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{0, px(0)}));

    // Reset: five entries, back at the top, heights measured again.
    state.scroll_to({3, px(0)});
    state.reset(5);
    redraw();
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{0, px(0)}));
    EXPECT_EQ(state.rendered_items(), range(0, 4));
}

TEST(List, ScrollingStopsAtTheEndAndOverdrawRendersMore) {
    TestAppContext cx;
    auto renders = std::make_shared<int>(0);
    auto [window, view] =
        cx.open_window<Feed>({px(200), px(200)}, [&](Context<Feed>&) { return Feed{make_state(6, px(30), renders)}; });
    ListState state = view.read(cx.app()).state;
    // 6 entries: 0..40, ..60, ..80, ..120, ..140, ..160; the view is 100 high.
    cx.simulate_scroll_wheel(window, {px(10), px(10)}, {ScrollDelta::Unit::Pixels, {0, -500}});
    // The last entry's bottom (160) sits at the view's bottom: the top is 60 = entry 2.
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{2, px(0)}));
    // 30 px of overdraw above brings entry 1 (40..60) and entry 0 (ends at 40, 20 above 60).
    EXPECT_EQ(state.rendered_items(), range(0, 6));
    EXPECT_EQ(state.max_offset_for_scrollbar(), px(60));
    EXPECT_EQ(state.scroll_px_offset_for_scrollbar(), px(-60));
    state.set_offset_from_scrollbar(px(-50));
    EXPECT_EQ(state.logical_scroll_top(), (ListOffset{1, px(10)}));
}

}  // namespace
