/*
 * Puts menu rows into a test window and checks their colours, mouse handling and layout against
 * their state. The Menu view builds the rows from plain data, and its listeners write clicks,
 * hovers and presses that fall through back into the view. Each test switches to the dark theme
 * before it opens the window, simulates the mouse, then compares what was painted and recorded
 * with the expected values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quenril/src/menu/menu_item.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;

// The id names the row in element lookups as well as in the recorded clicks and hovers, so it has
// to be unique within one menu.
struct RowCase {
    const char* id;
    bool disabled, selected, clickable;
};

// Rows of a menu laid over a panel that counts the presses reaching it.
struct Menu {
    std::vector<RowCase> rows;
    pui::StyleRefinement owner_style;
    std::vector<std::string> clicked;
    std::vector<std::pair<std::string, bool>> hovers;
    // Counts left presses only, because the panel listens for that button alone.
    int presses_behind = 0;

    pui::AnyElement render(pui::Window&, pui::Context<Menu>& cx) {
        auto panel = pui::div().id("panel").size_full().flex().flex_col().on_mouse_down(
            pui::MouseButton::Left,
            cx.listener([](Menu& m, const pui::MouseDownEvent&, pui::Window&, pui::Context<Menu>&) { ++m.presses_behind; }));
        for (const RowCase& r : rows) {
            // The listeners run long after this loop pass, so each one captures its own string
            // copy of the id.
            const std::string id = r.id;
            auto row = quenril::MenuItemElement(id, "item-" + id)
                           .disabled(r.disabled)
                           .selected(r.selected)
                           .on_hover(cx.listener([id](Menu& m, const bool& on, pui::Window&, pui::Context<Menu>&) {
                               m.hovers.emplace_back(id, on);
                           }))
                           .child("Buy")
                           .child("Ctrl-B");
            // A default StyleRefinement sets nothing, so rows look unchanged unless a test fills
            // in owner_style.
            row.style().refine(owner_style);
            // The handler is attached only on request, which lets the "no-handler" case test an
            // enabled row that nobody listens to.
            if (r.clickable)
                row = std::move(row).on_click(cx.listener(
                    [id](Menu& m, const pui::ClickEvent&, pui::Window&, pui::Context<Menu>&) { m.clicked.push_back(id); }));
            panel.child(std::move(row));
        }
        return pui::into_any_element(std::move(panel));
    }
};

TEST(MenuItemElement, LooksAndMouseHandlingByState) {
    struct Expect {
        RowCase row;
        bool accent_at_rest, accent_hovered, muted, takes_click;
    };
    // Disabled wins over selected: "disabled-selected" shows no accent at rest or under the
    // pointer, keeps muted text and lets the press through. "no-handler" still lights up on hover
    // but takes no click.
    const std::vector<Expect> cases = {
        {{"plain", false, false, true}, false, true, false, true},
        {{"selected", false, true, true}, true, true, false, true},
        {{"no-handler", false, false, false}, false, true, false, false},
        {{"disabled", true, false, true}, false, false, true, false},
        {{"disabled-selected", true, true, true}, false, false, true, false},
    };
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    const auto& c = quenril::Theme::global(cx.app()).colors;
    auto [window, view] = cx.open_window<Menu>({px(300), px(300)}, [&](pui::Context<Menu>&) {
        // All five rows share one window, so the recorded clicks, hovers and presses carry over
        // from one case to the next.
        Menu m;
        for (const auto& e : cases) m.rows.push_back(e.row);
        return m;
    });
    const pui::Hsla clear = quenril::Theme::global(cx.app()).transparent;
    for (const auto& e : cases) {
        SCOPED_TRACE(e.row.id);
        // A row for which box_of finds nothing counts as transparent, so a missing box and a clear
        // one compare equal.
        auto fill = [&] { return box_of(cx, window, e.row.id) ? box_of(cx, window, e.row.id)->background : clear; };
        const pui::Hsla text = e.muted ? c.muted_foreground : (e.accent_at_rest ? c.accent_foreground : c.foreground);
        // The previous case left the pointer on its row. Moving it out of the window gives every
        // row the same resting state.
        cx.simulate_mouse_exit(window);
        EXPECT_EQ(fill(), e.accent_at_rest ? c.accent : clear);
        EXPECT_EQ(text_color_of(cx, window, e.row.id), text);

        cx.simulate_mouse_move(window, cx.center_of(window, e.row.id));
        EXPECT_EQ(fill(), e.accent_hovered ? c.accent : clear);
        EXPECT_EQ(text_color_of(cx, window, e.row.id),
                  e.muted ? c.muted_foreground : (e.accent_hovered ? c.accent_foreground : c.foreground));
        // Calling back() on an empty vector is undefined, so the test stops here if no hover came
        // in. Disabled rows must report the hover too.
        ASSERT_FALSE(view.read(cx.app()).hovers.empty());
        EXPECT_EQ(view.read(cx.app()).hovers.back(), std::make_pair(std::string(e.row.id), true));

        // The counters run on across the cases, so only the change is compared: clicking "plain"
        // adds one click and no press behind, clicking "disabled" adds no click and one press
        // behind.
        const int behind = view.read(cx.app()).presses_behind;
        const std::size_t clicks = view.read(cx.app()).clicked.size();
        cx.simulate_click_on(window, e.row.id);
        EXPECT_EQ(view.read(cx.app()).clicked.size(), clicks + (e.takes_click ? 1 : 0));
        // Only a row that takes clicks keeps the press from what lies behind the menu.
        EXPECT_EQ(view.read(cx.app()).presses_behind, behind + (e.takes_click ? 0 : 1));
    }
}

TEST(MenuItemElement, ContentSpreadsAndStateColoursWinOverTheOwnersStyle) {
    pui::TestAppContext cx;
    use_dark_theme(cx.app());
    const auto& c = quenril::Theme::global(cx.app()).colors;
    const pui::Hsla red = pui::rgb(0xff0000);
    auto [window, view] = cx.open_window<Menu>({px(300), px(100)}, [&](pui::Context<Menu>&) {
        Menu m;
        m.rows = {{"row", false, false, true}};
        m.owner_style = pui::StyleRefinement{}.p_x(px(20)).text_color(red);
        return m;
    });
    const auto bounds = cx.bounds_of(window, "row");
    std::vector<pui::GlyphRun> runs = primitives_of<pui::GlyphRun>(cx.scene(window));
    // Each of the two child texts gives one glyph run, "Buy" first. The indexes below depend on
    // that.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FLOAT_EQ(runs[0].baseline_origin.x.value, bounds.origin.x.value + 20.0f);
    EXPECT_GT(runs[1].baseline_origin.x.value, bounds.center().x.value);  // the key text sits at the far end
    EXPECT_EQ(runs[0].color, red);
    // The owner's red holds while the row is at rest, but hovering must replace it with the
    // theme's accent text colour.
    cx.simulate_mouse_move(window, cx.center_of(window, "row"));
    EXPECT_EQ(text_color_of(cx, window, "row"), c.accent_foreground);
}

}  // namespace
