// Text and drawing against the 8.3 ms frame of a 120 Hz display.
//   BM_ShapeLines/cached:0|1   shaping the 400 distinct lines of a busy frame (about 40 characters
//                              each) on the embedded font, without and with the shaped-line cache
//   BM_SceneSubmit             a scene of 10 000 quads and 2 000 text runs built and drawn by the
//                              OpenGL renderer offscreen (1280 × 800, read back once per frame; on
//                              these machines that is Mesa's software rasteriser, so the figure is
//                              an upper bound for a GPU)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/ui/gpu/offscreen.hpp"
#include "platform/ui/gpu/renderer.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "src/embedded_assets.hpp"

namespace {

using namespace platform::ui;

constexpr double kFrameBudgetMs = 1000.0 / 120.0;

void report_budget(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_per_frame"] = ms;
    state.counters["share_of_120hz_frame"] = ms / kFrameBudgetMs;
}

std::unique_ptr<FontTextSystem> fonts() {
    auto text = std::make_unique<FontTextSystem>();
    for (const char* style : {"Regular", "Bold"})
        if (auto asset = orvane::EmbeddedAssets::get(std::string("JetBrainsMono/JetBrainsMonoNerdFont-") + style + ".ttf"))
            (void)text->add_fonts({asset->bytes});
    return text;
}

std::vector<std::string> sample_lines(std::size_t n) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back("BTC/USDT " + std::to_string(43000 + i * 7) + ".50 \xE2\x96\xB2 " + std::to_string(i % 97) + "% vol " +
                        std::to_string(i * 1234567 % 99991));
    return lines;
}

void BM_ShapeLines(benchmark::State& state) {
    auto text = fonts();
    text->set_cache_enabled(state.range(0) != 0);
    auto lines = sample_lines(400);
    std::vector<TextRun> runs{TextRun{0, Font{"JetBrains Mono"}, Hsla{0, 0, 1, 1}}};
    std::size_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& line : lines) {
            runs[0].len = line.size();
            benchmark::DoNotOptimize(text->shape_line(line, px(13), runs));
            bytes += line.size();
        }
    }
    report_budget(state, start);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ShapeLines)->ArgName("cached")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SceneSubmit(benchmark::State& state) {
    auto text = fonts();
    auto offscreen = OffscreenRenderer::create(*text);
    if (!offscreen) {
        state.SkipWithError(("no offscreen OpenGL: " + offscreen.error()).c_str());
        return;
    }
    const Size<Pixels> size{px(1280), px(800)};
    const ContentMask all{{{}, size}};
    auto lines = sample_lines(2000);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Scene scene;
        for (int i = 0; i < 10000; ++i) {
            float x = static_cast<float>(i % 100) * 12.8f, y = static_cast<float>(i / 100) * 8.0f;
            Quad q{{{px(x), px(y)}, {px(12), px(7)}}, all, Hsla{static_cast<float>(i % 360) / 360.0f, 0.5f, 0.4f, 1}};
            if (i % 4 == 0) q.corner_radii = Corners<Pixels>::all(px(2));
            if (i % 8 == 0) q.border_widths = Edges<Pixels>::all(px(1));
            scene.insert(q);
        }
        for (int i = 0; i < 2000; ++i) {
            float x = static_cast<float>(i % 4) * 320.0f, y = 12.0f + static_cast<float>(i / 4) * 1.6f;
            scene.insert(GlyphRun{
                {px(x), px(y)}, lines[static_cast<std::size_t>(i)], Font{"JetBrains Mono"}, px(12), Hsla{0, 0, 1, 1}, all});
        }
        auto image = (*offscreen)->render(scene, size, 1.0f, Hsla{0, 0, 0, 1});
        benchmark::DoNotOptimize(image);
    }
    report_budget(state, start);
    state.counters["draw_calls"] = (*offscreen)->renderer().last_draw_calls();
}
BENCHMARK(BM_SceneSubmit)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
