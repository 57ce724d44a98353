/*
 * Checks that a checkbox leaves its state to its owner: a click only asks for the opposite value,
 * and the mark appears once the owner renders it checked. Owner records each request and may
 * decline to apply it, which lets a test pull the request and the change apart. The tests read the
 * marks from the scene and move the clock by hand to follow the fade.
 */
#include <gtest/gtest.h>

#include "platform/ui/window.hpp"
#include "quenril/src/checkbox.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;

// A checkbox; the owner takes the value the handler asks for.
struct Owner {
    bool checked = false;
    bool disabled = false;
    // Every value passed to the click handler, in order; it stays empty if clicks are ignored.
    std::vector<bool> asked;
    // When false, a request is recorded but checked stays as it was, so a mark that showed up
    // anyway would be the checkbox's own doing.
    bool apply = true;
    // Made a tab stop when rendered, so the focus has somewhere to land after passing over a
    // disabled checkbox.
    pui::FocusHandle field;
    pui::AnyElement render(pui::Window&, pui::Context<Owner>& cx) {
        return pui::into_any_element(
            pui::div()
                .p(px(10))
                .child(quenril::Checkbox("all-tabs")
                           .label("Select all")
                           .checked(checked)
                           .disabled(disabled)
                           .on_click(cx.listener([](Owner& o, const bool& next, pui::Window&, pui::Context<Owner>& cx) {
                               o.asked.push_back(next);
                               if (o.apply) o.checked = next;
                               // Asks for a new render even if the value was declined, so the test
                               // looks at a checkbox drawn after the click.
                               cx.notify();
                           })))
                .child(pui::div().id("field").track_focus(field.tab_stop(true)).size(px(10))));
    }
};

// Leaves out svgs without a path, so a blank icon in an unchecked box does not count as a mark.
std::vector<pui::SvgPrimitive> marks(pui::TestAppContext& cx, pui::WindowId window) {
    std::vector<pui::SvgPrimitive> out;
    for (const auto& s : primitives_of<pui::SvgPrimitive>(cx.scene(window)))
        if (!s.path.empty()) out.push_back(s);
    return out;
}

TEST(Checkbox, ClickAsksForTheInvertedValueAndTheMarkFadesIn) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    auto [window, view] = cx.open_window<Owner>({px(300), px(100)}, [](pui::Context<Owner>&) { return Owner{.apply = false}; });
    view.update(cx.app(), [&](Owner& o, pui::Context<Owner>&) { o.field.focus(cx.window(window)); });
    cx.run_until_parked();
    cx.simulate_click_on(window, "all-tabs");
    EXPECT_EQ(view.read(cx.app()).asked, std::vector<bool>{true});
    EXPECT_TRUE(marks(cx, window).empty());  // unchanged until the owner renders it checked
    EXPECT_TRUE(view.read(cx.app()).field.is_focused(cx.window(window)));

    view.update(cx.app(), [](Owner& o, pui::Context<Owner>& vcx) {
        o.checked = true;
        vcx.notify();
    });
    cx.run_until_parked();
    const auto mark_colour = quenril::Theme::global(cx.app()).colors.primary_foreground;
    // The times add up to 100, 200 and 300 ms. The expected alpha rises evenly over 250 ms: 100 /
    // 250 = 0.4, 200 / 250 = 0.8, and past the end it stays at 1.
    for (auto [ms, alpha] : {std::pair{100, 0.4f}, {100, 0.8f}, {100, 1.0f}}) {
        cx.advance_clock(std::chrono::milliseconds(ms));
        cx.run_until_parked();
        auto shown = marks(cx, window);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].path, "icons/check.svg");
        EXPECT_NEAR(shown[0].color.a, mark_colour.a * alpha, 1e-3f);
        // 1 px inside the box's 1 px border.
        EXPECT_FLOAT_EQ(shown[0].bounds.origin.x.value, cx.bounds_of(window, "all-tabs").origin.x.value + 2.0f);
        // The box is 16 px wide; 1 px of border and 1 px of space on each side leave 16 - 4 = 12
        // for the mark.
        EXPECT_FLOAT_EQ(shown[0].bounds.size.width.value, 12.0f);
    }
}

TEST(Checkbox, FirstShownCheckedDoesNotFadeAndDisabledIgnoresClicks) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    // The two values are checked and disabled, in the order the fields are declared.
    auto [window, view] = cx.open_window<Owner>({px(300), px(100)}, [](pui::Context<Owner>&) { return Owner{true, true}; });
    const auto& c = quenril::Theme::global(cx.app()).colors;
    auto shown = marks(cx, window);
    ASSERT_EQ(shown.size(), 1u);
    // The clock has not moved since the window opened, so an alpha other than 0 already shows
    // there was no fade; the half comes from being disabled.
    EXPECT_EQ(shown[0].color, c.primary_foreground.opacity(0.5f));
    cx.simulate_click_on(window, "all-tabs");
    EXPECT_TRUE(view.read(cx.app()).asked.empty());
    cx.window(window).focus_next();
    EXPECT_TRUE(view.read(cx.app()).field.is_focused(cx.window(window)));  // Tab skips it
    bool box_found = false;
    for (const auto& q : primitives_of<pui::Quad>(cx.scene(window))) {
        // Picks out the box by its 16 px width. The flag matters because, with no such quad, the
        // loop would check nothing and pass.
        if (q.bounds.size.width.value != 16) continue;
        box_found = true;
        EXPECT_EQ(q.border_color, c.primary.opacity(0.5f));
    }
    EXPECT_TRUE(box_found);
}

}  // namespace
