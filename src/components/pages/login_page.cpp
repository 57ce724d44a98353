/*
 * Draws the sign-in page and runs its four ways on: browser sign-in, email and password,
 * registration in the browser, and guest. A click or Enter sets the page's loading flags and
 * messages; the sign-ins then run as jobs whose results come back through a spawned task to a
 * `finish_` method, which clears the flags, sets a message and, on success, emits
 * `LoginEvent::SignedIn`. `is_loading` is shared by both sign-ins and registration, so one of them
 * runs at a time. Drawing starts with `ensure_inputs`, since the form dereferences the two inputs
 * it creates, and takes its sizes from `login_layout`.
 */
#include "src/components/pages/login_page.hpp"

#include "platform/ui/runtime_join.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/data/auth/session_service.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace orvane::ui {

namespace pui = platform::ui;
using pui::px;
using pui::rems;
using quenril::input::InputEvent;
using quenril::input::InputState;

namespace {

// The title bar above the page takes this much of the window's height.
constexpr float kTitleBarHeight = 38;

// One row of the hero's feature list. The pointers are to string literals, which live as long as
// the program, so nothing here owns or frees them.
struct Feature {
    const char* icon;
    const char* title;
    const char* description;
};
// Drawn in this order by `hero`. The count is part of the type: a fourth row needs a 4 here, and a
// count larger than the rows given would leave null pointers, which `wrapping_text` would turn
// into a `std::string`.
constexpr std::array<Feature, 3> kFeatures{{
    {"icons/chart-candlestick.svg", "Live Market Charts",
     "Track price action with clean candlestick charts and customizable visual indicators."},
    {"icons/globe.svg", "Multiple Exchanges", "Follow trading pairs seamlessly across Binance, OKX, Bybit, Kraken, and more."},
    {"icons/layout-dashboard.svg", "Customizable Layouts",
     "Split your screens, organize watchlists, and build the perfect trading workspace."},
}};

// `size` is in pixels, not rems, so an icon keeps its size when the rem-sized text beside it
// scales.
quenril::Icon icon_at(const char* path, pui::Hsla color, float size) {
    return quenril::Icon::blank().with_path(path).with_text_color(color).with_size(quenril::ComponentSize::px(size));
}

// A text that wraps inside its column.
pui::Div wrapping_text(std::string text, float size, pui::Hsla color) {
    // `min_w(0)` lets a flex item get narrower than its text; without it the longest line would
    // set the width and the text would push its column wider instead of wrapping.
    return pui::div().w_full().min_w(px(0)).whitespace_normal().text_size(px(size)).text_color(color).child(std::move(text));
}

// One colour gives the whole banner: full strength for icon and text, 10% for the fill and 35% for
// the border. `rem` goes to `icon_at` as the icon's size in pixels; both callers pass 16. The icon
// does not shrink, and the message wraps in the width that is left.
pui::Div banner(const std::string& message, const char* icon, pui::Hsla color, float rem) {
    return pui::div()
        .w_full()
        .min_w(px(0))
        .flex()
        .flex_row()
        .items_center()
        .gap(px(8))
        .p_y(px(8))
        .p_x(px(12))
        .rounded(px(8))
        .bg(color.opacity(0.10f))
        .border_1()
        .border_color(color.opacity(0.35f))
        .child(pui::div().flex_none().child(icon_at(icon, color, rem)))
        .child(pui::div().flex_1().min_w(px(0)).whitespace_normal().text_size(rems(0.75f)).text_color(color).child(message));
}

}  // namespace

// Turns the window's size into the page's measures. `t` runs from 0 (tightest) to 1 (roomiest) and
// scales the hero; the sign-in panel uses the other fields. A 1280 by 720 window is wide with a
// 520 panel, so the hero has 760: the width gives (760 - 480) / 420 = 0.67, the height (720 - 38 -
// 480) / 320 = 0.63, and `t` is 0.63, with padding 36 and gap 20.
LoginLayout login_layout(float width, float height) {
    LoginLayout layout;
    layout.wide = width >= 1000;
    // The panel widens in one step, so the hero narrows there: at 1119 it has 659, at 1120 it has
    // 600, and the width's share of `t` falls from 0.43 to 0.29.
    layout.panel_width = width >= 1120 ? 520 : 460;
    const float hero_width = layout.wide ? std::max(width - layout.panel_width, 0.0f) : width;
    // Reaches 0 at a hero width of 480 and 1 at 900; the clamp holds it there beyond both ends, so
    // sizes computed from it stay within their designed range.
    const float tw = std::clamp((hero_width - 480) / 420, 0.0f, 1.0f);
    // Reaches 0 at a window height of 518 and 1 at 838, the title bar included.
    const float th = std::clamp((height - kTitleBarHeight - 480) / 320, 0.0f, 1.0f);
    // The scarcer direction decides: a very wide but low window still gets the tight sizes, as its
    // height could not hold the large ones.
    layout.t = std::min(tw, th);
    const bool tall = height >= 700;
    layout.padding = tall ? 36 : 24;
    layout.gap = tall ? 20 : 16;
    return layout;
}

LoginPage::LoginPage(data::ApiClient client, LoginServices services)
    : api_client(std::move(client)), services_(std::move(services)) {}

// Creates the inputs on the first draw, because they need a window, which the constructor does not
// get. Later draws find them set and keep what was typed. It also does the clean-up a finished
// sign-in asked for, which needs a window too.
void LoginPage::ensure_inputs(pui::Window& window, pui::Context<LoginPage>& cx) {
    if (!email_input)
        email_input = cx.app().new_entity<InputState>(
            [&](InputState::Cx& icx) { return InputState(window, icx).placeholder_text("trader@example.com"); });
    if (!password_input) {
        password_input = cx.app().new_entity<InputState>(
            [&](InputState::Cx& icx) { return InputState(window, icx).placeholder_text("••••••••••••").masked_input(true); });
        // The subscription is made together with the input, inside the same check, so that one
        // press of Enter submits once; subscribing on every draw would add a handler each time. It
        // is kept in a member so that it lasts beyond this call.
        password_events_ = cx.subscribe<InputEvent>(*password_input, [](LoginPage& page, const pui::Entity<InputState>&,
                                                                        const InputEvent& event, pui::Context<LoginPage>& cx) {
            if (event.kind == InputEvent::Kind::PressEnter) page.submit_password_sign_in(cx);
        });
    }
    // Set by both `finish_` methods of a successful sign-in, which have no window to change an
    // input with. Lowering it first makes the clean-up run once. As this comes before the form is
    // built, the success message is gone from this draw on, and a page shown again starts without
    // it. The email is kept.
    if (forget_sign_in) {
        forget_sign_in = false;
        status_message.reset();
        (void)password_input->update(cx, [&](InputState& input, InputState::Cx& icx) {
            input.set_value("", window, icx);
            // The field has a toggle that shows the password, so emptying it is not enough:
            // without masking again, the next password could appear in plain text as it is typed.
            input.mask(icx);
        });
    }
}

// ---- actions -----------------------------------------------------------------------------------

void LoginPage::on_google_button(pui::Context<LoginPage>& cx) {
    // One button both starts and cancels. It tests the same flag that picks its label in
    // `sign_in_panel`, so the label and the action agree.
    if (!is_browser_signing_in) return start_google_sign_in(cx);
    if (!browser_cancel_flag) return;
    // This only asks the job to stop. The loading flags stay up until the job ends and
    // `finish_browser_sign_in` runs, so a new attempt cannot start while the old one is still
    // winding down.
    browser_cancel_flag->store(true);
    status_message = "Cancelling sign in...";
    cx.notify();
}

// Works during loading as well: the guest does not wait for a browser sign-in to end, but raises
// its cancel flag and goes on at once. The flag exists only while such a sign-in runs, so its
// presence is the test.
void LoginPage::on_guest_button(pui::Context<LoginPage>& cx) {
    if (browser_cancel_flag) {
        browser_cancel_flag->store(true);
        status_message = "Cancelling sign in...";
        cx.notify();
    }
    cx.emit(LoginEvent::ContinueAsGuest);
}

// Starts the browser sign-in unless something is already under way. The state is set before the
// job is spawned, so a second click finds `is_loading` up and returns here.
void LoginPage::start_google_sign_in(pui::Context<LoginPage>& cx) {
    if (is_loading || is_browser_signing_in) return;
    is_loading = true;
    is_browser_signing_in = true;
    error_message.reset();
    status_message = "Connecting to Google in browser...";
    // A new flag for each attempt: reusing one would carry an earlier cancel into the next
    // sign-in. It is shared and atomic because the job and the page both hold it, and the page may
    // set it while the job runs.
    browser_cancel_flag = std::make_shared<std::atomic<bool>>(false);
    cx.notify();
    auto job = data::spawn_browser_sign_in(services_.browser_sign_in, api_client, browser_cancel_flag);
    // The task takes its own copy of the flag, as `finish_browser_sign_in` drops the page's, and a
    // weak handle to the page, so that a long wait in the browser does not keep a closed page
    // alive.
    cx.spawn([job = std::move(job), flag = browser_cancel_flag](pui::WeakEntity<LoginPage> self,
                                                                pui::AsyncApp async) mutable -> pui::Task<void> {
          auto joined = pui::join_on_ui(async.foreground_executor(), std::move(job)).keep_running_when_dropped();
          auto outcome = co_await joined;
          // Two layers of failure are made one: the outer `outcome` says whether the job itself
          // could be joined, the inner value whether the sign-in worked. A failed join becomes an
          // auth error, so the page has a single error path.
          tl::expected<data::AuthSession, data::AppError> result =
              outcome ? std::move(*outcome) : tl::unexpected(data::AppError::auth(outcome.error().message));
          // Read after the job has ended, so a cancel pressed at any time during the wait counts.
          const bool cancelled = flag->load();
          (void)self.update(async, [&](LoginPage& page, pui::Context<LoginPage>& cx) {
              page.finish_browser_sign_in(std::move(result), cancelled, cx);
          });
      }).detach();
}

// Ends a browser sign-in, whichever way it went. Both loading flags and the cancel flag are
// dropped first, which turns the button back to "Continue with Google" and lets the other actions
// run again.
void LoginPage::finish_browser_sign_in(tl::expected<data::AuthSession, data::AppError> result, bool cancelled,
                                       pui::Context<LoginPage>& cx) {
    is_loading = false;
    is_browser_signing_in = false;
    browser_cancel_flag.reset();
    // Success is tested before the cancel: if the sign-in completed although the user had pressed
    // cancel, the session counts and the page reports it as signed in.
    if (result) {
        status_message = "Signed in with Google!";
        forget_sign_in = true;
        cx.emit(LoginEvent::SignedIn);
    } else if (cancelled) {
        status_message = "Sign in cancelled.";
    } else {
        error_message = "Google sign in failed: " + result.error().to_string();
        // "Connecting to Google in browser..." or "Cancelling sign in..." may still be standing,
        // and the two banners are drawn independently, so it would show next to the error.
        status_message.reset();
    }
    cx.notify();
}

// Reached from the button and from Enter in the password field. Blank fields are refused here,
// before any job is started and without raising `is_loading`, so the user can correct them and
// submit again at once.
void LoginPage::submit_password_sign_in(pui::Context<LoginPage>& cx) {
    if (is_loading) return;
    // An input that does not exist yet reads as empty text and so ends in the same message as a
    // blank field, instead of dereferencing nothing.
    std::string email = email_input ? email_input->read(cx).value() : std::string();
    std::string password = password_input ? password_input->read(cx).value() : std::string();
    if (email.empty() || password.empty()) {
        error_message = "Please enter both email and password.";
        cx.notify();
        return;
    }
    is_loading = true;
    error_message.reset();
    status_message.reset();
    cx.notify();
    // Both strings are moved into the job, so they must not be read after this line.
    auto job = data::spawn_login_with_password(api_client, std::move(email), std::move(password));
    // The same path as the browser sign-in, without a cancel flag: wait for the job, fold a failed
    // join into an auth error, then update the page through its weak handle.
    cx.spawn([job = std::move(job)](pui::WeakEntity<LoginPage> self, pui::AsyncApp async) mutable -> pui::Task<void> {
          auto joined = pui::join_on_ui(async.foreground_executor(), std::move(job)).keep_running_when_dropped();
          auto outcome = co_await joined;
          tl::expected<data::AuthSession, data::AppError> result =
              outcome ? std::move(*outcome) : tl::unexpected(data::AppError::auth(outcome.error().message));
          (void)self.update(
              async, [&](LoginPage& page, pui::Context<LoginPage>& cx) { page.finish_password_sign_in(std::move(result), cx); });
      }).detach();
}

// Lowers `is_loading` on both outcomes; left up, it would block every later sign-in and
// registration. After a failure `forget_sign_in` stays down, so the typed password remains for
// another try.
void LoginPage::finish_password_sign_in(tl::expected<data::AuthSession, data::AppError> result, pui::Context<LoginPage>& cx) {
    is_loading = false;
    if (result) {
        status_message = "Signed in successfully!";
        forget_sign_in = true;
        cx.emit(LoginEvent::SignedIn);
    } else {
        error_message = result.error().to_string();
    }
    cx.notify();
}

// Shares `is_loading` with the sign-ins, so a click during one of them does nothing, and a second
// click before the deferred step has run does not open a second browser page.
void LoginPage::open_registration(pui::Context<LoginPage>& cx) {
    if (is_loading) return;
    is_loading = true;
    error_message.reset();
    status_message = "Opening registration in your browser...";
    cx.notify();
    // Opening only asks the system to show an address: it runs on the UI thread, after this update.
    cx.defer([](LoginPage& page, pui::Context<LoginPage>& cx) {
        // Runs as a later update of the page, so it takes the page from its parameter instead of
        // capturing `this`.
        page.finish_registration(data::open_signup_page(page.api_client, page.services_.open_url), cx);
    });
}

// Lowers `is_loading` whether or not the browser opened, which frees the sign-in buttons again.
void LoginPage::finish_registration(tl::expected<void, data::AppError> result, pui::Context<LoginPage>& cx) {
    is_loading = false;
    if (result) status_message = "Registration page opened in browser.";
    else error_message = "Could not open browser: " + result.error().to_string();
    cx.notify();
}

// ---- view --------------------------------------------------------------------------------------

pui::AnyElement LoginPage::render(pui::Window& window, pui::Context<LoginPage>& cx) {
    // Has to come first: `sign_in_panel` dereferences both inputs without a check, and it reads
    // the status message that this call may clear.
    ensure_inputs(window, cx);
    const auto size = window.viewport_size();
    const LoginLayout layout = login_layout(size.width.value, size.height.value);
    const auto& c = quenril::Theme::global(cx).colors;
    return pui::into_any_element(pui::div()
                                     .id("login_page_fullscreen")
                                     .size_full()
                                     .flex()
                                     .flex_row()
                                     .bg(c.background)
                                     .overflow_hidden()
                                     .when(layout.wide, [&](pui::Div d) { return std::move(d).child(hero(layout, cx.app())); })
                                     .child(sign_in_panel(layout, cx)));
}

// Builds the left column, drawn only in a wide window. Its pixel sizes are a base plus a share of
// `t`: the gap between features, 12 + 8 * t, is 12 in a tight window, 16 at a `t` of 0.5 and 20 in
// a roomy one. A new size should follow the same form, or it will stand still while its neighbours
// scale.
pui::AnyElement LoginPage::hero(const LoginLayout& l, pui::App& app) const {
    const auto& c = quenril::Theme::global(app).colors;
    const float t = l.t;
    auto features = pui::div().w_full().min_w(px(0)).flex().flex_col().gap(px(12 + 8 * t));
    // `child` adds to the named `features` in place, so its result can be dropped; the form in
    // `sign_in_panel` is built up the same way.
    for (const Feature& f : kFeatures)
        features.child(pui::div()
                           .w_full()
                           .min_w(px(0))
                           .flex()
                           .flex_row()
                           .items_start()
                           .gap(px(10 + 4 * t))
                           .child(pui::div()
                                      .size(px(30 + 8 * t))
                                      .flex_none()
                                      .rounded(px(8 + 2 * t))
                                      .bg(c.muted.opacity(0.18f))
                                      .border_1()
                                      .border_color(c.border.opacity(0.60f))
                                      .flex()
                                      .items_center()
                                      .justify_center()
                                      .child(icon_at(f.icon, c.primary, 14 + 2 * t)))
                           .child(pui::div()
                                      .flex_1()
                                      .min_w(px(0))
                                      .flex()
                                      .flex_col()
                                      .gap(px(2 + t))
                                      .child(wrapping_text(f.title, 12 + 2 * t, c.foreground).font_weight(600))
                                      .child(wrapping_text(f.description, 10.5f + 1.5f * t, c.muted_foreground)
                                                 .line_height(pui::relative(1.4f)))));

    // The brand row and the headline. The logo tile is `flex_none`, so a narrow column wraps the
    // text but does not squeeze the tile.
    auto header =
        pui::div()
            .w_full()
            .min_w(px(0))
            .flex()
            .flex_col()
            .gap(px(14 + 10 * t))
            .child(pui::div()
                       .w_full()
                       .min_w(px(0))
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(px(8 + 4 * t))
                       .child(pui::div()
                                  .size(px(32 + 8 * t))
                                  .flex_none()
                                  .rounded(px(8 + 2 * t))
                                  .bg(c.primary)
                                  .flex()
                                  .items_center()
                                  .justify_center()
                                  .shadow(quenril::shadow_md())
                                  .child(icon_at("icons/bull-mark.svg", c.primary_foreground, 19 + 5 * t)))
                       .child(pui::div().text_size(px(20 + 4 * t)).font_weight(700).text_color(c.foreground).child("Orvane")))
            .child(pui::div()
                       .w_full()
                       .min_w(px(0))
                       .flex()
                       .flex_col()
                       .gap(px(6 + 4 * t))
                       .child(wrapping_text("All your markets in one clean view", 22 + 8 * t, c.foreground)
                                  .font_weight(700)
                                  .line_height(pui::relative(1.2f)))
                       .child(wrapping_text("Follow live cryptocurrency prices, explore multi-timeframe charts, and organize "
                                            "your favorite trading pairs.",
                                            12 + 2 * t, c.muted_foreground)
                                  .line_height(pui::relative(1.5f))));

    // The radius of 9999 is far larger than the dot, which makes it a circle at each size `t`
    // gives it.
    auto badge = pui::div()
                     .w_full()
                     .min_w(px(0))
                     .flex()
                     .flex_row()
                     .items_center()
                     .p_y(px(6 + 2 * t))
                     .p_x(px(9 + 3 * t))
                     .gap(px(6 + 2 * t))
                     .rounded(px(8))
                     .bg(c.muted.opacity(0.12f))
                     .border_1()
                     .border_color(c.border.opacity(0.40f))
                     .child(pui::div().size(px(6 + t)).flex_none().rounded(px(9999)).bg(c.bullish))
                     .child(pui::div()
                                .flex_1()
                                .min_w(px(0))
                                .whitespace_normal()
                                .text_size(px(10.5f + 1.5f * t))
                                .text_color(c.muted_foreground)
                                .child("Free to use • Your settings stay saved on your device"));

    // The inner div is at least as tall as the column, so `justify_between` puts the header at the
    // top and the badge at the bottom when there is room. When the content is taller, the div
    // grows past the column and the page scrolls. Padding goes from 24 to 56 with `t`.
    auto column = pui::div()
                      .id("login-hero")
                      .flex_1()
                      .min_w(px(0))
                      .h_full()
                      .overflow_x_hidden()
                      .bg(c.muted.opacity(0.08f))
                      .border_r(px(1))
                      .border_color(c.border.opacity(0.60f))
                      .child(pui::div()
                                 .w_full()
                                 .min_h(pui::relative(1.0f))
                                 .min_w(px(0))
                                 .flex()
                                 .flex_col()
                                 .justify_between()
                                 .p(px(24 + 32 * t))
                                 .gap(px(18 + 14 * t))
                                 .child(std::move(header))
                                 .child(std::move(features))
                                 .child(std::move(badge)));
    // The outer div takes the width the sign-in panel leaves; the column inside fills it through
    // `size_full`.
    return pui::into_any_element(pui::div().flex_1().min_w(px(0)).h_full().child(
        quenril::Scrollable(std::move(column).size_full(), quenril::ScrollAxes::Vertical)));
}

// Builds the form from the page's current state, top to bottom: brand (narrow windows only),
// title, banners, browser sign-in, email form, registration link and guest button. It changes
// nothing itself; clicks go through `cx.listener` to the action methods.
pui::AnyElement LoginPage::sign_in_panel(const LoginLayout& l, pui::Context<LoginPage>& cx) const {
    const auto& c = quenril::Theme::global(cx).colors;
    auto label = [&](const char* text) {
        return pui::div().text_size(rems(0.75f)).font_weight(500).text_color(c.foreground).child(text);
    };
    // The shared frame of the three large buttons. `min_h` and `flex_shrink_0` keep them 42 high,
    // the height of the inputs, when the column is short. Callers add the alignment, colours and
    // click handler.
    auto wide_button = [&](const char* id) {
        return pui::div()
            .id(id)
            .w_full()
            .h(px(42))
            .min_h(px(42))
            .flex_shrink_0()
            .rounded(px(8))
            .flex()
            .flex_row()
            .items_center()
            .cursor(pui::CursorStyle::PointingHand);
    };
    auto divider_line = [&] { return pui::div().flex_1().h(px(1)).bg(c.border.opacity(0.50f)); };

    // Grows with the panel up to 380. The narrower wide-window panel of 460 leaves 460 - 2 * 36 =
    // 388 inside its padding, so the form reaches its full width there too.
    auto form = pui::div().id("login-form").w_full().max_w(px(380)).min_w(px(0)).flex().flex_col().gap(px(l.gap));
    // Without the hero nothing else on the page would show the brand, so the form brings its own
    // small heading.
    if (!l.wide)
        form.child(pui::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(px(10))
                       .mb(px(4))
                       .child(pui::div().size(px(36)).rounded(px(8)).bg(c.primary).flex().items_center().justify_center().child(
                           quenril::Icon::blank()
                               .with_path("icons/bull-mark.svg")
                               .with_text_color(c.primary_foreground)
                               .with_size(quenril::ComponentSize::px(20))))
                       .child(pui::div()
                                  .id("login-compact-header")
                                  .text_size(rems(1.25f))
                                  .font_weight(700)
                                  .text_color(c.foreground)
                                  .child("Orvane")));
    form.child(pui::div()
                   .id("login-title")
                   .flex()
                   .flex_col()
                   .gap(px(4))
                   .min_w(px(0))
                   .child(pui::div().text_size(rems(1.5f)).font_weight(700).text_color(c.foreground).child("Sign in"))
                   .child(pui::div()
                              .text_size(rems(0.875f))
                              .text_color(c.muted_foreground)
                              .child("Sign in to sync your workspaces across devices.")));
    // The two messages are independent and can both be shown, the error above the status. An
    // action that should show just one has to reset the other.
    if (error_message) form.child(banner(*error_message, "icons/triangle-alert.svg", c.bearish, 16).id("login-error"));
    if (status_message) form.child(banner(*status_message, "icons/circle-check.svg", c.bullish, 16).id("login-status"));

    form.child(wide_button("google-login-btn")
                   .justify_center()
                   .gap(px(10))
                   .bg(c.muted.opacity(0.14f))
                   .border_1()
                   .border_color(c.border)
                   .hover(pui::StyleRefinement{}.bg(c.muted.opacity(0.24f)))
                   .active(pui::StyleRefinement{}.bg(c.muted.opacity(0.34f)))
                   .on_click(cx.listener([](LoginPage& page, const pui::ClickEvent&, pui::Window&, pui::Context<LoginPage>& cx) {
                       page.on_google_button(cx);
                   }))
                   .child(icon_at("icons/globe.svg", c.foreground, 16))
                   .child(pui::div()
                              .text_size(rems(0.875f))
                              .font_weight(500)
                              .text_color(c.foreground)
                              .child(is_browser_signing_in ? "Cancel sign in" : "Continue with Google")));
    form.child(pui::div()
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(px(12))
                   .m_y(px(2))
                   .child(divider_line())
                   .child(pui::div().text_size(rems(0.75f)).text_color(c.muted_foreground).child("or with email"))
                   .child(divider_line()));
    // The inputs are the entities made by `ensure_inputs`; just their views are rebuilt on each
    // draw, so the typed text survives. The toggle on the password field is what makes the masking
    // step there necessary.
    form.child(pui::div()
                   .flex()
                   .flex_col()
                   .gap(px(14))
                   .child(pui::div()
                              .flex()
                              .flex_col()
                              .gap(px(4))
                              .child(label("Email"))
                              .child(quenril::input::Input(*email_input).height(px(42))))
                   .child(pui::div()
                              .flex()
                              .flex_col()
                              .gap(px(4))
                              .child(label("Password"))
                              .child(quenril::input::Input(*password_input).height(px(42)).mask_toggle(true))));
    // The label follows `is_loading`, which a browser sign-in raises too, so it reads "Signing
    // in..." then as well. The button still takes clicks while loading; the check in
    // `submit_password_sign_in` turns them away.
    form.child(
        pui::div()
            .flex()
            .flex_col()
            .gap(px(12))
            .child(wide_button("login-btn")
                       .justify_center()
                       .gap(px(8))
                       .bg(c.primary)
                       .hover(pui::StyleRefinement{}.bg(c.primary.opacity(0.88f)))
                       .active(pui::StyleRefinement{}.bg(c.primary.opacity(0.75f)))
                       .on_click(cx.listener([](LoginPage& page, const pui::ClickEvent&, pui::Window&,
                                                pui::Context<LoginPage>& cx) { page.submit_password_sign_in(cx); }))
                       .child(pui::div()
                                  .text_size(rems(0.875f))
                                  .font_weight(600)
                                  .text_color(c.primary_foreground)
                                  .child(is_loading ? "Signing in..." : "Sign in")))
            .child(
                pui::div()
                    .flex()
                    .flex_row()
                    .flex_wrap()
                    .items_center()
                    .justify_center()
                    .gap(px(4))
                    .min_w(px(0))
                    .child(pui::div().text_size(rems(0.75f)).text_color(c.muted_foreground).child("Don't have an account?"))
                    .child(
                        pui::div()
                            .id("signup-btn")
                            .flex()
                            .flex_row()
                            .items_center()
                            .gap(px(3))
                            .cursor(pui::CursorStyle::PointingHand)
                            .hover(pui::StyleRefinement{}.underline())
                            .on_click(
                                cx.listener([](LoginPage& page, const pui::ClickEvent&, pui::Window&,
                                               pui::Context<LoginPage>& cx) { page.open_registration(cx); }))
                            .child(pui::div().text_size(rems(0.75f)).font_weight(600).text_color(c.primary).child("Create one"))
                            .child(icon_at("icons/external-link.svg", c.primary, 12)))));
    // Set apart by a line because it skips signing in. `justify_between` puts the icon and text at
    // the left edge and the arrow at the right.
    form.child(pui::div()
                   .pt(px(14))
                   .border_t(px(1))
                   .border_color(c.border.opacity(0.40f))
                   .child(wide_button("guest-btn")
                              .justify_between()
                              .p_x(px(14))
                              .bg(c.muted.opacity(0.10f))
                              .border_1()
                              .border_color(c.border.opacity(0.50f))
                              .hover(pui::StyleRefinement{}.bg(c.muted.opacity(0.20f)))
                              .active(pui::StyleRefinement{}.bg(c.muted.opacity(0.30f)))
                              .on_click(cx.listener([](LoginPage& page, const pui::ClickEvent&, pui::Window&,
                                                       pui::Context<LoginPage>& cx) { page.on_guest_button(cx); }))
                              .child(pui::div()
                                         .flex()
                                         .flex_row()
                                         .items_center()
                                         .gap(px(8))
                                         .child(icon_at("icons/circle-user.svg", c.primary, 16))
                                         .child(pui::div()
                                                    .text_size(rems(0.75f))
                                                    .font_weight(500)
                                                    .text_color(c.foreground)
                                                    .child("Continue as guest")))
                              .child(icon_at("icons/arrow-right.svg", c.muted_foreground, 12))));

    // The inner div is at least as tall as the panel, which centres the form when it fits; a
    // taller form, for instance with a banner showing, makes the div grow and the panel scroll, so
    // its top stays reachable.
    auto panel = pui::div()
                     .id("login-panel")
                     .min_w(px(0))
                     .h_full()
                     .overflow_x_hidden()
                     .bg(c.background)
                     .child(pui::div()
                                .w_full()
                                .min_h(pui::relative(1.0f))
                                .min_w(px(0))
                                .flex()
                                .flex_col()
                                .items_center()
                                .justify_center()
                                .p(px(l.padding))
                                .child(std::move(form)));
    if (l.wide) panel.w(px(l.panel_width));
    else panel.w_full();
    // The holder and the panel must agree on the width. In a wide window the holder is fixed at
    // `panel_width` and does not flex, so the hero gets exactly the rest, as `login_layout`
    // assumed for `t`; in a narrow one it takes the whole row.
    auto holder = pui::div().h_full().min_w(px(0));
    if (l.wide) holder.w(px(l.panel_width)).flex_none();
    else holder.flex_1();
    return pui::into_any_element(std::move(holder).child(quenril::Scrollable(std::move(panel), quenril::ScrollAxes::Vertical)));
}

}  // namespace orvane::ui
