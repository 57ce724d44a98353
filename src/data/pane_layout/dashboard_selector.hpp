// Which open dashboards a UI directive's "dashboard" selector names. One rule for every list of
// dashboards the directives are carried out on: the registry of dashboard views and the agent's
// own list of pane grid models. An entry is anything with an `id` and a `name` text.
#pragma once

#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvane::data {

// The id equals the reference, or the name does ignoring ASCII case.
template <class Entry>
bool dashboard_matches_reference(const Entry& entry, std::string_view reference) {
    return entry.id == reference || platform::text::equals_ignoring_ascii_case(entry.name, reference);
}

// The selected entries, in list order. The selector is trimmed of white space at both ends;
// absent, empty, "active" or "current" select the caller's dashboard, else the first entry alone;
// "all" or "*" every entry; anything else every entry matching it as a reference. The words are
// compared exactly ("All" is a name). An entry whose view is gone is selected like any other:
// carrying the directive out on it reports the dashboard closed.
template <class Entry>
std::vector<const Entry*> select_dashboards(std::span<const Entry> entries, std::optional<std::string_view> selector,
                                            std::optional<std::string_view> caller_dashboard) {
    std::vector<const Entry*> selected;
    const std::string_view word = selector ? platform::text::trim(*selector) : std::string_view{};
    if (word.empty() || word == "active" || word == "current") {
        for (const Entry& entry : entries) {
            if (caller_dashboard && entry.id == *caller_dashboard) selected.push_back(&entry);
        }
        if (selected.empty() && !entries.empty()) selected.push_back(&entries.front());
        return selected;
    }
    for (const Entry& entry : entries) {
        if (word == "all" || word == "*" || dashboard_matches_reference(entry, word)) selected.push_back(&entry);
    }
    return selected;
}

}  // namespace orvane::data
