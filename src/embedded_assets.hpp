// The fonts, icons and images compiled into the executable, looked up by relative path
// ("icons/bell.svg"). Lookups read nothing from disk and copy no bytes: they hand out views of the
// executable's read-only data, valid for the life of the process.
//
// Stateless and immutable: every call is safe from any thread.
#pragma once

#include "platform/ui/asset_source.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct EmbeddedAsset {
    std::string_view path;
    std::span<const std::byte> bytes;
};

class EmbeddedAssets final : public platform::ui::AssetSource {
public:
    // The entry whose path equals `path` byte for byte once backslashes became forward slashes
    // (no case folding, no slash clean-up). An empty path finds nothing.
    static std::optional<EmbeddedAsset> get(std::string_view path);

    // The bytes at `path`; nothing (and no error) for an empty path; otherwise the error
    // `could not find asset at path "<path as given>"`.
    tl::expected<std::optional<std::span<const std::byte>>, platform::ui::AssetError> load(std::string_view path) const override;

    // Every path that begins with `prefix` byte for byte, in ascending byte order.
    tl::expected<std::vector<std::string>, platform::ui::AssetError> list(std::string_view prefix) const override;
};

}  // namespace orvane
