/*
 * Flattens a pane tree into lists of panes and split ids, and resolves the text an agent sends
 * back against those lists. Both walks go depth first with `a` before `b`, and a number is a place
 * in that list plus one. The two resolvers build their list afresh on each call, so a number holds
 * only while the tree keeps its shape. They try the exact id first, then looser forms, and return
 * a copy of the id or nothing.
 */
#include "src/data/pane_layout/pane_refs.hpp"
#include "platform/text/ascii.hpp"

#include <charconv>
#include <cstdint>

namespace orvane::data {

namespace {

// Takes off every repeat of the prefix, so "##2" becomes "2". An empty prefix would match forever,
// hence the first test.
std::string_view strip_leading(std::string_view text, std::string_view prefix) {
    while (!prefix.empty() && text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
    return text;
}

// Digits only, one optional leading "+", within 64 bits.
std::optional<std::uint64_t> parse_count(std::string_view text) {
    // `from_chars` takes no "+", so one is dropped here; a second one fails the digit test.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number past 64 bits gives nothing, and the resolvers go on to their looser forms.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

using platform::text::equals_ignoring_ascii_case;

void describe(const PaneNode& node, std::string path, std::vector<PaneDescriptor>& out) {
    if (const auto* pane = as_pane(node)) {
        // A pane without a type is listed as "empty", so that word can also find it by type.
        out.push_back({pane->id, pane->data.type.value_or("empty"), std::move(path), pane->data.config, 0});
        return;
    }
    // Each level adds one step: the `b` child of the root's `a` child gets "root/a/b".
    describe(*as_split(node)->a, path + "/a", out);
    describe(*as_split(node)->b, path + "/b", out);
}

void splits(const PaneNode& node, std::vector<std::string>& out) {
    if (const auto* split = as_split(node)) {
        out.push_back(split->id);
        splits(*split->a, out);
        splits(*split->b, out);
    }
}

}  // namespace

std::vector<PaneDescriptor> collect_pane_descriptors(const PaneNode& tree, std::string_view path) {
    std::vector<PaneDescriptor> out;
    describe(tree, std::string(path), out);
    return out;
}

std::vector<PaneDescriptor> list_pane_refs(const PaneNode& tree) {
    auto descriptors = collect_pane_descriptors(tree);
    for (std::size_t i = 0; i < descriptors.size(); ++i) descriptors[i].ref = i + 1;
    return descriptors;
}

std::vector<std::string> collect_split_ids(const PaneNode& tree) {
    std::vector<std::string> out;
    splits(tree, out);
    return out;
}

std::optional<std::string> resolve_pane_ref(const PaneNode& tree, std::string_view reference) {
    const std::string_view wanted = platform::text::trim_ascii(reference);
    if (wanted.empty()) return std::nullopt;
    const auto panes = list_pane_refs(tree);
    for (const auto& pane : panes) {
        if (pane.id == wanted) return pane.id;
    }

    // "#2", "pane 2" and "pane #2" all come down to "2". The word is matched in lower case only.
    std::string_view number = strip_leading(wanted, "#");
    number = strip_leading(number, "pane");
    number = strip_leading(platform::text::trim_ascii(number), "#");
    if (auto n = parse_count(platform::text::trim_ascii(number))) {
        // Refs start at 1, so "0" or a number past the last pane matches nothing here and is still
        // tried as a type and an id prefix.
        for (const auto& pane : panes) {
            if (pane.ref == *n) return pane.id;
        }
    }

    const PaneDescriptor* by_type = nullptr;
    std::size_t type_matches = 0;
    for (const auto& pane : panes) {
        if (equals_ignoring_ascii_case(pane.type, wanted)) {
            by_type = &pane;
            ++type_matches;
        }
    }
    // A type names a pane only when it is unique: with two charts, "chart" falls through to the
    // prefix search.
    if (type_matches == 1) return by_type->id;

    const PaneDescriptor* by_prefix = nullptr;
    std::size_t prefix_matches = 0;
    for (const auto& pane : panes) {
        if (pane.id.starts_with(wanted)) {
            by_prefix = &pane;
            ++prefix_matches;
        }
    }
    if (prefix_matches == 1) return by_prefix->id;
    return std::nullopt;
}

std::optional<std::string> resolve_split_ref(const PaneNode& tree, std::string_view reference) {
    const std::string_view wanted = platform::text::trim_ascii(reference);
    if (wanted.empty()) return std::nullopt;
    const auto ids = collect_split_ids(tree);
    for (const auto& id : ids) {
        if (id == wanted) return id;
    }

    std::string_view number = strip_leading(wanted, "#");
    number = platform::text::trim_ascii(strip_leading(number, "split"));
    // The lower bound must be tested before the subtraction, since 0 would wrap; "split 1" gives
    // `ids[0]`.
    if (auto n = parse_count(number); n && *n >= 1 && *n <= ids.size()) return ids[*n - 1];

    const std::string* by_prefix = nullptr;
    std::size_t prefix_matches = 0;
    for (const auto& id : ids) {
        if (id.starts_with(wanted)) {
            by_prefix = &id;
            ++prefix_matches;
        }
    }
    if (prefix_matches == 1) return *by_prefix;
    return std::nullopt;
}

}  // namespace orvane::data
