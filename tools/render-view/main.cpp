// Renders a view of the program offscreen to a PNG, so that views can be looked at without a
// display:
//
//   render-view [--view NAME] [--width W] [--height H] [--scale S] OUT.png
//   render-view --list
//
// The view is built on the test platform with the embedded fonts and drawn by the OpenGL renderer
// on an EGL surfaceless context (EGL_PLATFORM=surfaceless picks Mesa's software driver).
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/ui/gpu/offscreen.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "platform/ui/ui.hpp"
#include "src/embedded_assets.hpp"
#include "src/startup.hpp"

namespace {

using namespace platform::ui;

// Every look the renderer knows, for checking it by eye.
struct SampleView {
    AnyElement render(Window&, Context<SampleView>&) {
        auto swatch = [](std::uint32_t color) { return div().size(px(24)).rounded(px(6)).bg(rgb(color)); };
        return into_any_element(
            div()
                .size_full()
                .flex()
                .flex_col()
                .gap(px(12))
                .p(px(16))
                .bg(rgb(0x0f1117))
                .font_family(std::string(orvane::kFontFamily))
                .text_color(rgb(0xd8dce6))
                .text_size(px(14))
                .child(div().text_size(px(22)).font_weight(700).child("Orvane sample"))
                .child("BTC/USDT 43 215.50 \xE2\x96\xB2 2.4% \xC2\xB7 ETH \xE2\x96\xBC 0.8% \xE2\x87\x84 \xE2\x86\xBA \xE2\x9C\xA5 \xC3\x97 \xCE\x94")
                .child(div().flex().flex_row().gap(px(8)).child(swatch(0x26a69a)).child(swatch(0xef5350)).child(swatch(0x42a5f5))
                           .child(svg().path("icons/bell.svg").size(px(24)).flex_none())
                           .child(svg().path("icons/bull-mark.svg").size(px(24)).flex_none().text_color(rgb(0x26a69a))))
                .child(div().w(px(220)).p(px(8)).border(px(2)).border_dashed().border_color(rgb(0x8a90a0)).rounded(px(8)).child(
                    "A dashed box whose text wraps onto a second row."))
                .child(div().w(px(220)).h(px(40)).bg(rgb(0x1c2030)).rounded(px(10)).shadow(
                    std::vector<BoxShadow>{BoxShadow{Hsla{0, 0, 0, 0.6f}, {px(0), px(4)}, px(12), px(0)}})));
    }
};

using Opener = std::function<WindowId(TestAppContext&, Size<Pixels>)>;

template <typename V>
Opener opener() {
    return [](TestAppContext& cx, Size<Pixels> size) {
        return cx.open_window<V>(size, [](Context<V>&) { return V{}; }).first;
    };
}

const std::map<std::string, Opener>& views() {
    static const std::map<std::string, Opener> table{
        {"placeholder", opener<orvane::PlaceholderView>()},
        {"sample", opener<SampleView>()},
    };
    return table;
}

bool parse_float(std::string_view text, float& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

int usage() {
    std::fputs("usage: render-view [--view NAME] [--width W] [--height H] [--scale S] OUT.png\n       render-view --list\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string view = "sample", out;
    float width = 1000, height = 700, scale = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](float& target) { return i + 1 < argc && parse_float(argv[++i], target); };
        if (arg == "--list") {
            for (const auto& [name, unused] : views()) fmt::print("{}\n", name);
            return 0;
        } else if (arg == "--view" && i + 1 < argc) {
            view = argv[++i];
        } else if (arg == "--width") {
            if (!value(width)) return usage();
        } else if (arg == "--height") {
            if (!value(height)) return usage();
        } else if (arg == "--scale") {
            if (!value(scale)) return usage();
        } else if (!arg.starts_with("--") && out.empty()) {
            out = arg;
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();
    auto found = views().find(view);
    if (found == views().end()) {
        fmt::print(stderr, "render-view: no view \"{}\" (--list names them)\n", view);
        return 2;
    }

    TestAppContext cx(std::make_unique<FontTextSystem>());
    // The same fonts the program registers at start-up, read from the embedded assets.
    {
        orvane::EmbeddedAssets assets;
        std::vector<std::span<const std::byte>> faces;
        for (const auto& path : assets.list("JetBrainsMono/JetBrainsMonoNerdFont-").value_or(std::vector<std::string>{}))
            if (auto bytes = assets.load(path); bytes && *bytes) faces.push_back(**bytes);
        if (auto added = cx.app().text_system().add_fonts(std::move(faces)); !added)
            fmt::print(stderr, "render-view: {}\n", added.error());
        static_cast<FontTextSystem&>(cx.app().text_system()).add_family_alias(std::string(orvane::kFontFamily), "JetBrains Mono");
    }
    orvane::EmbeddedAssets icons;
    auto renderer = OffscreenRenderer::create(cx.app().text_system(), &icons);
    if (!renderer) {
        fmt::print(stderr, "render-view: no offscreen OpenGL: {}\n", renderer.error());
        return 1;
    }
    Size<Pixels> size{px(width), px(height)};
    WindowId window = found->second(cx, size);
    auto image = (*renderer)->render(cx.scene(window), size, scale, Hsla{0, 0, 1, 1});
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
