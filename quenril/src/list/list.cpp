/*
 * Flattens per-section item counts into one run of rows with matching sizes for the virtual list,
 * and steps a selection through those same counts. The stepping functions see only the counts, so
 * a path they return becomes a scroll position through `position_of`, once the cache is current.
 */
#include "quenril/src/list/list.hpp"

namespace quenril::list {

namespace pui = platform::ui;

std::string to_string(const IndexPath& path) {
    return fmt::format("IndexPath(section: {}, row: {}, column: {})", path.section, path.row, path.column);
}

std::optional<std::size_t> ListRowCache::position_of(const IndexPath& path) const {
    // The kind check matters: a header or footer of section 2 carries {2, 0, 0}, the same path as
    // that section's first item.
    for (std::size_t i = 0; i < rows->size(); ++i)
        if ((*rows)[i].kind == ListRow::Kind::Item && (*rows)[i].index == path) return i;
    return std::nullopt;
}

std::optional<ListRowCache> ListRowCache::build_list_rows(std::vector<std::uint64_t> counts, RowMeasures new_measures) const {
    if (counts == *section_counts && new_measures == measures) return std::nullopt;
    std::vector<ListRow> new_rows;
    std::vector<pui::Size<pui::Pixels>> sizes;
    std::uint64_t items = 0;
    for (std::uint64_t s = 0; s < counts.size(); ++s) {
        // Rows and sizes are pushed in pairs, so one index serves both; counts {2, 0} give header,
        // item, item, footer, header, footer, with `items` at 2.
        new_rows.push_back({ListRow::Kind::Header, {s, 0, 0}});
        sizes.push_back(new_measures.header);
        for (std::uint64_t r = 0; r < counts[s]; ++r) {
            new_rows.push_back({ListRow::Kind::Item, {s, r, 0}});
            sizes.push_back(new_measures.item);
        }
        items += counts[s];
        new_rows.push_back({ListRow::Kind::Footer, {s, 0, 0}});
        sizes.push_back(new_measures.footer);
    }
    ListRowCache out;
    out.rows = std::make_shared<const std::vector<ListRow>>(std::move(new_rows));
    out.section_counts = std::make_shared<const std::vector<std::uint64_t>>(std::move(counts));
    out.row_sizes = std::make_shared<const std::vector<pui::Size<pui::Pixels>>>(std::move(sizes));
    out.items_count = items;
    out.measures = new_measures;
    return out;
}

std::optional<IndexPath> next_index(const std::vector<std::uint64_t>& counts, const std::optional<IndexPath>& from) {
    if (!from) return IndexPath{};
    const auto [s, r, c] = *from;
    const std::size_t n = counts.size();
    // Wraps from the last item to the first: with counts {2, 3}, {1, 2} goes to {0, 0}.
    if (s + 1 == n && counts[s] == r + 1) return IndexPath{0, 0, c};
    if (s < n && r + 1 < counts[s]) return IndexPath{s, r + 1, c};
    if (s + 1 < n) return IndexPath{s + 1, 0, c};
    // Reached when the path lies past the last section's items, as after the counts shrank; it
    // stays put.
    return from;
}

std::optional<IndexPath> prev_index(const std::vector<std::uint64_t>& counts, const std::optional<IndexPath>& from) {
    const std::uint64_t n = counts.size();
    auto last = [&](std::uint64_t column) {
        const std::uint64_t s = n == 0 ? 0 : n - 1;
        // Row 0 stands in for an empty section, as the unsigned `counts[s] - 1` would wrap around.
        const std::uint64_t r = s < n && counts[s] > 0 ? counts[s] - 1 : 0;
        return IndexPath{s, r, column};
    };
    if (!from) return last(0);
    const auto [s, r, c] = *from;
    if (s == 0 && r == 0) return last(c);
    if (r > 0) return IndexPath{s, r - 1, c};
    // Cannot underflow: section 0 has already returned, for row 0 and for later rows.
    const std::uint64_t prev = s - 1;
    const std::uint64_t row = prev < n && counts[prev] > 0 ? counts[prev] - 1 : 0;
    return IndexPath{prev, row, c};
}

}  // namespace quenril::list
