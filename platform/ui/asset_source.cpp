/*
 * Answers every load with success and no bytes, and every listing with success and no paths, so
 * neither fails.
 */
#include "platform/ui/asset_source.hpp"

namespace platform::ui {

tl::expected<std::optional<std::span<const std::byte>>, AssetError> EmptyAssetSource::load(std::string_view) const {
    return std::optional<std::span<const std::byte>>{};
}

tl::expected<std::vector<std::string>, AssetError> EmptyAssetSource::list(std::string_view) const {
    return std::vector<std::string>{};
}

}  // namespace platform::ui
