// Renders a view of the program offscreen to a PNG, so that views can be looked at without a
// display:
//
//   render-view [--view NAME] [--size WxH] [--scale S] [--appearance light|dark] OUT.png
//   render-view --list
//
// Views register themselves (quenril/src/testing/view_registry.hpp). The view is built on the
// test platform after the program's start-up (the embedded fonts, the theme of the appearance
// asked for, the key bindings, the pane kinds) and drawn by the OpenGL renderer on an EGL surfaceless context
// (EGL_PLATFORM=surfaceless picks Mesa's software driver).
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/ui/gpu/offscreen.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "src/embedded_assets.hpp"
#include "tools/render-view/sample_context.hpp"

namespace {

using namespace platform::ui;

bool parse_float(std::string_view text, float& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

// "WxH", both positive.
std::optional<Size<Pixels>> parse_size(std::string_view text) {
    const std::size_t x = text.find('x');
    float w = 0, h = 0;
    if (x == std::string_view::npos || !parse_float(text.substr(0, x), w) || !parse_float(text.substr(x + 1), h))
        return std::nullopt;
    return Size<Pixels>{px(w), px(h)};
}

int usage() {
    std::fputs(
        "usage: render-view [--view NAME] [--size WxH] [--scale S] [--appearance light|dark] OUT.png\n"
        "       render-view --list\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string view_name = "sample", out;
    std::optional<Size<Pixels>> size;
    float scale = 1;
    WindowAppearance appearance = WindowAppearance::Light;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--list") {
            for (const auto& view : quenril::registered_views()) fmt::print("{}\n", view.name);
            return 0;
        } else if (arg == "--view" && has_value) {
            view_name = argv[++i];
        } else if (arg == "--size" && has_value) {
            size = parse_size(argv[++i]);
            if (!size) return usage();
        } else if (arg == "--scale" && has_value) {
            if (!parse_float(argv[++i], scale)) return usage();
        } else if (arg == "--appearance" && has_value) {
            std::string_view value = argv[++i];
            if (value == "dark") appearance = WindowAppearance::Dark;
            else if (value != "light") return usage();
        } else if (!arg.starts_with("--") && out.empty()) {
            out = arg;
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();
    const quenril::RenderView* view = quenril::find_view(view_name);
    if (!view) {
        fmt::print(stderr, "render-view: no view \"{}\" (--list names them)\n", view_name);
        return 2;
    }

    // The program's own start-up, with the embedded fonts, in the appearance asked for.
    auto cx = render_view::sample_context(appearance);
    orvane::EmbeddedAssets icons;
    auto renderer = OffscreenRenderer::create(cx->app().text_system(), &icons);
    if (!renderer) {
        fmt::print(stderr, "render-view: no offscreen OpenGL: {}\n", renderer.error());
        return 1;
    }
    const Size<Pixels> window_size = size.value_or(view->size);
    const WindowId window = render_view::open_view(*cx, *view, window_size);
    cx->set_scale_factor(window, scale);
    const Hsla clear = is_dark(appearance) ? Hsla{0, 0, 0, 1} : Hsla{0, 0, 1, 1};
    auto image = (*renderer)->render(cx->scene(window), window_size, scale, clear);
    if (!image) {
        fmt::print(stderr, "render-view: {}\n", image.error());
        return 1;
    }
    if (auto written = write_png(out, *image); !written) {
        fmt::print(stderr, "render-view: {}\n", written.error());
        return 1;
    }
    fmt::print("{}: {}x{} px\n", out, image->width, image->height);
    return 0;
}
