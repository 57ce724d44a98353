#include "platform/ui/gpu/offscreen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <stb/stb_image_write.h>

#include "platform/ui/gpu/renderer.hpp"

namespace platform::ui {

namespace {

constexpr int kSamples = 4;

bool has_extension(const char* list, std::string_view name) {
    if (!list) return false;
    std::string_view all(list);
    for (std::size_t pos = 0; pos < all.size();) {
        std::size_t end = all.find(' ', pos);
        if (end == std::string_view::npos) end = all.size();
        if (all.substr(pos, end - pos) == name) return true;
        pos = end + 1;
    }
    return false;
}

}  // namespace

Image::Pixel Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

struct OffscreenRenderer::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::unique_ptr<GlRenderer> renderer;
    GLuint ms_fbo = 0, ms_color = 0, ms_stencil = 0, fbo = 0, color = 0;
    int width = 0, height = 0;

    ~Impl() {
        if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
            renderer.reset();
            release_targets();
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY) eglTerminate(display);
    }

    void release_targets() {
        if (ms_fbo) glDeleteFramebuffers(1, &ms_fbo);
        if (fbo) glDeleteFramebuffers(1, &fbo);
        GLuint rbs[] = {ms_color, ms_stencil, color};
        glDeleteRenderbuffers(3, rbs);
        ms_fbo = fbo = ms_color = ms_stencil = color = 0;
    }

    tl::expected<void, std::string> ensure_targets(int w, int h) {
        if (w == width && h == height && fbo) return {};
        release_targets();
        glGenRenderbuffers(1, &ms_color);
        glBindRenderbuffer(GL_RENDERBUFFER, ms_color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_RGBA8, w, h);
        glGenRenderbuffers(1, &ms_stencil);
        glBindRenderbuffer(GL_RENDERBUFFER, ms_stencil);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_DEPTH24_STENCIL8, w, h);
        glGenFramebuffers(1, &ms_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, ms_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ms_color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, ms_stencil);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return tl::unexpected(std::string("the multisampled framebuffer is incomplete"));
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return tl::unexpected(std::string("the resolve framebuffer is incomplete"));
        width = w;
        height = h;
        return {};
    }
};

OffscreenRenderer::OffscreenRenderer() : impl_(std::make_unique<Impl>()) {}
OffscreenRenderer::~OffscreenRenderer() = default;

tl::expected<std::unique_ptr<OffscreenRenderer>, std::string> OffscreenRenderer::create(TextSystem& text_system, const AssetSource* assets) {
    std::unique_ptr<OffscreenRenderer> out(new OffscreenRenderer());
    Impl& d = *out->impl_;
    const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (has_extension(client_extensions, "EGL_MESA_platform_surfaceless"))
        d.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d.display == EGL_NO_DISPLAY) d.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d.display == EGL_NO_DISPLAY) return tl::unexpected(std::string("no EGL display (surfaceless or default) is available"));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d.display, &major, &minor)) {
        d.display = EGL_NO_DISPLAY;
        return tl::unexpected(fmt::format("the EGL display could not be initialised (error {:#x})", eglGetError()));
    }
    if (!eglBindAPI(EGL_OPENGL_API)) return tl::unexpected(std::string("the EGL display offers no desktop OpenGL"));
    const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    bool no_config = has_extension(eglQueryString(d.display, EGL_EXTENSIONS), "EGL_KHR_no_config_context");
    if (!eglChooseConfig(d.display, config_attributes, &config, 1, &count) || count == 0) {
        if (!no_config) return tl::unexpected(std::string("no EGL configuration renders OpenGL"));
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    d.context = eglCreateContext(d.display, config, EGL_NO_CONTEXT, context_attributes);
    if (d.context == EGL_NO_CONTEXT)
        return tl::unexpected(fmt::format("no OpenGL 3.3 core context on the EGL display (error {:#x})", eglGetError()));
    if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context))
        return tl::unexpected(std::string("the OpenGL context cannot be made current without a surface"));
    auto renderer = GlRenderer::create(text_system, assets);
    if (!renderer) return tl::unexpected(renderer.error());
    d.renderer = std::move(*renderer);
    return out;
}

GlRenderer& OffscreenRenderer::renderer() { return *impl_->renderer; }

tl::expected<Image, std::string> OffscreenRenderer::render(const Scene& scene, Size<Pixels> size, float scale_factor,
                                                           Hsla background) {
    Impl& d = *impl_;
    int w = std::max(1, static_cast<int>(std::lround(size.width.value * scale_factor)));
    int h = std::max(1, static_cast<int>(std::lround(size.height.value * scale_factor)));
    if (w > 16384 || h > 16384) return tl::unexpected(fmt::format("{}x{} is larger than an offscreen image may be", w, h));
    if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context))
        return tl::unexpected(std::string("the OpenGL context cannot be made current"));
    if (auto ok = d.ensure_targets(w, h); !ok) return tl::unexpected(ok.error());
    glBindFramebuffer(GL_FRAMEBUFFER, d.ms_fbo);
    d.renderer->draw(scene, w, h, scale_factor, background);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.ms_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.fbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
    Image image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)};
    std::vector<std::uint8_t> rows(image.rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (GLenum e = glGetError(); e != GL_NO_ERROR) return tl::unexpected(fmt::format("GL error {:#x} while drawing", e));
    // GL rows run bottom to top; colours are premultiplied.
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = rows.data() + static_cast<std::size_t>(h - 1 - y) * stride;
        std::uint8_t* dst = image.rgba.data() + static_cast<std::size_t>(y) * stride;
        for (std::size_t x = 0; x < stride; x += 4) {
            std::uint8_t a = src[x + 3];
            for (int c = 0; c < 3; ++c)
                dst[x + static_cast<std::size_t>(c)] =
                    a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (src[x + static_cast<std::size_t>(c)] * 255 + a / 2) / a));
            dst[x + 3] = a;
        }
    }
    return image;
}

tl::expected<void, std::string> write_png(const std::filesystem::path& path, const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return tl::unexpected(std::string("the image is empty or its size does not match its pixels"));
    std::filesystem::path temp = path;
    temp += ".tmp";
    if (!stbi_write_png(temp.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4))
        return tl::unexpected(fmt::format("could not write \"{}\"", temp.string()));
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return tl::unexpected(fmt::format("could not move the image to \"{}\"", path.string()));
    }
    return {};
}

}  // namespace platform::ui
