// The framebuffers a picture is drawn into and kept in between frames: a multisampled one with a
// stencil that the renderer paints (paths are anti-aliased by its samples) and, where the picture
// is read back, a single-sampled one it is resolved into. A window's picture is resolved straight
// into the window's own framebuffer instead: on a software GL each further copy is one more pass
// of its rasteriser's threads. The GL context they were made in must be current for every call.
#pragma once

#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "platform/ui/gpu/renderer.hpp"

namespace platform::ui {

class FrameTargets {
public:
    FrameTargets() = default;
    ~FrameTargets();
    FrameTargets(const FrameTargets&) = delete;
    FrameTargets& operator=(const FrameTargets&) = delete;

    // Makes (or remakes, when the size changed) the multisampled framebuffer, whose contents are
    // then undefined, and with `readable` the single-sampled one too (kept once made). Returns
    // whether the multisampled one was made anew.
    tl::expected<bool, std::string> ensure(int width, int height, bool readable);
    // Binds the multisampled framebuffer for drawing.
    void bind_for_drawing() const;
    // Resolves `rect` of the drawn picture into the single-sampled framebuffer (made `readable`).
    void resolve(DeviceRect rect) const;
    // Resolves `rect` of the drawn picture into `draw_framebuffer` (a window's, as large as the
    // picture). A GL may refuse it where that framebuffer's format is not the picture's: the
    // caller asks glGetError.
    void resolve_into(unsigned draw_framebuffer, DeviceRect rect) const;
    // Binds the single-sampled framebuffer for reading (glReadPixels, glBlitFramebuffer).
    void bind_for_reading() const;
    // Copies `rect` of the resolved picture (all of it by default) into `draw_framebuffer` (a
    // window's).
    void copy_to(unsigned draw_framebuffer, std::optional<DeviceRect> rect = std::nullopt) const;

    int width() const { return width_; }
    int height() const { return height_; }

private:
    void release();
    void release_resolved();
    tl::expected<void, std::string> make_resolved();
    unsigned ms_fbo_ = 0, ms_color_ = 0, ms_stencil_ = 0, fbo_ = 0, color_ = 0;
    int width_ = 0, height_ = 0;
    std::optional<bool> stencil_alone_;  // whether the GL takes a stencil without depth (found once)
};

}  // namespace platform::ui
