// The module kinds a pane can show, as an application-wide registry: each panel kind registers
// one entry saying which module types it serves, which stream it needs, how its panel is made
// and kept up to date, when a panel may be reused and when `set_layout` keeps it, what it adds
// to the agent's snapshot and what a drag of its pane shows. The grid looks kinds up here; a
// type no entry serves shows its name in the body. UI thread only.
#pragma once

#include "platform/json/json.hpp"
#include "platform/ui/ui.hpp"
#include "src/components/ui/pane_grid/pane_stream.hpp"
#include "src/data/pane_layout/pane_tree.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenril::menu {
struct PopupMenu;
}

namespace orvane::ui {

class ChartMenuHost;
struct PaneGridRenderer;

// The type a body is looked up by: a stored "depth" pane is the order book.
std::string_view body_type(std::string_view lower_type);

// What a panel is made and updated from: the pane, its body size and the grid's settings.
struct PaneModuleContext {
    std::string pane_id;
    std::string type;                   // lower-cased module type
    const platform::json::Value* config = nullptr;  // the pane's configuration object, if any
    float width = 0, height = 0;        // the body size, px
    std::string exchange;               // normalised
    std::string symbol;
    std::string timeframe;              // "interval", else "timeframe", else "1m"
    std::string zone;                   // "timezone", else the grid's
    std::optional<std::string> dashboard_id;
    bool sound_enabled = true;
    std::shared_ptr<const platform::json::Value> agent_context;  // the workspace snapshot, shared
    std::shared_ptr<PaneStream> stream;  // started for entries that ask for one
    const data::GatewayServices* services = nullptr;  // the grid's, for panels that stream by themselves
    std::optional<ChartHistoryLoaders> history;  // charts with candles
    platform::ui::WeakEntity<PaneGridRenderer> renderer;  // the grid drawing the pane

    // A configuration text; `fallback` when absent or not a string.
    std::string text(std::string_view key, std::string_view fallback) const;
};

// One live panel of a pane.
struct PanelRecord {
    std::string kind;              // the entry's name
    std::vector<std::string> key;  // the values the panel was built for
    platform::ui::AnyView view;
    std::shared_ptr<PaneStream> stream;
    float width = 0, height = 0;   // the body size it was last given
};

struct PaneModuleEntry {
    std::string name;                // "chart"
    std::vector<std::string> types;  // lower-cased module types it serves
    std::optional<PaneStreamKind> stream;
    // The values a panel is built for; a record whose key differs is rebuilt. None: always reused.
    std::function<std::vector<std::string>(const PaneModuleContext&)> reuse_key;
    std::function<platform::ui::AnyView(const PaneModuleContext&, platform::ui::App&)> create;
    // Every render, after the reuse test (style, time zone).
    std::function<void(PanelRecord&, const PaneModuleContext&, platform::ui::App&)> update;
    // Runs when the body size moved by 0.5 px or more; the record already holds the new size.
    std::function<void(PanelRecord&, platform::ui::App&)> resize;
    // Whether `set_layout` keeps the record for the pane in `tree`; none: while the pane's type
    // is one of `types`.
    std::function<bool(const data::PaneNode& tree, std::string_view pane_id, const PanelRecord&)> kept;
    // The array of the agent's market snapshot it appears in ("tickers", ...), its "type" and
    // its "data"; none: not in the snapshot.
    std::optional<std::string> snapshot_array;
    std::string snapshot_type;
    std::function<platform::json::Value(const PanelRecord&, platform::ui::App&)> snapshot;
    // What the drag preview shows below its title; none: the panel itself, drawn a second time.
    std::function<platform::ui::AnyView(const PanelRecord&)> drag_content;
    // The chart menus' view of the panel; none: the kind has no chart menus.
    std::function<std::shared_ptr<ChartMenuHost>(const PanelRecord&)> chart_panel;
    // What the pane's settings menu adds at its end for this kind, given the pane's live panel
    // when it has one; built on every opening. None: nothing.
    std::function<quenril::menu::PopupMenu(quenril::menu::PopupMenu, const PanelRecord*, platform::ui::App&)> settings_section;
};

class PaneModuleRegistry {
public:
    // Replaces an entry of the same name.
    void add(PaneModuleEntry entry);
    const PaneModuleEntry* for_type(std::string_view lower_type) const;
    const PaneModuleEntry* named(std::string_view name) const;

private:
    std::vector<std::shared_ptr<const PaneModuleEntry>> entries_;
};

// The application's registry (made empty on first use).
PaneModuleRegistry& pane_module_registry(platform::ui::App& app);

// The arrays of the market snapshot, in the order they are written.
inline constexpr std::array<std::string_view, 6> kSnapshotArrays{"tickers", "charts", "order_books",
                                                                 "tape",    "news",   "fear_greed"};

// Live panels by pane id.
using PanelMap = std::map<std::string, PanelRecord, std::less<>>;

// Drops every record `set_layout` does not keep for `tree`.
void prune_panels(PanelMap& panels, const data::PaneNode& tree, const PaneModuleRegistry& registry);

// A cache of views or streams by key keeps only the keys still needed.
template <typename Cache, typename Needed>
void prune_to_keys(Cache& cache, const Needed& needed) {
    std::erase_if(cache, [&](const auto& entry) { return !needed.contains(entry.first); });
}
// The agent panel's chart views, after it built the map of those its messages need now.
template <typename Cache, typename Needed>
void prune_agent_chart_views(Cache& cache, const Needed& needed) {
    prune_to_keys(cache, needed);
}
// The watchlist's streams, after it listed the keys of the markets now watched.
template <typename Cache, typename Needed>
void prune_watchlist_streams(Cache& cache, const Needed& needed) {
    prune_to_keys(cache, needed);
}

}  // namespace orvane::ui
