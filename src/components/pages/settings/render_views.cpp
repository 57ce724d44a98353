// The settings page's samples for tools/render-view: the first page as a trader opens it, the
// network page with a service address it did not take, and the Tabs page with the start-up
// dashboards' popover open over a chosen order.
#include "platform/credentials/credentials.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/pages/settings/settings_page.hpp"

namespace {

using namespace platform::ui;
using orvane::ui::SettingsPage;

struct SettingsPageSample {
    Entity<SettingsPage> page;
    AnyElement render(Window& window, Context<SettingsPageSample>& cx) {
        return page.update(cx.app(), [&](SettingsPage& p, Context<SettingsPage>& pcx) { return p.render_view(window, pcx); });
    }
};

WindowId open_settings(TestAppContext& cx, Size<Pixels> size) {
    orvane::data::SettingsData data;
    data.theme = "corporate";
    // The switch shows the appearance the sample is drawn in.
    data.darkMode = quenril::Theme::global(cx.app()).mode == quenril::ThemeMode::Dark ? "dark" : "light";
    data.maxFPS = 90;
    orvane::data::AppSettingsSources sources;
    sources.session_stored = true;
    sources.tabs.startup_mode = orvane::data::StartupMode::selected;
    sources.tabs.selected_tab_ids = {"swing", "main"};
    sources.agent.base_url = "https://ai.example.com/v1";
    // No configuration folder: the sample never reads the user's exchange keys.
    static const auto keys = std::make_shared<orvane::data::ApiCredentialStore>(
        orvane::data::ApiCredentialStore::Options{std::nullopt, std::make_shared<platform::credentials::MemoryKeyring>()});
    orvane::data::ExchangeIdSources signed_out;
    signed_out.has_stored_session = [] { return false; };
    auto page = cx.app().new_entity<SettingsPage>([&](Context<SettingsPage>& pcx) {
        SettingsPage p(data, sources, pcx, keys, signed_out);
        p.dashboards = {{"main", "Main desk"}, {"swing", "Swing trades"}, {"alts", "Altcoins"}, {"news", "News wall"}};
        return p;
    });
    WindowOptions options;
    options.bounds = Bounds<Pixels>{{}, size};
    return *cx.app().open_window(options, [page](Window& window, App& app) {
        auto view = app.new_entity<SettingsPageSample>([&](Context<SettingsPageSample>&) { return SettingsPageSample{page}; });
        return AnyView(quenril::Root::make(AnyView(view), window, app));
    });
}

const bool pages_settings_views = quenril::register_views({
    {"settings", {px(1100), px(720)}, open_settings, [](TestAppContext& cx, WindowId) { cx.run_until_parked(); }},
    {"settings-network-rejected",
     {px(1100), px(720)},
     open_settings,
     [](TestAppContext& cx, WindowId window) {
         cx.simulate_click_on(window, "0/1/item");
         cx.simulate_click_on(window, "group-0/item-0/field");
         cx.simulate_keystrokes(window, "ctrl-a");
         cx.simulate_input(window, "api.example.com:8443");
         cx.run_until_parked();
     }},
    {"settings-startup-tabs",
     {px(1100), px(720)},
     open_settings,
     [](TestAppContext& cx, WindowId window) {
         cx.simulate_click_on(window, "0/8/item");
         cx.simulate_click_on(window, "tabs-dashboard-multiselect");
         cx.run_until_parked();
     }},
});

}  // namespace
