// The pane tree of a dashboard: a node is a pane holding one module, or a split of two nodes.
// Read from layout files and directives, written with the tag "kind" first.
#pragma once

#include "platform/json/json.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane::data {

namespace json = platform::json;

enum class Axis : std::uint8_t { Horizontal, Vertical };

// What a pane shows: the module kind ("chart", "orderbook", ...) and its free-form settings.
struct ModuleData {
    std::optional<std::string> type;
    json::Value config;
    bool operator==(const ModuleData&) const = default;
};

struct PaneNode {
    struct Pane {
        std::string id;
        ModuleData data;
    };
    struct Split {
        std::string id;
        Axis axis = Axis::Horizontal;
        float ratio = 0.5f;
        std::unique_ptr<PaneNode> a;
        std::unique_ptr<PaneNode> b;
    };
    std::variant<Pane, Split> node;

    PaneNode() = default;
    PaneNode(Pane pane) noexcept : node(std::move(pane)) {}
    PaneNode(Split split) noexcept : node(std::move(split)) {}
    PaneNode(PaneNode&&) noexcept = default;
    PaneNode& operator=(PaneNode&&) noexcept = default;
    // A split's nodes are freed from a list of fixed room, not by recursion, and without taking
    // memory: a tree of any depth is torn down in a fixed room of the stack.
    ~PaneNode();

    // Nodes are cut from the storage of their modules' settings: a layout read takes no heap call
    // per node.
    static void* operator new(std::size_t bytes) { return json::take_tree_block(bytes); }
    static void operator delete(void* node, std::size_t bytes) noexcept { json::give_tree_block(node, bytes); }
    // The placing forms, which the two above would hide: a node built in storage it is given (a
    // read's result, moved) takes nothing, and nothing is given back for it.
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    PaneNode clone() const;
    bool operator==(const PaneNode& other) const;

    static json::Result<PaneNode> from_text(std::string_view text);
    static json::Result<PaneNode> from_value(const json::Value& value);
    // Whether `value` reads as a tree, with `from_value`'s error when not. A tree in the usual
    // form is walked without being built; one in a form only the general reader takes (or one
    // that does not read) is built by it and dropped.
    static json::Result<void> check_value(const json::Value& value);
    json::Value to_value() const;
    std::string to_pretty() const;
};

// The keys and words of a layout's text, named once: the schemas below are written with them,
// and the tree's own reader (pane_node.cpp) takes them from here.
namespace layout_text {
inline constexpr char kind[] = "kind";
inline constexpr char pane[] = "pane";
inline constexpr char split[] = "split";
inline constexpr char id[] = "id";
inline constexpr char data[] = "data";
inline constexpr char type[] = "type";
inline constexpr char config[] = "config";
inline constexpr char axis[] = "axis";
inline constexpr char ratio[] = "ratio";
inline constexpr char first[] = "a";
inline constexpr char second[] = "b";
inline constexpr char horizontal[] = "horizontal";
inline constexpr char vertical[] = "vertical";
}  // namespace layout_text

inline auto json_schema(json::tag<Axis>) {
    namespace t = layout_text;
    return json::names<Axis>("Axis", {{t::horizontal, Axis::Horizontal}, {t::vertical, Axis::Vertical}});
}

inline auto json_schema(json::tag<ModuleData>) {
    namespace t = layout_text;
    return json::record<ModuleData>("ModuleData", json::optional(t::type, &ModuleData::type),
                                    json::defaulted(t::config, &ModuleData::config));
}

inline auto json_schema(json::tag<PaneNode::Pane>) {
    namespace t = layout_text;
    using P = PaneNode::Pane;
    return json::variant_record<P>("PaneNode::Pane", json::required(t::id, &P::id), json::required(t::data, &P::data));
}

inline auto json_schema(json::tag<PaneNode::Split>) {
    namespace t = layout_text;
    using S = PaneNode::Split;
    return json::variant_record<S>("PaneNode::Split", json::required(t::id, &S::id), json::required(t::axis, &S::axis),
                                   json::required(t::ratio, &S::ratio), json::required(t::first, &S::a),
                                   json::required(t::second, &S::b));
}

inline auto json_schema(json::tag<PaneNode>) {
    namespace t = layout_text;
    return json::tagged<PaneNode>("PaneNode", t::kind, &PaneNode::node, t::pane, t::split);
}

}  // namespace orvane::data
