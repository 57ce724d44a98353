// How the agent names panes and splits in text: "#2", an id, a module type or an id prefix.
// The numbering here is the one the agent reads in the dashboard description, so a number it
// reads is a number it can send back.
#pragma once

#include "src/data/pane_layout/pane_tree.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

struct PaneDescriptor {
    std::string id;
    std::string type;  // as stored (case kept); "empty" when the pane has none
    std::string path;  // "root", "root/a", "root/b/a", ...
    json::Value config;
    std::size_t ref = 0;  // 1-based in listing order; 0 until `list_pane_refs` sets it

    bool operator==(const PaneDescriptor&) const = default;
};

std::vector<PaneDescriptor> collect_pane_descriptors(const PaneNode& tree, std::string_view path = "root");
std::vector<PaneDescriptor> list_pane_refs(const PaneNode& tree);
// Split ids in pre-order: a split, then the splits in `a`, then those in `b`.
std::vector<std::string> collect_split_ids(const PaneNode& tree);

std::optional<std::string> resolve_pane_ref(const PaneNode& tree, std::string_view reference);
std::optional<std::string> resolve_split_ref(const PaneNode& tree, std::string_view reference);

}  // namespace orvane::data
