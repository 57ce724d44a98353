// The root view of the main window, inside the library's `Root`: the sidebar, the title bar, the
// page the trader is on (the current dashboard, settings, profile or sign-in) with the guest and
// update banners, and everything those pages share: the workspace tabs, the loaded dashboards and
// their live views, the settings cache, the API client and the update manager, and the account
// state (guest, restoring a session, signed in).
//
// One instance per process, built by the start-up task (`MainView::create`). It lives on the UI
// thread; network, disk-heavy and update work runs on the process-wide runtime in tasks that
// reach back through a weak handle and do nothing once the view is gone. Files in the
// configuration folder (settings cache, tab settings, layouts) are small and written
// synchronously from its updates.
//
// The workspace's containers and their rules are the model's (workspace_model.hpp, with the tab
// groups of tab_groups.hpp); this class holds it as `workspace`, writes it only through its
// members, and does the views, the files and the redrawing around it.
//
// Files:
//   main_view.cpp            construction, navigation, account events, settings
//   main_view_workspace.cpp  loading the layout workspace, the start-up tabs, the dashboards'
//                            views, saving their layouts, renames, closing and persisting tabs
//   main_view_tabs.cpp       file tabs, ending the split, the tab strips and editor groups, drags
//   main_view_commands.cpp   the layout explorer, its commands, the delete dialog, another
//                            folder, detached windows
//   main_view_render.cpp     the page layouts, the title bar and sidebar, the banners
//   main_view_tasks.cpp      background work (session restore, settings sync, sign-out, updates)
//   main_view_agent.cpp      the agent's overlay over the workspace
//   main_view_snapshot.cpp   the workspace snapshot the agent reads
//   main_view_directives.cpp the agent's terminal directives and the open-dashboard registry
// Beside it: workspace_model.hpp and tab_groups.hpp (the model), tab_drops.hpp (where a dragged
// tab lands), tab_drag_previews.hpp (what follows the pointer), detached_dashboard.hpp (a
// dashboard's own window), render_views.cpp (the main window's render-view samples).
#pragma once

#include "platform/ui/ui.hpp"
#include "src/components/mainview/tab_drops.hpp"
#include "src/components/mainview/tab_groups.hpp"
#include "src/components/mainview/workspace_model.hpp"
#include "src/components/pages/account_summary.hpp"
#include "src/components/pages/home.hpp"
#include "src/components/pages/login_page.hpp"
#include "src/components/pages/settings/settings_page.hpp"
#include "src/components/ui/agent_panel/agent_panel.hpp"
#include "src/components/ui/alerts_panel/alerts_panel.hpp"
#include "src/components/ui/dashboard_manager/dashboard_manager.hpp"
#include "src/components/ui/file_editor.hpp"
#include "src/components/ui/sidebar.hpp"
#include "src/components/ui/update_banner.hpp"
#include "src/data/agent/agent_directives.hpp"
#include "src/data/agent/agent_records.hpp"
#include "src/data/agent/workspace_snapshot.hpp"
#include "src/data/auth/session_service.hpp"
#include "src/data/client.hpp"
#include "src/data/layout_workspace/workspace_scan.hpp"
#include "src/data/settings/settings_data.hpp"
#include "src/data/settings/settings_sync.hpp"
#include "src/data/update_manager.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvane::data {
class GatewayRegistry;
}

namespace orvane::ui {

// The page byte. Its codes are fixed by the page byte's definition, not counted: login 0,
// home 1, settings 6, profile 7, file 8, with 2 to 5 kept free for pages the terminal does not
// have, so the gaps are deliberate and no other code is ever held. Nothing turns a number into a
// page; the agent's snapshot writes the page by its name.
enum class MainPage : std::uint8_t { Login = 0, Home = 1, Settings = 6, Profile = 7, File = 8 };

// A stretch of the workspace's height, px from its top.
struct VerticalBand {
    float top = 0, bottom = 0;
};

// The display settings last handed to a dashboard view, so that an unchanged record changes
// nothing (an idle window must not redraw).
struct AppliedHomeSettings {
    std::string timezone;
    bool sound = true;
    bool link_tabs = true;
    bool operator==(const AppliedHomeSettings&) const = default;
};
AppliedHomeSettings home_settings_of(const data::SettingsData& settings);

// How long after a renewal a refused token starts no new session check.
inline constexpr std::chrono::seconds kSessionRecheckQuiet{60};

class MainView {
public:
    // The state with its initial values: the API client from the environment, a new update
    // manager, the exchange catalogue given (the process's own when none is); nothing is read
    // from disk.
    static MainView new_state(data::ApiClient client, std::shared_ptr<data::GatewayRegistry> catalogue = nullptr);
    // Builds the view in a new entity and runs the second half of construction.
    static platform::ui::Entity<MainView> create(platform::ui::App& app, data::ApiClient client,
                                                 std::shared_ptr<data::GatewayRegistry> catalogue = nullptr);
    // Construction's second half: settings cache, crash marker, layout workspace, session restore.
    void construct(platform::ui::Context<MainView>& cx);

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<MainView>& cx);

    // ---- navigation -------------------------------------------------------------------------
    MainPage page = MainPage::Home;
    std::uint8_t side_panel = kNoSidebarItem;

    void show_home_page(platform::ui::Context<MainView>& cx);
    void show_settings_page(platform::ui::Context<MainView>& cx);
    void show_profile_page(platform::ui::Context<MainView>& cx);
    void show_login_page(platform::ui::Context<MainView>& cx);
    // Selecting the open item again closes the side panel.
    void select_sidebar_item(SidebarItem item, platform::ui::Context<MainView>& cx);

    // ---- account ----------------------------------------------------------------------------
    bool signed_in = false;
    bool restoring_session = false;
    bool guest_banner_dismissed = false;
    // The service refused the session's token and the session has ended: a banner says so and
    // offers sign-in until the trader signs in again or dismisses it.
    bool session_ended_notice = false;
    bool update_check_started = false;
    data::ApiClient api_client;
    // The exchange catalogue whose failure the guest banner shows, which a sign-in reloads and
    // the dashboards' pickers read.
    std::shared_ptr<data::GatewayRegistry> catalogue;
    std::shared_ptr<data::UpdateManager> update_manager;
    // Restart Now's check of the program to start is running: further presses wait for it.
    bool restart_check_running = false;
    std::optional<data::SettingsData> settings_cache;

    void handle_login_event(LoginEvent event, platform::ui::Context<MainView>& cx);
    void on_signed_in(platform::ui::Context<MainView>& cx);
    void apply_restored_session(std::optional<data::AuthSession> session, platform::ui::Context<MainView>& cx);
    void on_sign_out_clicked(platform::ui::Context<MainView>& cx);
    void finish_sign_out(platform::ui::Context<MainView>& cx);
    void reset_session_state(platform::ui::Context<MainView>& cx);
    // A call that carried the session's token was refused (401): the service is asked once more
    // whether the session still stands (one check at a time). `refetch_settings`: the refused call
    // was the settings download, fetched again when the session is renewed.
    void on_session_refused(bool refetch_settings, platform::ui::Context<MainView>& cx);
    // A settings upload was refused: the check starts, and a renewed session uploads the latest
    // settings once more. `resent`: the refused upload was that second one, which is not sent again.
    void on_settings_upload_refused(bool resent, platform::ui::Context<MainView>& cx);
    void apply_session_check(data::SessionCheck check, platform::ui::Context<MainView>& cx);
    // The session ended at the service: the trader is signed out and told so. The stored session
    // is already cleared; the workspace, the settings on screen and the paper book stay.
    void end_refused_session(platform::ui::Context<MainView>& cx);

    // ---- settings ---------------------------------------------------------------------------
    void apply_guest_settings(platform::ui::Context<MainView>& cx);
    void apply_update_channel(const std::optional<std::string>& text, platform::ui::Context<MainView>& cx);
    void save_settings(data::SettingsData record, platform::ui::Context<MainView>& cx);
    // A settings page save: its record, its start-up mode text and its selected dashboards.
    void apply_settings_page_save(data::SettingsData settings, std::string_view mode_text, std::vector<std::string> selected_ids,
                                  platform::ui::Context<MainView>& cx);
    // The settings page reported a change: its applied values in one pass.
    void on_settings_page_changed(platform::ui::Context<MainView>& cx);
    void on_update_channel_selected(platform::ui::Context<MainView>& cx);
    // A channel picked on the settings page: switch now, save, then a forced check.
    void change_update_channel(data::SettingsData settings, std::string_view mode_text, std::vector<std::string> selected_ids,
                               platform::ui::Context<MainView>& cx);
    // Time zone, alert sound and tab link, handed to a dashboard view only when they changed.
    void apply_settings_to_home_view(const platform::ui::Entity<HomePage>& view, const data::SettingsData& settings,
                                     platform::ui::App& app);
    void handle_update_banner_event(const UpdateBannerEvent& event, platform::ui::Context<MainView>& cx);

    // ---- workspace --------------------------------------------------------------------------
    // The folder's entries and dashboards, the closed and detached ones and the tabs; written
    // only through its members.
    WorkspaceModel workspace;
    // The dashboard on show, as it was loaded; its layout follows each save of its panes.
    std::optional<data::DashboardModule> current_module;
    std::optional<std::pair<std::string, data::DashboardModule>> pending_module;
    std::optional<platform::ui::Entity<HomePage>> active_dashboard_view;
    std::map<std::string, platform::ui::Entity<HomePage>> dashboard_views;

    void load_layout_workspace(platform::ui::Context<MainView>& cx);
    std::vector<std::string> restore_startup_tabs();
    void migrate_legacy_tab_paths();
    void reload_layout_workspace(platform::ui::Context<MainView>& cx);
    // After a scan that set aside `kept_aside` (layout files changed behind the terminal until they
    // no longer read): a dashboard with a live view writes its panes back in each one's place
    // (should two be live, its window of its own and one the main window holds, the panes saved
    // last, from either).
    // True when one was written, which the scan does not list yet.
    bool write_back_kept_aside_dashboards(const std::vector<std::string>& kept_aside, platform::ui::Context<MainView>& cx);
    // Every live view, each once: the open ones, the kept views of closed tabs and every window of
    // its own (also one whose dashboard the main window shows too).
    std::vector<std::pair<std::string, platform::ui::Entity<HomePage>>> live_dashboard_views(const platform::ui::App& app) const;
    // What a scan keeps of a dashboard with a live view, should its file not read and not be kept
    // aside: the listed one with the panes its view shows, made when the scan asks.
    data::HeldLayout held_layout(const platform::ui::App& app) const;
    // After the text editor saved `path`: when it is a listed dashboard's layout file that reads as
    // a layout, every live view of that dashboard is rebuilt from it and the copies the dashboard
    // is opened from again become it, so the views' next save starts from the trader's text. Text
    // that does not read leaves the views as they are, stays in the file, and the trader is told;
    // the view's next save keeps it aside before writing its panes.
    void take_saved_layout_text(const std::string& path, platform::ui::Context<MainView>& cx);
    // After a scan: a dashboard it no longer lists (its file deleted or moved away behind the
    // terminal) leaves as a closed tab does: its view and windows of its own go, and the one on
    // show gives way to the tab that takes its place.
    void leave_unlisted_dashboards(platform::ui::Context<MainView>& cx);
    // Back on the home page from another page: a dashboard on show whose file went meanwhile
    // leaves as above, and one that left meanwhile gives way to the dashboard tab that took its
    // place (rather than an empty grid under that tab).
    void show_dashboard_still_there(platform::ui::Context<MainView>& cx);
    void load_and_apply_module(const std::string& id, platform::ui::Context<MainView>& cx);
    std::optional<platform::ui::Entity<HomePage>> ensure_dashboard_view(const std::string& id,
                                                                        platform::ui::Context<MainView>& cx);
    // The key `view` is held under in `dashboard_views`, which follows renames and moves.
    std::optional<std::string> dashboard_id_of(const platform::ui::Entity<HomePage>& view) const;
    void save_dashboard_layout(const std::string& id, platform::ui::Context<MainView>& cx);
    void save_home_layout(platform::ui::Context<MainView>& cx);
    // Writes `tree` as the layout of `id` and, once written, into the copies the dashboard is
    // opened from again; a failed write is logged and shown, and leaves the copies alone.
    // `detached`: the tree comes from the dashboard's window of its own.
    void write_dashboard_layout(const std::string& id, const data::PaneNode& tree, bool detached,
                                platform::ui::Context<MainView>& cx);
    // Before another folder replaces this one, its live views save into it: each window of its
    // own whose panes changed since they were last written, and each view, in either window, whose
    // file no longer reads (broken behind it; the unreadable text is kept aside first), each file
    // read once. The first save that fails stops there with its message; a dashboard whose file is
    // gone has nothing to save into, and one whose file cannot be kept aside is not written over
    // (the trader is told, once): both are passed.
    tl::expected<void, std::string> save_views_before_leaving_folder(platform::ui::Context<MainView>& cx);
    // The result of writing `value` as the layout of `id`, as above; true when it was written. A
    // text editor of the file without unsaved edits reads it again.
    bool record_dashboard_write(const std::string& id, const platform::json::Value& value, bool detached,
                                const data::WorkspaceResult<void>& written, platform::ui::Context<MainView>& cx);
    // After a rename or move of a workspace entry: ids under the old path follow it.
    void apply_path_rename(bool reopen, std::optional<std::string> previous_id, const std::string& old_path,
                           const std::string& new_path, platform::ui::Context<MainView>& cx);
    void activate_tab(const std::optional<OpenTab>& tab, platform::ui::Context<MainView>& cx);
    void close_dashboard_tab(const std::string& id, platform::ui::Context<MainView>& cx);
    void persist_open_tabs();
    // The settings page's start-up choices follow the dashboard list.
    void sync_settings_dashboard_list(platform::ui::Context<MainView>& cx);
    std::optional<platform::ui::Entity<HomePage>> dashboard_view_for(const std::string& id, platform::ui::App& app) const;
    // The error where the trader sees it: a notification of `in` (a dashboard's window of its own
    // when the error came from there), or of the main window.
    void notify_error(std::string message, platform::ui::Context<MainView>& cx,
                      std::optional<platform::ui::WindowId> in = std::nullopt);
    // Once the window is known (the first frame): from then on every stored file set aside, those
    // read before the window existed first, is told in one notification of its own.
    void watch_unreadable_files(platform::ui::Context<MainView>& cx);
    void report_unreadable_files(platform::ui::Context<MainView>& cx);

    // ---- tabs, file tabs, explorer commands and detached windows ------------------------------
    // main_view_tabs.cpp (tab operations, strips, groups, drags), main_view_commands.cpp
    // (explorer, delete dialog, workspace commands, detached windows).
    TabDropHover tab_drop_hover;
    std::map<std::string, platform::ui::Entity<FileEditor>> file_editors;
    std::optional<platform::ui::Entity<FileEditor>> active_file_editor;
    std::optional<std::string> open_file_title;
    std::optional<std::string> open_file_path;
    std::optional<platform::ui::Entity<DashboardManager>> dashboard_manager;
    std::optional<DashboardManagerEvent> pending_delete;

    void show_file_tab(const std::string& path, platform::ui::Context<MainView>& cx);
    void open_file_tab(const std::string& path, platform::ui::Context<MainView>& cx);
    std::optional<platform::ui::Entity<FileEditor>> file_editor_for(const std::string& path, platform::ui::Context<MainView>& cx);
    void close_file_tab(const std::string& path, platform::ui::Context<MainView>& cx);
    // Every file tab at or under `path`.
    void close_file_tabs(const std::string& path, platform::ui::Context<MainView>& cx);
    void merge_tab_groups(platform::ui::Context<MainView>& cx);
    // A drop that changed the tabs: file paths, dashboard order, the shown tab, the tab file.
    void finish_tab_drop(TabDropOutcome outcome, const OpenTab& dragged, platform::ui::Context<MainView>& cx);
    void focus_group(std::size_t group, platform::ui::Context<MainView>& cx);
    void hover_tab_drop(std::size_t group, float fraction, platform::ui::Context<MainView>& cx);
    void save_detached_layout(const std::string& id, const data::PaneNode& tree, platform::ui::Context<MainView>& cx);
    // The dashboard back from its window, its tab where it was; the live panels of `window_view`
    // (the window's view of it) move to the main window's.
    void attach_dashboard(const std::string& id, std::optional<platform::ui::Entity<HomePage>> window_view,
                          platform::ui::Context<MainView>& cx);
    // Opens the dashboard in a window of its own, which takes the live panels of its view here.
    void detach_dashboard(const std::string& id, platform::ui::Context<MainView>& cx);
    // A detached window closed by its own control: its dashboard stays closed until reopened, and
    // the next start leaves it out.
    void forget_detached_dashboard(const std::string& id);
    // A dashboard shown in a window of its own is opened there: the window comes to the front and
    // no second view of it is made. True when it is shown so.
    bool focus_detached_dashboard(const std::string& id, platform::ui::Context<MainView>& cx);

    void ensure_dashboard_manager(platform::ui::Context<MainView>& cx);
    void open_pending_delete(platform::ui::Window& window, platform::ui::Context<MainView>& cx);
    void on_workspace_command(const DashboardManagerEvent& event, platform::ui::Context<MainView>& cx);
    void on_delete_dialog_event(const std::optional<std::string>& confirmed, platform::ui::Context<MainView>& cx);
    void create_workspace_file(const std::string& folder, const std::string& name, platform::ui::Context<MainView>& cx);
    void create_workspace_folder(const std::string& folder, const std::string& name, platform::ui::Context<MainView>& cx);
    void create_layout(const std::string& folder, const std::string& name, platform::ui::Context<MainView>& cx);
    void rename_workspace_entry(const std::string& path, const std::string& new_name, platform::ui::Context<MainView>& cx);
    void move_workspace_entry(const std::string& path, const std::string& target, platform::ui::Context<MainView>& cx);
    void duplicate_workspace_entry(const std::string& path, platform::ui::Context<MainView>& cx);
    void delete_dashboard(const std::string& path, platform::ui::Context<MainView>& cx);
    void prompt_for_workspace_folder(platform::ui::Context<MainView>& cx);
    void apply_workspace_folder(const platform::os::PathPromptAnswer& answer, platform::ui::Context<MainView>& cx);
    // The folder left behind (its windows, views, editors and tabs) for the one workspace.json names.
    void open_workspace_root(platform::ui::Context<MainView>& cx);
    // The explorer follows the workspace: its tree, the active layout and the open dashboards.
    void sync_explorer(platform::ui::Context<MainView>& cx);
    // Only the explorer's marks of the dashboards that have a tab (or a window of their own).
    void sync_manager_open_dashboards(platform::ui::Context<MainView>& cx);
    void set_explorer_error(std::string message, platform::ui::Context<MainView>& cx);
    // No layout marked as the one on show.
    void explorer_clear_active(platform::ui::Context<MainView>& cx);
    // The new entry's row is selected with its rename field open.
    void explorer_reveal_new_entry(const std::string& path, platform::ui::Context<MainView>& cx);

    // ---- the agent's workspace overlay ------------------------------------------------------
    std::optional<platform::ui::Entity<AgentPanel>> overlay_agent;
    std::shared_ptr<const platform::json::Value> last_workspace_snapshot;
    // Adds the overlay's conversation panel and its composer, or the "Ask Orvane…" button in the
    // composer's place, to the workspace box; makes the overlay's panel on first use.
    void render_agent_overlay_button(platform::ui::Div& workspace, platform::ui::Window& window,
                                     platform::ui::Context<MainView>& cx);
    // Whether a dashboard on show has an agent pane maximised.
    bool shows_maximised_agent_pane(const platform::ui::App& app) const;
    // The box of the overlay's conversation panel over the one dashboard the workspace shows,
    // once its grid has been laid out; none otherwise.
    std::optional<VerticalBand> conversation_box(const platform::ui::Window& window, const platform::ui::App& app) const;

    // ---- the agent's workspace snapshot (main_view_snapshot.cpp) ----------------------------
    // The workspace-relative path of the file on the File page, when one is shown.
    std::optional<std::string> active_file_path() const;
    std::optional<data::agent::ActiveFileCache> active_file_cache;

    // Builds the snapshot of the workspace, registers the open dashboards, and hands the snapshot
    // to the agent panes of every open dashboard and to the overlay's agent.
    void publish_workspace_snapshot(platform::ui::App& app);
    // {"id", "name", "layout", "market_data"} of one open dashboard.
    platform::json::Object dashboard_snapshot_json(const std::string& id, const platform::ui::Entity<HomePage>& view,
                                                   platform::ui::App& app) const;
    // Publishes now and every 500 ms while the view lives.
    void start_snapshot_task(platform::ui::Context<MainView>& cx);

    // ---- the agent's directives (main_view_directives.cpp) ----------------------------------
    // Carries out one terminal directive; the hosting dashboard (the conversation's, none for the
    // overlay) is protected from closing, renaming and deletion. Never fails: refusals are results.
    data::agent::UiActionResult execute_terminal_directive(const data::TerminalAction& action,
                                                           const std::optional<std::string>& hosting_dashboard,
                                                           platform::ui::Context<MainView>& cx);
    // The open dashboards into the `DashboardRegistry` global; its detached entries whose view is
    // alive stay.
    void register_open_dashboards(platform::ui::App& app) const;
    // The views of the open dashboards (tabs, the one on show, detached ones), each id once.
    std::vector<std::pair<std::string, platform::ui::Entity<HomePage>>> open_dashboard_views(const platform::ui::App& app) const;
    // The dashboard on show, when it has an id.
    std::optional<std::string> active_dashboard_id() const;

    // ---- views on first use -----------------------------------------------------------------
    std::optional<platform::ui::Entity<UpdateBanner>> update_banner;
    std::optional<platform::ui::Entity<LoginPage>> login_page;
    std::optional<platform::ui::Entity<SettingsPage>> settings_page;
    std::optional<platform::ui::Entity<components::ui::alerts_panel::AlertsPanel>> alerts_panel;
    // The account summary the profile page shows, kept fresh while it is open.
    std::optional<platform::ui::Entity<AccountSummary>> account_summary;

    void ensure_alerts_panel(platform::ui::Context<MainView>& cx);
    std::optional<platform::ui::WindowId> window_id;
    std::optional<AppliedHomeSettings> applied_home_settings;
    // The market-data address the guest banner judges, read again whenever settings change.
    std::string rest_base_url_;

private:
    MainView(data::ApiClient client, std::shared_ptr<data::GatewayRegistry> catalogue);

    void ensure_update_banner(platform::ui::Context<MainView>& cx);
    void ensure_login_page(platform::ui::Context<MainView>& cx);
    void ensure_settings_page(platform::ui::Context<MainView>& cx);
    void refresh_account_snapshot(platform::ui::Context<MainView>& cx);
    platform::ui::Entity<HomePage> new_dashboard_view(platform::ui::Context<MainView>& cx);
    void ensure_active_dashboard_view(platform::ui::Context<MainView>& cx);
    // Whether it added a layout to the workspace.
    bool seed_layout_workspace();
    void drop_current_dashboard();
    // A synchronised-settings download ended: apply its record, or keep the local settings.
    void apply_loaded_settings(data::SettingsFetchResult result, const std::optional<std::string>& address,
                               platform::ui::Context<MainView>& cx);

    // main_view_tasks.cpp
    void spawn_session_restore(platform::ui::Context<MainView>& cx);
    // The exchange catalogue's fetch under way (the one just started): its end redraws the view,
    // whose guest banner tells a failed one.
    void watch_catalogue(platform::ui::Context<MainView>& cx);
    void fetch_cloud_settings(platform::ui::Context<MainView>& cx);
    void sign_out(platform::ui::Context<MainView>& cx);
    void spawn_session_check(platform::ui::Context<MainView>& cx);
    // `resent`: the upload repeats one the service refused before the session was renewed.
    void spawn_settings_upload(data::SettingsData record, bool resent, platform::ui::Context<MainView>& cx);
    enum class CheckKind : std::uint8_t { Startup, Retry, ChannelSwitch, ChannelPick };
    void spawn_update_check(CheckKind kind, platform::ui::Context<MainView>& cx);
    void spawn_update_download(data::VersionInfo info, bool install_when_done, platform::ui::Context<MainView>& cx);
    void spawn_update_install(std::string path, std::string version, platform::ui::Context<MainView>& cx);
    // Restart Now: the program to start is checked off the UI thread while the window stays;
    // only a program that passed is started (and the window closed), else the banner says why.
    void spawn_restart(platform::ui::Context<MainView>& cx);
    void restart_checked(tl::expected<std::filesystem::path, data::AppError> checked, platform::ui::Context<MainView>& cx);
    void start_update_download(platform::ui::Context<MainView>& cx);

    // main_view_render.cpp
    // The sidebar; `side_panel_on_show`: the layout places the secondary sidebar beside it.
    SidebarWrapper sidebar(bool side_panel_on_show, platform::ui::Context<MainView>& cx) const;
    std::string title_text() const;
    platform::ui::AnyElement restoring_layout(platform::ui::Window& window, platform::ui::Context<MainView>& cx);
    platform::ui::AnyElement sign_in_layout(platform::ui::Window& window, platform::ui::Context<MainView>& cx);
    platform::ui::AnyElement settings_layout(platform::ui::Window& window, platform::ui::Context<MainView>& cx);
    platform::ui::AnyElement workspace_layout(platform::ui::Window& window, platform::ui::Context<MainView>& cx);
    std::optional<platform::ui::AnyElement> guest_banner(platform::ui::Context<MainView>& cx) const;
    std::optional<platform::ui::AnyElement> session_ended_banner(platform::ui::Context<MainView>& cx) const;
    // main_view_tabs.cpp
    platform::ui::AnyElement render_tab_strip(std::size_t group, bool drag_area, platform::ui::Context<MainView>& cx);
    // The tabs a strip draws, in order, and which of them is the active one.
    struct TabStripTabs {
        std::vector<OpenTab> tabs;
        std::optional<std::size_t> active;
    };
    TabStripTabs editor_group_tabs(std::size_t group) const;
    platform::ui::AnyElement tab_row(std::size_t group, platform::ui::Context<MainView>& cx);
    platform::ui::AnyElement render_strip_tab(const OpenTab& tab, bool active, std::size_t group,
                                              platform::ui::Context<MainView>& cx);
    platform::ui::AnyElement render_dashboard_tab(const data::DashboardModule& module, bool active, std::size_t group,
                                                  platform::ui::Context<MainView>& cx);
    platform::ui::AnyElement render_file_tab(const std::string& path, bool active, bool modified, std::size_t group,
                                             platform::ui::Context<MainView>& cx);
    platform::ui::AnyElement render_editor_group(std::size_t group, platform::ui::Context<MainView>& cx);
    platform::ui::AnyElement split_title_row(platform::ui::Window& window, platform::ui::Context<MainView>& cx);
    platform::ui::AnyElement split_groups(platform::ui::Context<MainView>& cx);
    // The ghosts and the two edge zones of the single-group body.
    void add_single_group_drop_targets(platform::ui::Div& body, platform::ui::Context<MainView>& cx);
    // The sideways scrolling of each strip's tabs. The room a strip has (the width its header cell
    // leaves beside the sidebars, set by each frame) and what the row showed in the last frame: a
    // change of either brings the active tab into view again, and a change of the room tells how
    // much wider the row is than in the last frame, before it is laid out.
    struct TabRowShown {
        std::optional<std::size_t> active;
        std::size_t count = 0;
        float room = 0.0f;
        bool operator==(const TabRowShown&) const = default;
    };
    std::array<platform::ui::ScrollHandle, 2> tab_scroll_;
    std::array<float, 2> tab_strip_room_{};
    std::array<std::optional<TabRowShown>, 2> tab_row_shown_;

    std::vector<platform::ui::Subscription> subscriptions_;
    std::optional<platform::ui::Subscription> home_layout_subscription_;
    // Started by the first frame, when the window is known; dropped with the view.
    platform::ui::Task<void> unreadable_files_watch_;
    // A refused token is being checked with the service; `refetch_settings_after_check_`: the
    // settings download is asked again if the session turns out renewed;
    // `upload_settings_after_check_`: so are the latest settings uploaded.
    bool session_check_running_ = false;
    bool refetch_settings_after_check_ = false;
    bool upload_settings_after_check_ = false;
    // When a check last renewed the session: a refusal soon after it (the renewed token refused
    // too) starts no further check, so a service that refuses every token is not asked again and
    // again.
    std::optional<platform::ui::TimePoint> session_renewed_at_;
};

// The main view, for code that does not hold it (the agent's directives); set by `create`.
struct GlobalMainView {
    platform::ui::WeakEntity<MainView> view;
};

// Hands the agent services the main view's directive runners: file directives, then trade ->
// terminal -> UI directives of a reply, all through the main view found in `GlobalMainView`.
void install_agent_directives(platform::ui::App& app);

// The guest banner's message for this REST address and catalogue state; none when the banner
// has nothing to say (an address is set and the catalogue did not fail).
std::optional<std::string> guest_banner_message(std::string_view rest_base_url, bool catalogue_failed);

// Where the overlay's conversation panel, across `left` .. `right`, stands in a workspace
// `height` tall between the title bars of `bars` that lie beneath it: in the first gap from the
// top that holds `wanted` px, else in the tallest; the whole height when no gap is left.
VerticalBand conversation_band(std::span<const TitleBarBox> bars, float left, float right, float height, float wanted);

// W0: the header cell of group 0 in the split title row.
float split_title_cell_width(float content_width, bool secondary_sidebar, float split_ratio);

}  // namespace orvane::ui
