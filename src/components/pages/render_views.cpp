// The pages' views for tools/render-view, on fixed data with no service behind them.
#include "platform/credentials/credentials.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/pages/login_page.hpp"
#include "src/components/pages/profile_page.hpp"
#include "src/data/client.hpp"
#include "src/data/session_store.hpp"

#include <memory>

namespace {

using namespace platform::ui;
using orvane::ui::LoginPage;

// A client with nothing stored and an address nothing listens on.
orvane::data::ApiClient pages_client() {
    // No configuration folder and a keyring held in memory, so drawing a sample neither reads nor
    // changes a session stored on the machine.
    auto store = std::make_shared<orvane::data::SessionStore>(
        orvane::data::SessionStore::Options{std::nullopt, std::make_shared<platform::credentials::MemoryKeyring>()});
    return orvane::data::ApiClient::create("http://127.0.0.1:1", {.store = store});
}

// Serves both login views; only the size differs. At 1280 px the page is past the 1000 px limit
// and shows the hero panel, at 900 px it shows the form alone.
WindowId open_login(TestAppContext& cx, Size<Pixels> size) {
    return quenril::open_in_root<LoginPage>(cx, size,
                                            [](Context<LoginPage>&) {
                                                LoginPage page(pages_client());
                                                // Set by hand so that the sample shows the error
                                                // text without a sign-in being tried.
                                                page.error_message = "Authentication failed: Invalid email or password";
                                                return page;
                                            })
        .first;
}

// A signed-in trader whose account summary has arrived.
struct ProfileSample {
    std::optional<orvane::data::AuthSession> session =
        orvane::data::AuthSession{"user-1", "trader@example.com", "acc", "ref", std::nullopt, "Sim Trader", std::nullopt};
    // Left empty on purpose for the page: a signed-in trader's theme comes from the snapshot, here
    // "gruvbox".
    std::optional<orvane::data::SettingsData> settings;
    // The parse result is dereferenced unchecked, so the literal must stay valid JSON.
    std::optional<platform::json::Value> snapshot = *platform::json::from_text<platform::json::Value>(
        R"({"user":{"name":"Sim Trader"},"security":{"mfa_enabled":true},"stats":{"modules":3,"indicators":12},"settings":{"theme":"gruvbox"}})");
    AnyElement render(Window& window, Context<ProfileSample>& cx) {
        // Not loading and signed in, which with the snapshot gives the status "Live account
        // snapshot".
        return orvane::ui::render_profile_page({session, settings, snapshot, false, true}, window, cx.app());
    }
};

// Initialising this constant is what registers the views; its value is not used here.
const bool pages_views = quenril::register_views({
    {"login", {px(1280), px(800)}, open_login},
    {"login-narrow", {px(900), px(720)}, open_login},
    {"profile",
     {px(1100), px(620)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return quenril::open_in_root<ProfileSample>(cx, size, [](Context<ProfileSample>&) { return ProfileSample{}; }).first;
     }},
});

}  // namespace
