/*
 * Exercises the root view of a window, which lays dialogs, a sheet and notifications over the page
 * and hands the keyboard focus between them. RootWindow opens a small page inside a Root, and
 * SheetFixture adds a sheet to it. Tests open layers through Root::update_in_window, simulate keys
 * and presses, then check focus, handler calls, positions and painting. Layers slide or fade in,
 * so the clock must be moved on before a final position or colour is measured.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/dialog.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/sheet.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using namespace std::chrono_literals;
using pui::px;
using quenril::Dialog;
using quenril::Root;

// Two focusable fields over a page that counts the presses reaching it.
struct RootPage {
    // Both fields are tab stops, which lets the Tab test move from one to the other and back.
    pui::FocusHandle a = pui::FocusHandle().tab_stop(true), b = pui::FocusHandle().tab_stop(true);
    // Counts presses of any button. It must stay 0 while a dialog or sheet covers the page.
    int presses = 0;
    pui::AnyElement render(pui::Window&, pui::Context<RootPage>& cx) {
        return pui::into_any_element(pui::div()
                                         .id("page")
                                         .size_full()
                                         .on_any_mouse_down(cx.listener([](RootPage& p, const pui::MouseDownEvent&, pui::Window&,
                                                                           pui::Context<RootPage>&) { ++p.presses; }))
                                         .child(pui::div().id("a").track_focus(a).size(px(40)))
                                         .child(pui::div().id("b").track_focus(b).size(px(40))));
    }
};

// The handlers made by logging() capture this and write to log, so the fixture has to stay at one
// address for as long as its window can call them.
struct RootWindow {
    pui::TestAppContext cx;
    pui::WindowId window;
    pui::Entity<RootPage> page;
    std::vector<std::string> log;  // the dialog handlers called, in order

    explicit RootWindow(pui::Size<pui::Pixels> size = {px(1000), px(800)}) {
        pui::WindowOptions options;
        options.bounds = pui::Bounds<pui::Pixels>{{}, size};
        // The window id and the page come back together and are assigned to members that already
        // exist, which is why this stands in the constructor's body.
        std::tie(window, page) = open_in_root<RootPage>(cx, options, [](pui::Context<RootPage>&) { return RootPage{}; });
    }
    pui::Window& w() { return cx.window(window); }
    // Any name other than 'a' gives field b.
    pui::FocusHandle field(char name) { return name == 'a' ? page.read(cx.app()).a : page.read(cx.app()).b; }
    void focus(char name) {
        w().focus(field(name));
        cx.run_until_parked();
    }
    // The builder is moved into the root within a window update. The run afterwards draws the
    // dialog and lets the focus settle, so callers can send input straight away.
    void open(quenril::DialogBuilder builder) {
        (void)cx.app().update_window(window, [&](pui::Window& window, pui::App& app) {
            Root::update_in_window(window, app, [&](Root& root, pui::Window& window, pui::Context<Root>& rcx) {
                root.open_dialog(std::move(builder), window, rcx);
            });
        });
        cx.run_until_parked();
    }
    // A dialog whose handlers write to the log; `ok` answers its OK handler (none: no handler).
    quenril::DialogBuilder logging(std::optional<bool> ok, bool cancel = true) {
        // The answers are captured by value, because the builder and its handlers run after
        // logging() has returned.
        return [this, ok, cancel](Dialog d, pui::Window&, pui::App&) {
            // The setters are called on a moved dialog and hand it back, so the result is assigned
            // to d again before the optional OK handler is added.
            d = std::move(d).title("Delete \"Main\"").child("Really?");
            if (ok)
                d = std::move(d).on_ok([this, ok](const pui::ClickEvent&, pui::Window&, pui::App&) {
                    log.push_back("ok");
                    // The answer decides whether OK may close the dialog: false keeps it open, and
                    // the close handler is then not called.
                    return *ok;
                });
            return std::move(d)
                .on_cancel([this, cancel](const pui::ClickEvent&, pui::Window&, pui::App&) {
                    log.push_back("cancel");
                    return cancel;
                })
                .on_close([this](const pui::ClickEvent&, pui::Window&, pui::App&) { log.push_back("close"); });
        };
    }
    std::size_t open_dialogs() { return Root::read(w(), cx.app()).active_dialogs().size(); }
    bool focused(const pui::FocusHandle& handle) { return handle.is_focused(w()); }
};

TEST(Root, StackedDialogsPassTheFocusDownAndBack) {
    RootWindow f;
    f.focus('a');
    f.open(f.logging(true));
    f.open(f.logging(true));
    ASSERT_EQ(f.open_dialogs(), 2u);
    const auto& dialogs = Root::read(f.w(), f.cx.app()).active_dialogs();
    // The handles are copied because the list they come from shrinks as the dialogs close, while
    // the checks below still need them.
    const pui::FocusHandle lower = dialogs[0].focus_handle, upper = dialogs[1].focus_handle;
    EXPECT_TRUE(f.focused(upper));

    // One Escape closes only the topmost dialog, and the focus drops to the one beneath it.
    f.cx.simulate_keystrokes(f.window, "escape");
    EXPECT_EQ(f.open_dialogs(), 1u);
    EXPECT_TRUE(f.focused(lower));
    f.cx.simulate_keystrokes(f.window, "escape");
    EXPECT_EQ(f.open_dialogs(), 0u);
    EXPECT_TRUE(f.focused(f.field('a'))) << "the focus returns to what had it before the first dialog";

    // Opened again while nothing has the focus: nothing is restored, and the old field stays blurred.
    f.w().blur();
    f.open(f.logging(true));
    f.cx.simulate_keystrokes(f.window, "escape");
    EXPECT_FALSE(f.focused(f.field('a')));
}

TEST(Root, TabAndShiftTabMoveThroughTheWindow) {
    RootWindow f;
    f.focus('a');
    // With two tab stops, Tab goes from a to b and Shift-Tab goes back.
    f.cx.simulate_keystrokes(f.window, "tab");
    EXPECT_TRUE(f.focused(f.field('b')));
    f.cx.simulate_keystrokes(f.window, "shift-tab");
    EXPECT_TRUE(f.focused(f.field('a')));
}

TEST(Root, ClosingPathsRunTheirHandlers) {
    enum class By { Ok, Cancel, Close, Enter, Escape, OverlayLeft, OverlayRight, Inside };
    struct Case {
        const char* name;
        std::optional<bool> ok;  // the OK handler's answer; none: no handler
        bool cancel;             // the Cancel handler's answer
        bool confirm;            // Dialog::confirm (a footer, no close button, overlay presses close nothing)
        By by;
        bool closed;
        std::vector<std::string> log;
    };
    // The Cancel handler's refusal counts only for the Cancel button. The close button, Escape and
    // a left press on the overlay also call it, but close the dialog even when it answers false.
    // Enter with a footer and no OK handler closes without calling any handler, while the OK
    // button in the same dialog still calls the close handler.
    const Case cases[] = {
        {"ok button", true, true, true, By::Ok, true, {"ok", "close"}},
        {"ok button refused", false, true, true, By::Ok, false, {"ok"}},
        {"ok button without a handler", std::nullopt, true, true, By::Ok, true, {"close"}},
        {"cancel button", true, true, true, By::Cancel, true, {"cancel", "close"}},
        {"cancel button refused", true, false, true, By::Cancel, false, {"cancel"}},
        {"close button", true, false, false, By::Close, true, {"cancel", "close"}},
        {"enter", true, true, true, By::Enter, true, {"ok", "close"}},
        {"enter refused", false, true, true, By::Enter, false, {"ok"}},
        {"enter with a footer and no ok handler", std::nullopt, true, true, By::Enter, true, {}},
        {"enter with neither", std::nullopt, true, false, By::Enter, false, {}},
        {"escape closes whatever cancel answers", true, false, true, By::Escape, true, {"cancel", "close"}},
        {"left press on the overlay", true, false, false, By::OverlayLeft, true, {"cancel", "close"}},
        {"left press on a confirmation's overlay", true, true, true, By::OverlayLeft, false, {}},
        {"right press on the overlay", true, true, false, By::OverlayRight, false, {}},
        {"press inside the box", true, true, false, By::Inside, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case starts with an empty log, no presses and no other dialog.
        RootWindow f;
        auto inner = f.logging(c.ok, c.cancel);
        // Wraps the logging builder so that confirm() is applied last, on top of the title,
        // content and handlers already set.
        f.open([inner, confirm = c.confirm](Dialog d, pui::Window& w, pui::App& app) {
            d = inner(std::move(d), w, app);
            return confirm ? std::move(d).confirm() : std::move(d);
        });
        switch (c.by) {
            case By::Ok: f.cx.simulate_click_on(f.window, "ok"); break;
            case By::Cancel: f.cx.simulate_click_on(f.window, "cancel"); break;
            case By::Close: f.cx.simulate_click_on(f.window, "close"); break;
            case By::Enter: f.cx.simulate_keystrokes(f.window, "enter"); break;
            case By::Escape: f.cx.simulate_keystrokes(f.window, "escape"); break;
            // The point must miss the dialog box, so it lies near the lower left corner of the
            // 1000x800 window.
            case By::OverlayLeft: f.cx.simulate_click(f.window, {px(20), px(700)}); break;
            case By::OverlayRight: f.cx.simulate_click(f.window, {px(20), px(700)}, pui::MouseButton::Right); break;
            case By::Inside: f.cx.simulate_click_on(f.window, "contents"); break;
        }
        EXPECT_EQ(f.open_dialogs(), c.closed ? 0u : 1u);
        EXPECT_EQ(f.log, c.log);
        // Holds for the closing cases too: the press that closes a dialog is not passed on to the
        // page.
        EXPECT_EQ(f.page.read(f.cx.app()).presses, 0) << "nothing beneath the dialog is pressed";
    }
}

TEST(Root, ConfirmationFooterAndTexts) {
    RootWindow f;
    f.open([](Dialog d, pui::Window&, pui::App&) {
        // Only the OK text and variant are given, so the Cancel button has to fall back on its
        // default text.
        return std::move(d)
            .buttons({.ok_text = "Delete", .ok_variant = quenril::ButtonVariant::of(quenril::ButtonVariant::Kind::Danger)})
            .confirm();
    });
    const auto ok = f.cx.bounds_of(f.window, "ok"), cancel = f.cx.bounds_of(f.window, "cancel");
    EXPECT_LT(cancel.origin.x, ok.origin.x) << "Cancel stands left of OK";
    EXPECT_EQ(f.cx.text_of(f.window, "ok"), "Delete");
    EXPECT_EQ(f.cx.text_of(f.window, "cancel"), "Cancel") << "the translated default";
    // The dump contains element paths, so the absence of "/close" shows that the button was not
    // built at all.
    EXPECT_EQ(f.cx.scene(f.window).dump().find("/close"), std::string::npos) << "no close button";
}

TEST(Root, DialogsSlideDownFromATenthOfTheWindow) {
    RootWindow f({px(1000), px(800)});
    f.open([](Dialog d, pui::Window&, pui::App&) { return std::move(d).width(px(400)); });
    auto top = [&](const char* box) { return f.cx.bounds_of(f.window, box).origin.y.value; };
    // At the start the box stands at a tenth of the window height, 800 / 10 = 80. It is centred
    // across the width: (1000 - 400) / 2 = 300.
    EXPECT_FLOAT_EQ(top("layer-0/fade-in/dialog/slide-down/0"), 80.0f);
    EXPECT_FLOAT_EQ(f.cx.bounds_of(f.window, "layer-0/fade-in/dialog/slide-down/0").origin.x.value, 300.0f);
    f.cx.advance_clock(125ms);
    f.cx.run_until_parked();
    // After 125 ms about 77% of the 30 px are covered: 80 + 23.1 = 103.1, with half a pixel of
    // tolerance.
    EXPECT_NEAR(top("layer-0/fade-in/dialog/slide-down/0"), 80.0f + 30.0f * 0.77f, 0.5f) << "eased, not linear";
    // 325 ms in total, by which time the slide is over and the box rests at 80 + 30 = 110.
    f.cx.advance_clock(200ms);
    f.cx.run_until_parked();
    EXPECT_FLOAT_EQ(top("layer-0/fade-in/dialog/slide-down/0"), 110.0f);

    f.open([](Dialog d, pui::Window&, pui::App&) { return std::move(d).width(px(400)); });
    f.cx.advance_clock(300ms);
    f.cx.run_until_parked();
    // The second dialog rests 16 px lower than the first, 110 + 16 = 126, so the stack stays
    // visible.
    EXPECT_FLOAT_EQ(top("layer-1/fade-in/dialog/slide-down/1"), 126.0f);
}

TEST(Root, PaddingsPlaceTheCloseButton) {
    struct Case {
        std::optional<float> padding;
        float close_inset;
    };
    // Without a padding of its own the dialog puts the close button 14 px inside the border. A
    // padding of 12 brings it to 8 px.
    for (const Case& c : {Case{std::nullopt, 14}, Case{12, 8}}) {
        RootWindow f;
        f.open([c](Dialog d, pui::Window&, pui::App&) { return c.padding ? std::move(d).p(px(*c.padding)) : std::move(d); });
        f.cx.advance_clock(300ms);
        f.cx.run_until_parked();
        const auto box = f.cx.bounds_of(f.window, "slide-down/0"), close = f.cx.bounds_of(f.window, "0/close");
        // Measured inside the box's 1 px border.
        EXPECT_FLOAT_EQ((close.origin.y - box.origin.y).value - 1, c.close_inset);
        // With a padding of 12 the two right edges are 9 px apart. Taking off the 1 px border
        // leaves the expected 8.
        EXPECT_FLOAT_EQ((box.right() - close.right()).value - 1, c.close_inset);
    }
}

TEST(Root, OneOverlayIsPaintedForTheStack) {
    struct Case {
        bool lower, upper;
        int painted;
    };
    // Two dialogs that both want an overlay share a single one, so the page is not darkened twice.
    // One is still painted when only the lower dialog asks for it.
    for (const Case& c : {Case{true, true, 1}, Case{true, false, 1}, Case{false, false, 0}}) {
        RootWindow f;
        f.open([on = c.lower](Dialog d, pui::Window&, pui::App&) { return std::move(d).overlay(on); });
        f.open([on = c.upper](Dialog d, pui::Window&, pui::App&) { return std::move(d).overlay(on); });
        // Lets the opening animations finish, since the count below compares the overlay colour
        // exactly.
        f.cx.advance_clock(300ms);
        f.cx.run_until_parked();
        const pui::Hsla overlay = quenril::Theme::global(f.cx.app()).colors.overlay;
        // The overlay fills the whole layer of the dialog, so a quad counts only if it has these
        // bounds as well as the overlay colour.
        const auto window = f.cx.bounds_of(f.window, "layer-0/fade-in/dialog");
        int painted = 0;
        for (const auto& q : primitives_of<pui::Quad>(f.cx.scene(f.window)))
            painted += q.bounds == window && q.background == overlay;
        EXPECT_EQ(painted, c.painted);
    }
}

TEST(Root, NotificationsShowAboveDialogs) {
    RootWindow f;
    f.open([](Dialog d, pui::Window&, pui::App&) { return std::move(d).title("Settings"); });
    (void)f.cx.app().update_window(f.window, [](pui::Window& w, pui::App& app) {
        quenril::push_window_notification(
            quenril::Notification::make().title("Price alert triggered").message("BTC/USDT above 64 000"), w, app);
    });
    f.cx.run_until_parked();
    const std::string dump = f.cx.scene_dump(f.window);
    // The dump follows paint order, so a smaller offset means painted earlier and therefore lying
    // underneath.
    EXPECT_LT(dump.find("Settings"), dump.find("Price alert triggered")) << "painted after the dialog";
    // Five seconds until the notification hides itself plus the 150 ms closing phase, after which
    // its text must be gone from the scene.
    f.cx.advance_clock(5150ms);
    f.cx.run_until_parked();
    EXPECT_EQ(f.cx.scene_dump(f.window).find("Price alert triggered"), std::string::npos);
}

TEST(Root, RemSizeFollowsTheThemeFontSize) {
    RootWindow f;
    quenril::Theme::global_mut(f.cx.app()).font_size = 14;
    // The changed font size is taken over when the window draws again, so the test asks for a new
    // frame before reading the rem size.
    f.w().refresh();
    f.cx.run_until_parked();
    EXPECT_FLOAT_EQ(f.w().rem_size().value, 14.0f);
}

// A sheet whose close handler counts, opened at `placement` (after its slide, unless `settle` is off).
struct SheetFixture : RootWindow {
    // Counted by the sheet's close handler. Tests expect exactly 1 after a closing action and 0
    // otherwise.
    int closed = 0;
    // With settle on, the clock moves 150 ms and the sheet is measured at its resting place. With
    // it off, no time passes and the sheet is still where its slide begins.
    void open_sheet(quenril::SheetPlacement placement, bool settle = true) {
        (void)cx.app().update_window(window, [&](pui::Window& window, pui::App& app) {
            Root::update_in_window(window, app, [&](Root& root, pui::Window& window, pui::Context<Root>& rcx) {
                root.open_sheet(
                    [this](quenril::Sheet s, pui::Window&, pui::App&) {
                        return std::move(s)
                            .title("Filters")
                            .child("Only BTC")
                            .on_close([this](const pui::ClickEvent&, pui::Window&, pui::App&) { ++closed; });
                    },
                    placement, window, rcx);
            });
        });
        cx.run_until_parked();
        if (!settle) return;
        cx.advance_clock(150ms);
        cx.run_until_parked();
    }
    bool is_open() { return Root::read(w(), cx.app()).active_sheet().has_value(); }
};

TEST(Root, SheetSlidesInAtItsEdge) {
    using P = quenril::SheetPlacement;
    struct Case {
        P placement;
        pui::Bounds<pui::Pixels> bounds;  // after the slide; the overlay starts 34 px down
    };
    // The sheet is 350 px deep at whichever edge it sits. On the right it starts at 1000 - 350 =
    // 650 and is 800 - 34 = 766 high; at the bottom it starts at 800 - 350 = 450.
    const Case cases[] = {
        {P::Right, {{px(650), px(34)}, {px(350), px(766)}}},
        {P::Left, {{px(0), px(34)}, {px(350), px(766)}}},
        {P::Top, {{px(0), px(34)}, {px(1000), px(350)}}},
        {P::Bottom, {{px(0), px(450)}, {px(1000), px(350)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.placement));
        SheetFixture f;
        f.open_sheet(c.placement);
        EXPECT_EQ(f.cx.bounds_of(f.window, "sheet"), c.bounds);
    }
    SheetFixture f;
    f.open_sheet(P::Right, false);
    // The resting position is 650, so before the slide the sheet stands at 650 + 100 = 750.
    EXPECT_FLOAT_EQ(f.cx.bounds_of(f.window, "sheet").origin.x.value, 750.0f) << "starts 100 px beyond its edge";
}

TEST(Root, SheetClosesAndGivesTheFocusBack) {
    enum class By { Close, Escape, OverlayLeft, OverlayRight, Inside };
    for (By by : {By::Close, By::Escape, By::OverlayLeft, By::OverlayRight, By::Inside}) {
        SCOPED_TRACE(static_cast<int>(by));
        SheetFixture f;
        f.focus('a');
        f.open_sheet(quenril::SheetPlacement::Right);
        // Opening the sheet must take the focus away from the field, otherwise the check for its
        // return would prove nothing.
        EXPECT_FALSE(f.focused(f.field('a')));
        switch (by) {
            case By::Close: f.cx.simulate_click_on(f.window, "sheet/close"); break;
            case By::Escape: f.cx.simulate_keystrokes(f.window, "escape"); break;
            // The sheet covers the window from x = 650, so a press at x = 20 lands on the overlay.
            case By::OverlayLeft: f.cx.simulate_click(f.window, {px(20), px(400)}); break;
            case By::OverlayRight: f.cx.simulate_click(f.window, {px(20), px(400)}, pui::MouseButton::Right); break;
            case By::Inside: f.cx.simulate_click_on(f.window, "sheet-content"); break;
        }
        // A right press on the overlay and a click inside the sheet leave it open. The close
        // handler then stays uncalled and the field does not get the focus back.
        const bool closes = by != By::OverlayRight && by != By::Inside;
        EXPECT_EQ(f.is_open(), !closes);
        EXPECT_EQ(f.closed, closes ? 1 : 0);
        EXPECT_EQ(f.focused(f.field('a')), closes);
        EXPECT_EQ(f.page.read(f.cx.app()).presses, 0) << "nothing beneath the overlay is pressed";
    }
}

TEST(Root, DialogAndSheetContentScrollsUnderAScrollbar) {
    // Sixty rows of 30 px make 1800 px, far more than the 400 px dialog or the 766 px sheet can
    // show, so both have to scroll. The parameter is generic because the same rows go into a
    // Dialog and a Sheet. The lambda stands outside both blocks and so outlives the windows whose
    // builders refer to it.
    auto rows = [](auto panel) {
        for (int i = 0; i < 60; ++i) panel = std::move(panel).child(pui::div().h(px(30)).child("Fill " + std::to_string(i)));
        return panel;
    };
    {
        SCOPED_TRACE("dialog");
        RootWindow f;
        f.open([&](Dialog d, pui::Window&, pui::App&) { return rows(std::move(d).h(px(400))); });
        f.cx.advance_clock(300ms);
        f.cx.run_until_parked();
        EXPECT_TRUE(thumb_after_wheel(f.cx, f.window, "slide-down/0", -100.0f));
    }
    {
        SCOPED_TRACE("sheet");
        // The sheet is opened by hand below, because the fixture's open_sheet() always shows its
        // own fixed content.
        SheetFixture f;
        (void)f.cx.app().update_window(f.window, [&](pui::Window& window, pui::App& app) {
            Root::update_in_window(window, app, [&](Root& root, pui::Window& window, pui::Context<Root>& rcx) {
                root.open_sheet([&](quenril::Sheet s, pui::Window&, pui::App&) { return rows(std::move(s)); },
                                quenril::SheetPlacement::Right, window, rcx);
            });
        });
        f.cx.advance_clock(150ms);
        f.cx.run_until_parked();
        EXPECT_TRUE(thumb_after_wheel(f.cx, f.window, "sheet", -100.0f));
    }
}

// Opened directly as the window's view, with no Root around it.
struct Plain {
    pui::AnyElement render(pui::Window&, pui::Context<Plain>&) { return pui::into_any_element(pui::div()); }
};

TEST(RootDeathTest, WindowWithoutARootStops) {
    pui::TestAppContext cx;
    auto [window, view] = cx.open_window<Plain>({px(100), px(100)}, [](pui::Context<Plain>&) { return Plain{}; });
    // A death test runs its statement in a child process, so the window is still usable here for
    // the second check. Both ways in, reading the root and pushing a notification, must stop with
    // the same message.
    EXPECT_DEATH((void)Root::read(cx.window(window), cx.app()), "BUG: window first layer should be a quenril::Root.");
    EXPECT_DEATH(quenril::push_window_notification(quenril::Notification::make(), cx.window(window), cx.app()),
                 "BUG: window first layer should be a quenril::Root.");
}

}  // namespace
