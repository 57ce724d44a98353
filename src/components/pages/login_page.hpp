// The login page the main view shows while nobody is signed in: a browser sign-in ("Continue with
// Google", which cancels the running one while it waits), e-mail and password, a link to the
// service's registration page and "Continue as guest"; at 1000 px and wider a hero panel presents
// the product beside the form. A successful sign-in (the session already in the shared client)
// emits `LoginEvent::SignedIn`, the guest button `LoginEvent::ContinueAsGuest`.
//
// UI thread only. The sign-ins block for their length, so they run on the HTTP runtime's blocking
// pool and report back through a weak handle: a page dropped meanwhile drops the result (a session
// the sign-in stored stays stored). The cancel flag is the one value shared with that work.
#pragma once

#include "platform/ui/ui.hpp"
#include "quenril/src/input/state.hpp"
#include "src/data/app_error.hpp"
#include "src/data/auth/browser_sign_in.hpp"
#include "src/data/client.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvane::ui {

enum class LoginEvent : std::uint8_t { SignedIn = 0, ContinueAsGuest = 2 };

// The work behind the page's buttons; tests put their own in place of the browser.
struct LoginServices {
    std::function<tl::expected<data::AuthSession, data::AppError>(data::ApiClient, data::CancelFlag)> browser_sign_in =
        data::browser_sign_in_future;
    data::UrlOpener open_url = data::default_url_opener();
};

// Sizes of the page for a window's content size (w, h), in logical pixels.
struct LoginLayout {
    bool wide = false;        // the hero panel shows
    float panel_width = 0;    // the sign-in panel's, when wide
    float padding = 24;       // the sign-in panel's
    float gap = 16;           // between the form's rows
    float t = 0;              // the hero's scale, 0 to 1
};
LoginLayout login_layout(float width, float height);

struct LoginPage : platform::ui::EventEmitter<LoginEvent> {
    explicit LoginPage(data::ApiClient client, LoginServices services = {});

    std::optional<std::string> error_message;
    std::optional<std::string> status_message;
    data::ApiClient api_client;
    std::optional<platform::ui::Entity<quenril::input::InputState>> email_input;
    std::optional<platform::ui::Entity<quenril::input::InputState>> password_input;
    data::CancelFlag browser_cancel_flag;
    bool is_loading = false;
    bool is_browser_signing_in = false;
    // A sign-in succeeded: the next render (the page that a sign-out comes back to) empties the
    // password field, masks it again and drops the success text, so the page holds no password
    // to show or send and does not read "Signed in successfully!" to a trader who is signed out.
    bool forget_sign_in = false;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<LoginPage>& cx);

    void on_google_button(platform::ui::Context<LoginPage>& cx);
    void on_guest_button(platform::ui::Context<LoginPage>& cx);
    void start_google_sign_in(platform::ui::Context<LoginPage>& cx);
    void submit_password_sign_in(platform::ui::Context<LoginPage>& cx);
    void open_registration(platform::ui::Context<LoginPage>& cx);

    void finish_browser_sign_in(tl::expected<data::AuthSession, data::AppError> result, bool cancelled,
                                platform::ui::Context<LoginPage>& cx);
    void finish_password_sign_in(tl::expected<data::AuthSession, data::AppError> result, platform::ui::Context<LoginPage>& cx);
    void finish_registration(tl::expected<void, data::AppError> result, platform::ui::Context<LoginPage>& cx);

private:
    void ensure_inputs(platform::ui::Window& window, platform::ui::Context<LoginPage>& cx);
    platform::ui::AnyElement hero(const LoginLayout& layout, platform::ui::App& app) const;
    platform::ui::AnyElement sign_in_panel(const LoginLayout& layout, platform::ui::Context<LoginPage>& cx) const;

    LoginServices services_;
    platform::ui::Subscription password_events_;
};

}  // namespace orvane::ui
