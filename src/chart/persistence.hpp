// Chart layout files: one JSON file per exchange, symbol and timeframe in the "charts" folder of
// the configuration directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::chart {

// Every character other than an ASCII letter, digit or "-" becomes "_" (one per character, so a
// non-ASCII character of several bytes becomes one "_").
std::string chart_layout_path_part(std::string_view text);

// base / "charts" / exchange / symbol / (timeframe + ".json"), each part made safe as above.
std::filesystem::path chart_layout_path(const std::filesystem::path& base, std::string_view exchange,
                                        std::string_view symbol, std::string_view timeframe);

}  // namespace orvane::chart
