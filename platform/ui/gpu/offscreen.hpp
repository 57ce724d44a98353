// Drawing a scene without a display: an OpenGL context on an EGL surfaceless display (Mesa's
// software rasteriser will do) renders into a multisampled framebuffer, read back as RGBA pixels
// and written as a PNG. Tests use it to check pixels; the view renderer tool to look at views.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/color.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/gpu/renderer.hpp"
#include "platform/ui/scene.hpp"

namespace platform::ui {

class TextSystem;
class AssetSource;

// Straight (not premultiplied) RGBA, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    struct Pixel {
        std::uint8_t r, g, b, a;
        bool operator==(const Pixel&) const = default;
    };
    Pixel at(int x, int y) const;
};

class OffscreenRenderer {
public:
    // Fails with a message naming what was missing when no EGL display or GL 3.3 context can be had.
    // SVG icons are read from `assets`; the shader programs are kept in `program_folder`
    // (GlRenderer::create).
    static tl::expected<std::unique_ptr<OffscreenRenderer>, std::string> create(
        TextSystem& text_system, const AssetSource* assets = nullptr,
        std::optional<std::filesystem::path> program_folder = std::nullopt);
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // `size` in logical pixels; the image has size × scale device pixels.
    tl::expected<Image, std::string> render(const Scene& scene, Size<Pixels> size, float scale_factor, Hsla background);
    // Like `render`, into the picture the last call left: only where `scene` differs from what
    // `damage` remembers is painted again (GlRenderer::draw_changes); `painted` receives those parts.
    tl::expected<Image, std::string> render_changes(const Scene& scene, Size<Pixels> size, float scale_factor, Hsla background,
                                                    SceneDamage& damage, std::vector<DeviceRect>* painted = nullptr);
    GlRenderer& renderer();

private:
    OffscreenRenderer();
    // Makes the targets `size` × `scale_factor`, calls `draw` (width, height, whether the targets
    // were made anew), which paints into them, and reads the picture back.
    tl::expected<Image, std::string> draw_and_read(Size<Pixels> size, float scale_factor,
                                                   const std::function<void(int, int, bool)>& draw);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The pixels of the bound read framebuffer, `width` × `height` from its bottom left.
Image read_picture(int width, int height);

// Writes `image` as a PNG: to a temporary file beside `path`, then moved over it.
tl::expected<void, std::string> write_png(const std::filesystem::path& path, const Image& image);

}  // namespace platform::ui
