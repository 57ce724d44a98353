/*
 * Looks up files built into the executable in a table sorted by path. Exact lookups go through one
 * binary search, after backslashes are turned into forward slashes, while listing walks the whole
 * table.
 */
#include "src/embedded_assets.hpp"

#include "asset_table.hpp"

#include <fmt/format.h>
#include <algorithm>

namespace orvane {

namespace {

std::optional<EmbeddedAsset> find(std::string_view path) {
    auto table = assets::raw_asset_table();
    // The search relies on the table being in ascending byte order of path; an entry out of order
    // could be missed.
    auto it = std::lower_bound(table.begin(), table.end(), path,
                               [](const assets::RawAsset& entry, std::string_view key) { return entry.path_view() < key; });
    // lower_bound yields the first entry not less than the key, which may be a different path,
    // hence the equality check.
    if (it == table.end() || it->path_view() != path) return std::nullopt;
    const auto* begin = reinterpret_cast<const std::byte*>(it->begin);
    const auto* end = reinterpret_cast<const std::byte*>(it->end);
    return EmbeddedAsset{it->path_view(), std::span<const std::byte>(begin, end)};
}

}  // namespace

std::optional<EmbeddedAsset> EmbeddedAssets::get(std::string_view path) {
    if (path.empty()) return std::nullopt;
    if (path.find('\\') == std::string_view::npos) return find(path);
    std::string normalised(path);
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    // The result views the table entry's own path, not this local string, so it outlives the call.
    return find(normalised);
}

tl::expected<std::optional<std::span<const std::byte>>, platform::ui::AssetError> EmbeddedAssets::load(
    std::string_view path) const {
    if (path.empty()) return std::nullopt;
    if (auto asset = get(path)) return asset->bytes;
    return tl::unexpected(platform::ui::AssetError{fmt::format("could not find asset at path \"{}\"", path)});
}

tl::expected<std::vector<std::string>, platform::ui::AssetError> EmbeddedAssets::list(std::string_view prefix) const {
    std::vector<std::string> paths;
    for (const auto& entry : assets::raw_asset_table()) {
        std::string_view path = entry.path_view();
        // The prefix is compared as given, without the backslash conversion; an empty prefix
        // matches every entry.
        if (path.starts_with(prefix)) paths.emplace_back(path);
    }
    return paths;
}

}  // namespace orvane
