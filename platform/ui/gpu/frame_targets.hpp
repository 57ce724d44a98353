// The framebuffers a picture is drawn through and kept in between frames. The picture itself is
// single-sampled: a framebuffer of the targets' own or, for a window whose back buffer is never
// swapped, the window's framebuffer. The renderer paints the parts that paths reach a few at a
// time into a multisampled scratch with a stencil (paths are anti-aliased by its samples), side by
// side, and resolves each part into its place in the picture: the samples cost memory only for
// the parts a frame paints, not for the whole picture. Other parts are painted into the picture
// itself. The GL context they were made in must be current for every call.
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

    // Makes (or remakes, when the size changed) the scratch and, with `own_picture`, a picture of
    // the targets' own; without, parts are resolved into the window's framebuffer (0). Returns
    // whether the picture is new, its contents undefined: the first call, another size, or
    // another place for the picture.
    tl::expected<bool, std::string> ensure(int width, int height, bool own_picture);
    bool has_own_picture() const { return fbo_ != 0; }

    // The scratch: parts up to its size are drawn into it, then resolved into the picture by the
    // renderer, which reads its samples from the texture.
    int scratch_width() const { return scratch_width_; }
    int scratch_height() const { return scratch_height_; }
    void bind_scratch() const;
    unsigned scratch_texture() const { return ms_color_; }
    // Binds the picture (its own framebuffer or the window's) for drawing into it.
    void bind_picture() const;
    // The same for drawing only (the read framebuffer is left as it is).
    void bind_picture_for_drawing() const;

    // Binds the own picture for reading (glReadPixels).
    void bind_for_reading() const;
    // Copies `rect` of the own picture (all of it by default) into `draw_framebuffer` (a
    // window's).
    void copy_to(unsigned draw_framebuffer, std::optional<DeviceRect> rect = std::nullopt) const;

    int width() const { return width_; }
    int height() const { return height_; }

private:
    void release();
    void release_picture();
    tl::expected<void, std::string> make_picture();
    tl::expected<void, std::string> make_scratch();
    unsigned ms_fbo_ = 0, ms_color_ = 0, ms_stencil_ = 0, fbo_ = 0, color_ = 0;
    int width_ = 0, height_ = 0, scratch_width_ = 0, scratch_height_ = 0;
    std::optional<bool> stencil_alone_;  // whether the GL takes a stencil without depth (found once)
};

}  // namespace platform::ui
