/*
 * Substring filter for option lists: "ger" keeps value "de" with label "Germany" through the
 * label, while an unlowered "Ger" finds nothing.
 */
#include "quenril/src/setting/fields/combobox_filter.hpp"

#include "platform/text/unicode.hpp"

namespace quenril {

bool option_matches_query(std::string_view lowered_query, const ComboboxOption& option) {
    if (lowered_query.empty()) return true;
    if (platform::text::to_lower(option.value).find(lowered_query) != std::string::npos) return true;
    return platform::text::to_lower(option.label).find(lowered_query) != std::string::npos;
}

}  // namespace quenril
