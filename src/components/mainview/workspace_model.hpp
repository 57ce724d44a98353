// The main window's workspace as a model: the entries and dashboards of the last scan of the
// layouts folder, which dashboards the trader closed, which live in windows of their own, and the
// tabs (`TabGroups`) with the file paths they hold. It holds no window and no view: the main view
// asks it, changes it only through the members below, and does the redrawing, the saving and the
// views of the dashboards itself. Plain data on the UI thread.
//
// What holds after every member:
// - `open_file_paths()` are the file tabs' paths in tab order;
// - a dashboard with a tab is listed, not closed, once `sync_dashboard_tabs` ran (every member
//   that ends a change of the dashboards or the closed set runs it or leaves it to the view's
//   next persist, as the members say);
// - the tab groups keep their own invariants (see tab_groups.hpp).
// The dashboards keep the scan's order until a member that says so orders them by their tabs.
#pragma once

#include "src/components/mainview/tab_drops.hpp"
#include "src/components/mainview/tab_groups.hpp"
#include "src/data/layout_workspace/workspace_scan.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::ui {

// `path` with `old_prefix` replaced by `new_prefix` when it is at or under it
// (`data::path_at_or_under`); none otherwise.
std::optional<std::string> remap_path_prefix(std::string_view path, std::string_view old_prefix, std::string_view new_prefix);

// `map` with each key at or under `old_prefix` moved to its place under `new_prefix`; a key moved
// onto one already there takes its place.
template <typename Map>
void remap_keys(Map& map, std::string_view old_prefix, std::string_view new_prefix) {
    Map out;
    for (auto& [key, value] : map) {
        if (auto moved = remap_path_prefix(key, old_prefix, new_prefix)) out.insert_or_assign(*moved, std::move(value));
        else out.emplace(key, std::move(value));
    }
    map = std::move(out);
}

class WorkspaceModel {
public:
    // ---- reading ----------------------------------------------------------------------------
    const std::vector<data::WorkspaceEntry>& entries() const { return entries_; }
    const std::vector<data::DashboardModule>& dashboards() const { return dashboards_; }
    const data::DashboardModule* find_dashboard(std::string_view id) const;
    const std::set<std::string>& closed_dashboards() const { return closed_; }
    bool is_closed(const std::string& id) const { return closed_.contains(id); }
    // The listed dashboards' ids, in list order, without the closed ones.
    std::vector<std::string> open_dashboard_ids() const;
    // Dashboards shown in windows of their own, by id, as they were when they left.
    const std::map<std::string, data::DashboardModule>& detached_dashboards() const { return detached_; }
    bool is_detached(const std::string& id) const { return detached_.contains(id); }
    const TabGroups& tabs() const { return tabs_; }
    const std::vector<std::string>& open_file_paths() const { return open_file_paths_; }

    // ---- the folder -------------------------------------------------------------------------
    // A new scan of the folder: its entries and dashboards replace the old ones; tabs and the
    // closed set stay until the view syncs them.
    void replace_scan(std::vector<data::WorkspaceEntry> entries, std::vector<data::DashboardModule> dashboards);
    // Another folder: nothing of the old one stays (no entries or dashboards until the next scan,
    // no tabs, nothing closed or detached).
    void clear();
    // A new account's or a reloaded workspace's start: the tabs stay one group, unfocused,
    // with no active tab, until the start-up tabs are restored.
    void reset_groups();
    // Signing in or out: as `reset_groups`, and nothing is closed any more.
    void forget_session();
    // The start-up tabs: one group of `tabs`, the dashboards ordered by them, `closed` the
    // dashboards without one.
    void restore_tabs(std::vector<OpenTab> tabs, std::set<std::string> closed);
    // The tabs as two groups (as `TabGroups::set_tab_groups`); the file paths follow.
    void set_groups(std::vector<OpenTab> group0, std::optional<std::vector<OpenTab>> group1);

    // ---- dashboards -------------------------------------------------------------------------
    // The dashboard opens again (its tab comes back at the next sync), unless it is shown in a
    // window of its own: a tab would be a second view of it, and the two would save their panes
    // over each other.
    void reopen(const std::string& id) {
        if (!is_detached(id)) closed_.erase(id);
    }
    // Closes the dashboard's tab: it is closed, its tab gone, the groups normalised and the
    // dashboards ordered by the tabs left.
    void close_dashboard(const std::string& id);
    // A layout saved for a listed dashboard; `detached` also updates its window's copy.
    void record_layout(const std::string& id, const platform::json::Value& layout, bool detached);
    // Remembers the listed dashboard `id` as one in a window of its own (nothing when unlisted),
    // and where its tab is, before the tab closes.
    void detach(const std::string& id);
    // The dashboard is back from its window: it no longer counts as detached, it opens again, and
    // its tab comes back where it was (into its group at its index, as far as the group reaches;
    // a tab that was alone in its group splits the tabs again, on its side).
    void attach(const std::string& id);
    void forget_detached(const std::string& id) {
        detached_.erase(id);
        tab_places_.erase(id);
    }
    // A deleted entry: nothing at or under `path` stays closed or detached.
    void forget_under(std::string_view path);
    // After a scan: nothing stays closed or detached that the scan no longer lists as a dashboard
    // (its file deleted or moved away behind the terminal).
    void forget_unlisted();
    // A renamed or moved entry: the closed set, the detached dashboards and the dashboard and
    // file tabs at or under `old_path` follow it to `new_path`, each tab in its place.
    void remap(std::string_view old_path, std::string_view new_path);
    // The dashboard tabs follow the open dashboards; the file paths follow the tabs.
    void sync_dashboard_tabs();

    // ---- tabs -------------------------------------------------------------------------------
    // The group that shows `tab`; a tab not yet there is appended to the focused group first.
    std::size_t place_tab(const OpenTab& tab);
    // `tab` becomes `group`'s active tab and the group the focused one.
    void show_tab(std::size_t group, OpenTab tab);
    // Removes a tab; the groups are normalised (a group left empty ends the split).
    void remove_tab(const OpenTab& tab);
    // One group again: the focused group's active tab stays active when it is still there, else
    // the first tab. False when there was no split.
    bool merge_groups();
    // Focuses `group` (group 1 only with a valid split); false when it was focused already.
    bool focus_group(std::size_t group);
    // False when the ratio is within 0.001 of the one held.
    bool set_split_ratio(float ratio);
    // A drop computed by one of tab_drops.hpp's functions on the groups; when it changed them,
    // the file paths follow and the dashboards are ordered by the tabs.
    template <typename Drop>
    TabDropOutcome drop(Drop&& drop) {
        const TabDropOutcome outcome = std::forward<Drop>(drop)(tabs_);
        if (outcome.changed) {
            files_follow_tabs();
            order_by_tabs();
        }
        return outcome;
    }

private:
    void files_follow_tabs() { open_file_paths_ = collect_open_file_paths(tabs_.tabs); }
    void order_by_tabs() { order_dashboards_by_tabs(dashboards_, tabs_.tabs); }

    std::vector<data::WorkspaceEntry> entries_;
    std::vector<data::DashboardModule> dashboards_;
    std::set<std::string> closed_;
    std::map<std::string, data::DashboardModule> detached_;
    // Where the tab of each dashboard in a window of its own was when it left.
    struct TabPlace {
        std::size_t group = 0;
        std::size_t index = 0;  // within the group
        bool alone = false;     // the only tab of its group in a split
    };
    std::map<std::string, TabPlace> tab_places_;
    TabGroups tabs_;
    std::vector<std::string> open_file_paths_;
};

}  // namespace orvane::ui
