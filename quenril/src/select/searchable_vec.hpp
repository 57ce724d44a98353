// SearchableVec: the items of a select and those that passed its last search, in the owner's
// order. Index paths into a select always refer to the matches (section 0, row = position).
// An item type I comes with `select_title(item)` (what rows, the trigger and the search show) and
// `select_value(item)` (what identifies it), both texts, found beside the type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/unicode.hpp"
#include "quenril/src/list/list.hpp"

namespace quenril::select {

template <typename I>
struct SearchableVec {
    std::vector<I> items;
    std::vector<I> matches;

    SearchableVec() = default;
    explicit SearchableVec(std::vector<I> all) : items(std::move(all)), matches(items) {}

    const I* item(const list::IndexPath& path) const { return path.row < matches.size() ? &matches[path.row] : nullptr; }
    std::optional<list::IndexPath> position(std::string_view value) const {
        for (std::size_t i = 0; i < matches.size(); ++i)
            if (select_value(matches[i]) == value) return list::IndexPath{0, i, 0};
        return std::nullopt;
    }
    // Keeps the items whose lowered title holds the lowered query; an empty query keeps all.
    void search(std::string_view query) {
        matches.clear();
        const std::string q = platform::text::to_lower(query);
        for (const auto& it : items)
            if (q.empty() || platform::text::to_lower(select_title(it)).find(q) != std::string::npos) matches.push_back(it);
    }
};

}  // namespace quenril::select
