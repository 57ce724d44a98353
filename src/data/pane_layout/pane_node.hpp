// A dashboard's layout: a tree whose leaves are panes (one module each) and whose inner nodes
// split their area between exactly two children at a ratio.
//
// A tree is a value: copying copies deeply, and holders (the grid, layout files, the agent's
// commands) each keep their own copy. Edits are made on a copy and handed back (pane_tree_ops).
//
// Tree order, used wherever "the first pane" or "panes in order" is meant, is depth first with
// child `a` and its subtree before `b`: left to right, top to bottom.
//
// JSON form, written with keys in this order:
//   pane:   {"kind": "pane", "id": ..., "data": {"type": <text or null>, "config": <value>}}
//   split:  {"kind": "split", "id": ..., "axis": "horizontal"|"vertical", "ratio": <f32 widened>,
//            "a": <node>, "b": <node>}
// Reading takes the keys in any order (the tag anywhere), the positional array form, and,
// inside a split, a tag given as the variant's position (0 pane, 1 split).
#pragma once

#include "platform/json/json.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::data {

namespace json = platform::json;

// horizontal: `a` above `b` (heights shared); vertical: `a` left of `b` (widths shared).
enum class Axis : std::uint8_t { horizontal = 0, vertical = 1 };

struct ModuleData {
    std::optional<std::string> type;  // absent: an empty pane
    json::Value config;               // the module's settings, normally an object

    bool operator==(const ModuleData&) const = default;
};

struct PaneNode;

// Owns one child node and copies it deeply; never empty.
class ChildNode {
public:
    ChildNode();
    ChildNode(PaneNode node);
    ChildNode(const ChildNode& other);
    ChildNode(ChildNode&&) noexcept = default;
    ChildNode& operator=(const ChildNode& other);
    ChildNode& operator=(ChildNode&&) noexcept = default;
    ~ChildNode();

    PaneNode& operator*() { return *node_; }
    const PaneNode& operator*() const { return *node_; }
    PaneNode* operator->() { return node_.get(); }
    const PaneNode* operator->() const { return node_.get(); }
    bool operator==(const ChildNode& other) const;

private:
    std::unique_ptr<PaneNode> node_;
};

struct Pane {
    std::string id;
    ModuleData data;
    bool operator==(const Pane&) const = default;
};

struct Split {
    std::string id;
    Axis axis = Axis::vertical;
    float ratio = 0.5f;  // the share of the split's length that belongs to `a`
    ChildNode a;
    ChildNode b;
    bool operator==(const Split&) const = default;
};

struct PaneNode {
    std::variant<Pane, Split> value;

    PaneNode() = default;
    PaneNode(Pane pane) : value(std::move(pane)) {}
    PaneNode(Split split) : value(std::move(split)) {}

    Pane* as_pane() { return std::get_if<Pane>(&value); }
    const Pane* as_pane() const { return std::get_if<Pane>(&value); }
    Split* as_split() { return std::get_if<Split>(&value); }
    const Split* as_split() const { return std::get_if<Split>(&value); }
    const std::string& id() const;

    // The tree in its JSON form.
    json::Value serialize() const;
    // Reads a tree from a parsed value, from JSON text (exactly one value, whitespace around it
    // allowed), or from a node the enclosing reader has buffered. All three accept the same
    // form; a read gives a whole tree or the reader's failure text.
    static tl::expected<PaneNode, std::string> deserialize_value(const json::Value& value);
    static tl::expected<PaneNode, std::string> from_json_text(std::string_view text);
    static tl::expected<PaneNode, std::string> deserialize(json::ValueReader& buffered);

    PaneNode clone() const { return *this; }

    bool operator==(const PaneNode&) const = default;
};

json::Value serialize_module_data(const ModuleData& data);

// A fresh random version-4 UUID in its 36-character lower-case hyphenated form.
std::string new_node_id();

// ---------------------------------------------------------------------------------------------
// Tree queries (all in tree order)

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

// The first pane (never a split) whose id is exactly `pane_id`.
std::optional<ModuleData> find_module_data(const PaneNode& tree, std::string_view pane_id);
ModuleData* find_module_data_mut(PaneNode& tree, std::string_view pane_id);
Pane* find_pane(PaneNode& tree, std::string_view pane_id);
const Pane* find_pane(const PaneNode& tree, std::string_view pane_id);
bool rename_pane(PaneNode& tree, std::string_view old_id, std::string new_id);

// Trims, lowers ASCII letters and maps the agent's axis words ("row", "top", "left", "v", ...).
std::optional<Axis> parse_axis_word(std::optional<std::string_view> word);

// Calls `visit(node)` for every node in pre-order (a split before its children).
template <typename Node, typename F>
void for_each_node(Node& node, F&& visit) {
    visit(node);
    if (auto* split = node.as_split()) {
        for_each_node(*split->a, visit);
        for_each_node(*split->b, visit);
    }
}

// ---------------------------------------------------------------------------------------------
// JSON descriptions (found by argument-dependent lookup)

struct ChildNodeCodec {
    template <typename Src>
    json::Result<void> read(Src& src, ChildNode& out) const {
        return json::read_value(src, *out);
    }
    void write(json::Writer& w, const ChildNode& v) const { json::write_value(w, *v); }
};

inline auto json_schema(json::tag<Axis>) {
    return json::names<Axis>("Axis", {{"horizontal", Axis::horizontal}, {"vertical", Axis::vertical}});
}

inline auto json_schema(json::tag<ModuleData>) {
    return json::record<ModuleData>("ModuleData", json::optional("type", &ModuleData::type),
                                    json::defaulted("config", &ModuleData::config));
}

inline auto json_schema(json::tag<Pane>) {
    return json::variant_record<Pane>("PaneNode::Pane", json::required("id", &Pane::id),
                                      json::required("data", &Pane::data));
}

inline auto json_schema(json::tag<Split>) {
    return json::variant_record<Split>(
        "PaneNode::Split", json::required("id", &Split::id), json::required("axis", &Split::axis),
        json::required("ratio", &Split::ratio), json::required("a", &Split::a).with(ChildNodeCodec{}),
        json::required("b", &Split::b).with(ChildNodeCodec{}));
}

inline auto json_schema(json::tag<PaneNode>) {
    return json::tagged<PaneNode>("PaneNode", "kind", &PaneNode::value, "pane", "split");
}

}  // namespace orvane::data
