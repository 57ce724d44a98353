#include "src/data/pane_layout/pane_node.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/panic/panic.hpp"

#include <array>
#include <cstdint>

namespace orvane::data {

ChildNode::ChildNode() : node_(std::make_unique<PaneNode>()) {}
ChildNode::ChildNode(PaneNode node) : node_(std::make_unique<PaneNode>(std::move(node))) {}
ChildNode::ChildNode(const ChildNode& other) : node_(std::make_unique<PaneNode>(*other.node_)) {}
ChildNode& ChildNode::operator=(const ChildNode& other) {
    if (this != &other) node_ = std::make_unique<PaneNode>(*other.node_);
    return *this;
}
ChildNode::~ChildNode() = default;
bool ChildNode::operator==(const ChildNode& other) const { return *node_ == *other.node_; }

const std::string& PaneNode::id() const {
    return std::visit([](const auto& node) -> const std::string& { return node.id; }, value);
}

json::Value serialize_module_data(const ModuleData& data) {
    json::Object object;
    object.insert("type", data.type ? json::Value(*data.type) : json::Value());
    object.insert("config", data.config);
    return object;
}

json::Value PaneNode::serialize() const {
    json::Object object;
    if (const Pane* pane = as_pane()) {
        object.insert("kind", "pane");
        object.insert("id", pane->id);
        object.insert("data", serialize_module_data(pane->data));
    } else {
        const Split& split = *as_split();
        object.insert("kind", "split");
        object.insert("id", split.id);
        object.insert("axis", split.axis == Axis::horizontal ? "horizontal" : "vertical");
        object.insert("ratio", split.ratio);
        object.insert("a", split.a->serialize());
        object.insert("b", split.b->serialize());
    }
    return object;
}

tl::expected<PaneNode, std::string> PaneNode::deserialize_value(const json::Value& value) {
    auto node = json::from_value<PaneNode>(value);
    if (!node) return tl::unexpected(node.error().to_string());
    return std::move(*node);
}

tl::expected<PaneNode, std::string> PaneNode::from_json_text(std::string_view text) {
    auto node = json::from_text<PaneNode>(text);
    if (!node) return tl::unexpected(node.error().to_string());
    return std::move(*node);
}

tl::expected<PaneNode, std::string> PaneNode::deserialize(json::ValueReader& buffered) {
    PaneNode node;
    if (auto read = json::read_value(buffered, node); !read) return tl::unexpected(read.error().to_string());
    return node;
}

std::string new_node_id() {
    auto id = platform::crypto::random_uuid_v4();
    // Without the system's random source nothing the program creates can be trusted.
    if (!id) platform::panic::raise("pane_layout: no random source for node ids: {}", id.error().message);
    return std::move(*id);
}

// ---------------------------------------------------------------------------------------------

namespace {

void collect(const PaneNode& node, std::vector<PaneRef>& out) {
    if (const Pane* pane = node.as_pane()) {
        out.push_back({&pane->id, &pane->data});
        return;
    }
    collect(*node.as_split()->a, out);
    collect(*node.as_split()->b, out);
}

template <typename Node>
auto* find_pane_in(Node& node, std::string_view pane_id) {
    using PanePtr = decltype(node.as_pane());
    if (PanePtr pane = node.as_pane()) return pane->id == pane_id ? pane : PanePtr{};
    if (PanePtr found = find_pane_in(*node.as_split()->a, pane_id)) return found;
    return find_pane_in(*node.as_split()->b, pane_id);
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::vector<PaneRef> collect_panes(const PaneNode& tree) {
    std::vector<PaneRef> out;
    collect(tree, out);
    return out;
}

PaneCountAndDepth count_panes_and_depth(const PaneNode& tree) {
    if (tree.as_pane()) return {1, 0};
    auto a = count_panes_and_depth(*tree.as_split()->a);
    auto b = count_panes_and_depth(*tree.as_split()->b);
    return {a.panes + b.panes, 1 + std::max(a.depth, b.depth)};
}

Pane* find_pane(PaneNode& tree, std::string_view pane_id) { return find_pane_in(tree, pane_id); }
const Pane* find_pane(const PaneNode& tree, std::string_view pane_id) { return find_pane_in(tree, pane_id); }

std::optional<ModuleData> find_module_data(const PaneNode& tree, std::string_view pane_id) {
    if (const Pane* pane = find_pane(tree, pane_id)) return pane->data;
    return std::nullopt;
}

ModuleData* find_module_data_mut(PaneNode& tree, std::string_view pane_id) {
    Pane* pane = find_pane(tree, pane_id);
    return pane ? &pane->data : nullptr;
}

bool rename_pane(PaneNode& tree, std::string_view old_id, std::string new_id) {
    Pane* pane = find_pane(tree, old_id);
    if (!pane) return false;
    pane->id = std::move(new_id);
    return true;
}

std::optional<Axis> parse_axis_word(std::optional<std::string_view> word) {
    if (!word) return std::nullopt;
    std::string_view text = *word;
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower) c = ascii_lower(c);
    static constexpr std::array<std::string_view, 8> horizontal{"h",     "row",     "top",     "rows",
                                                                "stack", "bottom",  "stacked", "horizontal"};
    static constexpr std::array<std::string_view, 8> vertical{"v",     "col",   "left",    "side",
                                                              "right", "column", "columns", "vertical"};
    for (auto w : horizontal) {
        if (lower == w) return Axis::horizontal;
    }
    for (auto w : vertical) {
        if (lower == w) return Axis::vertical;
    }
    return std::nullopt;
}

}  // namespace orvane::data
