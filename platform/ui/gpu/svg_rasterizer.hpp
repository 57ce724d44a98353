// SVG documents rasterised to coverage masks at the size they are painted. Parsed documents are
// kept per path; a path that cannot be loaded or parsed is logged once and draws nothing. Given a
// folder, the masks of asset documents are kept there between runs: a mask kept for the same
// document, size and turn is read back instead of drawn again, so a start that paints only icons
// it painted before never runs the SVG library (its time, and the code it makes resident). Masks
// are written on a thread of their own, all of them before the rasteriser goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class AssetSource;

// One byte of coverage per pixel (the document's alpha), rows top to bottom.
struct CoverageMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
};

// Straight RGBA, rows top to bottom.
struct ColorRaster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class SvgRasterizer {
public:
    // Without a folder every mask is drawn. The folder is made when the first mask is kept.
    explicit SvgRasterizer(const AssetSource* assets, std::optional<std::filesystem::path> folder = std::nullopt);
    ~SvgRasterizer();
    SvgRasterizer(const SvgRasterizer&) = delete;
    SvgRasterizer& operator=(const SvgRasterizer&) = delete;

    // The document at `path` scaled to fit `width` × `height` device pixels (centred, aspect kept),
    // turned by `rotation` radians about the centre. None when the path draws nothing. A kept
    // mask that cannot be read or was kept for another document is drawn again and replaced.
    std::optional<CoverageMask> rasterize(std::string_view path, int width, int height, float rotation = 0.0f);
    // The same from bytes, for documents that are not assets.
    static std::optional<CoverageMask> rasterize_bytes(std::string_view svg, int width, int height, float rotation = 0.0f);
    // A document in its own colours (pictures, not icons).
    static std::optional<ColorRaster> rasterize_colored(std::string_view svg, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
