/*
 * Checks the notification list through its whole life: order and replacement, placement in the
 * window, icons by kind, timed closing and a window that goes away early. The Fixture opens a page
 * that shows the list, pushes notifications through a window update and moves the test clock by
 * hand, so timers expire at exact milliseconds. Tests read the state back as (message, closing)
 * pairs or from the painted scene.
 */
#include <gtest/gtest.h>

#include "platform/log/capture.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/notification.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"

namespace {

using namespace widgets_test;
using namespace std::chrono_literals;
using pui::px;

// An empty tag: only its type goes into the key, next to the name.
struct Alerts {};

// The name also serves as the element id by which the tests find the card in the window.
quenril::NotificationKey key(const char* name) { return {typeid(Alerts), pui::ElementId(name)}; }

// A window showing its notification list over an empty page.
struct Page {
    pui::Entity<quenril::NotificationList> list;
    pui::AnyElement render(pui::Window&, pui::Context<Page>&) {
        return pui::into_any_element(pui::div().size_full().child(pui::AnyView(list)));
    }
};

// The order of the members matters. They are initialised from top to bottom, and open() uses cx
// and assigns window while page is being initialised, so both must stand before page.
struct Fixture {
    pui::TestAppContext cx;
    pui::WindowId window;
    pui::Entity<Page> page;

    // `top`: the height of the window's own title bar.
    explicit Fixture(float top = 0) : window(), page(open(top)) {}

    pui::Entity<Page> open(float top) {
        use_dark_theme(cx.app());
        auto [w, view] = cx.open_window<Page>({px(800), px(600)}, [top](pui::Context<Page>& pcx) {
            return Page{pcx.new_entity<quenril::NotificationList>([top](auto&) { return quenril::NotificationList(px(top)); })};
        });
        // Stored here because the constructor keeps only the view that open() returns.
        window = w;
        return view;
    }
    pui::Entity<quenril::NotificationList> list() { return page.read(cx.app()).list; }
    // Pushing needs both the window and the app, hence the update inside an update. The run
    // afterwards lets the list settle before a test looks at it.
    void push(quenril::Notification n) {
        (void)cx.app().update_window(window, [&](pui::Window& w, pui::App& app) {
            list().update(app, [&](quenril::NotificationList& l, auto& lcx) { l.push(std::move(n), w, lcx); });
        });
        cx.run_until_parked();
    }
    // (message, closing) of each entry, oldest first.
    std::vector<std::pair<std::string, bool>> entries() {
        // An entry without a message appears with an empty string.
        std::vector<std::pair<std::string, bool>> out;
        for (const auto& n : list().read(cx.app()).notifications())
            out.emplace_back(n.read(cx.app()).message().value_or(""), n.read(cx.app()).closing());
        return out;
    }
    // Moving the clock makes timers due, and the run that follows lets their tasks finish before
    // the next check.
    void advance(pui::Duration d) {
        cx.advance_clock(d);
        cx.run_until_parked();
    }
};

using Entries = std::vector<std::pair<std::string, bool>>;

TEST(Notifications, EqualIdReplacesAtTheBackAndTheStackIsDrawnTopRight) {
    Fixture f;
    f.push(quenril::Notification::make().id(key("btc")).title("Price alert triggered").message("BTC above 50000").kind(1));
    f.push(quenril::Notification::make().id(key("eth")).message("ETH below 2000").kind(2));
    // Same id as the first push: the old "btc" entry goes and the new one joins at the back, which
    // leaves "eth" in front.
    f.push(quenril::Notification::make().id(key("btc")).title("Price alert triggered").message("BTC above 51000").kind(1));
    EXPECT_EQ(f.entries(), (Entries{{"ETH below 2000", false}, {"BTC above 51000", false}}));

    EXPECT_EQ(f.cx.text_of(f.window, "btc"), "Price alert triggered BTC above 51000");
    EXPECT_EQ(f.cx.text_of(f.window, "eth"), "ETH below 2000");
    const auto eth = f.cx.bounds_of(f.window, "eth");
    const auto btc = f.cx.bounds_of(f.window, "btc");
    // The stack keeps 16 px from the top and right edges, so its right side lies at 800 - 16 =
    // 784. Cards are 8 px apart, with the older one on top.
    EXPECT_FLOAT_EQ(eth.origin.y.value, 16.0f);
    EXPECT_FLOAT_EQ((eth.origin.x + eth.size.width).value, 800.0f - 16.0f);
    EXPECT_FLOAT_EQ(btc.origin.y.value, (eth.origin.y + eth.size.height).value + 8.0f);

    // Fresh notifications never collide.
    (void)f.cx.app().update_window(f.window, [&](pui::Window& w, pui::App& app) {
        f.list().update(app, [&](quenril::NotificationList& l, auto& lcx) {
            // None of these has an id, and none may replace another: 1000 new entries plus the two
            // already there make 1002.
            for (int i = 0; i < 1000; ++i) l.push(quenril::Notification::make().message("n"), w, lcx);
        });
    });
    EXPECT_EQ(f.entries().size(), 1002u);
}

// The kinds are the price alerts' directions; the terminal's own notices carry none and report a
// failure, so they must never show a price arrow.
TEST(Notifications, EachCardIsMarkedForItsKind) {
    Fixture f;
    const auto& c = quenril::Theme::global(f.cx.app()).colors;
    struct Case {
        const char* id;
        std::optional<std::uint8_t> kind;
        const char* icon;
        pui::Hsla color;
    };
    const Case cases[] = {
        {"rising or neutral alert", 1, "icons/arrow-up.svg", c.bullish},
        {"falling alert", 2, "icons/arrow-down.svg", c.bearish},
        {"error", std::nullopt, "icons/triangle-alert.svg", c.danger},
    };
    for (const Case& row : cases) {
        auto n = quenril::Notification::make().id(key(row.id)).message(row.id);
        // For the "error" case kind() is not called at all, since having no kind is what is being
        // tested.
        f.push(row.kind ? std::move(n).kind(*row.kind) : std::move(n));
    }
    const auto icons = primitives_of<pui::SvgPrimitive>(f.cx.scene(f.window));
    for (const Case& row : cases) {
        const auto card = f.cx.bounds_of(f.window, row.id);
        std::vector<std::pair<std::string, pui::Hsla>> marks;
        // An icon belongs to the card that contains its centre. Comparing the whole list below
        // also catches a missing or an additional icon.
        for (const auto& svg : icons)
            if (card.contains(svg.bounds.center())) marks.emplace_back(svg.path, svg.color);
        EXPECT_EQ(marks, (std::vector<std::pair<std::string, pui::Hsla>>{{row.icon, row.color}})) << row.id;
    }
}

TEST(Notifications, AWindowsTitleBarStaysUncovered) {
    Fixture f(38);
    f.push(quenril::Notification::make().id(key("btc")).message("BTC above 50000").kind(1));
    const auto btc = f.cx.bounds_of(f.window, "btc");
    // The title bar height is added to the usual gap, 38 + 16 = 54, while the distance from the
    // right edge stays the same.
    EXPECT_FLOAT_EQ(btc.origin.y.value, 38.0f + 16.0f);
    EXPECT_FLOAT_EQ((btc.origin.x + btc.size.width).value, 800.0f - 16.0f);
}

TEST(Notifications, CloseAtFiveSecondsAndGo150MsLater) {
    Fixture f;
    f.push(quenril::Notification::make().id(key("a")).message("a"));
    f.push(quenril::Notification::make().id(key("kept")).message("kept").auto_hide(false));
    f.advance(2s);
    // The replacement's own timer starts now; the replaced one's dismissal touches nothing.
    f.push(quenril::Notification::make().id(key("a")).message("a2"));
    // Five seconds have now passed since the first "a". Its replacement arrived at 2 s and is due
    // at 7 s, so nothing may be closing yet.
    f.advance(3s);
    EXPECT_EQ(f.entries(), (Entries{{"kept", false}, {"a2", false}}));
    // Stops at 6.999 s, one millisecond before the replacement is due.
    f.advance(2s - 1ms);
    EXPECT_EQ(f.entries(), (Entries{{"kept", false}, {"a2", false}}));
    f.advance(1ms);
    EXPECT_EQ(f.entries(), (Entries{{"kept", false}, {"a2", true}}));
    // Half of the 150 ms for which a closing card stays in the list.
    f.advance(75ms);
    // Half way through the closing phase the card is half faded.
    bool half_faded = false;
    for (const auto& q : primitives_of<pui::Quad>(f.cx.scene(f.window)))
        if (q.background.a > 0 && std::abs(q.background.a - 0.5f * quenril::Theme::global(f.cx.app()).colors.popover.a) < 0.02f)
            half_faded = true;
    EXPECT_TRUE(half_faded);
    // 149 ms into closing the entry still counts, and the next millisecond removes it.
    f.advance(74ms);
    EXPECT_EQ(f.entries().size(), 2u);
    f.advance(1ms);
    EXPECT_EQ(f.entries(), (Entries{{"kept", false}}));
    // Far beyond the five seconds, an entry with auto_hide(false) is still there.
    f.advance(60s);
    EXPECT_EQ(f.entries(), (Entries{{"kept", false}}));
}

TEST(Notifications, SecondDismissalDuringClosingChangesNothing) {
    Fixture f;
    f.push(quenril::Notification::make().id(key("a")).message("a").auto_hide(false));
    // Takes the front entry, which exists for both calls because a closing notification stays in
    // the list until its 150 ms are over.
    auto dismiss = [&] {
        (void)f.cx.app().update_window(f.window, [&](pui::Window& w, pui::App& app) {
            f.list().read(app).notifications().front().update(app,
                                                              [&](quenril::Notification& n, auto& ncx) { n.dismiss(w, ncx); });
        });
        f.cx.run_until_parked();
    };
    dismiss();
    f.advance(100ms);
    // If this second call restarted the closing phase, the entry would last until 250 ms. It has
    // to be gone at 150 ms, counted from the first call.
    dismiss();
    f.advance(50ms);
    EXPECT_TRUE(f.entries().empty());
}

TEST(Notifications, AutoHideAfterTheWindowClosedLogsTheFailure) {
    // Created before the window, so that it is already capturing when the timer fires.
    platform::log::Capture log;
    Fixture f;
    f.push(quenril::Notification::make().message("a"));
    (void)f.cx.app().update_window(f.window, [](pui::Window& w, pui::App& app) { app.remove_window(w.id()); });
    f.cx.run_until_parked();
    // The timer started by the push outlives the window. When it fires there is no window left to
    // update, and that failure must reach the log.
    f.advance(5s);
    EXPECT_TRUE(log.contains("failed to auto hide notification: "));
}

}  // namespace
