/*
 * Drives a popover in a test window and checks where its panel lands, which presses and keys close
 * it, and what its owner is told. PopoverOwner builds the popover from a Setup on every render and
 * appends each reported change to a list. The tests read the outcome in two ways: the panel's
 * content in the drawn scene shows whether it is open, and the recorded list shows how often the
 * callback ran. The two are checked apart because the popover can report a close when it is
 * already closed.
 */
#include <gtest/gtest.h>

#include "quenril/src/actions.hpp"
#include "quenril/src/popover.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::popover::Popover;

// The settings a test varies. forced_open has three states: unset leaves the popover to keep its
// own open flag, while true or false is passed to open() and overrides it.
struct Setup {
    pui::Corner anchor = pui::Corner::TopLeft;
    bool overlay_closable = true;
    std::optional<bool> forced_open;
};

// A trigger at (100, 50), 80 × 24, whose panel holds a 120 × 60 box; records every open change.
struct PopoverOwner {
    Setup setup;
    // In order of arrival, true for open and false for close, repeats included.
    std::vector<bool> changes;
    pui::AnyElement render(pui::Window&, pui::Context<PopoverOwner>& cx) {
        auto popover = Popover("pop")
                           .trigger(quenril::Button("trigger").label("Open").w(px(80)).h(px(24)))
                           .anchor(setup.anchor)
                           .appearance(false)
                           .overlay_closable(setup.overlay_closable)
                           .on_open_change([weak = cx.weak_entity()](bool open_popover, pui::Window&, pui::App& app) {
                               (void)weak.update(
                                   app, [&](PopoverOwner& o, pui::Context<PopoverOwner>&) { o.changes.push_back(open_popover); });
                           })
                           .child(pui::div().id("body").w(px(120)).h(px(60)));
        // open() is called just when a value is set, since passing even false would take control
        // away from the popover.
        if (setup.forced_open) popover = std::move(popover).open(*setup.forced_open);
        // The padding puts the trigger at (100, 50); the positions expected in the anchor test are
        // worked out from that point.
        return pui::into_any_element(
            pui::div().size_full().pl(px(100)).pt(px(50)).child(pui::div().flex().child(std::move(popover))));
    }
};

struct OpenedPopover {
    pui::WindowId window;
    pui::Entity<PopoverOwner> view;
};

OpenedPopover open_popover(pui::TestAppContext& cx, Setup setup) {
    use_dark_theme(cx.app());
    quenril::bind_popover_keys(cx.app());
    auto [window, view] =
        cx.open_window<PopoverOwner>({px(600), px(400)}, [&](pui::Context<PopoverOwner>&) { return PopoverOwner{setup}; });
    return {window, view};
}

// The "body" box is drawn as part of the panel alone, so finding it in the scene means the panel
// is open.
bool popover_is_open(pui::TestAppContext& cx, pui::WindowId window) {
    for (const auto& e : cx.scene(window).elements())
        if (e.id.display_string() == "body") return true;
    return false;
}

// The trigger spans x 100 to 180 and y 50 to 74. Below it the panel starts at 74 + 4 = 78; with
// right edges aligned, its left edge is 180 - 120 = 60.
TEST(Popover, AttachesByTheAnchorCornerAQuarterRemAway) {
    struct Case {
        const char* name;
        pui::Corner anchor;
        float x, y;  // the panel's top-left corner
    };
    const Case cases[] = {
        {"top-left hangs below the trigger", pui::Corner::TopLeft, 100, 74 + 4},
        {"top-right hangs below, right edges aligned", pui::Corner::TopRight, 180 - 120, 74 + 4},
        {"bottom-left stands above", pui::Corner::BottomLeft, 100, 50 - 60 - 4},
        {"bottom-right stands above, right edges aligned", pui::Corner::BottomRight, 180 - 120, 50 - 60 - 4},
    };
    for (const auto& c : cases) {
        // A new app for each case, so the click below always meets a closed popover.
        pui::TestAppContext cx;
        auto [window, view] = open_popover(cx, {c.anchor});
        // Checks the fixture's own geometry first: if the trigger moved, the panel positions below
        // would mean nothing.
        EXPECT_EQ(cx.bounds_of(window, "trigger"), (pui::Bounds<pui::Pixels>{{px(100), px(50)}, {px(80), px(24)}})) << c.name;
        cx.simulate_click_on(window, "trigger");
        cx.run_until_parked();
        const auto body = cx.bounds_of(window, "content");
        // A bottom anchor above a trigger at y = 50 is snapped 8 px inside the window.
        const float y = c.y < 8 ? 8 : c.y;
        EXPECT_EQ(body.origin, (pui::Point<pui::Pixels>{px(c.x), px(y)})) << c.name;
    }
}

TEST(Popover, PressesOnTheTriggerAndOutsideCloseOnce) {
    pui::TestAppContext cx;
    auto [window, view] = open_popover(cx, {});
    cx.simulate_click_on(window, "trigger");
    ASSERT_TRUE(popover_is_open(cx, window));
    const auto body = cx.bounds_of(window, "content");
    // The panel's edge pixel is inside it; one pixel beyond closes it.
    const pui::Point<pui::Pixels> edge{body.origin.x + body.size.width, body.origin.y + px(10)};
    // The panel starts at x = 100 and is 120 wide, so this press at 220 leaves it open and the
    // next, at 221, closes it.
    cx.simulate_click(window, edge);
    EXPECT_TRUE(popover_is_open(cx, window));
    cx.simulate_click(window, {edge.x + px(1), edge.y});
    EXPECT_FALSE(popover_is_open(cx, window));
    // One open and one close: the press on the edge pixel reported nothing.
    EXPECT_EQ(view.read(cx.app()).changes, (std::vector<bool>{true, false}));

    // The trigger of an open panel: the outside press closes it, the trigger's press does not
    // open it again, and both are told.
    cx.simulate_click_on(window, "trigger");
    cx.simulate_click_on(window, "trigger");
    EXPECT_FALSE(popover_is_open(cx, window));
    // The second press on the trigger adds two false entries, one from the outside press and one
    // from the trigger, so an owner must accept a close report for a panel that is already closed.
    EXPECT_EQ(view.read(cx.app()).changes, (std::vector<bool>{true, false, true, false, false}));

    // A right press on the trigger is not the popover's button.
    cx.simulate_click_on(window, "trigger", {}, pui::MouseButton::Right);
    EXPECT_FALSE(popover_is_open(cx, window));
}

TEST(Popover, WithoutOutsideClosingOnlyTheTriggerAndEscapeClose) {
    pui::TestAppContext cx;
    auto [window, view] = open_popover(cx, {.overlay_closable = false});
    cx.simulate_click_on(window, "trigger");
    // Far from both trigger and panel; with overlay_closable off this press must change nothing.
    cx.simulate_click(window, {px(500), px(350)});
    EXPECT_TRUE(popover_is_open(cx, window));
    cx.simulate_click_on(window, "trigger");
    EXPECT_FALSE(popover_is_open(cx, window));
    cx.simulate_click_on(window, "trigger");
    cx.simulate_keystrokes(window, "escape");
    EXPECT_FALSE(popover_is_open(cx, window));
    // Here the trigger's press reports a single false, because the outside press no longer adds
    // its own.
    EXPECT_EQ(view.read(cx.app()).changes, (std::vector<bool>{true, false, true, false}));
}

TEST(Popover, AForcedFlagWinsWithoutTellingAnyone) {
    pui::TestAppContext cx;
    auto [window, view] = open_popover(cx, {.forced_open = false});
    // The forced false must hold even against a press that would normally open the panel.
    cx.simulate_click_on(window, "trigger");
    cx.run_until_parked();
    EXPECT_FALSE(popover_is_open(cx, window));
    view.update(cx.app(), [](PopoverOwner& o, pui::Context<PopoverOwner>& cx) {
        o.setup.forced_open = true;
        // Empties the list so that the last check covers the forced opening alone, whatever the
        // earlier click recorded.
        o.changes.clear();
        cx.notify();
    });
    cx.run_until_parked();
    EXPECT_TRUE(popover_is_open(cx, window));
    EXPECT_TRUE(view.read(cx.app()).changes.empty());
}

// default_open(true) would show the panel at once if there were a trigger to attach it to; without
// one, the "body" box must not be drawn.
TEST(Popover, WithoutATriggerDrawsOnlyAnEmptyElement) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    auto [window, view] = cx.open_window<Host>({px(200), px(100)}, [](pui::Context<Host>&) {
        return Host{[] { return pui::into_any_element(Popover("pop").default_open(true).child(pui::div().id("body"))); }};
    });
    (void)cx.bounds_of(window, "empty");  // fails the test when missing
    EXPECT_FALSE(popover_is_open(cx, window));
}

}  // namespace
