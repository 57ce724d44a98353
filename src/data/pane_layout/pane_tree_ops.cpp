/*
 * Reshapes and relabels a layout tree whose inner nodes are splits and whose leaves are panes. The
 * in-place edits share one path: `find_node` gives a pointer into the caller's tree, and the edit
 * either changes fields of that node or assigns a new subtree over it, so the parent's link needs
 * no update. Removal works differently: it takes the tree by value, rebuilds it on the way back up
 * and hands back what is left. Grids are built from two rounds of `fold_chain`, cells into rows
 * and then rows into the whole. The market update at the end works on one pane's record and knows
 * nothing of the tree, so it can serve as the body of a `pane_tree_for_each_pane` visit.
 */
#include "src/data/pane_layout/pane_tree_ops.hpp"

#include "platform/text/ascii.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace orvane::data {

namespace {

// The first node with `id` in the lookup order, or nullptr.
PaneNode* find_node(PaneNode& node, std::string_view id) {
    // The pointer leads into the tree itself, not to a copy: writing through it edits the tree,
    // and assigning a whole node over it invalidates pointers to the old pane or split inside.
    if (node_id(node) == id) return &node;
    if (auto* split = as_split(node)) {
        if (PaneNode* found = find_node(*split->a, id)) return found;
        return find_node(*split->b, id);
    }
    return nullptr;
}

// No type and a null configuration: `is_empty_kind` in presets.cpp counts such a pane as empty, so
// `fill_first_empty_pane` can later claim it.
PaneNode fresh_empty_pane() { return make_pane_node(new_node_id(), ModuleData{std::nullopt, json::Value()}); }

void merge_into(json::Object& target, const json::Object& patch) {
    // One level deep: a nested object in the patch is handed over as a single value, not merged
    // key by key. Keys of the target that the patch lacks stay.
    for (const json::Member& member : patch) target.insert(member.key, member.value);
}

// Folds nodes into a chain from the right: ratios 1/(n-k) make every cell the same size.
PaneNode fold_chain(std::vector<PaneNode> cells, Axis axis) {
    // Needs at least one cell, since `back()` of an empty vector is undefined; `pane_tree_matrix`
    // turns zero rows or columns away before it gets here. A single cell comes back unchanged,
    // without a split.
    const std::size_t n = cells.size();
    PaneNode accumulator = std::move(cells.back());
    // The ratio is the share of the first child. With 3 cells, k = 1 joins the last two at 1/2,
    // then k = 0 puts the first before them at 1/3; the other 2/3 is halved, so each cell gets
    // 1/3.
    for (std::size_t k = n - 1; k-- > 0;) {
        const float ratio = 1.0f / static_cast<float>(n - k);
        accumulator = make_split_node(new_node_id(), axis, ratio, std::move(cells[k]), std::move(accumulator));
    }
    return accumulator;
}

void for_each_pane_data(PaneNode& node, const std::function<void(ModuleData&)>& visit) {
    if (auto* pane = as_pane(node)) {
        visit(pane->data);
        return;
    }
    // A node that is not a pane is a split, so the result of `as_split` is used without a check. A
    // third kind of node would break this.
    for_each_pane_data(*as_split(node)->a, visit);
    for_each_pane_data(*as_split(node)->b, visit);
}

std::optional<PaneNode> remove(PaneNode node, std::string_view id) {
    // Unlike `find_node`, the walk does not stop at a first match: both children are searched, so
    // repeated ids all go.
    if (node_id(node) == id) return std::nullopt;
    auto* split = as_split(node);
    if (!split) return node;
    // The children are moved out before it is known whether anything matches, so a split that
    // keeps both has to get them back below.
    auto a = remove(std::move(*split->a), id);
    auto b = remove(std::move(*split->b), id);
    if (a && b) {
        split->a = std::make_unique<PaneNode>(std::move(*a));
        split->b = std::make_unique<PaneNode>(std::move(*b));
        return node;
    }
    // One child gone: the other takes the split's place and the split's id disappears with it.
    // Removing A from a split of A and B gives plain B. With both gone, `b` is empty as well and
    // the parent sees this whole branch as removed.
    if (a) return a;
    return b;
}

}  // namespace

std::optional<PaneNode> pane_tree_find_node(const PaneNode& tree, std::string_view id) {
    // `find_node` takes a mutable node, hence the cast, but it only reads. The caller gets a
    // clone, so changing the result does not edit the tree.
    if (PaneNode* found = find_node(const_cast<PaneNode&>(tree), id)) return found->clone();
    return std::nullopt;
}

bool pane_tree_set_module_kind(PaneNode& tree, std::string_view id, std::string kind) {
    PaneNode* node = find_node(tree, id);
    if (!node) return false;
    // Only the type changes; the configuration of the former kind stays. `pane_tree_set_module`
    // replaces both.
    if (auto* pane = as_pane(*node)) pane->data.type = std::move(kind);
    return true;
}

bool pane_tree_update_config(PaneNode& tree, std::string_view id, const json::Value& value) {
    PaneNode* node = find_node(tree, id);
    if (!node) return false;
    if (auto* pane = as_pane(*node)) {
        json::Object* config = pane->data.config.as_object();
        const json::Object* patch = value.as_object();
        if (config && patch) merge_into(*config, *patch);
        else pane->data.config = value;
    }
    return true;
}

bool pane_tree_split_at(PaneNode& tree, std::string_view id, Axis axis) {
    PaneNode* node = find_node(tree, id);
    if (!node) return false;
    if (as_pane(*node)) {
        PaneNode fresh = fresh_empty_pane();
        // The old pane is moved out first because its slot is then overwritten by the split. The
        // pane keeps its id and the split gets a new one, so a later lookup of `id` still finds
        // the pane, now one level deeper.
        PaneNode self = std::move(*node);
        *node = make_split_node(new_node_id(), axis, 0.5f, std::move(self), std::move(fresh));
    }
    return true;
}

bool pane_tree_set_ratio(PaneNode& tree, std::string_view id, float ratio) {
    PaneNode* node = find_node(tree, id);
    if (!node) return false;
    if (auto* split = as_split(*node)) split->ratio = ratio;
    return true;
}

bool pane_tree_drop_split(PaneNode& tree, std::string_view target_id, std::string dragged_id, ModuleData dragged_data,
                          std::string_view region) {
    PaneNode* node = find_node(tree, target_id);
    if (!node) return false;
    if (!as_pane(*node)) return true;
    // Only inserts: a pane already in the tree under `dragged_id` is not taken out. To move a
    // pane, `pane_tree_remove` has to run before this, because afterwards it would match the old
    // and the new copy and drop both.
    PaneNode first = make_pane_node(std::move(dragged_id), std::move(dragged_data));
    PaneNode second = std::move(*node);
    // The region fixes two things, the axis and which child comes first. "left" gives a vertical
    // split with the dragged pane first; "bottom" gives a horizontal one, and the swap below puts
    // the target first.
    const bool dragged_first = region == "left" || region == "top";
    const Axis axis = region == "left" || region == "right" ? Axis::Vertical : Axis::Horizontal;
    if (!dragged_first) std::swap(first, second);
    *node = make_split_node(new_node_id(), axis, 0.5f, std::move(first), std::move(second));
    return true;
}

PaneNode pane_tree_matrix(PaneNode::Pane pane, std::uint32_t rows, std::uint32_t cols) {
    // A grid with no cells, or with just one, is the pane itself, id included, so no split is made
    // around it.
    if (rows == 0 || cols == 0 || (rows == 1 && cols == 1)) return PaneNode{std::move(pane)};
    std::vector<PaneNode> row_nodes;
    row_nodes.reserve(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::vector<PaneNode> cells;
        cells.reserve(cols);
        for (std::uint32_t c = 0; c < cols; ++c) {
            // NOLINTNEXTLINE(bugprone-use-after-move): moved once, into the first cell
            cells.push_back(r == 0 && c == 0 ? PaneNode{std::move(pane)} : fresh_empty_pane());
        }
        // Cells of a row stand side by side under vertical splits, and the rows are then stacked
        // under horizontal ones. A 2 x 3 grid makes 6 panes and 5 splits: two in each row and one
        // that joins the rows.
        row_nodes.push_back(fold_chain(std::move(cells), Axis::Vertical));
    }
    return fold_chain(std::move(row_nodes), Axis::Horizontal);
}

bool pane_tree_split_matrix_at(PaneNode& tree, std::string_view id, std::uint32_t rows, std::uint32_t cols) {
    PaneNode* node = find_node(tree, id);
    if (!node) return false;
    if (auto* pane = as_pane(*node)) {
        // The pane lives inside `*node`, so it is moved out before the assignment replaces that
        // node; `pane` must not be used after it.
        PaneNode::Pane self = std::move(*pane);
        *node = pane_tree_matrix(std::move(self), rows, cols);
    }
    return true;
}

bool pane_tree_set_module(PaneNode& tree, std::string_view id, std::string kind, json::Value config, bool& changed) {
    PaneNode* node = find_node(tree, id);
    if (!node) return false;
    if (auto* pane = as_pane(*node)) {
        pane->data.type = std::move(kind);
        pane->data.config = std::move(config);
        // `changed` is only ever set to true here, never reset, so the caller has to start it at
        // false. It is set even when the new kind and configuration equal the old.
        changed = true;
    }
    return true;
}

bool pane_tree_merge_config(PaneNode& tree, std::string_view id, const json::Value& value, bool& changed) {
    PaneNode* node = find_node(tree, id);
    if (!node) return false;
    if (auto* pane = as_pane(*node)) {
        json::Object* config = pane->data.config.as_object();
        const json::Object* patch = value.as_object();
        // An object patch onto an object adds to it: {a: 1} with {b: 2} gives {a: 1, b: 2}. In
        // other pairings a value that is not null replaces the configuration whole, for instance
        // when the pane had none yet.
        if (config && patch) merge_into(*config, *patch);
        else if (!value.is_null()) pane->data.config = value;
        changed = true;
    }
    return true;
}

bool pane_tree_split_with_module(PaneNode& tree, std::string_view id, Axis axis, ModuleData data, bool& changed) {
    PaneNode* node = find_node(tree, id);
    if (!node) return false;
    if (as_pane(*node)) {
        PaneNode fresh = make_pane_node(new_node_id(), std::move(data));
        PaneNode self = std::move(*node);
        *node = make_split_node(new_node_id(), axis, 0.5f, std::move(self), std::move(fresh));
        changed = true;
    }
    return true;
}

bool pane_tree_resize_split(PaneNode& tree, std::string_view id, float ratio, bool& is_split) {
    PaneNode* node = find_node(tree, id);
    if (!node) return false;
    if (auto* split = as_split(*node)) {
        // Stored as given, without clamping; the bounds `kMinRatio` and `kMaxRatio` are applied by
        // `validate_layout_tree`.
        split->ratio = ratio;
        is_split = true;
    }
    return true;
}

std::optional<PaneNode> pane_tree_remove(PaneNode tree, std::string_view id) { return remove(std::move(tree), id); }

bool pane_tree_swap(PaneNode& tree, std::string_view first_id, std::string_view second_id) {
    // A swap with itself counts as a failure, as does an id without a pane. Both panes are looked
    // up before anything is written, so false means the tree is unchanged.
    if (first_id == second_id) return false;
    auto* first = find_pane(tree, first_id);
    if (!first) return false;
    auto* second = find_pane(tree, second_id);
    if (!second) return false;
    std::swap(first->data, second->data);
    return true;
}

void pane_tree_for_each_pane(PaneNode& tree, const std::function<void(ModuleData&)>& visit) { for_each_pane_data(tree, visit); }

void apply_market_to_pane(ModuleData& data, std::string_view scope, const std::optional<std::string>& exchange,
                          const std::optional<std::string>& symbol, const std::optional<std::string>& timeframe,
                          std::size_t& changed) {
    if (!data.type) return;
    // Lower-cased in a local copy for comparing; the type stored in the pane keeps its letter
    // case.
    const std::string type = platform::text::ascii_lower(*data.type);
    auto touched = [&]() -> bool {
        // An empty scope means the same as "all", yet it reaches only the kinds listed here. A new
        // kind that shows a market needs an entry in this list and, to be picked by name, a line
        // below.
        if (scope.empty() || scope == "all") {
            for (std::string_view t : {"chart", "ticker", "trades", "tape", "orderbook", "watchlist", "execution"}) {
                if (type == t) return true;
            }
            return false;
        }
        if (scope == "chart" || scope == "charts") return type == "chart";
        if (scope == "ticker" || scope == "tickers") return type == "ticker";
        // "trades" and "tape" are one group: either scope selects panes of both types.
        if (scope == "trades" || scope == "tape") return type == "trades" || type == "tape";
        if (scope == "orderbook" || scope == "orderbooks" || scope == "books") return type == "orderbook";
        if (scope == "watchlist") return type == "watchlist";
        if (scope == "execution") return type == "execution";
        return false;
    };
    if (!touched()) return;
    if (data.config.is_null()) data.config = json::Object{};
    json::Object* config = data.config.as_object();
    // A configuration that is neither null nor an object, such as an array, is left as it is and
    // not counted.
    if (!config) return;
    if (exchange) config->insert("exchange", *exchange);
    if (symbol) config->insert("symbol", *symbol);
    // The timeframe matters to charts alone and is written under two keys with the same text. The
    // branches count a pane once: a chart given a symbol and a timeframe adds 1, while a ticker
    // given only a timeframe adds nothing.
    if (type == "chart" && timeframe) {
        config->insert("timeframe", *timeframe);
        config->insert("interval", *timeframe);
        ++changed;
    } else if (exchange || symbol) {
        ++changed;
    }
}

}  // namespace orvane::data
