// Edits of a pane tree by the id of a pane or split. Pure functions of the tree and their
// arguments: callers edit a copy and install it in the grid.
//
// Every lookup walks depth first and stops at the first node whose id matches exactly (a
// split's own id before its children, `a` before `b`). Each returns whether a node with that id
// was found, also when the operation then does nothing to it (a pane-only operation that met a
// split, or the reverse).
#pragma once

#include "src/data/pane_layout/pane_tree.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

std::optional<PaneNode> pane_tree_find_node(const PaneNode& tree, std::string_view id);
bool pane_tree_set_module_kind(PaneNode& tree, std::string_view id, std::string kind);
// Shallow merge when both are objects; otherwise the configuration becomes the value (null
// clears it).
bool pane_tree_update_config(PaneNode& tree, std::string_view id, const json::Value& value);
// The pane becomes a split at 0.5: itself first, a fresh empty pane second.
bool pane_tree_split_at(PaneNode& tree, std::string_view id, Axis axis);
bool pane_tree_set_ratio(PaneNode& tree, std::string_view id, float ratio);
// Wraps the target pane with the dragged pane on `region` ("left", "right", "top", "bottom";
// anything else counts as "bottom").
bool pane_tree_drop_split(PaneNode& tree, std::string_view target_id, std::string dragged_id, ModuleData dragged_data,
                          std::string_view region);
// The pane becomes a rows x cols grid of equal cells; itself the top-left cell.
bool pane_tree_split_matrix_at(PaneNode& tree, std::string_view id, std::uint32_t rows, std::uint32_t cols);
PaneNode pane_tree_matrix(PaneNode::Pane pane, std::uint32_t rows, std::uint32_t cols);

// The agent's variants: `changed` tells whether a pane (a split for the resize) really changed.
bool pane_tree_set_module(PaneNode& tree, std::string_view id, std::string kind, json::Value config, bool& changed);
// Like `pane_tree_update_config`, except that null changes nothing (but still counts).
bool pane_tree_merge_config(PaneNode& tree, std::string_view id, const json::Value& value, bool& changed);
bool pane_tree_split_with_module(PaneNode& tree, std::string_view id, Axis axis, ModuleData data, bool& changed);
bool pane_tree_resize_split(PaneNode& tree, std::string_view id, float ratio, bool& is_split);

// Removes a pane, or a split with its subtree; a split left with one child collapses into it.
// No tree at all when everything went.
std::optional<PaneNode> pane_tree_remove(PaneNode tree, std::string_view id);
// Exchanges the module data of two panes (ids and places stay).
bool pane_tree_swap(PaneNode& tree, std::string_view first_id, std::string_view second_id);

void pane_tree_for_each_pane(PaneNode& tree, const std::function<void(ModuleData&)>& visit);

// Pushes a market into one pane when `scope` (trimmed, lower-cased) selects its type; counts it
// when it changed.
void apply_market_to_pane(ModuleData& data, std::string_view scope, const std::optional<std::string>& exchange,
                          const std::optional<std::string>& symbol, const std::optional<std::string>& timeframe,
                          std::size_t& changed);

}  // namespace orvane::data
