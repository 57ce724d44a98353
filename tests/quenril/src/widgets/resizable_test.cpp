#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "quenril/src/resizable/resizable_panel_group.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::PanelSizeLimits;
using quenril::ResizablePanel;
using quenril::ResizableState;

// Three panels of at least 80 px side by side in a 600x100 window; panel 1 can be hidden.
struct Split {
    bool middle_visible = true;
    int resized = 0;
    std::vector<float> sizes_reported;
    pui::AnyElement render(pui::Window&, pui::Context<Split>& cx) {
        auto panel = [](const char* name) {
            return ResizablePanel().size_range(PanelSizeLimits{80.0f, std::numeric_limits<float>::max()}).child(name);
        };
        auto weak = cx.weak_entity();
        return pui::into_any_element(
            quenril::ResizablePanelGroup("split")
                .child(panel("Chart"))
                .child(panel("Book").visible(middle_visible))
                .child(panel("Trades"))
                .on_panels_resized([weak](const pui::Entity<ResizableState>& state, pui::Window&, pui::App& app) {
                    auto sizes = state.read(app).sizes;
                    (void)weak.update(app, [&](Split& s, pui::Context<Split>&) {
                        ++s.resized;
                        s.sizes_reported = sizes;
                    });
                }));
    }
};

// Laid-out widths come out of float arithmetic.
auto near(std::vector<float> expected) { return testing::Pointwise(testing::FloatNear(0.01f), std::move(expected)); }

struct ResizableWindow {
    pui::TestAppContext cx;
    pui::WindowId window;
    pui::Entity<Split> view;
    ResizableWindow() : view(open()) {}
    pui::Entity<Split> open() {
        use_dark_theme(cx.app());
        auto [w, v] = cx.open_window<Split>({px(600), px(100)}, [](pui::Context<Split>&) { return Split{}; });
        window = w;
        return v;
    }
    float width(int i) { return cx.bounds_of(window, fmt::format("resizable-panel-{}", i)).size.width.value; }
    std::vector<float> widths() { return {width(0), width(1), width(2)}; }
    bool has_element(std::string_view tail) {
        const auto& scene = cx.scene(window);
        for (std::uint32_t i = 0; i < scene.elements().size(); ++i)
            if (scene.element_path(i).ends_with(tail)) return true;
        return false;
    }
    // Drags the line of handle `k` (on panel k + 1's leading edge) to x.
    void drag_handle(int k, float x) { cx.simulate_drag_on(window, fmt::format("resizable-handle-{}", k), {px(x), px(50)}); }
};

TEST(ResizablePanelGroup, StartsEvenWithAHandleOnEachInnerEdge) {
    ResizableWindow f;
    EXPECT_THAT(f.widths(), near({200, 200, 200}));
    EXPECT_FALSE(f.has_element("resizable-panel-0/resizable-handle-0"));
    EXPECT_EQ(f.cx.bounds_of(f.window, "resizable-handle-0").origin.x.value, 196.0f);
    EXPECT_EQ(f.cx.bounds_of(f.window, "resizable-handle-1").origin.x.value, 396.0f);
}

TEST(ResizablePanelGroup, DragsPastMinimumsTakeFromNeighboursAndStop) {
    struct Case {
        const char* name;
        int handle;
        float to;
        std::vector<float> widths;
    };
    const Case cases[] = {
        // Panel 1 grows; panel 2 gives down to its minimum, and what it cannot give is trimmed
        // from panel 1 so the three still fit.
        {"right past the next panel's minimum", 1, 550, {200, 320, 80}},
        // Panel 1 stops at its minimum and pushes panel 0 down to its own; panel 2 gains all of it.
        {"left past two minimums", 1, 50, {80, 80, 440}},
        {"first handle left, within the minimum", 0, 150, {150, 250, 200}},
    };
    for (const Case& c : cases) {
        ResizableWindow f;
        f.drag_handle(c.handle, c.to);
        EXPECT_THAT(f.widths(), near(c.widths)) << c.name;
        const Split& split = f.view.read(f.cx.app());
        EXPECT_EQ(split.resized, 1) << c.name;
        EXPECT_THAT(split.sizes_reported, near(c.widths)) << c.name;
    }
}

TEST(ResizablePanelGroup, WindowResizeRefitsInProportion) {
    ResizableWindow f;
    f.drag_handle(1, 550);
    ASSERT_THAT(f.widths(), near({200, 320, 80}));
    f.cx.platform_window(f.window).resize({px(900), px(100)});
    f.cx.refresh(f.window);
    f.cx.run_until_parked();
    EXPECT_THAT(f.widths(), near({300, 480, 120}));
    // A change of height alone refits nothing.
    f.cx.platform_window(f.window).resize({px(900), px(300)});
    f.cx.refresh(f.window);
    f.cx.run_until_parked();
    EXPECT_THAT(f.widths(), near({300, 480, 120}));
    // Shrunk below the minimums: clamped, and the last panels give way first.
    f.cx.platform_window(f.window).resize({px(320), px(300)});
    f.cx.refresh(f.window);
    f.cx.run_until_parked();
    EXPECT_THAT(f.widths(), near({106.67f, 133.33f, 80}));
    EXPECT_EQ(f.view.read(f.cx.app()).resized, 1);
    const auto frames = f.cx.frame_count(f.window);
    f.cx.run_until_parked();
    EXPECT_EQ(f.cx.frame_count(f.window), frames);  // settled: no frame asks for another
}

TEST(ResizablePanelGroup, HiddenPanelKeepsItsSizeAndHasNoHandle) {
    ResizableWindow f;
    f.view.update(f.cx.app(), [](Split& s, pui::Context<Split>& cx) {
        s.middle_visible = false;
        cx.notify();
    });
    f.cx.run_until_parked();
    EXPECT_EQ(f.width(1), 0.0f);
    EXPECT_FALSE(f.has_element("resizable-handle-0"));
    EXPECT_TRUE(f.has_element("resizable-panel-2/resizable-handle-1"));
    EXPECT_EQ(f.width(0) + f.width(2), 600.0f);
}

// A vertical group on a state its owner holds: the drag works on heights, and the owner's state
// is the one that changes.
struct Stack {
    pui::Entity<ResizableState> state;
    pui::AnyElement render(pui::Window&, pui::Context<Stack>&) {
        return pui::into_any_element(quenril::ResizablePanelGroup("stack")
                                         .axis(pui::Axis::Vertical)
                                         .with_state(state)
                                         .child(ResizablePanel().child("Positions"))
                                         .child(ResizablePanel().child("Orders")));
    }
};

TEST(ResizablePanelGroup, VerticalGroupOnTheOwnersState) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    auto state = cx.app().new_entity<ResizableState>([](ResizableState::Cx&) { return ResizableState{}; });
    auto [window, view] = cx.open_window<Stack>({px(200), px(400)}, [state](pui::Context<Stack>&) { return Stack{state}; });
    EXPECT_EQ(cx.bounds_of(window, "resizable-handle-0").origin.y.value, 196.0f);
    cx.simulate_drag_on(window, "resizable-handle-0", {px(100), px(260)});
    EXPECT_THAT(state.read(cx.app()).sizes, near({260, 140}));
    EXPECT_FLOAT_EQ(cx.bounds_of(window, "resizable-panel-1").origin.y.value, 260.0f);
    (void)view;
}

// move_boundary on a state laid out by hand: the cases a drag cannot reach.
TEST(ResizableState, MoveBoundaryGuardsAndQuietRequests) {
    pui::TestAppContext cx;
    auto state = cx.app().new_entity<ResizableState>([](ResizableState::Cx&) { return ResizableState{}; });
    int notifies = 0;
    auto observer = cx.app().new_entity<int>([&](pui::Context<int>& c) {
        c.observe(state, [&](int&, const pui::Entity<ResizableState>&, pui::Context<int>&) { ++notifies; }).detach();
        return 0;
    });
    auto move = [&](std::size_t i, float size) {
        state.update(cx.app(), [&](ResizableState& s, ResizableState::Cx& c) { s.move_boundary(i, size, c); });
        cx.run_until_parked();
    };
    move(0, 50.0f);  // no panels at all
    EXPECT_TRUE(state.read(cx.app()).sizes.empty());
    state.update(cx.app(), [](ResizableState& s, ResizableState::Cx&) {
        s.bounds = {{px(0), px(0)}, {px(300), px(10)}};
        s.sizes = {120, 180};
        s.panels = {{120.0f, {0, 1000}, {{px(0), px(0)}, {px(120), px(10)}}},
                    {180.0f, {0, 1000}, {{px(120), px(0)}, {px(180), px(10)}}}};
    });
    cx.run_until_parked();
    notifies = 0;
    move(0, 120.0f);  // the size it has: nothing moves, nobody is told
    move(1, 10.0f);   // the last panel has no boundary after it
    EXPECT_EQ(notifies, 0);
    EXPECT_EQ(state.read(cx.app()).sizes, (std::vector<float>{120, 180}));
    move(0, 150.0f);
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(state.read(cx.app()).sizes, (std::vector<float>{150, 150}));
    (void)observer;
}

}  // namespace
