/*
 * Draws scenes with no window and hands back their pixels. Creation builds up a display, a desktop
 * GL context and a renderer, in that order, and teardown undoes them in reverse. Both ways of
 * rendering go through one routine that makes the context current, sizes the shared targets, calls
 * back to paint and reads the picture. The targets outlive a call, which is what lets a later
 * frame repaint only its changes.
 */
#include "platform/ui/gpu/offscreen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <stb/stb_image_write.h>

#include "platform/expected/try.hpp"
#include "platform/ui/gpu/frame_targets.hpp"
#include "platform/ui/gpu/renderer.hpp"

namespace platform::ui {

namespace {

// Whole words of the list are compared, so a name that only begins a longer one does not match:
// looking for EX_a in "EX_ab EX_a", the first word ends at 5 and differs, the second starts at 6
// and fits. A null list has no extensions.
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

// Outside the picture a pixel is clear black. In an image 10 wide, (3, 2) starts at byte (2 * 10 +
// 3) * 4 = 92.
Image::Pixel Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const std::uint8_t* p =
        rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

struct OffscreenRenderer::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<FrameTargets> targets;

    // The renderer deletes its GL objects as it goes, so the context must be current then; it is
    // released before it is destroyed, and the display ends last. Handles still unset are skipped,
    // so a creation that failed halfway is undone here too.
    ~Impl() {
        if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
            renderer.reset();
            targets.reset();
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY) eglTerminate(display);
    }
};

OffscreenRenderer::OffscreenRenderer() : impl_(std::make_unique<Impl>()) {}
OffscreenRenderer::~OffscreenRenderer() = default;

tl::expected<std::unique_ptr<OffscreenRenderer>, std::string> OffscreenRenderer::create(
    TextSystem& text_system, const AssetSource* assets, std::optional<std::filesystem::path> program_folder) {
    std::unique_ptr<OffscreenRenderer> out(new OffscreenRenderer());
    Impl& d = *out->impl_;
    const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (has_extension(client_extensions, "EGL_MESA_platform_surfaceless"))
        d.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d.display == EGL_NO_DISPLAY) d.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d.display == EGL_NO_DISPLAY) return tl::unexpected(std::string("no EGL display (surfaceless or default) is available"));
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d.display, &major, &minor)) {
        // Unset again, so that the destructor does not terminate a display that never started.
        d.display = EGL_NO_DISPLAY;
        return tl::unexpected(fmt::format("the EGL display could not be initialised (error {:#x})", eglGetError()));
    }
    // Without this EGL would create an OpenGL ES context, its default.
    if (!eglBindAPI(EGL_OPENGL_API)) return tl::unexpected(std::string("the EGL display offers no desktop OpenGL"));
    const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    bool no_config = has_extension(eglQueryString(d.display, EGL_EXTENSIONS), "EGL_KHR_no_config_context");
    // No surface type is asked for, so EGL looks for configurations with window support, which a
    // surfaceless display may lack; the context is then made without a configuration where the
    // extension allows it.
    if (!eglChooseConfig(d.display, config_attributes, &config, 1, &count) || count == 0) {
        if (!no_config) return tl::unexpected(std::string("no EGL configuration renders OpenGL"));
        config = EGL_NO_CONFIG_KHR;
    }
    const EGLint context_attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    d.context = eglCreateContext(d.display, config, EGL_NO_CONTEXT, context_attributes);
    if (d.context == EGL_NO_CONTEXT)
        return tl::unexpected(fmt::format("no OpenGL 3.3 core context on the EGL display (error {:#x})", eglGetError()));
    if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context))
        return tl::unexpected(std::string("the OpenGL context cannot be made current without a surface"));
    ORVANE_TRY_BIND(auto renderer, GlRenderer::create(text_system, assets, std::move(program_folder)));
    d.renderer = std::move(renderer);
    return out;
}

GlRenderer& OffscreenRenderer::renderer() { return *impl_->renderer; }

tl::expected<Image, std::string> OffscreenRenderer::render(const Scene& scene, Size<Pixels> size, float scale_factor,
                                                           Hsla background) {
    return draw_and_read(size, scale_factor, [&](int w, int h, bool) {
        impl_->renderer->draw(scene, w, h, scale_factor, background, *impl_->targets);
    });
}

// `damage` has to match what the targets hold, so a plain render in between calls for a reset of
// it.
tl::expected<Image, std::string> OffscreenRenderer::render_changes(const Scene& scene, Size<Pixels> size, float scale_factor,
                                                                   Hsla background, SceneDamage& damage,
                                                                   std::vector<DeviceRect>* painted) {
    return draw_and_read(size, scale_factor, [&](int w, int h, bool remade) {
        // Targets made anew hold nothing of the last picture, so the whole frame has to be
        // painted.
        if (remade) damage.reset();
        const auto done = impl_->renderer->draw_changes(scene, w, h, scale_factor, background, damage, *impl_->targets);
        // The list belongs to the renderer and changes with its next frame, hence the copy.
        if (painted) painted->assign(done.begin(), done.end());
    });
}

tl::expected<Image, std::string> OffscreenRenderer::draw_and_read(Size<Pixels> size, float scale_factor,
                                                                  const std::function<void(int, int, bool)>& draw) {
    Impl& d = *impl_;
    // Rounded to the nearest device pixel and at least 1: 100.4 at a scale of 1.5 gives 151, and
    // an empty size still gives one pixel.
    int w = std::max(1, static_cast<int>(std::lround(size.width.value * scale_factor)));
    int h = std::max(1, static_cast<int>(std::lround(size.height.value * scale_factor)));
    if (w > 16384 || h > 16384) return tl::unexpected(fmt::format("{}x{} is larger than an offscreen image may be", w, h));
    if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context))
        return tl::unexpected(std::string("the OpenGL context cannot be made current"));
    if (!d.targets) d.targets = std::make_unique<FrameTargets>();
    ORVANE_TRY_BIND(const bool made, d.targets->ensure(w, h, /*own_picture=*/true));
    draw(w, h, made);
    d.targets->bind_for_reading();
    Image image = read_picture(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL errors stay recorded until asked for, so this also catches one from the read back; the
    // image is dropped then.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) return tl::unexpected(fmt::format("GL error {:#x} while drawing", e));
    return image;
}

Image read_picture(int width, int height) {
    const int w = std::max(width, 0), h = std::max(height, 0);
    Image image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)};
    std::vector<std::uint8_t> rows(image.rgba.size());
    // Rows must come without padding: with an alignment of 8, a row 3 wide (12 bytes) would take
    // 16 and run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL rows run bottom to top; colours are premultiplied.
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = rows.data() + static_cast<std::size_t>(h - 1 - y) * stride;
        std::uint8_t* dst = image.rgba.data() + static_cast<std::size_t>(y) * stride;
        for (std::size_t x = 0; x < stride; x += 4) {
            std::uint8_t a = src[x + 3];
            // Divides the colour by its alpha, rounded to nearest: 64 at alpha 128 becomes (16320
            // + 64) / 128 = 128. The limit of 255 is for a colour above its alpha, and alpha 0 has
            // no colour to recover.
            for (int c = 0; c < 3; ++c)
                dst[x + static_cast<std::size_t>(c)] =
                    a == 0 ? 0
                           : static_cast<std::uint8_t>(std::min(255, (src[x + static_cast<std::size_t>(c)] * 255 + a / 2) / a));
            dst[x + 3] = a;
        }
    }
    return image;
}

tl::expected<void, std::string> write_png(const std::filesystem::path& path, const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return tl::unexpected(std::string("the image is empty or its size does not match its pixels"));
    // Written beside the target, so that the rename stays within one file system and a failed
    // write leaves the former picture as it was.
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
