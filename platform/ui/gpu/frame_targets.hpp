// The framebuffers a picture is drawn into and kept in between frames: a multisampled one with a
// stencil that the renderer paints (paths are anti-aliased by its samples) and a single-sampled
// one it is resolved into, which is read back or copied onto a window. The GL context they were
// made in must be current for every call.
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

    // Makes (or remakes, when the size changed) both framebuffers; their contents are then
    // undefined. Returns whether they were made anew.
    tl::expected<bool, std::string> ensure(int width, int height);
    // Binds the multisampled framebuffer for drawing.
    void bind_for_drawing() const;
    // Resolves `rect` of the drawn picture into the single-sampled one.
    void resolve(DeviceRect rect) const;
    // Binds the single-sampled framebuffer for reading (glReadPixels, glBlitFramebuffer).
    void bind_for_reading() const;
    // Copies `rect` of the resolved picture (all of it by default) into `draw_framebuffer` (a
    // window's).
    void copy_to(unsigned draw_framebuffer, std::optional<DeviceRect> rect = std::nullopt) const;

    int width() const { return width_; }
    int height() const { return height_; }

private:
    void release();
    unsigned ms_fbo_ = 0, ms_color_ = 0, ms_stencil_ = 0, fbo_ = 0, color_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace platform::ui
