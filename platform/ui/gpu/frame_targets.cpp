#include "platform/ui/gpu/frame_targets.hpp"

#include <epoxy/gl.h>

#include "platform/expected/try.hpp"

namespace platform::ui {

namespace {

constexpr int kSamples = 4;

}  // namespace

FrameTargets::~FrameTargets() { release(); }

void FrameTargets::release_resolved() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    fbo_ = color_ = 0;
}

void FrameTargets::release() {
    release_resolved();
    if (ms_fbo_) glDeleteFramebuffers(1, &ms_fbo_);
    GLuint rbs[] = {ms_color_, ms_stencil_};
    if (ms_color_ || ms_stencil_) glDeleteRenderbuffers(2, rbs);
    ms_fbo_ = ms_color_ = ms_stencil_ = 0;
    width_ = height_ = 0;
}

tl::expected<void, std::string> FrameTargets::make_resolved() {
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
    return tl::unexpected(std::string("the resolve framebuffer is incomplete"));
}

tl::expected<bool, std::string> FrameTargets::ensure(int width, int height, bool readable) {
    const bool made = !(width == width_ && height == height_ && ms_fbo_);
    if (made) {
        release();
        glGenRenderbuffers(1, &ms_color_);
        glBindRenderbuffer(GL_RENDERBUFFER, ms_color_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_RGBA8, width, height);
        glGenFramebuffers(1, &ms_fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, ms_fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ms_color_);
        // Paths fill through the stencil alone: 8 bits a sample where the GL takes a stencil
        // without depth, a quarter of the packed depth and stencil (4 MB against 16 MB at
        // 1280x800), which GLs without it are given instead.
        const auto attach_stencil = [&](bool packed) {
            if (ms_stencil_) glDeleteRenderbuffers(1, &ms_stencil_);
            glGenRenderbuffers(1, &ms_stencil_);
            glBindRenderbuffer(GL_RENDERBUFFER, ms_stencil_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, packed ? GL_DEPTH24_STENCIL8 : GL_STENCIL_INDEX8, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, packed ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, ms_stencil_);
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
        width_ = width;
        height_ = height;
    }
    if (readable && !fbo_) ORVANE_TRY(make_resolved());
    return made;
}

void FrameTargets::bind_for_drawing() const { glBindFramebuffer(GL_FRAMEBUFFER, ms_fbo_); }

namespace {

// Copies `r` (rows from the top of a picture `height` high) between the bound framebuffers.
void blit(DeviceRect r, int height) {
    const int y0 = height - (r.y + r.height), y1 = height - r.y;  // GL rows run bottom to top
    glBlitFramebuffer(r.x, y0, r.x + r.width, y1, r.x, y0, r.x + r.width, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace

void FrameTargets::resolve(DeviceRect r) const { resolve_into(fbo_, r); }

void FrameTargets::resolve_into(unsigned draw_framebuffer, DeviceRect r) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ms_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_framebuffer);
    blit(r, height_);
}

void FrameTargets::bind_for_reading() const { glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_); }

void FrameTargets::copy_to(unsigned draw_framebuffer, std::optional<DeviceRect> rect) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_framebuffer);
    blit(rect.value_or(DeviceRect{0, 0, width_, height_}), height_);
}

}  // namespace platform::ui
