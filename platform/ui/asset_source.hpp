// Where the App reads fonts, icons and images from. Implementations must be callable from any
// thread at the same time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace platform::ui {

struct AssetError {
    std::string message;
};

class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The bytes at `path` (they live as long as the process), none (no bytes, no error), or an
    // error.
    virtual tl::expected<std::optional<std::span<const std::byte>>, AssetError> load(std::string_view path) const = 0;
    // The paths that begin with `prefix`.
    virtual tl::expected<std::vector<std::string>, AssetError> list(std::string_view prefix) const = 0;
};

// An asset source with nothing in it: every load is none, every list empty.
class EmptyAssetSource final : public AssetSource {
public:
    tl::expected<std::optional<std::span<const std::byte>>, AssetError> load(std::string_view) const override;
    tl::expected<std::vector<std::string>, AssetError> list(std::string_view) const override;
};

}  // namespace platform::ui
