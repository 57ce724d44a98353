/*
 * Renders tabs and tab bars in a test window and compares their geometry, colours and recorded
 * clicks with expected values. Each test passes `show` a function that builds the elements; the
 * view calls it at every render, and the tests read the result back from the painted scene through
 * paths such as `tabs/1`. Handlers made by the view append to its two lists, which tell a click
 * handled by the bar from one handled by a tab.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quenril/src/tab/tab.hpp"
#include "quenril/src/tab/tab_bar.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::ComponentSize;
using quenril::Tab;
using quenril::TabBar;
using quenril::TabVariant;

constexpr float kRadius = 6.0f;

// Whatever the test builds, in a 600 px wide window; clicks on a bar's tabs are recorded.
struct Shown {
    // Kept and called again at each render, so whatever it captures by reference must live as long
    // as the window renders.
    std::function<pui::AnyElement(pui::Context<Shown>&)> build;
    std::vector<std::size_t> bar_clicks;
    std::vector<std::string> tab_clicks;
    pui::AnyElement render(pui::Window&, pui::Context<Shown>& cx) {
        return pui::into_any_element(pui::div().flex().child(build(cx)));
    }

    static TabBar::ClickHandler recorder(pui::Context<Shown>& cx) {
        return cx.listener([](Shown& s, const std::size_t& i, pui::Window&, pui::Context<Shown>&) { s.bar_clicks.push_back(i); });
    }
    // The name is captured by value because the handler outlives this call; it says which tab's
    // own handler ran.
    static Tab::ClickHandler recorder(pui::Context<Shown>& cx, std::string name) {
        return cx.listener(
            [name](Shown& s, const pui::ClickEvent&, pui::Window&, pui::Context<Shown>&) { s.tab_clicks.push_back(name); });
    }
};

struct ShownTabs {
    pui::WindowId window;
    pui::Entity<Shown> view;
};

// The order matters: `use_dark_theme` replaces the whole global theme, so the radius is set after
// it, and both come before the window is opened and drawn. The view's builder moves `build` away,
// so it can serve one window.
ShownTabs show(pui::TestAppContext& cx, std::function<pui::AnyElement(pui::Context<Shown>&)> build) {
    use_dark_theme(cx.app());
    quenril::Theme::global_mut(cx.app()).radius = kRadius;
    auto [window, view] =
        cx.open_window<Shown>({px(600), px(200)}, [&](pui::Context<Shown>&) { return Shown{std::move(build)}; });
    return {window, view};
}

// Tabs move only: a list of them cannot come from braces.
template <typename... T>
std::vector<Tab> tabs(T&&... t) {
    // An initializer list holds const elements, which cannot be moved from. The comma fold runs
    // left to right, so the argument order becomes the tab index: the first one is `tabs/0`.
    std::vector<Tab> out;
    (out.push_back(std::forward<T>(t)), ...);
    return out;
}

float height(pui::Bounds<pui::Pixels> b) { return b.size.height.value; }

TEST(Tab, HeightsPaddingsAndMarginsBySize) {
    struct Case {
        const char* name;
        TabVariant variant;
        ComponentSize size;
        float outer, inner, padding;
    };
    // Outer is the height of the whole tab, inner that of the body within it, and padding the
    // distance from the body's left edge to the text. A size in pixels does not set the height
    // here: `px(40)` gives the same 32, 30 and 12 as medium.
    const std::vector<Case> cases = {
        {"underline large", TabVariant::Underline, ComponentSize::large(), 44, 32, 0},
        {"underline xsmall", TabVariant::Underline, ComponentSize::xsmall(), 26, 20, 0},
        {"classic medium", TabVariant::Classic, ComponentSize::medium(), 32, 30, 12},
        {"classic pixels", TabVariant::Classic, ComponentSize::px(40), 32, 30, 12},
        {"outline medium", TabVariant::Outline, ComponentSize::medium(), 32, 26, 12},
        {"pill small", TabVariant::Pill, ComponentSize::small(), 24, 22, 10},
        {"segmented large", TabVariant::Segmented, ComponentSize::large(), 36, 28, 16},
        {"segmented xsmall", TabVariant::Segmented, ComponentSize::xsmall(), 20, 16, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context for each case, so no window or theme is carried over.
        pui::TestAppContext cx;
        auto [window, view] = show(cx, [&](pui::Context<Shown>&) {
            return pui::into_any_element(Tab().id("tab").label("BTC").variant(c.variant).size(c.size));
        });
        const auto tab = cx.bounds_of(window, "tab");
        const auto inner = cx.bounds_of(window, "tab/inner");
        EXPECT_FLOAT_EQ(height(tab), c.outer);
        EXPECT_FLOAT_EQ(height(inner), c.inner);
        const auto runs = primitives_of<pui::GlyphRun>(cx.scene(window));
        // The label is the only text in the scene, so one run is expected. ASSERT stops the test
        // before `runs[0]` is read from an empty list.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_FLOAT_EQ(runs[0].baseline_origin.x.value - inner.origin.x.value, c.padding);
    }
    // The body of a large underline tab sits 5 px below the tab's top; of its 6 px bottom margin,
    // 5 px fit above the 2 px line under it (5 + 32 + 6 + 2 is one more than 44).
    pui::TestAppContext cx;
    auto [window, view] = show(cx, [](pui::Context<Shown>&) {
        return pui::into_any_element(Tab().id("tab").label("BTC").variant(TabVariant::Underline).size(ComponentSize::large()));
    });
    const auto tab = cx.bounds_of(window, "tab");
    const auto inner = cx.bounds_of(window, "tab/inner");
    EXPECT_FLOAT_EQ(inner.origin.y.value - tab.origin.y.value, 5.0f);
    // Counted from the tab's top, the body ends at 5 + 32 = 37 and the line starts at 44 - 2 = 42,
    // which leaves 5.
    EXPECT_FLOAT_EQ(tab.bottom().value - 2.0f - inner.bottom().value, 5.0f);
}

TEST(Tab, FiveVariantsInABar) {
    pui::TestAppContext probe;
    use_dark_theme(probe.app());
    // A reference into the probe's theme, so `probe` must stay alive while the table below copies
    // the colours. The windows under test get the same dark colours from `show`.
    const auto& c = quenril::Theme::global(probe.app()).colors;
    const pui::Hsla none = quenril::Theme::global(probe.app()).transparent;
    // Lightness 1 with alpha 0: invisible, yet spelled out because the border colour is compared
    // as a value, not by how it looks.
    const pui::Hsla clear_white{0, 0, 1, 0};
    struct Case {
        const char* name;
        TabVariant variant;
        pui::Hsla bar, selected_bg, selected_fg, selected_border, hovered_bg, hovered_fg;
        float selected_radius, gap;  // a pill's 99 px corners are drawn at half the height
        bool line_under;
    };
    const std::vector<Case> cases = {
        {"classic", TabVariant::Classic, c.tab_bar, c.tab_active, c.tab_active_foreground, c.border, none, c.tab_foreground, 0, 0,
         true},
        {"outline", TabVariant::Outline, none, none, c.primary, c.primary, c.secondary_hover, c.secondary_foreground, 16, 12,
         false},
        {"pill", TabVariant::Pill, none, c.primary, c.primary_foreground, clear_white, c.secondary, c.secondary_foreground, 16, 4,
         false},
        {"segmented", TabVariant::Segmented, c.tab_bar_segmented, none, c.tab_active_foreground, clear_white, none,
         c.tab_foreground, 0, 2, false},
        {"underline", TabVariant::Underline, none, none, c.tab_active_foreground, c.primary, none, c.tab_foreground, 0, 16, true},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(e.name);
        pui::TestAppContext cx;
        auto [window, view] = show(cx, [&](pui::Context<Shown>&) {
            return pui::into_any_element(TabBar("bar").variant(e.variant).selected_index(1).children(
                tabs(Tab().label("1m"), Tab().label("5m"), Tab().label("1h"))));
        });
        // A tab that fills nothing and draws no border has no box, so a missing box counts as
        // transparent and can be compared with `none` from the table.
        auto fill = [&](const char* path) { return box_of(cx, window, path) ? box_of(cx, window, path)->background : none; };
        EXPECT_EQ(fill("bar"), e.bar);
        EXPECT_EQ(fill("tabs/1"), e.selected_bg);
        EXPECT_EQ(text_color_of(cx, window, "tabs/1"), e.selected_fg);
        // Border colour and radius can be read only from a painted box; a selected tab without one
        // skips these two checks.
        if (auto q = box_of(cx, window, "tabs/1")) {
            EXPECT_EQ(q->border_color, e.selected_border);
            EXPECT_FLOAT_EQ(q->corner_radii.top_left.value, e.selected_radius);
        }
        EXPECT_FLOAT_EQ(cx.bounds_of(window, "tabs/1").origin.x.value - cx.bounds_of(window, "tabs/0").right().value, e.gap);
        // Hover is tried on the third tab because the second is the selected one, whose colours
        // were read above before the pointer came in.
        cx.simulate_mouse_move(window, cx.center_of(window, "tabs/2"));
        EXPECT_EQ(fill("tabs/2"), e.hovered_bg);
        EXPECT_EQ(text_color_of(cx, window, "tabs/2"), e.hovered_fg);
        // The line under the tabs runs under the whole bar.
        bool has_line = false;
        // Searches the elements by id, since for three of the five variants the line should not
        // exist at all.
        for (const auto& element : cx.scene(window).elements()) has_line |= element.id == pui::ElementId("border-b");
        EXPECT_EQ(has_line, e.line_under);
        if (e.line_under) {
            EXPECT_EQ(cx.bounds_of(window, "border-b"), cx.bounds_of(window, "bar"));
        }
    }
}

TEST(Tab, SelectedAndDisabledTabsKeepTheirLookUnderThePointer) {
    pui::TestAppContext cx;
    auto [window, view] = show(cx, [](pui::Context<Shown>& scx) {
        // One string serves as element id, label and recorded name, so the click list at the end
        // reads as the ids that responded.
        auto tab = [&](const char* id, TabVariant v) {
            return Tab().id(id).label(id).variant(v).on_click(Shown::recorder(scx, id));
        };
        return pui::into_any_element(pui::div()
                                         .flex()
                                         .flex_wrap()
                                         .gap(px(8))
                                         .child(tab("segmented-selected", TabVariant::Segmented).selected(true))
                                         .child(tab("pill-disabled-selected", TabVariant::Pill).selected(true).disabled(true))
                                         .child(tab("outline-disabled", TabVariant::Outline).disabled(true))
                                         .child(tab("underline-disabled", TabVariant::Underline).selected(true).disabled(true))
                                         .child(tab("underline", TabVariant::Underline).selected(true)));
    });
    const auto& theme = quenril::Theme::global(cx.app());
    const auto& c = theme.colors;
    auto look = [&](const char* path) { return box_of(cx, window, path); };

    // A selected segment keeps its raised plate, hovered or not.
    const auto plate = look("segmented-selected/inner");
    ASSERT_TRUE(plate);
    EXPECT_EQ(plate->background, c.background);
    // The shadow is looked for in the whole scene, not just within this tab.
    EXPECT_FALSE(primitives_of<pui::Shadow>(cx.scene(window)).empty());
    cx.simulate_mouse_move(window, cx.center_of(window, "segmented-selected"));
    EXPECT_EQ(look("segmented-selected/inner")->background, c.background);

    const auto pill = look("pill-disabled-selected");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->background, c.primary.opacity(0.5f));
    EXPECT_EQ(text_color_of(cx, window, "pill-disabled-selected"), c.primary_foreground.opacity(0.5f));

    cx.simulate_mouse_move(window, cx.center_of(window, "outline-disabled"));
    // An enabled outline tab turns `secondary_hover` under the pointer, as the bar test expects; a
    // disabled one stays transparent.
    EXPECT_EQ(look("outline-disabled")->background, theme.transparent);
    EXPECT_EQ(look("outline-disabled")->border_color, c.border);
    EXPECT_EQ(text_color_of(cx, window, "outline-disabled"), c.muted_foreground);

    // Only the disabled underline tab is rounded; an enabled one keeps square corners.
    cx.simulate_mouse_exit(window);
    ASSERT_TRUE(look("underline-disabled") && look("underline"));
    EXPECT_FLOAT_EQ(look("underline-disabled")->corner_radii.top_left.value, kRadius);
    EXPECT_EQ(look("underline-disabled")->border_color, c.border);
    EXPECT_FLOAT_EQ(look("underline")->corner_radii.top_left.value, 0.0f);

    // Five clicks, but the three disabled tabs record nothing. A tab that is already selected
    // still reports its click.
    for (const char* id : {"segmented-selected", "pill-disabled-selected", "outline-disabled", "underline-disabled", "underline"})
        cx.simulate_click_on(window, id);
    EXPECT_EQ(view.read(cx.app()).tab_clicks, (std::vector<std::string>{"segmented-selected", "underline"}));
}

TEST(Tab, IconTakesTheLabelsPlaceAndOwnerSettingsMeetTheRender) {
    pui::TestAppContext cx;
    const pui::Hsla red = pui::rgb(0xff0000);
    auto [window, view] = show(cx, [&](pui::Context<Shown>&) {
        Tab owned = Tab().id("owned").label("Depth");
        // The owner's width and margin are kept, while the height and border colour give way to
        // the tab's own: 80 px asked for, 32 px drawn.
        owned.h(px(80)).w(px(120)).ml(px(30)).border_color(red);
        return pui::into_any_element(pui::div()
                                         .flex()
                                         .child(Tab()
                                                    .id("icon")
                                                    .label("Chart")
                                                    .icon(quenril::Icon::from_name(quenril::IconName::ChartPie))
                                                    .variant(TabVariant::Outline))
                                         .child(std::move(owned)));
    });
    // The label `Chart` was set as well, but the icon replaces it, so the tab has no text.
    EXPECT_EQ(cx.text_of(window, "icon"), "");
    EXPECT_FLOAT_EQ(cx.bounds_of(window, "icon/inner").size.width.value, 32.5f);
    const auto svgs = primitives_of<pui::SvgPrimitive>(cx.scene(window));
    ASSERT_EQ(svgs.size(), 1u);
    EXPECT_FLOAT_EQ(svgs[0].bounds.size.width.value, 16.0f);

    const auto owned = cx.bounds_of(window, "owned");
    EXPECT_FLOAT_EQ(height(owned), 32.0f);
    EXPECT_FLOAT_EQ(owned.size.width.value, 120.0f);
    // The row sets no gap, so the whole distance from the icon tab's right edge is the 30 px left
    // margin.
    EXPECT_FLOAT_EQ(owned.origin.x.value - cx.bounds_of(window, "icon").right().value, 30.0f);
    // An unselected classic tab's border is transparent, whatever the owner set.
    EXPECT_FALSE(box_of(cx, window, "owned"));
}

TEST(TabBar, SelectionAndClicks) {
    pui::TestAppContext cx;
    auto [window, view] = show(cx, [](pui::Context<Shown>& scx) {
        // Four bars, each for one rule. With a handler on the bar, the tab's `own` handler stays
        // silent; without one, `spot` is called. With no index given, a tab's own `selected`
        // holds; an index past the end, here 5 with a single tab, clears it.
        return pui::into_any_element(
            pui::div()
                .flex()
                .flex_col()
                .child(TabBar("clicks")
                           .selected_index(0)
                           .on_click(Shown::recorder(scx))
                           .children(tabs(Tab().label("Spot").on_click(Shown::recorder(scx, "own")),
                                          Tab().label("Margin").disabled(true), Tab().label("Futures"))))
                .child(TabBar("own-handlers").children(tabs(Tab().label("Spot").on_click(Shown::recorder(scx, "spot")))))
                .child(TabBar("kept").children(tabs(Tab().label("A"), Tab().label("B").selected(true))))
                .child(TabBar("past-end").selected_index(5).children(tabs(Tab().label("A").selected(true)))));
    });
    const auto& c = quenril::Theme::global(cx.app()).colors;
    auto selected = [&](const std::string& path) {
        auto q = box_of(cx, window, path);
        return q && q->background == c.tab_active;
    };
    // Each of the four bars has a `tabs/0`, so the paths start with the bar's id.
    EXPECT_TRUE(selected("clicks/tabs/0"));
    EXPECT_FALSE(selected("clicks/tabs/2"));
    EXPECT_FALSE(selected("kept/tabs/0"));
    EXPECT_TRUE(selected("kept/tabs/1"));
    EXPECT_FALSE(selected("past-end/tabs/0"));

    cx.simulate_click_on(window, "clicks/tabs/2");
    // Index 1 is disabled and leaves no trace, so the clicks on 2, 1 and 0 are recorded as 2, 0.
    cx.simulate_click_on(window, "clicks/tabs/1");
    cx.simulate_click_on(window, "clicks/tabs/0");
    cx.simulate_click_on(window, "own-handlers/tabs/0");
    EXPECT_EQ(view.read(cx.app()).bar_clicks, (std::vector<std::size_t>{2, 0}));
    EXPECT_EQ(view.read(cx.app()).tab_clicks, std::vector<std::string>{"spot"});
}

TEST(TabBar, StripScrollsSidewaysWithTheOwnersHandle) {
    pui::TestAppContext cx;
    pui::ScrollHandle handle;
    // The handle is captured by copy, yet the test reads and moves the strip through its own one:
    // copies share the scroll state.
    auto [window, view] = show(cx, [handle](pui::Context<Shown>&) {
        std::vector<Tab> tabs;
        for (int i = 0; i < 20; ++i) tabs.push_back(Tab().label("BTC/USDT " + std::to_string(i)));
        return pui::into_any_element(TabBar("bar")
                                         .w(px(300))
                                         .track_scroll(handle)
                                         .suffix(pui::into_any_element(pui::div().id("plus").size(px(20))))
                                         .children(std::move(tabs)));
    });
    EXPECT_FLOAT_EQ(cx.bounds_of(window, "bar").size.width.value, 300.0f);
    // The suffix ends at the bar's right edge although the tabs overflow, so it does not scroll
    // away with them.
    EXPECT_FLOAT_EQ(cx.bounds_of(window, "plus").right().value, 300.0f);
    EXPECT_GT(handle.max_offset().x.value, 0.0f);
    const float first = cx.bounds_of(window, "tabs/0").origin.x.value;
    // A negative offset moves the content left. The painted bounds follow with the next frame, so
    // the window is refreshed before they are read again.
    handle.set_offset({px(-100), px(0)});
    cx.refresh(window);
    cx.run_until_parked();
    EXPECT_FLOAT_EQ(cx.bounds_of(window, "tabs/0").origin.x.value, first - 100.0f);
}

}  // namespace
