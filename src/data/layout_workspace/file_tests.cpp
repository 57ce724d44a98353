/*
 * Classifies workspace files by the text of their path, without opening them. Both tests lower
 * ASCII letters first, so their tables and suffixes must be written in lower case.
 */
#include "src/data/layout_workspace/file_tests.hpp"

#include "platform/rope/utf8.hpp"
#include "platform/text/ascii.hpp"

#include <array>
#include <string>

namespace orvane::data {

namespace {

using platform::text::ascii_lower;

constexpr std::array<std::string_view, 35> kBinaryExtensions{
    "gz",  "7z",   "so",   "db",   "png",  "jpg",  "gif",   "bmp",   "ico",   "svg",    "pdf",    "zip",
    "tar", "rar",  "exe",  "dll",  "bin",  "mp3",  "wav",   "mp4",   "mov",   "avi",    "mkv",    "ttf",
    "otf", "jpeg", "webp", "flac", "woff", "wasm", "dylib", "woff2", "arrow", "sqlite", "parquet"};

}  // namespace

bool is_likely_text_file(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    // Only the last dot of the file name counts: "a.tar.gz" is judged by "gz", and ".png" has no
    // extension at all.
    if (dot == std::string_view::npos || dot == 0) return true;
    const std::string_view extension = name.substr(dot + 1);
    // "notes." has an empty extension and counts as text, as does an extension that is not valid
    // UTF-8.
    if (extension.empty() || !platform::rope::utf8::is_valid(extension)) return true;
    const std::string lower = ascii_lower(extension);
    for (std::string_view binary : kBinaryExtensions) {
        if (binary == lower) return false;
    }
    return true;
}

bool has_layout_suffix(std::string_view path) {
    constexpr std::string_view suffix = ".orvane.json";
    return path.size() >= suffix.size() && ascii_lower(path.substr(path.size() - suffix.size())) == suffix;
}

}  // namespace orvane::data
