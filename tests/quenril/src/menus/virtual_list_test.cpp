/*
 * Checks a list that builds elements just for the rows near its view. The first tests call the
 * arithmetic directly: item sizes become extents and offsets, a scroll offset becomes a range of
 * items, and a request to show an item becomes a new offset. The later ones put the list in a
 * window, where it asks a callback for a range and places the elements it gets back. Scroll
 * offsets are zero or negative throughout: -30 means that the content has moved up by 30 px.
 */
#include <gtest/gtest.h>

#include "quenril/src/virtual_list.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::ScrollAlignment;

// n items of one size, 100 px wide and h px high, in the shared, read-only form that the list
// takes.
quenril::ItemSizes sizes(std::size_t n, float h) {
    return std::make_shared<const std::vector<pui::Size<pui::Pixels>>>(n, pui::Size<pui::Pixels>{px(100), px(h)});
}

// The view is 100 px high and ranges are half-open, so {0, 7} builds items 0 to 6. Items 0 to 4
// fill the view, item 5 starts right at 100 and counts as reached, and item 6 is the one beyond.
// With 3 items the end stops at 3. With a padding of 8, item 0 covers 8 to 28, so it has one pixel
// left at -27 and none at -28.
TEST(VirtualList, VisibleRangesBuildOnePastTheView) {
    struct Case {
        const char* name;
        std::size_t items;
        float scroll, padding;
        std::pair<std::size_t, std::size_t> range;
    };
    const Case cases[] = {
        {"at the top: item 5 starts on the bottom edge", 10, 0, 0, {0, 7}},
        {"scrolled by 30", 10, -30, 0, {1, 8}},
        {"fewer items than the view holds", 3, 0, 0, {0, 3}},
        {"start padding 8 keeps item 0 down to -27", 10, -27, 8, {0, 8}},
        {"and drops it from -28", 10, -28, 8, {1, 8}},
    };
    for (const auto& c : cases) {
        quenril::ItemSizeLayout layout;
        // visible_range works on the extents, which are empty until refresh has filled them.
        layout.refresh(sizes(c.items, 20), 0, quenril::Axis::Vertical, pui::Size<pui::Pixels>{px(100), px(20)});
        EXPECT_EQ(quenril::visible_range(layout.extents, c.scroll, c.padding, 100), c.range) << c.name;
    }
}

TEST(VirtualList, GapsFollowEveryItemButTheLast) {
    quenril::ItemSizeLayout layout;
    auto three = sizes(3, 20);
    layout.refresh(three, 4, quenril::Axis::Vertical, pui::Size<pui::Pixels>{px(100), px(20)});
    // A gap counts towards the extent of the item before it: 20 + 4 for the first two, 20 for the
    // last. The content ends at 48 + 20 = 68.
    EXPECT_EQ(layout.extents, (std::vector<float>{24, 24, 20}));
    EXPECT_EQ(layout.offsets, (std::vector<float>{0, 24, 48}));
    EXPECT_EQ(layout.content_size, (pui::Size<pui::Pixels>{px(100), px(68)}));
}

// At scroll -40 the 100 px view shows 40 to 140. An item from 120 to 140 seen from the top needs
// 140 - 100 = 40, so -40. Centring an item from 200 to 220 puts its middle, 210, at 50 in the
// view, so -160. An item taller than the view that starts above it is aligned by its top.
TEST(VirtualList, ScrollTargets) {
    struct Case {
        const char* name;
        float scroll, start, length;
        ScrollAlignment alignment;
        float to;
    };
    const Case cases[] = {
        {"nearest, already in view", -40, 60, 20, ScrollAlignment::Nearest, -40},
        {"nearest, above the view: top to top", -40, 20, 20, ScrollAlignment::Nearest, -20},
        {"nearest, below the view: bottom to bottom", 0, 120, 20, ScrollAlignment::Nearest, -40},
        {"nearest, taller than the view and above it", -300, 100, 250, ScrollAlignment::Nearest, -100},
        {"center", 0, 200, 20, ScrollAlignment::Center, -160},
    };
    for (const auto& c : cases) EXPECT_EQ(quenril::offset_to_show(c.scroll, c.start, c.length, 100, c.alignment), c.to) << c.name;
}

// A 100 px list of `count` items 20 px high.
struct VirtualListOwner {
    std::size_t count = 10;
    // Kept by the owner and passed to every new list, so the scroll position and pending requests
    // survive a redraw.
    quenril::VirtualListScrollHandle handle;
    // The ranges the list asked for, in order, which shows what was built and not just what can be
    // seen.
    std::vector<std::pair<std::size_t, std::size_t>> asked;
    pui::AnyElement render(pui::Window&, pui::Context<VirtualListOwner>& cx) {
        auto render_items = [weak = cx.weak_entity()](std::pair<std::size_t, std::size_t> range, pui::Window&, pui::App& app) {
            (void)weak.update(app, [&](VirtualListOwner& o, pui::Context<VirtualListOwner>&) { o.asked.push_back(range); });
            std::vector<pui::AnyElement> out;
            // Builds one element for each index of the half-open range, end excluded, named by its
            // index so that a test can find it.
            for (std::size_t i = range.first; i < range.second; ++i)
                out.push_back(pui::into_any_element(pui::div().id(fmt::format("item-{}", i)).w_full().h(px(20))));
            return out;
        };
        return pui::into_any_element(pui::div().w(px(100)).h(px(100)).child(
            quenril::VirtualList("virtual-list", quenril::Axis::Vertical, sizes(count, 20), std::move(render_items))
                .track_scroll(handle)));
    }
};

TEST(VirtualList, RequestsBringItemsIntoViewAndBeyondTheEndAreDropped) {
    pui::TestAppContext cx;
    auto [window, view] =
        cx.open_window<VirtualListOwner>({px(200), px(200)}, [](pui::Context<VirtualListOwner>&) { return VirtualListOwner{}; });
    // A filling list builds the visible range alone: nothing reads its first item's width.
    EXPECT_EQ(view.read(cx.app()).asked, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 7}}));
    // The handle just takes the request; the notify brings the frame in which the list acts on it,
    // so bounds are read after the run.
    auto request = [&](std::size_t i, ScrollAlignment a) {
        view.update(cx.app(), [&](VirtualListOwner& o, pui::Context<VirtualListOwner>& cx) {
            o.handle.scroll_to_item(i, a);
            cx.notify();
        });
        cx.run_until_parked();
    };
    // Item 9 covers 180 to 200, so the list scrolls by 100 and the item's top stands at 80.
    request(9, ScrollAlignment::Nearest);
    EXPECT_EQ(cx.bounds_of(window, "item-9").origin.y, px(80));
    // With 10 items the last index is 9, so a request for 10 must leave the list where it is.
    request(10, ScrollAlignment::Nearest);
    EXPECT_EQ(cx.bounds_of(window, "item-9").origin.y, px(80));
    // A centred request near the end stops where the content ends.
    request(0, ScrollAlignment::Nearest);
    // Centring item 8 would need 170 - 50 = 120, but 200 px of content in a 100 px view scrolls by
    // 100 at most.
    request(8, ScrollAlignment::Center);
    EXPECT_EQ(cx.bounds_of(window, "item-9").origin.y, px(80));

    // Content shorter than the view stays at the top whatever is asked.
    view.update(cx.app(), [](VirtualListOwner& o, pui::Context<VirtualListOwner>& cx) {
        o.count = 3;
        o.handle.scroll_to_item(2, ScrollAlignment::Center);
        cx.notify();
    });
    cx.run_until_parked();
    EXPECT_EQ(cx.bounds_of(window, "item-0").origin.y, px(0));
}

// A header, the list and a footer in a column. Item 0 is `first_width` wide; a fitted list is as
// wide as that, at most 60 px high.
struct Column {
    quenril::VirtualListSizing sizing = quenril::VirtualListSizing::Fill;
    float first_width = 60;
    quenril::VirtualListScrollHandle handle;
    pui::AnyElement render(pui::Window&, pui::Context<Column>&) {
        auto render_items = [first_width = first_width](std::pair<std::size_t, std::size_t> range, pui::Window&, pui::App&) {
            std::vector<pui::AnyElement> out;
            for (std::size_t i = range.first; i < range.second; ++i) {
                auto row = pui::div().id(fmt::format("item-{}", i)).h(px(20));
                // Item 0 has a width of its own, which a fitted list takes over; the other rows
                // stretch to whatever width the list ends up with.
                out.push_back(pui::into_any_element(i == 0 ? std::move(row).w(px(first_width)) : std::move(row).w_full()));
            }
            return out;
        };
        auto list = quenril::VirtualList("virtual-list", quenril::Axis::Vertical, sizes(10, 20), std::move(render_items))
                        .track_scroll(handle)
                        .with_sizing(sizing);
        // The header and footer leave 120 - 40 = 80 px for a filling list, and the zero minimum
        // lets it be shorter than its 200 px of rows. A fitted list stops at 60.
        if (sizing == quenril::VirtualListSizing::Fill) list.flex_grow().min_h(px(0));
        else list.max_h(px(60));
        return pui::into_any_element(pui::div()
                                         .w(px(200))
                                         .h(px(120))
                                         .flex()
                                         .flex_col()
                                         .items_start()
                                         .child(pui::div().id("header").flex_none().w(px(50)).h(px(20)))
                                         .child(std::move(list))
                                         .child(pui::div().id("footer").flex_none().w(px(50)).h(px(20))));
    }
};

TEST(VirtualList, FramesAfterFramesPlaceTheListItsItemsAndItsNeighbours) {
    // Both sizings run the same frames in a new app each, so no layout kept from one can help the
    // other.
    for (const auto sizing : {quenril::VirtualListSizing::Fill, quenril::VirtualListSizing::FitContent}) {
        const bool fill = sizing == quenril::VirtualListSizing::Fill;
        SCOPED_TRACE(fill ? "filling" : "fitted");
        pui::TestAppContext cx;
        auto [window, view] = cx.open_window<Column>({px(300), px(300)}, [&](pui::Context<Column>&) { return Column{sizing}; });
        auto expect_places = [&](float scrolled, float list_width) {
            const auto list = cx.bounds_of(window, "virtual-list");
            EXPECT_EQ(list, (pui::Bounds<pui::Pixels>{{px(0), px(20)}, {px(list_width), px(fill ? 80 : 60)}}));
            // Item 2 rests at 20 for the header plus 2 × 20, which is 60, less the distance
            // scrolled.
            EXPECT_EQ(cx.bounds_of(window, "item-2").origin.y, px(60 - scrolled));
            EXPECT_EQ(cx.bounds_of(window, "footer").origin.y, px(fill ? 100 : 80));
        };
        expect_places(0, fill ? 200 : 60);
        // A frame where nothing changed, then one scrolled, then one whose first item widened.
        cx.refresh(window);
        cx.run_until_parked();
        expect_places(0, fill ? 200 : 60);
        view.update(cx.app(), [](Column& c, pui::Context<Column>& ccx) {
            c.handle.set_offset({px(0), px(-30)});
            ccx.notify();
        });
        cx.run_until_parked();
        expect_places(30, fill ? 200 : 60);
        view.update(cx.app(), [](Column& c, pui::Context<Column>& ccx) {
            // At -30 item 0 is scrolled out of view, yet a fitted list must still follow its new
            // width from 60 to 90. A filling list stays at 200, and the scroll offset holds in
            // both.
            c.first_width = 90;
            ccx.notify();
        });
        cx.run_until_parked();
        expect_places(30, fill ? 200 : 90);
    }
}

TEST(VirtualList, AnEmptyListNeverAsksForItems) {
    pui::TestAppContext cx;
    auto [window, view] =
        cx.open_window<VirtualListOwner>({px(200), px(200)}, [](pui::Context<VirtualListOwner>&) { return VirtualListOwner{0}; });
    // Not even an empty range is requested: the callback would have recorded it.
    EXPECT_TRUE(view.read(cx.app()).asked.empty());
}

}  // namespace
