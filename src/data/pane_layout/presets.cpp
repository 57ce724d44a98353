/*
 * Builds complete layouts and brings proposed ones into an acceptable form. Presets and the seed
 * are nested `make_split` calls whose ratio is the share of the first child, left for a vertical
 * axis and top for a horizontal one. Validation checks the size limits first and repairs ids and
 * ratios only after that, so a refused tree stays as it came. The agent functions then carry one
 * pane over from the old tree: `locate_agent_pane` copies its id and record, and
 * `preserve_agent_pane` finds a place for them in the new tree, adding a pane only when no
 * existing one can take them.
 */
#include "src/data/pane_layout/presets.hpp"

#include "platform/text/ascii.hpp"
#include "src/data/pane_layout/module_kinds.hpp"

#include <fmt/format.h>

#include <cmath>
#include <unordered_set>

namespace orvane::data {

namespace {

bool is_blank_name(std::string_view text) { return platform::text::trim_ascii(text).empty(); }

std::string trimmed_lower(std::string_view text) { return platform::text::ascii_lower(platform::text::trim_ascii(text)); }

// A pane without a type counts as empty just like one whose kind normalizes to "empty".
bool is_empty_kind(const ModuleData& data) { return !data.type || normalize_module_kind(*data.type) == "empty"; }

}  // namespace

PaneNode make_preset_pane(std::string_view kind, const json::Object& defaults, const json::Value& extra_config) {
    return make_pane_node(new_node_id(), ModuleData{std::string(kind), complete_market_config(kind, defaults, extra_config)});
}

PaneNode make_split(Axis axis, float ratio, PaneNode a, PaneNode b) {
    return make_split_node(new_node_id(), axis, ratio, std::move(a), std::move(b));
}

tl::expected<PaneNode, std::string> layout_preset_tree(std::string_view name, const json::Object& defaults,
                                                       const json::Value& extra_config) {
    const std::string key = trimmed_lower(name);
    auto pane = [&](std::string_view kind) -> PaneNode { return make_preset_pane(kind, defaults, extra_config); };
    constexpr Axis H = Axis::Horizontal;
    constexpr Axis V = Axis::Vertical;
    if (key == "trading" || key == "default" || key.empty()) {
        // The left column takes 72% of the width. In it the chart has 68% of the height, and order
        // book and trades halve the remaining 32%, so 16% each.
        return (make_split(V, 0.72f, make_split(H, 0.68f, pane("chart"), make_split(H, 0.5f, pane("orderbook"), pane("trades"))),
                           make_split(H, 0.5f, pane("watchlist"), pane("agent"))));
    }
    if (key == "minimal") return (make_split(V, 0.75f, pane("chart"), pane("agent")));
    if (key == "analysis") {
        return (make_split(V, 0.7f, pane("chart"), make_split(H, 0.5f, pane("watchlist"), pane("agent"))));
    }
    if (key == "execution") {
        // Order book and positions sit side by side under the chart: each has half of the left
        // 70%, so 35% of the full width, and 38% of the height.
        return (make_split(V, 0.7f,
                           make_split(H, 0.62f, pane("chart"), make_split(V, 0.5f, pane("orderbook"), pane("positions"))),
                           make_split(H, 0.5f, pane("execution"), pane("agent"))));
    }
    if (key == "monitoring") {
        // In the right column the chart takes 55% of the height; news feed and agent halve the
        // other 45%, 22.5% each.
        return (make_split(V, 0.7f, make_split(H, 0.5f, pane("watchlist"), pane("ticker")),
                           make_split(H, 0.55f, pane("chart"), make_split(H, 0.5f, pane("newsfeed"), pane("agent")))));
    }
    // The message shows the trimmed, lower-cased key, not the name as typed. Its list comes from
    // `kPresetNames`, so a new preset needs both a branch above and an entry there.
    return tl::unexpected(fmt::format("Unknown preset '{}'. Use one of: {}.", key, fmt::join(kPresetNames, ", ")));
}

// The seed has no agent pane, unlike the named presets, and its market is fixed here instead of
// coming from defaults.
PaneNode seed_layout_tree() {
    auto market_pane = [](std::string_view kind, bool chart) {
        json::Object config;
        config.insert("exchange", "binance");
        config.insert("symbol", "BTC/USDT");
        if (chart) {
            config.insert("interval", "1h");
            config.insert("type", "candle_solid");
        }
        return make_pane_node(new_node_id(), ModuleData{std::string(kind), std::move(config)});
    };
    return (make_split(Axis::Vertical, 0.7f, market_pane("chart", true),
                       make_split(Axis::Horizontal, 0.5f, market_pane("trades", false), market_pane("watchlist", false))));
}

void make_node_ids_unique(PaneNode& tree) {
    std::unordered_set<std::string> seen;
    for_each_node(tree, [&](PaneNode& node) {
        std::string& id = node_id(node);
        // The node visited first keeps its id and later ones with the same id get a new one: "a",
        // "", "a" becomes "a" and two fresh ids. `id` is a reference into the node, so the
        // assignment edits the tree, and the fresh id is recorded as seen too.
        if (is_blank_name(id) || seen.contains(id)) id = new_node_id();
        seen.insert(id);
    });
}

tl::expected<void, std::string> validate_layout_tree(PaneNode& tree, const json::Object& defaults) {
    const auto [panes, depth] = count_panes_and_depth(tree);
    // Both limits are inclusive: exactly `kMaxPanes` panes and `kMaxDepth` levels pass.
    if (panes > kMaxPanes) {
        return tl::unexpected(
            fmt::format("Layout has {} panes; the maximum is {}. Use a preset or fewer splits.", panes, kMaxPanes));
    }
    if (depth > kMaxDepth) {
        return tl::unexpected(
            fmt::format("Layout is nested {} levels deep; the maximum is {}. Use a preset or a flatter tree.", depth, kMaxDepth));
    }
    make_node_ids_unique(tree);
    for_each_node(tree, [](PaneNode& node) {
        if (auto* split = as_split(node)) {
            // The finite check has to come before the clamp, because NaN compares false with both
            // bounds and would pass through `std::clamp` unchanged. So 1.5 becomes 0.9, but
            // infinity becomes 0.5.
            split->ratio = std::isfinite(split->ratio) ? std::clamp(split->ratio, kMinRatio, kMaxRatio) : 0.5f;
        }
    });
    normalize_layout_tree(tree, defaults);
    return {};
}

std::optional<std::string> find_agent_pane_id(const PaneNode& tree) {
    for (const PaneRef& pane : collect_panes(tree)) {
        // The id is copied out of the tree, so the result stays valid when the tree is changed or
        // destroyed.
        if (pane.data->type && is_agent_kind(*pane.data->type)) return *pane.id;
    }
    return std::nullopt;
}

bool is_agent_pane(const PaneNode& tree, std::string_view pane_id) {
    const auto* pane = find_pane(tree, pane_id);
    return pane && pane->data.type && is_agent_kind(*pane->data.type);
}

bool is_protected_agent_pane(const PaneNode& tree, std::optional<std::string_view> issuing_pane, std::size_t agent_pane_count,
                             std::string_view pane_id) {
    if (!is_agent_pane(tree, pane_id)) return false;
    // An agent pane is protected from its own issuer, and from everyone when it is the last one.
    // With a count of 2, another issuer, or none, may touch it; with a count of 1, nobody may. The
    // count comes from the caller and must match the tree.
    return (issuing_pane && *issuing_pane == pane_id) || agent_pane_count < 2;
}

std::optional<LocatedAgentPane> locate_agent_pane(const PaneNode& old_tree, std::optional<std::string_view> preferred_id) {
    // A preferred id that is missing from the tree or is no agent pane is passed over without an
    // error, and the first agent pane is taken instead. `is_agent_pane` has just found the pane,
    // which is why the lookup can be dereferenced.
    if (preferred_id && is_agent_pane(old_tree, *preferred_id)) {
        return LocatedAgentPane{std::string(*preferred_id), *find_module_data(old_tree, *preferred_id)};
    }
    if (auto id = find_agent_pane_id(old_tree)) return LocatedAgentPane{*id, *find_module_data(old_tree, *id)};
    return std::nullopt;
}

void wrap_root_with_pane(PaneNode& tree, std::string pane_id, ModuleData data) {
    PaneNode old_root = std::move(tree);
    tree = make_split(Axis::Vertical, 0.72f, std::move(old_root), make_pane_node(std::move(pane_id), std::move(data)));
}

bool fill_first_empty_pane(PaneNode& tree, std::string pane_id, ModuleData data) {
    bool filled = false;
    for_each_node(tree, [&](PaneNode& node) {
        auto* pane = as_pane(node);
        // The walk cannot be stopped early, so `filled` makes the remaining visits do nothing.
        // Without it a second empty pane would receive the moved-from id and record.
        if (filled || !pane || !is_empty_kind(pane->data)) return;
        pane->id = std::move(pane_id);
        pane->data = std::move(data);
        filled = true;
    });
    return filled;
}

tl::expected<void, std::string> preserve_agent_pane(PaneNode& tree, const std::optional<LocatedAgentPane>& agent) {
    const std::size_t panes = count_panes_and_depth(tree).panes;
    if (agent) {
        // Cheapest case first: the new tree already has a pane with the agent's id. Its record is
        // overwritten whatever its kind was.
        if (auto* same = find_pane(tree, agent->id)) {
            same->data = agent->data;
            return {};
        }
        // The new layout brings its own agent pane under another id. That pane takes over the old
        // id and record, so the layout keeps its shape and no second agent pane appears.
        if (auto first = find_agent_pane_id(tree)) {
            auto* pane = find_pane(tree, *first);
            pane->id = agent->id;
            pane->data = agent->data;
            return {};
        }
        // Strictly less, because wrapping adds a pane: 11 panes may become 12, but a full layout
        // has to give up an empty pane instead. If it has none, the error leaves the tree
        // unchanged.
        if (panes < kMaxPanes) {
            wrap_root_with_pane(tree, agent->id, agent->data);
            return {};
        }
        if (fill_first_empty_pane(tree, agent->id, agent->data)) return {};
        return tl::unexpected(fmt::format("Layout already has {} panes; no room to keep the agent pane.", panes));
    }
    // The old dashboard had no agent pane to carry over: one in the new tree is kept as it is,
    // otherwise a new one with an empty configuration is placed by the same rules as above.
    if (find_agent_pane_id(tree)) return {};
    ModuleData data{std::string("agent"), json::Object{}};
    if (panes < kMaxPanes) {
        wrap_root_with_pane(tree, new_node_id(), std::move(data));
        return {};
    }
    if (fill_first_empty_pane(tree, new_node_id(), std::move(data))) return {};
    return tl::unexpected(fmt::format("Layout already has {} panes; no room for an agent pane.", panes));
}

}  // namespace orvane::data
