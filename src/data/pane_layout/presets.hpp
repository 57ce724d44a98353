// Whole trees entering a dashboard: the first-run seed, the named presets, and the limits and
// canonical form every tree proposed by the agent must meet, plus keeping the dashboard's agent
// pane alive when its layout is replaced.
//
// Order of use when a layout is replaced: `layout_market_defaults` of the old tree, build or read
// the new tree, `validate_layout_tree`, `locate_agent_pane` on the old tree,
// `preserve_agent_pane` on the new one, then hand the tree to the grid.
#pragma once

#include "src/data/pane_layout/pane_tree.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

inline constexpr std::size_t kMaxPanes = 12;
inline constexpr std::size_t kMaxDepth = 8;
inline constexpr float kMinRatio = 0.1f;
inline constexpr float kMaxRatio = 0.9f;

inline constexpr std::array<std::string_view, 5> kPresetNames{"trading", "analysis", "monitoring", "execution", "minimal"};

PaneNode make_preset_pane(std::string_view kind, const json::Object& defaults, const json::Value& extra_config);
PaneNode make_split(Axis axis, float ratio, PaneNode a, PaneNode b);

// The tree of a preset name (trimmed, any letter case; "default" and "" are "trading"), or
// "Unknown preset '{}'. Use one of: ...".
tl::expected<PaneNode, std::string> layout_preset_tree(std::string_view name, const json::Object& defaults,
                                                       const json::Value& extra_config);
PaneNode seed_layout_tree();

// At most 12 panes and 8 levels (else the error, tree untouched); then unique non-blank ids,
// ratios within 0.1 to 0.9 (not finite: 0.5) and `normalize_layout_tree`.
tl::expected<void, std::string> validate_layout_tree(PaneNode& tree, const json::Object& defaults);
// Only the id step of validation: blank or repeated ids (splits included) get fresh ones.
void make_node_ids_unique(PaneNode& tree);

struct LocatedAgentPane {
    std::string id;
    ModuleData data;
};
std::optional<LocatedAgentPane> locate_agent_pane(const PaneNode& old_tree, std::optional<std::string_view> preferred_id);
tl::expected<void, std::string> preserve_agent_pane(PaneNode& tree, const std::optional<LocatedAgentPane>& agent);

bool is_agent_pane(const PaneNode& tree, std::string_view pane_id);
bool is_protected_agent_pane(const PaneNode& tree, std::optional<std::string_view> issuing_pane, std::size_t agent_pane_count,
                             std::string_view pane_id);

std::optional<std::string> find_agent_pane_id(const PaneNode& tree);
// The root becomes a vertical split at 0.72: the old root left, the new pane right.
void wrap_root_with_pane(PaneNode& tree, std::string pane_id, ModuleData data);
// Gives the first empty pane the id and record; false when no pane is empty.
bool fill_first_empty_pane(PaneNode& tree, std::string pane_id, ModuleData data);

}  // namespace orvane::data
