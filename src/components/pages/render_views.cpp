// The pages' views for tools/render-view, on fixed data with no service behind them.
#include "platform/credentials/credentials.hpp"
#include "src/components/pages/login_page.hpp"
#include "src/data/client.hpp"
#include "src/data/session_store.hpp"
#include "tools/render-view/view_registry.hpp"

#include <memory>

namespace {

using namespace platform::ui;
using orvane::ui::LoginPage;

// A client with nothing stored and an address nothing listens on.
orvane::data::ApiClient sample_client() {
    auto store = std::make_shared<orvane::data::SessionStore>(orvane::data::SessionStore::Options{
        std::nullopt, std::make_shared<platform::credentials::MemoryKeyring>()});
    return orvane::data::ApiClient::create("http://127.0.0.1:1", {.store = store});
}

WindowId open_login(TestAppContext& cx, Size<Pixels> size) {
    return cx.open_window<LoginPage>(size, [](Context<LoginPage>&) {
                 LoginPage page(sample_client());
                 page.error_message = "Authentication failed: Invalid email or password";
                 return page;
             }).first;
}

const bool registered = render_view::register_views({
    {"login", {px(1280), px(800)}, open_login},
    {"login-narrow", {px(900), px(720)}, open_login},
});

}  // namespace
