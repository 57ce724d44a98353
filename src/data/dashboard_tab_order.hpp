// The main view keeps its open-dashboard records in the order of the dashboard tabs, so that the
// agent's snapshot and the dashboard switcher list dashboards as the tab bar shows them. Pure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::data {

// Sorts `records` (stably) by the position of their dashboard identifier (`id_of(record)`, an
// optional text) among the identifiers of the dashboard tabs: `tab_dashboards` holds each open
// tab's identifier in tab order, none for a file tab. A record without an identifier or whose
// identifier no tab carries goes last.
template <typename Record, typename IdOf>
void order_dashboards_by_tabs(std::vector<Record>& records, std::span<const std::optional<std::string>> tab_dashboards,
                              IdOf id_of) {
    std::vector<const std::string*> tab_ids;
    for (const auto& tab : tab_dashboards)
        if (tab) tab_ids.push_back(&*tab);
    const auto key = [&](const Record& record) {
        const std::optional<std::string>& id = id_of(record);
        if (!id) return std::numeric_limits<std::size_t>::max();
        const auto found = std::find_if(tab_ids.begin(), tab_ids.end(), [&](const std::string* t) { return *t == *id; });
        return found == tab_ids.end() ? std::numeric_limits<std::size_t>::max()
                                      : static_cast<std::size_t>(found - tab_ids.begin());
    };
    std::stable_sort(records.begin(), records.end(), [&](const Record& a, const Record& b) { return key(a) < key(b); });
}

}  // namespace orvane::data
