/*
 * Runs the sign-in page in a test window against a simulated account service, and checks its
 * texts, its state and the events it sends to its owner. The browser sign-in and the opening of
 * links are passed in as functions, so a test can hold them, fail them or play the browser itself.
 * Sign-ins end in the background, so a test waits for the page's loading state to clear before it
 * reads the result. The last two tests cover the size limits of the layout.
 */
#include "src/components/pages/login_page.hpp"

#include "platform/net/http_transport.hpp"
#include "platform/ui/testing/eventually.hpp"
#include "src/components/ui/text_fields.hpp"
#include "src/data/auth/session_service.hpp"
#include "tests/quenril/src/widgets/widget_host.hpp"
#include "tests/support/account_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvane::ui {
namespace {

namespace pui = platform::ui;
using platform::ui::eventually;
using pui::px;

// The page as the main view holds it, with the events it heard.
struct LoginHost {
    pui::Entity<LoginPage> page;
    std::vector<LoginEvent> events;
    pui::Subscription subscription;

    LoginHost(pui::Entity<LoginPage> p, pui::Context<LoginHost>& cx) : page(std::move(p)) {
        // Subscribes through the member, since the parameter has been moved from by now. The
        // subscription is kept with the host, so the events of the whole test are collected in
        // order.
        subscription = cx.subscribe<LoginEvent>(page, [](LoginHost& host, const pui::Entity<LoginPage>&, const LoginEvent& e,
                                                         pui::Context<LoginHost>&) { host.events.push_back(e); });
    }
    pui::AnyElement render(pui::Window&, pui::Context<LoginHost>&) { return pui::into_any_element(page); }
};

class LoginPageTest : public data::testing::AccountTest {
protected:
    // The page is made before its window and then handed to the host, which shows it as its only
    // content. The default size is wide enough for the hero and the wide panel.
    void open(LoginServices services, pui::Size<pui::Pixels> size = {px(1280), px(800)}) {
        auto page =
            cx.app().new_entity<LoginPage>([&](pui::Context<LoginPage>&) { return LoginPage(client(), std::move(services)); });
        auto [w, h] = widgets_test::open_in_root<LoginHost>(cx, pui::WindowOptions{.bounds = pui::Bounds<pui::Pixels>{{}, size}},
                                                            [&](pui::Context<LoginHost>& hcx) { return LoginHost(page, hcx); });
        window = w;
        host = h;
    }
    // Follows the host to the page on each call, so the conditions given to settles see the
    // current state.
    const LoginPage& page() { return host->read(cx.app()).page.read(cx.app()); }
    const std::vector<LoginEvent>& events() { return host->read(cx.app()).events; }
    // Sets the value directly, with no focus needed, and replaces what was there: the right
    // password later takes the place of "wrong". True picks the email field, false the password
    // field.
    void type(bool email, std::string_view text) {
        const auto& p = page();
        update_input_value(email ? *p.email_input : *p.password_input, text, cx.window(window), cx.app());
        cx.run_until_parked();
    }
    bool settles(auto condition) {
        return eventually([&] {
            // A background result reaches the page only when the app's queue runs, so it is run
            // before each look.
            cx.run_until_parked();
            return condition();
        });
    }

    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<LoginHost>> host;
};

// A browser sign-in that waits until the test lets it end, then reports what a cancelled or
// timed-out wait reports; it counts its starts.
struct HeldBrowser {
    // Shared because the sign-in function takes its own copies and runs while the test goes on: a
    // release through this object reaches a wait already under way, and the counter outlives
    // neither side too early.
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);

    LoginServices services() const {
        LoginServices s;
        s.browser_sign_in = [released = released, started = started](
                                data::ApiClient, data::CancelFlag flag) -> tl::expected<data::AuthSession, data::AppError> {
            ++*started;
            // Ends the wait even when a test stops before the release, so no thread is left
            // looping.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!released->load() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The flag is read only after the wait. A cancel made at any time during it gives the
            // cancelled error; without one the result is a timeout.
            if (flag->load()) return tl::unexpected(data::AppError::auth("Sign in cancelled"));
            return tl::unexpected(data::sign_in_timeout_error());
        };
        return s;
    }
    void release() const { released->store(true); }
};

TEST_F(LoginPageTest, TwoQuickGoogleClicksStartOneSignInAndCancelIt) {
    HeldBrowser browser;
    open(browser.services());
    cx.simulate_click_on(window, "google-login-btn");
    EXPECT_EQ(cx.text_of(window, "google-login-btn"), "Cancel sign in");
    EXPECT_EQ(cx.text_of(window, "login-btn"), "Signing in...");
    EXPECT_EQ(cx.text_of(window, "login-status"), "Connecting to Google in browser...");
    // "Sign in" does nothing while the browser sign-in runs.
    cx.simulate_click_on(window, "login-btn");
    // Both fields are empty, so a click that was acted on would have brought the message asking
    // for email and password.
    EXPECT_FALSE(page().error_message);

    // The same button now cancels. The page stays loading until the wait itself returns, which is
    // why the status first says it is cancelling.
    cx.simulate_click_on(window, "google-login-btn");
    EXPECT_EQ(cx.text_of(window, "login-status"), "Cancelling sign in...");

    browser.release();
    ASSERT_TRUE(settles([&] { return !page().is_loading; }));
    EXPECT_EQ(cx.text_of(window, "login-status"), "Sign in cancelled.");
    EXPECT_FALSE(page().is_browser_signing_in);
    // A flag kept from this attempt would already be set when the next one starts.
    EXPECT_FALSE(page().browser_cancel_flag);
    EXPECT_EQ(cx.text_of(window, "google-login-btn"), "Continue with Google");
    // The second click did not start a sign-in of its own.
    EXPECT_EQ(browser.started->load(), 1);
    EXPECT_TRUE(events().empty());
}

TEST_F(LoginPageTest, ABrowserSignInThatCompletesSignsIn) {
    // Names the account the simulated service signs in when its page is fetched.
    sim.set_browser_user("trader@example.com");
    LoginServices services;
    services.browser_sign_in = [](data::ApiClient client, data::CancelFlag flag) {
        data::BrowserSignInOptions options;
        // Plays the browser: the service's sign-in page calls the terminal back.
        options.opener = [](std::string_view url) -> tl::expected<void, std::string> {
            platform::net::HttpTransport browser;
            // Fetching the address is all a real browser would have to do here. A failed fetch is
            // passed on as the error of opening the browser.
            auto page = browser.send_blocking({.url = std::string(url)});
            if (!page) return tl::unexpected(page.error().message);
            return {};
        };
        // Shorter than a real wait, so a callback that never comes fails the test soon.
        options.timeout = std::chrono::seconds(5);
        return data::sign_in_with_browser(client, std::move(flag), options);
    };
    open(std::move(services));
    cx.simulate_click_on(window, "google-login-btn");
    ASSERT_TRUE(settles([&] { return !page().is_loading; }));
    // Comparing the whole list also rules out a second event.
    EXPECT_EQ(events(), std::vector<LoginEvent>{LoginEvent::SignedIn});
    // Its "Signed in with Google!" is gone from the page the next sign-out shows.
    EXPECT_FALSE(page().status_message);
    ASSERT_TRUE(client().session());
}

TEST_F(LoginPageTest, PasswordSignInRefusesEmptyFieldsShowsFailuresAndSignsInOnce) {
    open({});
    // Only the password is filled in, so the refusal comes from the empty email.
    type(false, "secret-pw");
    focus_input(*page().password_input, cx.window(window), cx.app());
    // Enter in the password field has to submit just as the button does.
    cx.simulate_keystrokes(window, "enter");
    EXPECT_EQ(cx.text_of(window, "login-error"), "Please enter both email and password.");
    EXPECT_FALSE(page().is_loading);

    type(true, "trader@example.com");
    type(false, "wrong");
    cx.simulate_click_on(window, "login-btn");
    ASSERT_TRUE(settles([&] { return !page().is_loading; }));
    ASSERT_TRUE(page().error_message);
    // The message comes from the failed request, so the test compares the label with the page's
    // own text and does not fix the wording.
    EXPECT_EQ(cx.text_of(window, "login-error"), *page().error_message);
    EXPECT_FALSE(page().status_message);
    EXPECT_TRUE(events().empty());

    type(false, "secret-pw");
    // Shown on purpose, so that finding it masked at the end proves the page hid it again.
    page().password_input->update(cx.app(), [](quenril::input::InputState& s, auto& icx) { s.unmask(icx); });
    ASSERT_FALSE(page().password_input->read(cx.app()).masked);
    // A second submit while the sign-in runs starts nothing.
    host->read(cx.app()).page.update(cx.app(), [](LoginPage& p, pui::Context<LoginPage>& pcx) {
        // Both calls are made within one update, with no queued work between them. The second is
        // refused only if the first sets the loading state at once, before its request is sent.
        p.submit_password_sign_in(pcx);
        EXPECT_TRUE(p.is_loading);
        p.submit_password_sign_in(pcx);
    });
    ASSERT_TRUE(settles([&] { return !page().is_loading; }));
    EXPECT_FALSE(page().error_message);
    EXPECT_EQ(events(), std::vector<LoginEvent>{LoginEvent::SignedIn});
    // One request with the wrong password and one with the right one. The empty form sent none,
    // and a repeated submit would make it three.
    EXPECT_EQ(sim.count("POST", "/api/auth/login"), 2);
    ASSERT_TRUE(client().session());
    EXPECT_EQ(client().session()->email, "trader@example.com");
    // The page a sign-out comes back to keeps the email but no password (masked again even when
    // the trader had shown it) and no success text.
    EXPECT_FALSE(page().status_message);
    EXPECT_EQ(page().email_input->read(cx.app()).value(), "trader@example.com");
    EXPECT_EQ(page().password_input->read(cx.app()).value(), "");
    EXPECT_TRUE(page().password_input->read(cx.app()).masked);
}

TEST_F(LoginPageTest, GuestButtonContinuesAndCancelsARunningBrowserSignIn) {
    HeldBrowser browser;
    open(browser.services());
    cx.simulate_click_on(window, "guest-btn");
    // With no sign-in running, the guest button only sends its event and shows no status.
    EXPECT_EQ(events(), std::vector<LoginEvent>{LoginEvent::ContinueAsGuest});
    EXPECT_FALSE(page().status_message);

    cx.simulate_click_on(window, "google-login-btn");
    cx.simulate_click_on(window, "guest-btn");
    EXPECT_EQ(cx.text_of(window, "login-status"), "Cancelling sign in...");
    // The second guest event is sent at once, while the cancelled sign-in is still waiting for the
    // browser.
    EXPECT_EQ(events().size(), 2u);
    browser.release();
    ASSERT_TRUE(settles([&] { return !page().is_browser_signing_in; }));
    // The late end of the sign-in changes the status text, although the guest has already gone on.
    EXPECT_EQ(page().status_message, "Sign in cancelled.");
}

TEST_F(LoginPageTest, RegistrationThatCannotOpenTheBrowserKeepsTheProgressText) {
    LoginServices services;
    // Fails at once, so the error is there right after the click and no wait is needed.
    services.open_url = [](std::string_view) -> tl::expected<void, std::string> {
        return tl::unexpected(std::string("no browser"));
    };
    open(std::move(services));
    cx.simulate_click_on(window, "signup-btn");
    EXPECT_EQ(cx.text_of(window, "login-error"),
              "Could not open browser: Authentication failed: Failed to open browser: no browser");
    // The failure adds its error below and leaves the status as it was.
    EXPECT_EQ(cx.text_of(window, "login-status"), "Opening registration in your browser...");
    EXPECT_FALSE(page().is_loading);
}

TEST_F(LoginPageTest, WidthAndHeightClasses) {
    struct Case {
        float width, height;
        bool hero;
        // Zero stands for a panel as wide as the page.
        float panel_width;
        float gap;
    };
    open({});
    // The sizes stand in pairs around each limit: 999 and 1000 wide for the hero, 1119 and 1120
    // for a panel of 460 or 520, 699 and 700 high for a gap of 16 or 20.
    for (const Case& c : {Case{999, 800, false, 0, 20}, Case{1000, 800, true, 460, 20}, Case{1119, 800, true, 460, 20},
                          Case{1120, 800, true, 520, 20}, Case{1280, 699, true, 520, 16}, Case{1280, 700, true, 520, 20}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        cx.platform_window(window).resize({px(c.width), px(c.height)});
        // The bounds read below come from the last layout, so the window has to be laid out again
        // at its new size first.
        cx.refresh(window);
        cx.run_until_parked();
        EXPECT_EQ(cx.text_of(window, "login_page_fullscreen").find("All your markets") != std::string::npos, c.hero);
        // Narrow: the panel fills the page.
        const auto page_width = cx.bounds_of(window, "login_page_fullscreen").size.width;
        EXPECT_EQ(cx.bounds_of(window, "login-panel").size.width, c.panel_width ? px(c.panel_width) : page_width);
        // The form starts with the name only when the hero is not there to show it.
        EXPECT_EQ(cx.text_of(window, "login-form").starts_with("Orvane"), !c.hero);
        const auto title = cx.bounds_of(window, "login-title");
        // Measured from the bottom of the title to the top of the button, so the title's own
        // height does not count.
        EXPECT_EQ(cx.bounds_of(window, "google-login-btn").origin.y - title.bottom(), px(c.gap));
    }
}

TEST(LoginLayout, HeroScale) {
    struct Case {
        float width, height, t;
    };
    // The values fit the smaller of (width - panel - 480) / 420 and (height - 518) / 320, kept
    // within 0 and 1. For 1280x720 that is 280 / 420 = 0.667 against 202 / 320 = 0.63125, so the
    // height decides. At 1120 the panel grows from 460 to 520, and the value drops from 179 / 420
    // to 120 / 420 although the window is wider.
    for (const Case& c : {Case{1420, 838, 1}, Case{1000, 518, 0}, Case{1280, 720, 0.63125f}, Case{1119, 900, 0.42619f},
                          Case{1120, 900, 0.28571f}, Case{5000, 5000, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        // The expected fractions are rounded to five places, so they are compared with a
        // tolerance.
        EXPECT_NEAR(login_layout(c.width, c.height).t, c.t, 1e-4);
    }
}

}  // namespace
}  // namespace orvane::ui
