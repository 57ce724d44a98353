#include "src/data/pane_layout/pane_node.hpp"

namespace orvane::data {

// Members would go last to first, the second child's subtree before the first's: a tree read from
// text (its nodes laid out in the order they were read) would then be walked backwards through
// memory, and a large one, cold by then, takes twice as long to tear down that way.
PaneNode::~PaneNode() {
    if (auto* split = std::get_if<Split>(&node)) {
        split->a.reset();
        split->b.reset();
    }
}

PaneNode PaneNode::clone() const {
    if (const auto* pane = std::get_if<Pane>(&node)) return PaneNode{Pane{pane->id, pane->data}};
    const auto& split = std::get<Split>(node);
    Split copy{split.id, split.axis, split.ratio, nullptr, nullptr};
    if (split.a) copy.a = std::make_unique<PaneNode>(split.a->clone());
    if (split.b) copy.b = std::make_unique<PaneNode>(split.b->clone());
    return PaneNode{std::move(copy)};
}

bool PaneNode::operator==(const PaneNode& other) const {
    if (node.index() != other.node.index()) return false;
    if (const auto* pane = std::get_if<Pane>(&node)) {
        const auto& o = std::get<Pane>(other.node);
        return pane->id == o.id && pane->data == o.data;
    }
    const auto& s = std::get<Split>(node);
    const auto& o = std::get<Split>(other.node);
    const auto same_child = [](const std::unique_ptr<PaneNode>& x, const std::unique_ptr<PaneNode>& y) {
        return (!x && !y) || (x && y && *x == *y);
    };
    return s.id == o.id && s.axis == o.axis && s.ratio == o.ratio && same_child(s.a, o.a) && same_child(s.b, o.b);
}

json::Result<PaneNode> PaneNode::from_text(std::string_view text) { return json::from_text<PaneNode>(text); }

json::Result<PaneNode> PaneNode::from_value(const json::Value& value) { return json::from_value<PaneNode>(value); }

json::Value PaneNode::to_value() const { return json::to_value(*this); }

std::string PaneNode::to_pretty() const { return json::to_pretty(*this); }

}  // namespace orvane::data
