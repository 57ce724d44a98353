/*
 * Tells where a picture kept up to date in parts departs from the same scene painted whole. The
 * check reads the kept picture, has the given renderer paint the scene into targets of its own,
 * reads that too and compares the two pixel by pixel.
 */
#include "platform/ui/gpu/picture_check.hpp"

#include <algorithm>
#include <cstring>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "platform/expected/try.hpp"
#include "platform/ui/gpu/frame_targets.hpp"

namespace platform::ui {

PictureDifference difference(const Image& kept, const Image& whole, std::span<const DeviceRect> painted) {
    PictureDifference d;
    const int width = std::min(kept.width, whole.width), height = std::min(kept.height, whole.height);
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        // Equal rows are skipped at once; this offset fits both pictures only when they are
        // equally wide.
        if (kept.width == whole.width &&
            std::memcmp(kept.rgba.data() + row, whole.rgba.data() + row, static_cast<std::size_t>(width) * 4) == 0)
            continue;
        for (int x = 0; x < width; ++x) {
            const Image::Pixel a = kept.at(x, y), b = whole.at(x, y);
            if (a == b) continue;
            if (d.pixels++ == 0) d.first_x = x, d.first_y = y, d.kept = a, d.whole = b;
            // Differences at (2, 1) and (5, 3) give x 2, y 1, width 4, height 3.
            d.around = union_of(d.around, DeviceRect{x, y, 1, 1});
            // With no painted parts given, each differing pixel counts as outside.
            if (std::none_of(painted.begin(), painted.end(), [&](const DeviceRect& r) {
                    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                }))
                ++d.outside_painted;
        }
    }
    return d;
}

PictureCheck::PictureCheck() = default;
PictureCheck::~PictureCheck() = default;

// `painted` is read after the renderer has drawn again, so it must not be the list the renderer's
// draw_changes returned, which that draw rewrites.
tl::expected<PictureDifference, std::string> PictureCheck::compare(GlRenderer& renderer, const Scene& scene, int width,
                                                                   int height, float scale_factor, Hsla background,
                                                                   const FrameTargets& kept,
                                                                   std::span<const DeviceRect> painted) {
    if (width <= 0 || height <= 0) return PictureDifference{};
    kept.bind_for_reading();
    kept_ = read_picture(width, height);
    if (!targets_) targets_ = std::make_unique<FrameTargets>();
    ORVANE_TRY(targets_->ensure(width, height, /*own_picture=*/true));
    renderer.draw(scene, width, height, scale_factor, background, *targets_);
    targets_->bind_for_reading();
    whole_ = read_picture(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (GLenum e = glGetError(); e != GL_NO_ERROR) return tl::unexpected(fmt::format("GL error {:#x} while comparing", e));
    return difference(kept_, whole_, painted);
}

}  // namespace platform::ui
