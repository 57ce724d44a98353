// Working with a dashboard's pane tree (the record itself is `PaneNode`, src/data/pane_layout/pane_node.hpp):
// building nodes, reading the tree from JSON with the reader's failure text, and the small
// queries the layout model shares.
//
// Every split has exactly two children. A tree is a value: copies are made with `clone()`, and
// holders (the grid, layout files, the agent's commands) keep their own. Tree order, used
// wherever "the first pane" or "panes in order" is meant, is depth first with child `a` and
// its subtree before `b`: left to right, top to bottom.
#pragma once

#include "src/data/pane_layout/pane_node.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

inline PaneNode::Pane* as_pane(PaneNode& node) { return std::get_if<PaneNode::Pane>(&node.node); }
inline const PaneNode::Pane* as_pane(const PaneNode& node) { return std::get_if<PaneNode::Pane>(&node.node); }
inline PaneNode::Split* as_split(PaneNode& node) { return std::get_if<PaneNode::Split>(&node.node); }
inline const PaneNode::Split* as_split(const PaneNode& node) { return std::get_if<PaneNode::Split>(&node.node); }
const std::string& node_id(const PaneNode& node);
std::string& node_id(PaneNode& node);

PaneNode make_pane_node(std::string id, ModuleData data);
PaneNode make_split_node(std::string id, Axis axis, float ratio, PaneNode a, PaneNode b);

// A fresh random version-4 UUID in its 36-character lower-case hyphenated form.
std::string new_node_id();

// The tree in its JSON form, and back; a failed read gives the reader's text.
json::Value serialize_tree(const PaneNode& tree);
tl::expected<PaneNode, std::string> read_tree_value(const json::Value& value);
// `read_tree_value`'s verdict without the tree.
tl::expected<void, std::string> check_tree_value(const json::Value& value);
tl::expected<PaneNode, std::string> read_tree_text(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Queries (all in tree order)

struct PaneRef {
    const std::string* id;
    const ModuleData* data;
};
std::vector<PaneRef> collect_panes(const PaneNode& tree);

struct PaneCountAndDepth {
    std::size_t panes = 0;
    std::size_t depth = 0;  // the most splits above any pane: a lone pane has 0
    bool operator==(const PaneCountAndDepth&) const = default;
};
PaneCountAndDepth count_panes_and_depth(const PaneNode& tree);

// Whether the tree, written in a layout file, reads back: the file's object, a level for every
// split above a pane, the pane's object, its "data" and its settings as written (a plain null
// where they are absent) nest no deeper than the reader takes. Walks the tree without recursion.
bool fits_layout_file(const PaneNode& tree);
// Whether a step from `before` to `after` is refused for the layout file: when it takes a tree
// that fits past the bound. A tree that already does not fit (one loaded unchecked) takes its
// steps, so that closing or reshaping panes can bring it back; saving it is refused anyway.
bool step_outgrows_layout_file(const PaneNode& before, const PaneNode& after);
inline constexpr std::string_view kTreeTooDeepForLayoutFile =
    "That would nest this dashboard deeper than its layout file can hold.";

// The first pane (never a split) whose id is exactly `pane_id`.
PaneNode::Pane* find_pane(PaneNode& tree, std::string_view pane_id);
const PaneNode::Pane* find_pane(const PaneNode& tree, std::string_view pane_id);
std::optional<ModuleData> find_module_data(const PaneNode& tree, std::string_view pane_id);
ModuleData* find_module_data_mut(PaneNode& tree, std::string_view pane_id);
bool rename_pane(PaneNode& tree, std::string_view old_id, std::string new_id);

// Trims, lowers ASCII letters and maps the agent's axis words ("row", "top", "left", "v", ...).
std::optional<Axis> parse_axis_word(std::optional<std::string_view> word);

// Calls `visit(node)` for every node in pre-order (a split before its children).
template <typename Node, typename F>
void for_each_node(Node& node, F&& visit) {
    visit(node);
    if (auto* split = as_split(node)) {
        if (split->a) for_each_node(*split->a, visit);
        if (split->b) for_each_node(*split->b, visit);
    }
}

}  // namespace orvane::data
