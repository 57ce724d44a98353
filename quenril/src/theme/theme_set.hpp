// Theme sets: one JSON document that names itself and lists its themes. The program ships one,
// "themes/default.json", compiled into the executable; no theme file is read from disk.
#pragma once

#include "platform/json/error.hpp"
#include "quenril/src/theme/theme_config.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenril {

struct ThemeSet {
    std::string name;
    std::optional<std::string> author;
    std::optional<std::string> url;
    std::vector<ThemeConfig> themes;

    // Reads one whole document: only white space may follow it.
    static platform::json::Result<ThemeSet> deserialize(std::string_view text);
};

// The bytes of the embedded "themes/default.json".
std::string_view default_theme_set_text();

}  // namespace quenril
