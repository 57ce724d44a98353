// The main window's views for tools/render-view: the window as a guest on the seeded workspace,
// signed in, after the service ended the session, on the Settings page and while a session is
// restored, split into two editor groups with the layout explorer open, narrow with more tabs than its strip has room for, with a tab dragged over the
// right edge, and its title bar, sidebar, secondary sidebar and update banner on their own; a
// dashboard in a window of its own. Each window keeps its files in a fresh configuration folder,
// whose settings file holds the appearance asked for.
#include "platform/credentials/credentials.hpp"
#include "platform/os/environment.hpp"
#include "platform/ui/testing/eventually.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/root.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/mainview/detached_dashboard.hpp"
#include "src/components/mainview/main_view.hpp"
#include "src/components/pane_kinds.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/components/ui/secondary_sidebar.hpp"
#include "src/components/ui/sidebar.hpp"
#include "src/components/ui/title_bar.hpp"
#include "src/components/ui/update_banner.hpp"
#include "src/data/agent/provider_settings.hpp"
#include "src/data/layout_workspace/layout_files.hpp"
#include "src/data/layout_workspace/workspace_files.hpp"
#include "src/data/pane_layout/pane_tree.hpp"
#include "src/data/pane_layout/presets.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/data/settings/settings_files.hpp"
#include "src/samples/sample_config.hpp"
#include "tools/chat-sim/chat_sim.hpp"

#include <stdlib.h>

#include <string>

#include <fmt/format.h>

namespace {

using namespace platform::ui;
using orvane::ui::MainView;

// The chat double the overlay's agent asks for its models, as a provider answers them.
orvane::tools::ChatSim& sample_chat() {
    static orvane::tools::ChatSim sim;
    static const bool started = sim.start().has_value();
    (void)started;
    return sim;
}

void use_sample_chat() {
    orvane::data::agent::AgentEnvironment::global().set_values(
        {sample_chat().base_url(), std::nullopt, std::string("sim-large")});
}

// The overlay's agent has its models: no sample shows them loading.
void wait_for_models(TestAppContext& cx, WindowId window) {
    const auto view = quenril::view_in_root<MainView>(cx, window);
    platform::ui::eventually(
        [&] {
            cx.run_until_parked();
            const auto& agent = view->read(cx.app()).overlay_agent;
            return !agent || !agent->read(cx.app()).models_loading;
        },
        std::chrono::seconds(10));
    cx.run_until_parked();
}

orvane::data::ApiClient main_window_client() {
    const auto appdata = platform::os::env_text("APPDATA");
    auto store = std::make_shared<orvane::data::SessionStore>(
        orvane::data::SessionStore::Options{appdata ? std::optional<std::filesystem::path>(*appdata) : std::nullopt,
                                            std::make_shared<platform::credentials::MemoryKeyring>()});
    return orvane::data::ApiClient::create("", {.store = store});
}

// The guest's settings file of the sample's folder holds the appearance asked for, as a trader's
// would: the window reads its look from the file, so its panes and the Settings page's "Dark Mode"
// agree with it (a folder without the file is drawn light).
void store_sample_appearance(App& app) {
    orvane::data::SettingsData look;
    look.darkMode = is_dark(app.window_appearance()) ? "dark" : "light";
    if (auto saved = orvane::data::save_settings_file(orvane::data::SettingsFile::guest, look); !saved)
        fmt::print(stderr, "render-view: the sample's settings file is not written: {}\n", saved.error());
}

// The main window in its root view, in the appearance asked for; `prepare` runs on the view
// before the first frame.
template <typename F>
WindowId open_main_window(TestAppContext& cx, Size<Pixels> size, F prepare) {
    orvane::samples::use_sample_config_folder();
    store_sample_appearance(cx.app());
    use_sample_chat();
    cx.platform().set_default_window_size(size);
    auto id = cx.app().open_window(WindowOptions{}, [&](Window& window, App& app) {
        auto view = MainView::create(app, main_window_client());
        view.update(app, [&](MainView& v, Context<MainView>& vcx) {
            // No update check from a sample: its answer would race the frame.
            v.update_check_started = true;
            prepare(v, vcx);
        });
        return AnyView(quenril::Root::make(AnyView(view), window, app));
    });
    cx.run_until_parked();
    wait_for_models(cx, *id);
    return *id;
}

struct TitleBars {
    AnyElement render(Window& window, Context<TitleBars>& cx) {
        const auto& c = quenril::Theme::global(cx).colors;
        auto tab = div()
                       .flex()
                       .items_center()
                       .h_full()
                       .p_x(px(12))
                       .text_size(rems(0.8125f))
                       .text_color(c.foreground)
                       .child("Local Workspace");
        return into_any_element(
            div()
                .size_full()
                .flex()
                .flex_col()
                .gap(px(16))
                .bg(c.background)
                .child(orvane::ui::OrvaneTitleBar("Local Workspace").render(window, cx))
                .child(orvane::ui::OrvaneTitleBar("Settings").center(into_any_element(std::move(tab))).render(window, cx))
                .child(orvane::ui::OrvaneTitleBar("").render(window, cx)));
    }
};

struct Sidebars {
    AnyElement render(Window& window, Context<Sidebars>& cx) {
        const auto& c = quenril::Theme::global(cx).colors;
        orvane::ui::SidebarWrapper guest;
        guest.selected = orvane::ui::SidebarItem::Dashboard;
        orvane::ui::SidebarWrapper trader;
        trader.selected = orvane::ui::SidebarItem::Alerts;
        trader.email = "trader@example.com";
        trader.name = "Sim Trader";
        return into_any_element(div()
                                    .size_full()
                                    .flex()
                                    .flex_row()
                                    .gap(px(24))
                                    .bg(c.background)
                                    .child(div().id("guest").h_full().child(std::move(guest).render(window, cx)))
                                    .child(div().id("trader").h_full().child(std::move(trader).render(window, cx))));
    }
};

struct FeedsSidebar {
    AnyElement render(Window&, Context<FeedsSidebar>& cx) {
        const auto& c = quenril::Theme::global(cx).colors;
        return into_any_element(
            div()
                .size_full()
                .flex()
                .flex_row()
                .bg(c.background)
                .child(orvane::ui::render_secondary_sidebar(orvane::ui::SecondaryPanel::Feeds, std::nullopt, cx)));
    }
};

struct Banners {
    AnyElement render(Window&, Context<Banners>& cx) {
        using orvane::data::UpdateStatus;
        const auto& c = quenril::Theme::global(cx).colors;
        orvane::data::VersionInfo info;
        info.version = "0.3.0";
        info.changelog = "Faster order book\nNew clock pane\nFixes";
        const UpdateStatus states[] = {
            {UpdateStatus::Available{info}},
            {UpdateStatus::Downloading{"0.3.0", 0.4267}},
            {UpdateStatus::ReadyToInstall{"0.3.0", "/tmp/orvane-0.3.0"}},
            {UpdateStatus::Installed{"0.3.0"}},
            {UpdateStatus::Error{"Restart failed: IO error: Cannot restart: no permission to run the executable at "
                                 "/home/trader/.local/bin/orvane"}},
        };
        auto column = div().size_full().flex().flex_col().gap(px(12)).bg(c.background);
        for (const auto& status : states) column.child(orvane::ui::render_update_banner(status, [](auto, App&) {}));
        return into_any_element(std::move(column));
    }
};

// The seeded workspace with a second layout and a notes file open in tabs.
void add_sample_tabs(MainView& v, Context<MainView>& vcx) {
    (void)orvane::data::workspace_create_layout("", "Scalping");
    (void)orvane::data::workspace_write_file("notes.md",
                                             "# Session notes\n\n- BTC range 64.2k to 66.8k\n- Watch funding at 16:00\n");
    v.reload_layout_workspace(vcx);
}

// The seeded workspace with five more layouts open in tabs, the last tab shown, and the layout
// explorer open: more tabs than a narrow window's strip has room for.
void add_many_sample_tabs(MainView& v, Context<MainView>& vcx) {
    for (const char* name : {"BTC scalping", "ETH swing", "Funding watch", "Majors overview", "binance perps"})
        (void)orvane::data::workspace_create_layout("", name);
    v.reload_layout_workspace(vcx);
    for (const char* id : {"binance perps.orvane.json", "BTC scalping.orvane.json", "ETH swing.orvane.json",
                           "Funding watch.orvane.json", "Majors overview.orvane.json"})
        v.load_and_apply_module(id, vcx);
    v.select_sidebar_item(orvane::ui::SidebarItem::Dashboard, vcx);
}

// A dashboard in a window of its own, opened the way the detach button opens it.
WindowId open_detached_sample(TestAppContext& cx, Size<Pixels> size) {
    orvane::samples::use_sample_config_folder();
    cx.platform().set_default_window_size(size);
    auto opened = orvane::ui::open_detached_dashboard_window(
        {"Scalping.orvane.json", "Scalping", orvane::data::seed_layout_tree().to_value(), {}}, cx.app());
    cx.run_until_parked();
    return *opened;
}

template <typename V>
WindowId open_main_window(TestAppContext& cx, Size<Pixels> size) {
    return quenril::open_in_root<V>(cx, size, [](Context<V>&) { return V{}; }).first;
}

const bool main_window_views = quenril::register_views({
    {"main-window",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_main_window(cx, size, [](MainView&, Context<MainView>&) {}); }},
    {"main-window-signed-in",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return open_main_window(cx, size, [](MainView& v, Context<MainView>& vcx) {
             v.api_client.set_session_in_memory(
                 {"user-1", "trader@example.com", "acc", "ref", std::nullopt, "Sim Trader", std::nullopt});
             v.signed_in = true;
             v.select_sidebar_item(orvane::ui::SidebarItem::Feeds, vcx);
         });
     }},
    {"main-window-session-ended",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return open_main_window(cx, size, [](MainView& v, Context<MainView>& vcx) { v.end_refused_session(vcx); });
     }},
    // The Settings page opened with the alerts panel open beside the workspace: the panel is not
    // on show there, so no sidebar button is highlighted.
    {"main-window-settings",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return open_main_window(cx, size, [](MainView& v, Context<MainView>& vcx) {
             v.select_sidebar_item(orvane::ui::SidebarItem::Alerts, vcx);
             v.show_settings_page(vcx);
         });
     }},
    {"main-window-restoring",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return open_main_window(cx, size, [](MainView& v, Context<MainView>&) { v.restoring_session = true; });
     }},
    {"workspace-split",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return open_main_window(cx, size, [](MainView& v, Context<MainView>& vcx) {
             add_sample_tabs(v, vcx);
             v.open_file_tab("notes.md", vcx);
             const auto moved = orvane::ui::OpenTab::dashboard("Scalping.orvane.json");
             v.finish_tab_drop(v.workspace.drop([&](orvane::ui::TabGroups& groups) {
                 return orvane::ui::drop_tab_to_split(groups, moved, 0, false);
             }),
                               moved, vcx);
             v.select_sidebar_item(orvane::ui::SidebarItem::Dashboard, vcx);
         });
     },
     // The groups fade in over 160 ms.
     [](TestAppContext& cx, WindowId) {
         cx.advance_clock(std::chrono::milliseconds(300));
         cx.run_until_parked();
     }},
    // A pane maximised with the overlay's conversation open: the panel stands below the pane's
    // title bar, its restore and close buttons in sight.
    {"workspace-maximised-conversation",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_main_window(cx, size, [](MainView&, Context<MainView>&) {}); },
     [](TestAppContext& cx, WindowId window) {
         const auto view = quenril::view_in_root<MainView>(cx, window);
         const auto home = *view->read(cx.app()).active_dashboard_view;
         const auto& grid = home.read(cx.app()).grid.read(cx.app()).grid;
         const auto panes = orvane::data::collect_panes(*grid.read(cx.app()).model.layout());
         // The pane whose title bar ends at the workspace's right edge, under the panel.
         std::string right;
         float edge = -1;
         for (const auto& pane : panes) {
             const auto b = cx.bounds_of(window, "titlebar-" + *pane.id);
             if (b.origin.x.value + b.size.width.value > edge) edge = b.origin.x.value + b.size.width.value, right = *pane.id;
         }
         cx.simulate_click_on(window, "maximize-btn-" + right);
         view->read(cx.app()).overlay_agent->update(cx.app(), [](orvane::ui::AgentPanel& p, orvane::ui::AgentPanel::Cx& pcx) {
             orvane::data::agent::ChatMessage message;
             message.prompt = "How is BTC doing?";
             message.response = "**BTC/USDT** is holding above *64 000* after a quiet night; support near 63 800.";
             p.title = "How is BTC doing?";
             p.messages = {message};
             p.conversation_open = true;
             pcx.notify();
         });
         cx.run_until_parked();
     }},
    // A long conversation open over the right column of a narrow window: the panel stands above
    // the lower pane's title bar, its list cut short to scroll.
    {"workspace-stacked-conversation",
     {px(900), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_main_window(cx, size, [](MainView&, Context<MainView>&) {}); },
     [](TestAppContext& cx, WindowId window) {
         const auto view = quenril::view_in_root<MainView>(cx, window);
         view->read(cx.app()).overlay_agent->update(cx.app(), [](orvane::ui::AgentPanel& p, orvane::ui::AgentPanel::Cx& pcx) {
             orvane::data::agent::ChatMessage message;
             message.prompt = "How is BTC doing?";
             message.response = "**BTC/USDT** is holding above *64 000* after a quiet night; support near 63 800, resistance "
                                "at 65 200. Volume is thin and funding flat.";
             p.title = "How is BTC doing?";
             p.messages = std::vector(4, message);
             p.conversation_open = true;
             pcx.notify();
         });
         cx.run_until_parked();
     }},
    {"workspace-narrow",
     {px(1000), px(640)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_main_window(cx, size, add_many_sample_tabs); }},
    {"workspace-drop-ghost",
     {px(1280), px(800)},
     [](TestAppContext& cx, Size<Pixels> size) {
         return open_main_window(cx, size, [](MainView& v, Context<MainView>& vcx) { add_sample_tabs(v, vcx); });
     },
     [](TestAppContext& cx, WindowId window) {
         cx.simulate_mouse_down_on(window, "dashboard-tab-Scalping.orvane.json");
         const auto body = cx.bounds_of(window, "workspace-body");
         const auto y = body.origin.y + body.size.height * 0.4f;
         cx.simulate_mouse_move(window, {body.origin.x + body.size.width * 0.5f, y}, MouseButton::Left);
         cx.simulate_mouse_move(window, {body.origin.x + body.size.width * 0.93f, y}, MouseButton::Left);
     }},
    {"detached-dashboard",
     {px(1100), px(700)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_detached_sample(cx, size); }},
    {"title-bar",
     {px(900), px(160)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_main_window<TitleBars>(cx, size); }},
    {"sidebar",
     {px(360), px(600)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_main_window<Sidebars>(cx, size); },
     [](TestAppContext& cx, WindowId window) {
         cx.simulate_click(window, {px(96), px(578)});
     }},
    {"secondary-sidebar-feeds",
     {px(320), px(520)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_main_window<FeedsSidebar>(cx, size); }},
    {"update-banner",
     {px(900), px(260)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_main_window<Banners>(cx, size); }},
});

}  // namespace
