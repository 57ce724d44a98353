// Small trees written in their JSON form, for the pane layout tests.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/pane_layout/pane_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orvane::data::testing {

// Turns JSON text, usually composed by nesting `pane` and `split`, into a PaneNode; a text that
// does not read marks the test failed and yields a default node, so the caller runs on.
inline PaneNode tree(std::string_view text) {
    auto node = read_tree_text(text);
    // ADD_FAILURE rather than FAIL, which returns void and so cannot be used in a function with a
    // result.
    if (!node) ADD_FAILURE() << "fixture tree does not read: " << node.error();
    return node ? std::move(*node) : PaneNode{};
}

// A JSON value written as text; null, with a failure, when the text does not read.
inline json::Value parse(std::string_view text) {
    auto value = json::parse(text);
    if (!value) ADD_FAILURE() << "fixture JSON does not read: " << text;
    return value ? std::move(*value) : json::Value();
}

// `id` and `type` go in unescaped, so they must hold no quotes or backslashes; `config` is raw
// JSON.
inline std::string pane(std::string_view id, std::string_view type, std::string_view config = "{}") {
    return "{\"kind\":\"pane\",\"id\":\"" + std::string(id) + "\",\"data\":{\"type\":\"" + std::string(type) +
           "\",\"config\":" + std::string(config) + "}}";
}

// `a`, `b` and `ratio` are pasted as raw JSON, so children can be further `pane` or `split`
// results.
inline std::string split(std::string_view id, std::string_view axis, std::string_view a, std::string_view b,
                         std::string_view ratio = "0.5") {
    return "{\"kind\":\"split\",\"id\":\"" + std::string(id) + "\",\"axis\":\"" + std::string(axis) +
           "\",\"ratio\":" + std::string(ratio) + ",\"a\":" + std::string(a) + ",\"b\":" + std::string(b) + "}";
}

inline std::string text(const PaneNode& node) { return json::to_text(serialize_tree(node)); }

inline bool is_uuid(std::string_view id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Hex digits must be lowercase; an 'A' fails.
        if (dash ? id[i] != '-' : !((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f'))) return false;
    }
    // Index 14 opens the third group, where a UUID carries its version.
    return id[14] == '4';
}

}  // namespace orvane::data::testing
