/*
 * Parses theme set text through the JSON schema and exposes the embedded default set as a view.
 */
#include "quenril/src/theme/theme_set.hpp"

#include "quenril/src/theme/theme_json.hpp"

// Emitted by the assembler from themes/default.json (see sources.cmake).
extern "C" const char quenril_default_theme_set[];
extern "C" const char quenril_default_theme_set_end[];

namespace quenril {

platform::json::Result<ThemeSet> ThemeSet::deserialize(std::string_view text) {
    return platform::json::from_text<ThemeSet>(text);
}

std::string_view default_theme_set_text() {
    // The length is the distance between the two symbols, so no terminating zero is needed.
    return {quenril_default_theme_set, static_cast<std::size_t>(quenril_default_theme_set_end - quenril_default_theme_set)};
}

}  // namespace quenril
