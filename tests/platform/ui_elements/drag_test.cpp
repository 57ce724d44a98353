/*
 * Drives typed drag and drop through a test window: a press on the source, moves past a threshold,
 * then a release or another ending. DragBoard draws the source and the targets, and its listeners
 * append text lines to a DragLog that the view and the fixture share. DragTest opens the window
 * and takes over that log, so a test can compare what ran, and in which order, with exact strings.
 * Style and preview are checked apart from the log, by searching the text dump of the drawn scene.
 * Moves need a drawn frame between them before the targets hear of a drag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;

struct DraggedCard {
    int id = 0;
};
struct Other {};

// A 30x30 square in a colour that no other element here uses, so finding #abcdef in the scene dump
// means the preview is drawn.
struct DragPreview {
    AnyElement render(Window&, Context<DragPreview>&) { return into_any_element(div().w(px(30)).h(px(30)).bg(rgb(0xabcdef))); }
};

struct DragLog {
    std::vector<std::string> lines;
    int clicks = 0;
    // Weak, so the log does not itself keep the preview alive and a test can see when the drag
    // lets go of it.
    std::optional<WeakEntity<DragPreview>> preview;
};

// A 40x40 source at the origin; an outer target at (100, 0) 100x100 accepting cards, with a card
// target (100, 0) 50x50 and a target for other values (150, 50) 50x50 inside it.
struct DragBoard {
    // Shared rather than held by value: the listeners made in render copy the pointer, and the
    // fixture reads the same log from outside the view.
    std::shared_ptr<DragLog> log = std::make_shared<DragLog>();
    AnyElement render(Window&, Context<DragBoard>&) {
        auto source =
            div()
                .id("source")
                .w(px(40))
                .h(px(40))
                .bg(rgb(0x111111))
                .on_click([log = log](const ClickEvent&, Window&, App&) { ++log->clicks; })
                .on_drag(DraggedCard{7}, [log = log](const DraggedCard& card, Point<Pixels> offset, Window& w, App& app) {
                    // The offset is where the press fell within the source, not where the pointer
                    // was when the drag began.
                    log->lines.push_back(fmt::format("start {} at {},{}", card.id, offset.x.value, offset.y.value));
                    auto view = w.new_entity<DragPreview>(app, [](Window&, Context<DragPreview>&) { return DragPreview{}; });
                    log->preview = view.downgrade();
                    return AnyView(view);
                });
        // Builds a drop listener that logs under the given name, so the log tells which of the
        // nested targets took the card.
        auto drop = [log = log](std::string name) {
            return [log, name](const DraggedCard& card, Window&, App&) {
                log->lines.push_back(fmt::format("drop {} on {}", card.id, name));
            };
        };
        auto outer =
            div()
                .id("outer")
                .absolute()
                .left(px(100))
                .top(px(0))
                .w(px(100))
                .h(px(100))
                .bg(rgb(0x222222))
                .drag_over<DraggedCard>(StyleRefinement{}.bg(rgb(0x00ff00)))
                .drag_over<Other>(StyleRefinement{}.bg(rgb(0xff0000)))
                .on_drop<DraggedCard>(drop("outer"))
                .on_drag_move<DraggedCard>([log = log](const DragMoveEvent<DraggedCard>& e, Window&, App&) {
                    // The bounds are those of the listening element, so a move over the outer
                    // target reports 100,0 100x100 wherever in it the pointer is.
                    log->lines.push_back(fmt::format("move {} at {},{} over {},{} {}x{}", e.drag().id, e.event.position.x.value,
                                                     e.event.position.y.value, e.bounds.origin.x.value, e.bounds.origin.y.value,
                                                     e.bounds.size.width.value, e.bounds.size.height.value));
                })
                .on_drag_move<Other>(
                    [log = log](const DragMoveEvent<Other>&, Window&, App&) { log->lines.push_back("move other"); })
                .child(div().id("inner").w(px(50)).h(px(50)).on_drop<DraggedCard>(drop("inner")))
                .child(div().id("others").absolute().left(px(50)).top(px(50)).w(px(50)).h(px(50)).on_drop<Other>(
                    [log = log](const Other&, Window&, App&) { log->lines.push_back("drop other"); }));
        return into_any_element(div().size_full().child(std::move(source)).child(std::move(outer)));
    }
};

struct DragTest : ::testing::Test {
    TestAppContext cx;
    WindowId window;
    std::shared_ptr<DragLog> log;
    void SetUp() override {
        auto [id, view] = cx.open_window<DragBoard>({px(300), px(200)}, [](Context<DragBoard>&) { return DragBoard{}; });
        window = id;
        // Taken from the view itself, since a fresh DragLog would never see what the listeners
        // write.
        log = view.read(cx.app()).log;
    }
    bool has(const std::string& needle) { return cx.scene_dump(window).find(needle) != std::string::npos; }
    // Press on the source at (10, 10) and move far enough to start a drag.
    void start() {
        cx.simulate_mouse_move(window, {px(10), px(10)});
        cx.simulate_mouse_down(window, {px(10), px(10)});
        // 10 px from the press, well past the distance that starts a drag, and still over the 40
        // px source, so no target is touched.
        cx.simulate_mouse_move(window, {px(20), px(10)}, MouseButton::Left);
        // A failed ASSERT here returns from start() alone; the calling test goes on.
        ASSERT_TRUE(cx.app().has_active_drag());
    }
    // False both before a first drag has made a preview and after the last strong handle to it is
    // gone.
    bool preview_alive() { return log->preview && log->preview->upgrade().has_value(); }
};

TEST_F(DragTest, DragsFromSourceToTheInnermostTargetWithAPreview) {
    cx.simulate_mouse_move(window, {px(10), px(10)});
    cx.simulate_mouse_down(window, {px(10), px(10)});
    // 4 px is not yet a drag.
    cx.simulate_mouse_move(window, {px(14), px(10)}, MouseButton::Left);
    EXPECT_FALSE(cx.app().has_active_drag());
    // Now (4, 1) from the press, about 4.12 px in a straight line, which is just over the 4 px
    // that did not suffice.
    cx.simulate_mouse_move(window, {px(14), px(11)}, MouseButton::Left);
    ASSERT_TRUE(cx.app().has_active_drag());
    EXPECT_EQ(log->lines, (std::vector<std::string>{"start 7 at 10,10"}));
    ASSERT_NE(cx.app().active_drag_value<DraggedCard>(), nullptr);
    EXPECT_EQ(cx.app().active_drag_value<DraggedCard>()->id, 7);
    // The lookup is by type: asking for a type other than the dragged one gives null rather than a
    // misread value.
    EXPECT_EQ(cx.app().active_drag_value<Other>(), nullptr);
    // The preview sits at the pointer minus the press offset, above everything.
    EXPECT_TRUE(has("quad (4, 1, 30x30) bg #abcdef")) << cx.scene_dump(window);

    // Over the outer target only: its drag-over style, and its drag-move listener with its bounds.
    cx.simulate_mouse_move(window, {px(180), px(20)}, MouseButton::Left);
    EXPECT_TRUE(has("quad (100, 0, 100x100) bg #00ff00")) << cx.scene_dump(window);
    // The pointer at (180, 20) minus the press offset (10, 10) gives (170, 10).
    EXPECT_TRUE(has("quad (170, 10, 30x30) bg #abcdef")) << cx.scene_dump(window);
    EXPECT_EQ(log->lines.back(), "move 7 at 180,20 over 100,0 100x100");

    // Released over the inner target, under the preview: only the innermost accepting target.
    cx.simulate_mouse_move(window, {px(120), px(20)}, MouseButton::Left);
    cx.simulate_mouse_up(window, {px(120), px(20)});
    EXPECT_EQ(log->lines.back(), "drop 7 on inner");
    EXPECT_FALSE(cx.app().has_active_drag());
    EXPECT_FALSE(has("#abcdef"));
    EXPECT_FALSE(has("#00ff00"));
    EXPECT_FALSE(preview_alive());
    EXPECT_EQ(log->clicks, 0);
}

TEST_F(DragTest, ListenersSeeTheDragOnlyAfterAFrameAndOnlyForTheirType) {
    cx.simulate_mouse_move(window, {px(10), px(10)});
    cx.simulate_mouse_down(window, {px(10), px(10)});
    // The move that starts the drag is not a drag move yet, even over a listener.
    cx.app().update([&] {
        // Both moves go out within one update, with no frame drawn between them. The first starts
        // the drag; the second is over the outer target with the drag under way, yet the log below
        // holds just the start line.
        cx.window(window).dispatch_mouse_move(MouseMoveEvent{{px(150), px(20)}, MouseButton::Left, {}});
        cx.window(window).dispatch_mouse_move(MouseMoveEvent{{px(160), px(20)}, MouseButton::Left, {}});
    });
    EXPECT_EQ(log->lines, (std::vector<std::string>{"start 7 at 10,10"}));
    // Lets the pending frame be drawn with the drag active; from then on the target's listener
    // hears the moves.
    cx.run_until_parked();
    cx.simulate_mouse_move(window, {px(170), px(20)}, MouseButton::Left);
    EXPECT_EQ(log->lines.back(), "move 7 at 170,20 over 100,0 100x100");
    // A drop over a target for another type falls to the enclosing card target.
    cx.simulate_mouse_move(window, {px(170), px(70)}, MouseButton::Left);
    // (170, 70) lies in the 50x50 target at (150, 50), which accepts Other, and outside the inner
    // card target.
    cx.simulate_mouse_up(window, {px(170), px(70)});
    EXPECT_EQ(log->lines.back(), "drop 7 on outer");
    // The outer target listens for both types, so this shows that a card's moves never reached the
    // listener for Other.
    EXPECT_EQ(std::count(log->lines.begin(), log->lines.end(), "move other"), 0);
}

TEST_F(DragTest, EveryEndingReleasesThePreviewAndSuppressesTheClick) {
    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing; the fixture is passed in instead.
        void (*end)(DragTest&);
    };
    const Case cases[] = {
        {"drop over no target",
         [](DragTest& t) {
             t.cx.simulate_mouse_up(t.window, {px(250), px(150)});
         }},
        {"escape", [](DragTest& t) { EXPECT_TRUE(t.cx.simulate_keystrokes(t.window, "escape")); }},
        {"deactivation", [](DragTest& t) { t.cx.simulate_activation(t.window, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The deactivation case leaves the window inactive, so each round sets it active first and
        // the cases do not depend on their order.
        cx.simulate_activation(window, true);
        // The cases share one fixture, and the log is compared whole at the end of each round.
        log->lines.clear();
        start();
        c.end(*this);
        EXPECT_FALSE(cx.app().has_active_drag());
        EXPECT_FALSE(preview_alive());
        EXPECT_FALSE(has("#abcdef"));
        // The button comes up over the source (or over a target): no click, no drop.
        cx.simulate_mouse_move(window, {px(10), px(10)}, MouseButton::Left);
        cx.simulate_mouse_up(window, {px(10), px(10)});
        // The count is not reset between rounds, so a click let through by one case would also
        // fail the later ones and the final check for exactly 1.
        EXPECT_EQ(log->clicks, 0);
        EXPECT_EQ(log->lines, (std::vector<std::string>{"start 7 at 10,10"}));
    }
    // A press that moves less than the threshold is still a click.
    cx.simulate_mouse_down(window, {px(10), px(10)});
    // (2, 2) from the press is about 2.83 px, below the threshold, so the press stays a click.
    cx.simulate_mouse_move(window, {px(12), px(12)}, MouseButton::Left);
    cx.simulate_mouse_up(window, {px(12), px(12)});
    EXPECT_EQ(log->clicks, 1);
}

}  // namespace
