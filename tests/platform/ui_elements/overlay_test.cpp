/*
 * Checks scrolling, anchored placement and deferred painting against exact pixel positions. The
 * scroll tests open a window on ten grey rows, move them by wheel or through a ScrollHandle and
 * read the offset from that same handle; a request made through the handle is settled in the next
 * frame, so a refresh and run_until_parked follow it. Placement is tested as a plain function
 * without a window. The last test compares the whole scene dump, whose order is the paint order,
 * then clicks where several elements overlap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/scroll.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"

namespace {

using namespace platform::ui;

// Ten 30 px rows in a 100 px scrolling box.
struct ScrollRows {
    // Copies of the handle share one state: the test's copy sees what the wheel did to the box,
    // and requests made on it move the box.
    ScrollHandle scroll;
    AnyElement render(Window&, Context<ScrollRows>&) {
        Div box = div().id("box").track_scroll(scroll).overflow_y_scroll().h(px(100)).w(px(50));
        // The grey level encodes the row number, row 4 being #404040, so a quad in the scene dump
        // can be traced to its row.
        for (int i = 0; i < 10; ++i) box.child(div().h(px(30)).bg(rgb(0x101010 * static_cast<std::uint32_t>(i))));
        return into_any_element(div().size_full().child(std::move(box)));
    }
};

TEST(Scroll, WheelAndRequestsAreClampedToTheContent) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<ScrollRows>({px(200), px(200)}, [](Context<ScrollRows>&) { return ScrollRows{}; });
    ScrollHandle h = view.read(cx.app()).scroll;
    EXPECT_EQ(h.max_offset().y, px(200));  // 300 of content in 100
    struct Case {
        const char* what;
        std::function<void()> act;
        float expected;
    };
    // The cases share one window and run in this order, each starting from the offset the one
    // before it left. Offsets run from 0 at the top to -200 at the end.
    const Case cases[] = {
        {"wheel down 3 lines of 19.2",
         [&] {
             cx.simulate_scroll_wheel(window, {px(10), px(10)}, {ScrollDelta::Unit::Lines, {0, -3}});
         },
         -57.6f},
        {"wheel far down stops at the end",
         [&] {
             cx.simulate_scroll_wheel(window, {px(10), px(10)}, {ScrollDelta::Unit::Pixels, {0, -1000}});
         },
         -200},
        {"wheel up past the top stops at 0",
         [&] {
             cx.simulate_scroll_wheel(window, {px(10), px(10)}, {ScrollDelta::Unit::Pixels, {0, 500}});
         },
         0},
        {"set_offset is clamped in prepaint",
         [&] {
             h.set_offset({px(0), px(-999)});
             cx.refresh(window);
             cx.run_until_parked();
         },
         -200},
        {"row 1 is brought into view from the bottom",
         [&] {
             // Starts at -200, where 200..300 is shown. Row 1 spans 30..60, above that, so its top
             // goes to the top of the box: -30.
             h.scroll_to_item(1);
             cx.refresh(window);
             cx.run_until_parked();
         },
         -30},
        {"row 5 (150..180) is brought into view",
         [&] {
             // Starts at -30, where 30..130 is shown. Row 5 lies below, so the content moves just
             // until the row's bottom meets the box's bottom: 180 - 100 = 80.
             h.scroll_to_item(5);
             cx.refresh(window);
             cx.run_until_parked();
         },
         -80},
        {"to the bottom",
         [&] {
             // Back to 0 first, so that -200 has to come from scroll_to_bottom.
             h.set_offset({});
             h.scroll_to_bottom();
             cx.refresh(window);
             cx.run_until_parked();
         },
         -200},
        {"a wheel outside the box does nothing",
         [&] {
             cx.simulate_scroll_wheel(window, {px(150), px(150)}, {ScrollDelta::Unit::Pixels, {0, 50}});
         },
         -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_NEAR(h.offset().y.value, c.expected, 0.01f);
    }
    // The rows are drawn at their scrolled place and clipped to the box.
    const std::string dump = cx.scene_dump(window);
    // Row 4 starts at 120, and 120 - 200 = -80. It is wholly above the box, yet the dump still
    // lists it with its unclipped bounds.
    EXPECT_NE(dump.find("quad (0, -80, 50x30) bg #404040"), std::string::npos) << dump;
}

// The box's own padding and border belong to the scrolled content: the last row stops above them.
struct PaddedRows {
    ScrollHandle scroll;
    AnyElement render(Window&, Context<PaddedRows>&) {
        // The padding narrows the rows from 50 to 30 px and moves them to x = 10; the border is on
        // the bottom edge alone, so it adds 2 px to the content height.
        Div box = div().id("box").track_scroll(scroll).overflow_y_scroll().h(px(100)).w(px(50)).p(px(10)).border_b(px(2));
        for (int i = 0; i < 10; ++i) box.child(div().h(px(30)).bg(rgb(0x101010 * static_cast<std::uint32_t>(i))));
        return into_any_element(div().size_full().child(std::move(box)));
    }
};

TEST(Scroll, MaxOffsetIncludesTheBoxPaddingAndBorder) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<PaddedRows>({px(200), px(200)}, [](Context<PaddedRows>&) { return PaddedRows{}; });
    ScrollHandle h = view.read(cx.app()).scroll;
    EXPECT_EQ(h.max_offset().y, px(222));  // 10 + 300 + 10 + 2 in 100
    // Row 9 starts at 10 + 9 * 30 = 280 in the content; less the offset of 222 that is y = 58, and
    // it ends at 88 of 100.
    h.scroll_to_bottom();
    cx.refresh(window);
    cx.run_until_parked();
    // The last row ends 12 px above the box's bottom edge.
    EXPECT_NE(cx.scene_dump(window).find("quad (10, 58, 30x30) bg #909090"), std::string::npos) << cx.scene_dump(window);
}

TEST(Anchored, SnapsIntoTheWindowWithAMargin) {
    const Size<Pixels> win{px(200), px(100)};
    const Size<Pixels> box{px(50), px(40)};
    struct Case {
        const char* what;
        Point<Pixels> at;
        Corner corner;
        Size<Pixels> size;
        std::optional<Pixels> margin;
        Point<Pixels> expected;
    };
    // With a margin of 8 the box must stay within 8..192 across and 8..92 down. At 180 its right
    // edge would be 230, so x becomes 192 - 50 = 142. A size of 300 cannot respect both sides; the
    // left and top limits win and give 8, 8. Without a margin the position is left as it is.
    const Case cases[] = {
        {"inside: unchanged", {px(20), px(20)}, Corner::TopLeft, box, px(8), {px(20), px(20)}},
        {"past the right edge", {px(180), px(20)}, Corner::TopLeft, box, px(8), {px(142), px(20)}},
        {"past the bottom edge", {px(20), px(90)}, Corner::TopLeft, box, px(8), {px(20), px(52)}},
        {"attached by the bottom right corner", {px(100), px(60)}, Corner::BottomRight, box, px(8), {px(50), px(20)}},
        {"before the left and top edges", {px(-30), px(2)}, Corner::TopLeft, box, px(8), {px(8), px(8)}},
        {"larger than the window: pinned at top/left",
         {px(50), px(50)},
         Corner::TopLeft,
         {px(300), px(300)},
         px(8),
         {px(8), px(8)}},
        {"no snapping", {px(180), px(90)}, Corner::TopLeft, box, std::nullopt, {px(180), px(90)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Point<Pixels> p = Anchored::place(c.at, c.corner, {}, c.size, win, c.margin);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

// A clipped panel with two overlays: priority 2 built first, priority 1 second.
struct Overlays {
    std::vector<std::string> log;
    AnyElement render(Window&, Context<Overlays>& cx) {
        // Stopping the event at the first listener reached leaves one log entry per press, which
        // names the element on top.
        auto clicked = [](std::string name) {
            return [name](Overlays& o, const MouseDownEvent&, Window&, Context<Overlays>& cx) {
                o.log.push_back(name);
                cx.stop_propagation();
            };
        };
        // Both overlays are at the same window position and reach past the 40 x 40 panel, whose
        // mask and half opacity they must not inherit. Building priority 2 before priority 1 makes
        // tree order and priority order disagree, so the dump shows which one counts.
        return into_any_element(
            div()
                .size_full()
                .child(div()
                           .id("panel")
                           .w(px(40))
                           .h(px(40))
                           .overflow_hidden()
                           .opacity(0.5f)
                           .bg(rgb(0x111111))
                           .child(deferred(anchored()
                                               .position({px(30), px(30)})
                                               .child(div()
                                                          .id("high")
                                                          .w(px(60))
                                                          .h(px(20))
                                                          .bg(rgb(0x222222))
                                                          .on_mouse_down(MouseButton::Left, cx.listener(clicked("high")))))
                                      .priority(2))
                           .child(deferred(anchored()
                                               .position({px(30), px(30)})
                                               .child(div()
                                                          .id("low")
                                                          .w(px(60))
                                                          .h(px(20))
                                                          .bg(rgb(0x333333))
                                                          .on_mouse_down(MouseButton::Left, cx.listener(clicked("low")))))
                                      .priority(1)))
                .child(div()
                           .id("after")
                           .w(px(100))
                           .h(px(100))
                           .bg(rgb(0x444444))
                           .on_mouse_down(MouseButton::Left, cx.listener(clicked("after")))));
    }
};

TEST(Deferred, PaintsAfterTheTreeByPriorityAboveEverythingEarlier) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Overlays>({px(200), px(200)}, [](Context<Overlays>&) { return Overlays{}; });
    // The main tree first, then priority 1, then 2; the overlays escape the panel's mask and
    // opacity.
    EXPECT_EQ(cx.scene_dump(window),
              "quad (0, 0, 40x40) bg #11111180 id panel\n"
              "quad (0, 40, 100x100) bg #444444 id after\n"
              "quad (30, 30, 60x20) bg #333333 id low\n"
              "quad (30, 30, 60x20) bg #222222 id high\n");
    // The press lands on the top-most overlay, above the later sibling "after".
    cx.simulate_click(window, {px(50), px(45)});
    // The point is inside high, low and after alike, so the single entry proves the order of hit
    // testing.
    EXPECT_EQ(view.read(cx.app()).log, std::vector<std::string>{"high"});
}

}  // namespace
