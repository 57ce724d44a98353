// A kept picture against a whole frame: the scene it shows is painted whole into a picture of the
// check's own (as a frame after a reset of the damage would be) and the two compared pixel for
// pixel. For looking into the damage: the SDL platform runs it after every frame with
// ORVANE_CHECK_PICTURE set and logs what differs. The GL context the pictures were made in must
// be current.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "platform/ui/color.hpp"
#include "platform/ui/gpu/offscreen.hpp"
#include "platform/ui/gpu/renderer.hpp"
#include "platform/ui/scene.hpp"

namespace platform::ui {

class FrameTargets;

// Where two pictures differ (rows from the top).
struct PictureDifference {
    std::int64_t pixels = 0;           // that differ
    std::int64_t outside_painted = 0;  // of them, outside every part the frame painted
    DeviceRect around;                 // the smallest rectangle holding them
    int first_x = 0, first_y = 0;      // the first in reading order
    Image::Pixel kept{}, whole{};      // its colour in either
};

// Where `kept` differs from `whole` (pictures of one size), and how much of that lies outside
// `painted`.
PictureDifference difference(const Image& kept, const Image& whole, std::span<const DeviceRect> painted = {});

class PictureCheck {
public:
    PictureCheck();
    ~PictureCheck();
    PictureCheck(const PictureCheck&) = delete;
    PictureCheck& operator=(const PictureCheck&) = delete;

    // Compares the picture of `kept` (`width` × `height`, showing `scene` after a frame that painted
    // `painted`) with `scene` painted whole by `renderer`. Leaves the framebuffers unbound. The
    // pictures compared stay readable until the next call.
    tl::expected<PictureDifference, std::string> compare(GlRenderer& renderer, const Scene& scene, int width, int height,
                                                         float scale_factor, Hsla background, const FrameTargets& kept,
                                                         std::span<const DeviceRect> painted);
    const Image& kept() const { return kept_; }
    const Image& whole() const { return whole_; }

private:
    std::unique_ptr<FrameTargets> targets_;
    Image kept_, whole_;
};

}  // namespace platform::ui
