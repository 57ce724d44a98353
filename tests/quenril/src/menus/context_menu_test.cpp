/*
 * Opens right-click menus in a small test window and checks where they appear, what their builder
 * sees and who holds the focus. open() prepares the theme and keys, then shows an Owner whose area
 * is wrapped in a context menu. A simulated press reaches the area's own listener, which stores
 * the point, before the builder turns that point into the row's text. The tests then read the
 * result from the drawn scene.
 */
#include <gtest/gtest.h>

#include "quenril/src/actions.hpp"
#include "quenril/src/menu/context_menu.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using pui::px;
using quenril::menu::PopupMenu;
using quenril::menu::PopupMenuItem;

// An area at (20, 20), 560 × 260, with a right-click menu whose single row names the point the
// view's own press listener recorded; an empty menu when `rows` is false.
struct Owner {
    bool rows = true;
    // Shared rather than held by value: the builder is made during render, before the press, so a
    // copied point would still hold what an earlier frame knew.
    std::shared_ptr<pui::Point<pui::Pixels>> pressed = std::make_shared<pui::Point<pui::Pixels>>();
    pui::FocusHandle field;
    pui::AnyElement render(pui::Window&, pui::Context<Owner>& cx) {
        auto area = pui::div().id("area").w(px(560)).h(px(260)).on_mouse_down(
            pui::MouseButton::Right, cx.listener([](Owner& o, const pui::MouseDownEvent& e, pui::Window&, pui::Context<Owner>&) {
                *o.pressed = e.position;
            }));
        auto builder = [rows = rows, pressed = pressed](PopupMenu menu, pui::Window&, pui::Context<PopupMenu>&) {
            // Handing the menu back without rows is the empty case that the last test needs.
            if (!rows) return menu;
            return std::move(menu).item(PopupMenuItem::item(fmt::format("at {},{}", pressed->x.value, pressed->y.value)));
        };
        return pui::into_any_element(pui::div()
                                         .size_full()
                                         .p(px(20))
                                         .child(quenril::menu::context_menu(std::move(area), builder))
                                         .child(pui::div().id("field").track_focus(field).w(px(10)).h(px(10))));
    }
};

struct Opened {
    pui::WindowId window;
    pui::Entity<Owner> view;
};

Opened open(pui::TestAppContext& cx, bool rows = true) {
    use_dark_theme(cx.app());
    quenril::bind_popup_menu_keys(cx.app());
    auto [window, view] = cx.open_window<Owner>({px(600), px(300)}, [rows](pui::Context<Owner>&) {
        Owner o;
        // Set before the first render, because render() copies the flag into the builder.
        o.rows = rows;
        return o;
    });
    return {window, view};
}

bool shows_menu(pui::TestAppContext& cx, pui::WindowId window) {
    for (const auto& e : cx.scene(window).elements())
        if (e.id.display_string() == "popup-menu") return true;
    return false;
}

TEST(ContextMenu, OnlyARightPressInsideOpensIt) {
    struct Case {
        const char* name;
        pui::Point<pui::Pixels> at;
        pui::MouseButton button;
        bool opens;
    };
    // The area spans x 20 to 580 and y 20 to 280, so the first two points lie exactly on its edges
    // and still count as inside, while x = 590 is 10 px past it.
    const Case cases[] = {
        {"right edge", {px(580), px(60)}, pui::MouseButton::Right, true},
        {"bottom edge", {px(60), px(280)}, pui::MouseButton::Right, true},
        {"outside", {px(590), px(60)}, pui::MouseButton::Right, false},
        {"left button", {px(60), px(60)}, pui::MouseButton::Left, false},
        {"middle button", {px(60), px(60)}, pui::MouseButton::Middle, false},
    };
    for (const auto& c : cases) {
        pui::TestAppContext cx;
        auto [window, view] = open(cx);
        cx.simulate_click(window, c.at, c.button);
        cx.run_until_parked();
        EXPECT_EQ(shows_menu(cx, window), c.opens) << c.name;
    }
}

TEST(ContextMenu, ASecondPressReplacesTheMenuAtItsPointInsideTheWindow) {
    pui::TestAppContext cx;
    auto [window, view] = open(cx);
    cx.simulate_click(window, {px(40), px(40)}, pui::MouseButton::Right);
    EXPECT_EQ(cx.bounds_of(window, "popup-menu").origin, (pui::Point<pui::Pixels>{px(40), px(40)}));
    cx.simulate_click(window, {px(570), px(270)}, pui::MouseButton::Right);
    cx.run_until_parked();
    const auto menu = cx.bounds_of(window, "popup-menu");
    // A menu starting at (570, 270) would run out of the 600 × 300 window, so it is moved back
    // until its right and bottom edges stand 8 px inside, at 592 and 292.
    EXPECT_EQ(menu.origin.x + menu.size.width, px(600 - 8));
    EXPECT_EQ(menu.origin.y + menu.size.height, px(300 - 8));
    // The builder ran after the view's own listener had recorded the press.
    EXPECT_EQ(cx.text_of(window, "popup-menu/items/0"), "at 570,270");

    // The focus comes back to the menu after it moved away, so escape still closes it.
    auto field = view.read(cx.app()).field;
    cx.focus(window, field);
    // The redraw gives the menu its chance to take the focus back before escape is sent.
    view.update(cx.app(), [](Owner&, pui::Context<Owner>& cx) { cx.notify(); });
    cx.run_until_parked();
    cx.simulate_keystrokes(window, "escape");
    cx.run_until_parked();
    EXPECT_FALSE(shows_menu(cx, window));
}

TEST(ContextMenu, AnEmptyMenuDrawsNothingAndKeepsTheFocus) {
    pui::TestAppContext cx;
    auto [window, view] = open(cx, false);
    auto field = view.read(cx.app()).field;
    // The field gets the focus before the press, so the last check can tell a menu that took it
    // from one that left it alone.
    cx.focus(window, field);
    cx.simulate_click(window, {px(60), px(60)}, pui::MouseButton::Right);
    cx.run_until_parked();
    EXPECT_FALSE(shows_menu(cx, window));
    EXPECT_TRUE(field.is_focused(cx.window(window)));
}

}  // namespace
