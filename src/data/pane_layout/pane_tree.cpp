/*
 * Builds pane tree nodes, carries trees to and from JSON, and answers the shared queries on them.
 * The JSON calls pass to `PaneNode` and turn its errors into plain text. Pane lookups by id go
 * through one search that returns a pointer into the tree, which the copying, editing and renaming
 * calls then use. The layout file check keeps its own list of nodes still to visit, while the
 * other walks recurse.
 */
#include "src/data/pane_layout/pane_tree.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/panic/panic.hpp"
#include "platform/text/ascii.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace orvane::data {

const std::string& node_id(const PaneNode& node) {
    // Both kinds of node have an `id`. The return type is spelled out because a deduced one would
    // return a copy, leaving the caller a reference to a dead temporary.
    return std::visit([](const auto& n) -> const std::string& { return n.id; }, node.node);
}

std::string& node_id(PaneNode& node) {
    return std::visit([](auto& n) -> std::string& { return n.id; }, node.node);
}

PaneNode make_pane_node(std::string id, ModuleData data) { return PaneNode{PaneNode::Pane{std::move(id), std::move(data)}}; }

// Takes over both subtrees by moving them into nodes of their own, so the new split has both
// children set. The ratio is stored as given.
PaneNode make_split_node(std::string id, Axis axis, float ratio, PaneNode a, PaneNode b) {
    return PaneNode{PaneNode::Split{std::move(id), axis, ratio, std::make_unique<PaneNode>(std::move(a)),
                                    std::make_unique<PaneNode>(std::move(b))}};
}

std::string new_node_id() {
    auto id = platform::crypto::random_uuid_v4();
    // Without the system's random source nothing the program creates can be trusted.
    if (!id) platform::panic::raise("pane_layout: no random source for node ids: {}", id.error().message);
    return std::move(*id);
}

json::Value serialize_tree(const PaneNode& tree) { return tree.to_value(); }

tl::expected<PaneNode, std::string> read_tree_value(const json::Value& value) {
    auto tree = PaneNode::from_value(value);
    if (!tree) return tl::unexpected(tree.error().to_string());
    // A `PaneNode` can't be copied, so the tree has to be moved out of the result.
    return std::move(*tree);
}

tl::expected<void, std::string> check_tree_value(const json::Value& value) {
    auto checked = PaneNode::check_value(value);
    if (!checked) return tl::unexpected(checked.error().to_string());
    return {};
}

tl::expected<PaneNode, std::string> read_tree_text(std::string_view text) {
    auto tree = PaneNode::from_text(text);
    if (!tree) return tl::unexpected(tree.error().to_string());
    return std::move(*tree);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Gathers pointers into the tree, not copies: they hold only while the tree lives and its panes
// stay where they are.
void collect(const PaneNode& node, std::vector<PaneRef>& out) {
    if (const auto* pane = as_pane(node)) {
        out.push_back({&pane->id, &pane->data});
        return;
    }
    const auto& split = *as_split(node);
    if (split.a) collect(*split.a, out);
    if (split.b) collect(*split.b, out);
}

// `Node` is deduced as const or not, and `as_pane` then gives the matching pointer type, so one
// body serves both forms of `find_pane`.
template <typename Node>
auto* find_pane_in(Node& node, std::string_view pane_id) {
    using PanePtr = decltype(as_pane(node));
    if (PanePtr pane = as_pane(node)) return pane->id == pane_id ? pane : PanePtr{};
    auto& split = *as_split(node);
    // `a` is searched to its end before `b`, so if two panes share an id the first in tree order
    // is found.
    if (split.a) {
        if (PanePtr found = find_pane_in(*split.a, pane_id)) return found;
    }
    return split.b ? find_pane_in(*split.b, pane_id) : PanePtr{};
}


}  // namespace

std::vector<PaneRef> collect_panes(const PaneNode& tree) {
    std::vector<PaneRef> out;
    collect(tree, out);
    return out;
}

bool fits_layout_file(const PaneNode& tree) {
    // Above the first node: the layout file's own object.
    constexpr std::size_t kAboveTree = 1;
    // Each entry pairs a node with the number of levels already open above it. The visiting order
    // doesn't matter, as one node too deep fails the whole tree.
    std::vector<std::pair<const PaneNode*, std::size_t>> pending{{&tree, kAboveTree}};
    while (!pending.empty()) {
        const auto [node, above] = pending.back();
        pending.pop_back();
        if (const auto* split = as_split(*node)) {
            // The split's own object takes one level, which its children then count as above them.
            if (above + 1 > json::readable_depth) return false;
            if (split->a) pending.emplace_back(split->a.get(), above + 1);
            if (split->b) pending.emplace_back(split->b.get(), above + 1);
            continue;
        }
        // The pane's object and its "data" object, then the settings as written (absent ones are
        // a plain null).
        const std::size_t used = above + 2;
        // This test has to come first: the subtraction after it is unsigned and would wrap to a
        // huge allowance.
        if (used > json::readable_depth ||
            !json::nests_within(as_pane(*node)->data.config, json::readable_depth - used)) {
            return false;
        }
    }
    return true;
}

bool step_outgrows_layout_file(const PaneNode& before, const PaneNode& after) {
    // `before` is walked only when `after` doesn't fit, so an ordinary step costs one walk.
    return !fits_layout_file(after) && fits_layout_file(before);
}

PaneCountAndDepth count_panes_and_depth(const PaneNode& tree) {
    const auto* split = as_split(tree);
    if (!split) return {1, 0};
    // A missing child counts as no panes and depth 0. For a split of one pane and a split of two,
    // the inner gives 2 panes at depth 1 and the outer 3 panes at depth 2.
    PaneCountAndDepth a = split->a ? count_panes_and_depth(*split->a) : PaneCountAndDepth{};
    PaneCountAndDepth b = split->b ? count_panes_and_depth(*split->b) : PaneCountAndDepth{};
    return {a.panes + b.panes, 1 + std::max(a.depth, b.depth)};
}

PaneNode::Pane* find_pane(PaneNode& tree, std::string_view pane_id) { return find_pane_in(tree, pane_id); }
const PaneNode::Pane* find_pane(const PaneNode& tree, std::string_view pane_id) { return find_pane_in(tree, pane_id); }

std::optional<ModuleData> find_module_data(const PaneNode& tree, std::string_view pane_id) {
    // Returns a copy, which stays valid when the tree changes; `find_module_data_mut` points into
    // the tree itself.
    if (const auto* pane = find_pane(tree, pane_id)) return pane->data;
    return std::nullopt;
}

ModuleData* find_module_data_mut(PaneNode& tree, std::string_view pane_id) {
    auto* pane = find_pane(tree, pane_id);
    return pane ? &pane->data : nullptr;
}

bool rename_pane(PaneNode& tree, std::string_view old_id, std::string new_id) {
    auto* pane = find_pane(tree, old_id);
    if (!pane) return false;
    // The search is over by now, so `old_id` may be a view of the very id being replaced.
    pane->id = std::move(new_id);
    return true;
}

std::optional<Axis> parse_axis_word(std::optional<std::string_view> word) {
    if (!word) return std::nullopt;
    // Only whole words match after this: " Row " becomes "row" and gives Horizontal, while
    // "rowing" gives nothing.
    const std::string lower = platform::text::ascii_lower(platform::text::trim_ascii(*word));
    // The sizes must match the word counts: a spare slot would hold an empty view, and a blank
    // word would then match as an axis.
    static constexpr std::array<std::string_view, 8> horizontal{"h",     "row",    "top",     "rows",
                                                                "stack", "bottom", "stacked", "horizontal"};
    static constexpr std::array<std::string_view, 8> vertical{"v",     "col",    "left",    "side",
                                                              "right", "column", "columns", "vertical"};
    if (std::find(horizontal.begin(), horizontal.end(), lower) != horizontal.end()) return Axis::Horizontal;
    if (std::find(vertical.begin(), vertical.end(), lower) != vertical.end()) return Axis::Vertical;
    return std::nullopt;
}

}  // namespace orvane::data
