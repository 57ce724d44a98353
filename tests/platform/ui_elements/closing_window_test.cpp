#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;

struct Card {};

struct Preview {
    AnyElement render(Window&, Context<Preview>&) { return into_any_element(div().size(px(10))); }
};

// A window whose own handlers close it: a click on "click", a press on "press", a key while
// "keys" has the focus, and a card dropped on "drop" (dragged from "source").
struct SelfClosing {
    FocusHandle keys;
    AnyElement render(Window&, Context<SelfClosing>&) {
        auto close = [](Window& w, App& app) { app.remove_window(w.id()); };
        return into_any_element(
            div()
                .size_full()
                .child(div().id("click").h(px(20)).on_click([close](const ClickEvent&, Window& w, App& app) { close(w, app); }))
                .child(div().id("press").h(px(20)).on_mouse_down(
                    MouseButton::Left, [close](const MouseDownEvent&, Window& w, App& app) { close(w, app); }))
                .child(div().id("keys").h(px(20)).track_focus(keys).on_key_down(
                    [close](const KeyDownEvent&, Window& w, App& app) { close(w, app); }))
                .child(div().id("source").h(px(20)).on_drag(Card{},
                                                            [](const Card&, Point<Pixels>, Window& w, App& app) {
                                                                return AnyView(w.new_entity<Preview>(
                                                                    app, [](Window&, Context<Preview>&) { return Preview{}; }));
                                                            }))
                .child(div().id("drop").h(px(40)).on_drop<Card>([close](const Card&, Window& w, App& app) { close(w, app); })));
    }
};

// Whatever stage of an event the handler runs in (the listeners of a release or a press, a key's
// listeners, a drop), the window closes once and nothing of it is used after: the rest of the
// event's dispatch stops there, and the app goes on with its other windows.
TEST(ClosingWindow, AHandlerMayCloseItsOwnWindow) {
    struct Case {
        const char* name;
        void (*act)(TestAppContext&, WindowId);
    };
    const Case cases[] = {
        {"a click", [](TestAppContext& cx, WindowId w) { cx.simulate_click_on(w, "click"); }},
        {"a press", [](TestAppContext& cx, WindowId w) { cx.simulate_mouse_down_on(w, "press"); }},
        {"a key", [](TestAppContext& cx, WindowId w) { cx.simulate_keystrokes(w, "x"); }},
        {"a drop", [](TestAppContext& cx, WindowId w) { cx.simulate_drag_on(w, "source", cx.center_of(w, "drop")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestAppContext cx;
        auto open = [&cx] {
            return cx.open_window<SelfClosing>({px(200), px(200)}, [](Context<SelfClosing>&) { return SelfClosing{}; });
        };
        const WindowId other = open().first;
        auto [window, view] = open();
        std::vector<WindowId> closed;
        auto watch = cx.app().observe_window_closed([&closed](App&, WindowId id) { closed.push_back(id); });
        Window& shown = cx.window(window);
        view.update(cx.app(), [&shown](SelfClosing& v, Context<SelfClosing>&) { v.keys.focus(shown); });
        cx.run_until_parked();

        c.act(cx, window);
        EXPECT_EQ(closed, std::vector<WindowId>{window});
        EXPECT_EQ(cx.app().windows(), std::vector<WindowId>{other});
        EXPECT_FALSE(cx.app().has_active_drag());
        // The other window still takes input.
        cx.simulate_click_on(other, "click");
        EXPECT_EQ(closed, (std::vector<WindowId>{window, other}));
    }
}

}  // namespace
