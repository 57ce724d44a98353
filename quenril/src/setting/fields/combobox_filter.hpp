// Which options of a combobox setting field its search text keeps.
#pragma once

#include <string>
#include <string_view>

namespace quenril {

struct ComboboxOption {
    std::string value;  // what the setting stores
    std::string label;  // what the list shows
};

// `lowered_query` is the search text in lower case (not trimmed). An empty query keeps every
// option; otherwise the option's value, then its label, lower-cased, must contain the query.
bool option_matches_query(std::string_view lowered_query, const ComboboxOption& option);

}  // namespace quenril
