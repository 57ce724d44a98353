// What the main window shows, rebuilt every frame from the main view's state: the restoring
// screen, the sign-in layout, the settings-and-profile layout or the workspace layout, with the
// views each needs created the first time they are drawn. Nothing here may redraw anything
// unless something changed: an idle window draws no frame.
#include "src/components/mainview/main_view.hpp"

#include "platform/log/log.hpp"
#include "platform/os/process.hpp"
#include "platform/text/ascii.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/pages/profile_page.hpp"
#include "src/components/ui/pane_grid/renderer.hpp"
#include "src/components/ui/secondary_sidebar.hpp"
#include "src/components/ui/title_bar.hpp"
#include "src/data/bridge/gateway_registry.hpp"
#include "src/data/layout_workspace/tab_settings.hpp"
#include "src/data/settings/service_address.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

// A zero basis shares out the room regardless of content: two such children in a row 800 wide get
// 400 each, unless a minimum size gets in the way.
pui::Div growing() { return std::move(pui::div().flex_grow(1).flex_shrink(1).flex_basis(pui::px(0))); }
// The window's row, which every page of the main view fills: the sidebar (where a page has one)
// and the page's column.
pui::Div main_row(const quenril::ThemeColor& c) {
    return std::move(pui::div().id("main-view").flex().flex_row().size_full().bg(c.background));
}
// A page's column beside the sidebar, its title bar on top.
pui::Div page_column() { return std::move(growing().flex().flex_col().min_w(pui::px(0))); }

}  // namespace

// A missing address is tested first, so it is the reason given even when the catalogue has failed
// as well. An empty result means there is nothing to tell the guest.
std::optional<std::string> guest_banner_message(std::string_view rest_base_url, bool catalogue_failed) {
    if (platform::text::trim_ascii(rest_base_url).empty())
        return "Guest session: No API service URL configured. Remote market data streaming is disabled until an API "
               "endpoint is connected.";
    if (catalogue_failed)
        return "Guest session: No data could be fetched from the configured API service. Check your connection or API "
               "URL in Settings.";
    return std::nullopt;
}

// Width of the first title cell in a split. With 512 left after the sidebars, 12 come off and 500
// remain; a ratio of 0.9 is cut to 0.82 and gives 410. The result is at least 1, however narrow
// the window.
float split_title_cell_width(float content_width, bool secondary_sidebar, float split_ratio) {
    // NaN is caught separately because `std::clamp` would hand it back unchanged, and the width
    // would then be NaN too.
    const float r = std::isnan(split_ratio) ? 0.5f : std::clamp(split_ratio, 0.18f, 0.82f);
    const float s = secondary_sidebar ? kSecondarySidebarWidth : 0.0f;
    return std::max(std::max(content_width - kSidebarWidth - s - 12.0f, 1.0f) * r, 1.0f);
}

// On the File page the file's title comes first, if there is one; otherwise the loaded dashboard's
// name, and the application's name when nothing is loaded.
std::string MainView::title_text() const {
    if (page == MainPage::File && open_file_title) return *open_file_title;
    if (current_module) return current_module->name;
    return "Orvane";
}

SidebarWrapper MainView::sidebar(bool side_panel_on_show, pui::Context<MainView>& cx) const {
    auto weak = cx.weak_entity();
    // Turns a member function of the main view into a plain app callback. It holds the view
    // weakly, so a click that arrives after the view is gone does nothing.
    auto run = [weak](void (MainView::*op)(pui::Context<MainView>&)) {
        return
            [weak, op](pui::App& app) { (void)weak.update(app, [op](MainView& v, pui::Context<MainView>& cx) { (v.*op)(cx); }); };
    };
    SidebarWrapper bar;
    bar.actions.select_item = [weak](SidebarItem item, pui::App& app) {
        (void)weak.update(app, [item](MainView& v, pui::Context<MainView>& cx) { v.select_sidebar_item(item, cx); });
    };
    bar.actions.show_profile_page = run(&MainView::show_profile_page);
    bar.actions.show_login_page = run(&MainView::show_login_page);
    bar.actions.show_settings_page = run(&MainView::show_settings_page);
    bar.actions.sign_out = run(&MainView::on_sign_out_clicked);
    // Only the item whose panel stands beside the bar is highlighted: pages without the panel
    // (settings, profile, the restoring screen) highlight none.
    if (side_panel_on_show && side_panel != kNoSidebarItem) bar.selected = static_cast<SidebarItem>(side_panel);
    // Without a session the name, email and avatar keep their defaults, which is how the bar looks
    // for a guest.
    if (auto session = api_client.session()) {
        bar.email = session->email;
        bar.name = session->name;
        bar.avatar_url = session->avatar_url;
    }
    return bar;
}

// Called every frame but builds the banner once. Its events come back to
// `handle_update_banner_event`; the subscription is detached because the main view keeps no handle
// to it.
void MainView::ensure_update_banner(pui::Context<MainView>& cx) {
    if (update_banner) return;
    auto banner = cx.new_entity<UpdateBanner>([&](pui::Context<UpdateBanner>&) { return UpdateBanner(update_manager); });
    cx.subscribe<UpdateBannerEvent>(banner, [](MainView& view, const pui::Entity<UpdateBanner>&, const UpdateBannerEvent& event,
                                               pui::Context<MainView>& cx) {
          view.handle_update_banner_event(event, cx);
      }).detach();
    update_banner = banner;
}

// Same pattern as the update banner. `render` calls it before choosing a page, so `sign_in_layout`
// can use `login_page` without a test.
void MainView::ensure_login_page(pui::Context<MainView>& cx) {
    if (login_page) return;
    auto page_view = cx.new_entity<LoginPage>([&](pui::Context<LoginPage>&) { return LoginPage(api_client); });
    cx.subscribe<LoginEvent>(page_view, [](MainView& view, const pui::Entity<LoginPage>&, const LoginEvent& event,
                                           pui::Context<MainView>& cx) {
          view.handle_login_event(event, cx);
      }).detach();
    login_page = page_view;
}

void MainView::ensure_settings_page(pui::Context<MainView>& cx) {
    if (settings_page) return;
    // The record and the tab settings are read only when the page is first built. After that this
    // function returns early, so later changes have to reach the page another way.
    const data::SettingsData record = settings_cache.value_or(data::SettingsData::defaults());
    const data::TabSettings tabs = data::TabSettings::load(signed_in);
    auto sources = settings_page_sources({tabs.startup_mode, tabs.selected_tab_ids});
    // Filled in separately, since the address depends on the API client and not on the tab
    // settings.
    sources.service_origin = data::signed_in_service_origin(api_client.base_url());
    auto weak = cx.weak_entity();
    auto page_view = cx.new_entity<SettingsPage>([&](pui::Context<SettingsPage>& pcx) {
        SettingsPage made(record, sources, pcx);
        made.dashboards = dashboard_id_name_pairs(workspace.dashboards());
        // The main view owns the page and the page owns these callbacks, so they hold the main
        // view weakly; a strong handle would make a cycle that keeps both alive.
        made.set_on_save([weak](pui::App& app) {
            (void)weak.update(app, [](MainView& v, pui::Context<MainView>& vcx) { v.on_settings_page_changed(vcx); });
        });
        made.set_on_update_channel_change([weak](pui::App& app) {
            (void)weak.update(app, [](MainView& v, pui::Context<MainView>& vcx) { v.on_update_channel_selected(vcx); });
        });
        return made;
    });
    settings_page = page_view;
}

namespace {

// A banner's fixed colours: it reads the same in every theme.
struct BannerLook {
    quenril::IconName icon;
    std::uint32_t ground, border, icon_color, label, text;
};
constexpr BannerLook kInfoBanner{quenril::IconName::Info, 0x1a2638, 0x2a3e5c, 0x60a5fa, 0x93c5fd, 0xbfdbfe};
constexpr BannerLook kWarningBanner{quenril::IconName::TriangleAlert, 0x2e2410, 0x5c4a1f, 0xfbbf24, 0xfcd34d, 0xfde68a};

// Element ids for one banner, borrowed as views. `notice_banner` copies them into strings, so they
// need to last only for the call.
struct BannerIds {
    std::string_view banner, message, action, dismiss;
};

// One line of an icon, a label, the message (cut to the room), an action button and a close
// button: across the page under the title bar, or `floating` as a card with a border all round.
pui::AnyElement notice_banner(const BannerIds& ids, const BannerLook& look, std::string_view label, std::string message,
                              std::string_view action_label, quenril::Button::ClickHandler action, quenril::Button::ClickHandler dismiss,
                              bool floating = false) {
    // Kept as a named element first because its frame depends on `floating`; the shared styling is
    // then chained onto it.
    auto banner = pui::div();
    // A floating card needs an edge on every side to stand out from the panes. The in-page form
    // needs only a line between it and what lies below.
    if (floating) banner.rounded(pui::px(8)).border_1().shadow(quenril::shadow_lg());
    else banner.border_b(pui::px(1));
    // When the window gets narrow only the message gives way: it may shrink to nothing and is
    // truncated, while the label and the buttons refuse to shrink and stay readable and clickable.
    return pui::into_any_element(
        std::move(banner)
            .id(std::string(ids.banner))
            .flex()
            .flex_row()
            .items_center()
            .justify_between()
            .w_full()
            .min_w(pui::px(0))
            .flex_shrink_0()
            .pt(pui::px(7))
            .pb(pui::px(7))
            .pl(pui::px(16))
            .pr(pui::px(16))
            .gap(pui::px(12))
            .bg(pui::rgb(look.ground))
            .border_color(pui::rgb(look.border))
            .child(growing()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(pui::px(8))
                       .min_w(pui::px(0))
                       .child(quenril::Icon::from_name(look.icon).size(pui::px(14)).text_color(pui::rgb(look.icon_color)))
                       .child(pui::div()
                                  .flex_shrink_0()
                                  .text_size(pui::rems(0.75f))
                                  .font_weight(600)
                                  .text_color(pui::rgb(look.label))
                                  .child(std::string(label)))
                       .child(growing()
                                  .id(std::string(ids.message))
                                  .min_w(pui::px(0))
                                  .overflow_hidden()
                                  .truncate()
                                  .text_size(pui::rems(0.75f))
                                  .text_color(pui::rgb(look.text))
                                  .child(std::move(message))))
            .child(pui::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(pui::px(8))
                       .flex_shrink_0()
                       .child(quenril::Button(std::string(ids.action))
                                  .label(std::string(action_label))
                                  .variant(quenril::ButtonVariant::Kind::Primary)
                                  .size(quenril::ComponentSize::xsmall())
                                  .on_click(std::move(action)))
                       .child(quenril::Button(std::string(ids.dismiss))
                                  .icon(quenril::IconName::Close)
                                  .variant(quenril::ButtonVariant::Kind::Ghost)
                                  .size(quenril::ComponentSize::xsmall())
                                  .text_color(pui::rgb(look.label))
                                  .on_click(std::move(dismiss)))));
}

}  // namespace

std::optional<pui::AnyElement> MainView::guest_banner(pui::Context<MainView>& cx) const {
    // Shown only to a guest on the home page who has not dismissed it, and it gives way to the
    // session-ended notice so that the two never stand together.
    if (page != MainPage::Home || signed_in || guest_banner_dismissed || session_ended_notice) return std::nullopt;
    // Worked out afresh every frame, so the banner leaves by itself once an address is set and the
    // catalogue no longer reports a failure.
    auto message = guest_banner_message(rest_base_url_, catalogue->fetch_failed());
    if (!message) return std::nullopt;
    // Dismissing hides the banner by a flag of its own, which leaves the cause alone; the notify
    // is needed because an idle window would otherwise not redraw.
    auto dismiss = cx.listener([](MainView& view, const pui::ClickEvent&, pui::Window&, pui::Context<MainView>& cx) {
        view.guest_banner_dismissed = true;
        cx.notify();
    });
    auto configure = cx.listener(
        [](MainView& view, const pui::ClickEvent&, pui::Window&, pui::Context<MainView>& cx) { view.show_settings_page(cx); });
    return notice_banner({"guest-no-data-banner", "guest-banner-message", "guest-configure-api-btn", "guest-dismiss-banner-btn"},
                         kInfoBanner, "Guest Session:", std::move(*message), "Configure in Settings", std::move(configure),
                         std::move(dismiss));
}

// Unlike the guest banner this one does not look at the page, but only `workspace_layout` draws
// it. Signing in hides it even while the notice flag is still set.
std::optional<pui::AnyElement> MainView::session_ended_banner(pui::Context<MainView>& cx) const {
    if (signed_in || !session_ended_notice) return std::nullopt;
    auto dismiss = cx.listener([](MainView& view, const pui::ClickEvent&, pui::Window&, pui::Context<MainView>& cx) {
        view.session_ended_notice = false;
        cx.notify();
    });
    // Opens the sign-in page and leaves the notice flag alone, so a trader who comes back without
    // signing in can still see the notice.
    auto sign_in = cx.listener(
        [](MainView& view, const pui::ClickEvent&, pui::Window&, pui::Context<MainView>& cx) { view.show_login_page(cx); });
    return notice_banner({"session-ended-banner", "session-ended-message", "session-sign-in-btn", "session-dismiss-banner-btn"},
                         kWarningBanner, "Signed out:", std::string(data::kSessionExpiredText), "Sign In", std::move(sign_in),
                         std::move(dismiss), true);
}

pui::AnyElement MainView::render(pui::Window& window, pui::Context<MainView>& cx) {
    // `window_id` is empty only until the first render sets it below, so the callback is
    // registered once.
    if (!window_id) {
        // The start-up goal is measured from this line: written once the frame is on the screen.
        window.on_presented([](pui::Window&) {
            if (auto ms = platform::os::milliseconds_since_process_start())
                platform::log::debug("orvane::startup", "first frame of the main window {:.0f} ms after process start", *ms);
        });
    }
    window_id = window.id();
    watch_unreadable_files(cx);
    ensure_alerts_panel(cx);
    ensure_update_banner(cx);
    // Picks up a delete request left in `pending_delete`, for example by the agent's delete
    // directive. The dialog is opened from here because this is where the window is at hand.
    open_pending_delete(window, cx);
    ensure_dashboard_manager(cx);
    // Runs whichever page is shown, and whether or not the panel is open, so a triggered alert is
    // announced on the settings page as well.
    if (alerts_panel)
        alerts_panel->update(
            cx, [&](components::ui::alerts_panel::AlertsPanel& panel, auto&) { panel.announce_triggers(window, cx); });
    // The summary is told about the page and the sign-in state every frame, before any layout is
    // chosen, so it also hears of pages that do not draw it.
    if (account_summary) {
        const SummaryPage current = page == MainPage::Profile    ? SummaryPage::Profile
                                    : page == MainPage::Settings ? SummaryPage::Settings
                                                                 : SummaryPage::Other;
        account_summary->update(
            cx, [&](AccountSummary& summary, pui::Context<AccountSummary>& scx) { summary.track_page(current, signed_in, scx); });
    }
    // Until the session is settled no page is chosen and no sign-in page is built, so a returning
    // trader does not see the sign-in form flash by.
    if (restoring_session) return restoring_layout(window, cx);
    ensure_login_page(cx);
    // Home and File leave the switch and share the workspace layout, which decides between them by
    // whether a file editor is open.
    switch (page) {
        case MainPage::Login: return sign_in_layout(window, cx);
        case MainPage::Settings:
        case MainPage::Profile: return settings_layout(window, cx);
        case MainPage::Home:
        case MainPage::File: break;
    }
    return workspace_layout(window, cx);
}

// Keeps the sidebar and title bar in their usual places, so the window does not jump when the
// session is restored. Passing false leaves every sidebar item without a highlight.
pui::AnyElement MainView::restoring_layout(pui::Window& window, pui::Context<MainView>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    return pui::into_any_element(main_row(c)
                                     .child(sidebar(false, cx).render(window, cx))
                                     .child(page_column()
                                                .child(OrvaneTitleBar(title_text()).render(window, cx))
                                                .child(growing()
                                                           .id("restoring-session")
                                                           .flex()
                                                           .items_center()
                                                           .justify_center()
                                                           .text_size(pui::rems(1.25f))
                                                           .text_color(c.sidebar_foreground)
                                                           .child("Restoring session\u2026"))));
}

// Has no sidebar, so the form gets the whole width. It relies on `ensure_login_page` having run
// earlier in the same frame.
pui::AnyElement MainView::sign_in_layout(pui::Window& window, pui::Context<MainView>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    return pui::into_any_element(main_row(c).child(page_column()
                                                       .child(OrvaneTitleBar(title_text()).render(window, cx))
                                                       .child(growing().id("login-page").size_full().child(*login_page))));
}

pui::AnyElement MainView::settings_layout(pui::Window& window, pui::Context<MainView>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    // The two pages share everything except the title and the content, so this one flag chooses
    // both.
    const bool settings = page == MainPage::Settings;
    auto back = quenril::Button("back-button")
                    .icon(quenril::Icon::blank().with_path("icons/arrow-left.svg"))
                    .variant(quenril::ButtonVariant::Kind::Ghost)
                    .on_click(cx.listener([](MainView& view, const pui::ClickEvent&, pui::Window&, pui::Context<MainView>& cx) {
                        view.show_home_page(cx);
                    }));
    auto column = growing().flex().flex_col().min_h(pui::px(0)).overflow_hidden();
    // The banner view stays alive all the time; the update manager's status decides whether it
    // takes up room in this frame.
    if (update_banner && update_banner_shown(update_manager->status())) column.child(*update_banner);
    auto content = growing().min_h(pui::px(0)).overflow_hidden();
    if (settings) {
        // Built here and not in `render`, so the settings page costs nothing until it is first
        // opened.
        ensure_settings_page(cx);
        content.id("settings-page").child(*settings_page);
    } else {
        const auto session = api_client.session();
        // Without an account summary the profile page gets no snapshot and is told that none is
        // loading.
        std::optional<platform::json::Value> snapshot;
        bool loading = false;
        if (account_summary) {
            snapshot = account_summary->read(cx).account_snapshot;
            loading = account_summary->read(cx).account_snapshot_loading;
        }
        content.id("profile-page")
            .child(render_profile_page({session, settings_cache, snapshot, loading, signed_in}, window, cx));
    }
    // Added after the update banner, so the banner stands above the page and the content takes the
    // height that is left.
    column.child(std::move(content));
    return pui::into_any_element(main_row(c)
                                     .child(sidebar(false, cx).render(window, cx))
                                     .child(page_column()
                                                .bg(c.sidebar)
                                                .child(OrvaneTitleBar(settings ? "Settings" : "Profile")
                                                           .center(pui::into_any_element(std::move(back)))
                                                           .render(window, cx))
                                                .child(std::move(column))));
}

pui::AnyElement MainView::workspace_layout(pui::Window& window, pui::Context<MainView>& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    // Has to come first: the settings step, the pending module and the body below all use
    // `active_dashboard_view` without testing it.
    ensure_active_dashboard_view(cx);
    if (settings_cache) apply_settings_to_home_view(*active_dashboard_view, *settings_cache, cx);
    if (pending_module) {
        // The request is moved out and cleared before it is applied, so a layout is loaded once
        // and a request made meanwhile is not wiped.
        auto [id, module] = std::move(*pending_module);
        pending_module.reset();
        platform::log::info("orvane::components::mainview", "Processing pending module load: {} ({})", module.name, id);
        // Goes through the renderer to the grid model it draws and replaces the layout inside
        // `update_pane_grid`, the same route `push_market` takes for a market change.
        active_dashboard_view->read(cx).grid.update(cx, [&](PaneGridRenderer& grid, pui::Context<PaneGridRenderer>&) {
            data::update_pane_grid(
                grid.grid, cx, [&](data::PaneGridModel& model) { data::apply_module_json_to_grid(model, module.layout, id); });
        });
        platform::log::info("orvane::components::mainview", "Pending module {} loaded into HomePage", id);
    }
    if (!update_check_started) {
        // Set before the preference is looked at, so the question is settled once: turning the
        // check on later does not start this one in the same run.
        update_check_started = true;
        // Once the first frame is on the screen: the check starts the TLS library and opens a
        // connection, which would take the cores the first frame needs. A trader who turned
        // "Auto-Check for Updates" off is not checked for on their behalf.
        if (!settings_cache || settings_cache->checks_for_updates()) {
            // Two steps back from this frame: first it has to be on the screen, then the work is
            // deferred once more. The weak handle lets the check lapse if the main view is gone by
            // then.
            window.on_presented([weak = cx.weak_entity()](pui::Window& shown) {
                shown.defer([weak](pui::Window&, pui::App& app) {
                    (void)weak.update(
                        app, [](MainView& view, pui::Context<MainView>& cx) { view.spawn_update_check(CheckKind::Startup, cx); });
                });
            });
        }
    }

    auto row = main_row(c).child(sidebar(true, cx).render(window, cx));
    if (side_panel != kNoSidebarItem) {
        // Only the alerts and dashboard panels have a view to host. For other panels, or when the
        // view does not exist yet, this stays empty and the sidebar is drawn without one.
        std::optional<pui::AnyElement> hosted;
        if (side_panel == static_cast<std::uint8_t>(SidebarItem::Alerts) && alerts_panel)
            hosted = pui::into_any_element(*alerts_panel);
        if (side_panel == static_cast<std::uint8_t>(SidebarItem::Dashboard) && dashboard_manager)
            hosted = pui::into_any_element(*dashboard_manager);
        row.child(render_secondary_sidebar(static_cast<SecondaryPanel>(side_panel), std::move(hosted), cx));
    }

    // Read once and used for the title row, the tab room and the body, so the three cannot
    // disagree within a frame.
    const bool split = workspace.tabs().split_valid();
    {
        const bool panel_shown = side_panel != kNoSidebarItem;
        // The room for tabs in each group. Without a split the first group gets all of it and the
        // second 0; with 900 to share and a first cell of 400, the pair is 400 and 500.
        const float room = window.viewport_size().width.value - kSidebarWidth - (panel_shown ? kSecondarySidebarWidth : 0.0f);
        const float first =
            split ? split_title_cell_width(window.viewport_size().width.value, panel_shown, workspace.tabs().split_ratio) : room;
        tab_strip_room_ = {first, room - first};
    }
    auto column = page_column().overflow_hidden();
    // In a split each group has its own title cell, so one row holds both; otherwise a single
    // title bar carries the strip of group 0.
    if (split) column.child(split_title_row(window, cx));
    else column.child(OrvaneTitleBar("").center(render_tab_strip(0, false, cx)).render(window, cx));
    // This banner and the update banner are part of the column and push the workspace down, unlike
    // the session-ended notice, which is laid over it.
    if (auto banner = guest_banner(cx)) column.child(std::move(*banner));
    if (update_banner && update_banner_shown(update_manager->status())) column.child(*update_banner);

    // `relative` makes the body the frame of reference for the notice placed over it further down.
    // The zero minimum height keeps tall panes from stretching the column.
    auto body = growing().id("workspace-body").flex().flex_col().min_h(pui::px(0)).overflow_hidden().relative();
    if (split) {
        body.child(split_groups(cx));
        // Added after the groups, so the button lies on top of them; the single-group branch adds
        // it in the same order.
        render_agent_overlay_button(body, window, cx);
    } else {
        // A File page without an open editor falls through to the dashboard, so the body is never
        // left empty.
        if (page == MainPage::File && active_file_editor) {
            body.child(growing().flex().flex_col().min_w(pui::px(0)).min_h(pui::px(0)).child(*active_file_editor));
        } else {
            // A copy of the handle for the element tree. The mouse handler takes only a weak one,
            // so it does not keep a closed dashboard alive.
            const auto view = *active_dashboard_view;
            // A left press anywhere in the dashboard registers it as the home view, so whatever
            // looks that view up finds the one the trader touched last.
            body.child(
                growing()
                    .min_h(pui::px(0))
                    .overflow_hidden()
                    .child(pui::div()
                               .id("main-dashboard-workspace")
                               .size_full()
                               .on_mouse_down(pui::MouseButton::Left,
                                              [weak = view.downgrade()](const pui::MouseDownEvent&, pui::Window&, pui::App& app) {
                                                  if (auto page = weak.upgrade()) register_home_view(app, *page);
                                              })
                               .child(view)));
        }
        render_agent_overlay_button(body, window, cx);
        // Only the single layout gets these targets here; a split body comes from `split_groups`
        // and does not pass through this call.
        add_single_group_drop_targets(body, cx);
    }
    // Over the workspace, not above it: a notice that arrives while the trader is at a pane does
    // not move the panes from under the pointer. It stands below the top row's title bars, whose
    // buttons stay in reach, and keeps its clicks from the pane beneath.
    if (auto banner = session_ended_banner(cx)) {
        // The outer box spans the body only to centre the card. The card is 560 wide but at most
        // 94% of the body, so a body of 500 gives 470. Only the card blocks the mouse, and the
        // strip on either side lets clicks through.
        body.child(pui::div()
                       .absolute()
                       .top(pui::px(kTopTitleBarsEnd + 8))
                       .left(pui::px(0))
                       .right(pui::px(0))
                       .flex()
                       .flex_row()
                       .justify_center()
                       .child(pui::div().w(pui::px(560)).max_w(pui::relative(0.94f)).occlude().child(std::move(*banner))));
    }
    // The body is moved into the column here, so anything laid over the workspace has to be added
    // before this line.
    column.child(std::move(body));
    return pui::into_any_element(std::move(row).child(std::move(column)));
}

}  // namespace orvane::ui
