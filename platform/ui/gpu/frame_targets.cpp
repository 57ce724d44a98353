#include "platform/ui/gpu/frame_targets.hpp"

#include <algorithm>

#include <epoxy/gl.h>

#include "platform/expected/try.hpp"

namespace platform::ui {

namespace {

constexpr int kSamples = 4;
// The scratch's largest size: 1024 × 128 pixels of four samples with their stencil take 2.6 MB,
// where a whole 1280 × 800 picture of them took 20 MB. The software GL clears a texture when it
// makes one, so all of it is resident for the whole run. A frame's changes a path reaches (a
// chart's newest row, a sparkline) are wide and low: they fit into it side by side; a larger
// part is painted in pieces.
constexpr int kScratchWidth = 1024;
constexpr int kScratchHeight = 128;

}  // namespace

FrameTargets::~FrameTargets() { release(); }

void FrameTargets::release_picture() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    fbo_ = color_ = 0;
}

void FrameTargets::release() {
    release_picture();
    if (ms_fbo_) glDeleteFramebuffers(1, &ms_fbo_);
    if (ms_color_) glDeleteTextures(1, &ms_color_);
    if (ms_stencil_) glDeleteRenderbuffers(1, &ms_stencil_);
    ms_fbo_ = ms_color_ = ms_stencil_ = 0;
    width_ = height_ = scratch_width_ = scratch_height_ = 0;
}

tl::expected<void, std::string> FrameTargets::make_picture() {
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete) return {};
    release();
    return tl::unexpected(std::string("the picture's framebuffer is incomplete"));
}

tl::expected<void, std::string> FrameTargets::make_scratch() {
    const int w = std::min(width_, kScratchWidth), h = std::min(height_, kScratchHeight);
    // A texture, read sample by sample where it is resolved (renderer.hpp).
    glGenTextures(1, &ms_color_);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, ms_color_);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, kSamples, GL_RGBA8, w, h, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glGenFramebuffers(1, &ms_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, ms_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, ms_color_, 0);
    // Paths fill through the stencil alone: 8 bits a sample where the GL takes a stencil without
    // depth, a quarter of the packed depth and stencil, which GLs without it are given instead.
    const auto attach_stencil = [&](bool packed) {
        if (ms_stencil_) glDeleteRenderbuffers(1, &ms_stencil_);
        glGenRenderbuffers(1, &ms_stencil_);
        glBindRenderbuffer(GL_RENDERBUFFER, ms_stencil_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, packed ? GL_DEPTH24_STENCIL8 : GL_STENCIL_INDEX8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, packed ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  ms_stencil_);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    };
    bool complete = attach_stencil(/*packed=*/stencil_alone_ == false);
    if (!stencil_alone_) {
        stencil_alone_ = complete;
        if (!complete) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            complete = attach_stencil(/*packed=*/true);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        release();
        return tl::unexpected(std::string("the multisampled framebuffer is incomplete"));
    }
    scratch_width_ = w;
    scratch_height_ = h;
    return {};
}

tl::expected<bool, std::string> FrameTargets::ensure(int width, int height, bool own_picture) {
    bool made = false;
    if (!(width == width_ && height == height_ && ms_fbo_)) {
        release();
        width_ = width;
        height_ = height;
        ORVANE_TRY(make_scratch());
        made = true;
    }
    if (own_picture != has_own_picture()) {
        if (own_picture) {
            ORVANE_TRY(make_picture());
        } else {
            release_picture();
        }
        made = true;
    }
    return made;
}

void FrameTargets::bind_scratch() const { glBindFramebuffer(GL_FRAMEBUFFER, ms_fbo_); }
void FrameTargets::bind_picture() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }

namespace {

// Copies `from` of the bound read framebuffer (`from_height` rows high) to `to` of the bound
// draw framebuffer (`to_height` rows): rows are counted from the top, GL's from the bottom.
void blit(DeviceRect from, int from_height, DeviceRect to, int to_height) {
    const int sy = from_height - (from.y + from.height), ty = to_height - (to.y + to.height);
    glBlitFramebuffer(from.x, sy, from.x + from.width, sy + from.height, to.x, ty, to.x + to.width, ty + to.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace

void FrameTargets::bind_picture_for_drawing() const { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_); }

void FrameTargets::bind_for_reading() const { glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_); }

void FrameTargets::copy_to(unsigned draw_framebuffer, std::optional<DeviceRect> rect) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_framebuffer);
    const DeviceRect r = rect.value_or(DeviceRect{0, 0, width_, height_});
    blit(r, height_, r, height_);
}

}  // namespace platform::ui
