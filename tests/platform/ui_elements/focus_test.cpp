/*
 * Checks how keyboard focus moves in a window: by tab order, by mouse press, by direct calls and
 * by dropping a handle. Form holds the focus handles and ties them to a panel and its fields in
 * render; the tests then move focus and ask the handles who has it. Focus itself changes at once,
 * while focus listeners and dispatched actions are held back until the test runs the pending work
 * with run_until_parked. The last test watches window activation instead of focus.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;

// Four fields in a row, 20 px wide each, inside a panel that tracks its own handle.
struct Form {
    // Handles live in the view, not in render: dropping a focused handle blurs the window, so one
    // made anew for each frame could not hold focus.
    FocusHandle panel;
    std::vector<FocusHandle> fields;
    bool prevent_default_on_last = false;

    AnyElement render(Window&, Context<Form>& cx) {
        Div row = div().id("panel").track_focus(panel).flex().flex_row().size_full();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Field i covers x from 20 * i to 20 * i + 20, which the click positions in the tests
            // rely on; the index also serves as its element id.
            Div field = div().id(ElementId(static_cast<std::uint64_t>(i))).track_focus(fields[i]).w(px(20)).h(px(20));
            if (i + 1 == fields.size() && prevent_default_on_last)
                field.on_mouse_down(MouseButton::Left,
                                    cx.listener([](Form&, const MouseDownEvent&, Window& w, Context<Form>& cx) {
                                        // Two separate things are stopped: the default handling of
                                        // the press, which would move the focus, and the event's
                                        // way on to the panel around the field.
                                        w.prevent_default();
                                        cx.stop_propagation();
                                    }));
            row.child(std::move(field));
        }
        return into_any_element(std::move(row));
    }
};

// Each call makes new handles, so forms from two calls share no focus.
Form make_form() {
    Form f;
    // Document order a, b, c, d; b comes first by its tab index; d is no tab stop.
    f.fields = {FocusHandle().tab_stop(true).tab_index(1), FocusHandle().tab_stop(true).tab_index(0),
                FocusHandle().tab_stop(true).tab_index(1), FocusHandle()};
    return f;
}

TEST(Focus, TabOrderByIndexThenDocumentOrderWrapping) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Form>({px(200), px(100)}, [](Context<Form>&) { return make_form(); });
    Window& w = cx.window(window);
    const auto& f = view.read(cx.app()).fields;
    // Gives the index of the focused field, or -1 when no field has focus, which includes focus on
    // the panel.
    auto focused_field = [&]() -> int {
        for (std::size_t i = 0; i < f.size(); ++i)
            if (f[i].is_focused(w)) return static_cast<int>(i);
        return -1;
    };
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        w.focus_next();
        seen.push_back(focused_field());
    }
    // b has index 0 and comes first; a and c share index 1 and follow in document order; the
    // fourth step wraps to b. As positions in fields that is 1, 0, 2, 1.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 2, 1}));
    // From b, the first stop, a step back wraps to c, the last one.
    w.focus_prev();
    EXPECT_EQ(focused_field(), 2);
    w.focus_prev();
    w.focus_prev();
    EXPECT_EQ(focused_field(), 1);  // wraps backwards
    // Focus on a handle that is no tab stop: tab starts over from the first.
    w.focus(f[3]);
    w.focus_next();
    EXPECT_EQ(focused_field(), 1);
}

TEST(Focus, NoTabStopsMeansTabDoesNothing) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Form>({px(200), px(100)}, [](Context<Form>&) {
        Form f;
        f.fields = {FocusHandle(), FocusHandle()};
        return f;
    });
    cx.window(window).focus_next();
    // Nothing had focus before, and handles that are no tab stops leave focus_next with nowhere to
    // go.
    EXPECT_FALSE(cx.window(window).focused_id().has_value());
}

TEST(Focus, PressFocusesTheDeepestTrackingElementUnlessPrevented) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Form>({px(200), px(100)}, [](Context<Form>&) {
        Form f = make_form();
        f.prevent_default_on_last = true;
        return f;
    });
    Window& w = cx.window(window);
    const Form& f = view.read(cx.app());
    // x = 25 falls in field 1 (20 to 40). The panel lies under the same point and tracks a handle
    // too, but the deeper element wins.
    cx.simulate_click(window, {px(25), px(5)});
    EXPECT_TRUE(f.fields[1].is_focused(w));
    // contains_focused asks whether the focus is on or below this handle's element, within_focused
    // whether this element is the focused one or lies inside it. A focused field thus counts as
    // contained by the panel but not by its sibling.
    EXPECT_TRUE(f.panel.contains_focused(w));
    EXPECT_FALSE(f.fields[0].contains_focused(w));
    EXPECT_TRUE(f.fields[1].within_focused(w));
    cx.simulate_click(window, {px(100), px(50)});  // on the panel, outside the fields
    EXPECT_TRUE(f.panel.is_focused(w));
    EXPECT_TRUE(f.fields[2].within_focused(w));
    // The last field prevents the default and stops the press: focus stays where it was.
    cx.simulate_click(window, {px(65), px(5)});
    EXPECT_TRUE(f.panel.is_focused(w));
}

TEST(Focus, EventsFireAfterTheFrameAndOnlyOnChange) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Form>({px(200), px(100)}, [](Context<Form>&) { return make_form(); });
    Window& w = cx.window(window);
    // A copy of the form, whose copied handles still stand for the same focus targets as those in
    // the view.
    Form f = view.read(cx.app());
    auto log = std::make_shared<std::vector<std::string>>();
    auto note = [log](std::string s) { return [log, s](Window&, App&) { log->push_back(s); }; };
    // The subscriptions must be kept, as dropping one ends its listener. Their order matters
    // below, where one is removed by position.
    std::vector<Subscription> subs;
    subs.push_back(w.on_focus_in(f.panel, note("panel in")));
    subs.push_back(w.on_focus_out(f.panel, note("panel out")));
    subs.push_back(w.on_focus(f.fields[0], note("a focus")));
    subs.push_back(w.on_blur(f.fields[0], note("a blur")));
    subs.push_back(w.on_focus(f.fields[1], note("b focus")));

    f.fields[0].focus(w);
    EXPECT_TRUE(f.fields[0].is_focused(w));  // at once
    EXPECT_TRUE(log->empty());               // listeners wait for the frame
    cx.run_until_parked();
    EXPECT_EQ(*log, (std::vector<std::string>{"panel in", "a focus"}));

    log->clear();
    f.fields[1].focus(w);
    cx.run_until_parked();
    // Focus stays inside the panel: no second focus-in.
    EXPECT_EQ(*log, (std::vector<std::string>{"a blur", "b focus"}));

    log->clear();
    // Position 1 is "panel out". With it gone, the blur has no listener left to call: b was
    // focused, and only a has a blur listener.
    subs.erase(subs.begin() + 1);  // dropping a subscription ends it
    w.blur();
    cx.run_until_parked();
    EXPECT_TRUE(log->empty());
}

TEST(Focus, DroppingTheFocusedHandleBlurs) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Form>({px(200), px(100)}, [](Context<Form>&) { return Form{}; });
    Window& w = cx.window(window);
    {
        // The inner scope ends this handle's life while it has focus. The check after it runs no
        // frame first, so the blur must take effect at once.
        FocusHandle temporary;
        w.focus(temporary);
        EXPECT_TRUE(temporary.is_focused(w));
    }
    EXPECT_FALSE(w.focused_id().has_value());
}

struct Ping : ActionBase<Ping> {
    static constexpr std::string_view kName = "test::Ping";
};

TEST(Focus, ActionDispatchedAfterFocusReachesTheNewlyFocusedElement) {
    // Two sibling elements answer the same action, so the log shows which one the action's path
    // went through.
    struct Two {
        FocusHandle a, b;
        std::vector<std::string> log;
        AnyElement render(Window&, Context<Two>& cx) {
            return into_any_element(div()
                                        .child(div().track_focus(a).on_action<Ping>(cx.listener(
                                            [](Two& t, const Ping&, Window&, Context<Two>&) { t.log.push_back("a"); })))
                                        .child(div().track_focus(b).on_action<Ping>(cx.listener(
                                            [](Two& t, const Ping&, Window&, Context<Two>&) { t.log.push_back("b"); }))));
        }
    };
    TestAppContext cx;
    auto [window, view] = cx.open_window<Two>({px(100), px(100)}, [](Context<Two>&) { return Two{}; });
    // All three steps run in one update: the action is sent while a has focus, but focus is on b
    // by the time it runs.
    view.update(cx.app(), [&](Two& t, Context<Two>&) {
        Window& w = cx.window(window);
        t.a.focus(w);
        w.dispatch_action(Ping{});
        t.b.focus(w);  // the path is worked out when the action runs
    });
    cx.run_until_parked();
    EXPECT_EQ(view.read(cx.app()).log, std::vector<std::string>{"b"});
}

TEST(Focus, ActivationObservers) {
    TestAppContext cx;
    auto [window, view] = cx.open_window<Form>({px(100), px(100)}, [](Context<Form>&) { return Form{}; });
    std::vector<bool> seen;
    // The observer reads the state from the window, so this also checks that the new value is
    // already set when it is called. The subscription is held in sub to keep it alive through both
    // changes.
    auto sub = cx.window(window).observe_activation([&seen](Window& w, App&) { seen.push_back(w.is_window_active()); });
    cx.simulate_activation(window, false);
    cx.simulate_activation(window, true);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace
