// Text and drawing against the 8.3 ms frame of a 120 Hz display.
//   BM_ShapeLines/cached:0|1   shaping the 400 distinct lines of a busy frame (about 40 characters
//                              each) on the embedded font, without and with the shaped-line cache
//   BM_SceneSubmit             a scene of 10 000 quads and 2 000 text runs built and drawn by the
//                              OpenGL renderer offscreen (1280 × 800, read back once per frame; on
//                              these machines that is Mesa's software rasteriser, so the figure is
//                              an upper bound for a GPU)
//   BM_KeptFrame               a dashboard streaming into its kept picture: an order book's rows
//                              change every frame, a tape's every second, a chart's newest candle
//                              and line every third; only what changed is painted (draw_changes), then the
//                              GL is made to finish, as presenting does. Process CPU (every
//                              rasteriser thread with it) and the drawing thread's CPU per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/common/process_usage.hpp"
#include "platform/ui/gpu/frame_targets.hpp"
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

std::string fmt_symbol(int i) { return std::string(1, static_cast<char>('A' + i % 26)) + std::string(1, static_cast<char>('A' + i * 7 % 26)) + "/USDT"; }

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

// A streaming dashboard's frame `n`, 1280 x 800: a watchlist that stays, an order book whose numbers
// move every frame, a tape with a new trade every second, a chart whose newest candle and price line
// move every third.
Scene dashboard_frame(int n) {
    Scene scene;
    const Font mono{"JetBrains Mono"};
    const Hsla text{0, 0, 0.9f, 1}, dim{0, 0, 0.6f, 1}, up{0.38f, 0.6f, 0.5f, 1}, down{0.0f, 0.7f, 0.55f, 1};
    const auto panel = [&](float x, float y, float w, float h) {
        const ContentMask mask{{{px(x), px(y)}, {px(w), px(h)}}};
        Quad q{mask.bounds, mask, Hsla{0.6f, 0.15f, 0.12f, 1}, Hsla{0.6f, 0.1f, 0.25f, 1}, Edges<Pixels>::all(px(1))};
        q.corner_radii = Corners<Pixels>::all(px(4));
        scene.insert(q);
        return mask;
    };
    const auto run = [&](float x, float y, std::string s, Hsla color, const ContentMask& mask) {
        scene.insert(GlyphRun{{px(x), px(y)}, std::move(s), mono, px(12), color, mask});
    };
    // The watchlist: never changes.
    const ContentMask list = panel(8, 8, 240, 784);
    for (int i = 0; i < 40; ++i) {
        const float y = 30.0f + static_cast<float>(i) * 19.0f;
        run(16, y, fmt_symbol(i), text, list);
        run(120, y, std::to_string(40000 + i * 137) + ".25", i % 3 ? up : down, list);
    }
    // The order book: 14 levels a side of price, size and sum over depth bars.
    const ContentMask book = panel(913, 110, 351, 300);
    for (int i = 0; i < 28; ++i) {
        const float y = 120.0f + static_cast<float>(i) * 10.0f;
        const int seed = (n * 31 + i * 17) % 997;
        scene.insert(Quad{{{px(913), px(y)}, {px(351), px(10)}}, book, i % 2 ? Hsla{0.6f, 0.15f, 0.5f, 0.06f} : Hsla{0.6f, 0.15f, 0.3f, 0.04f}});
        scene.insert(Quad{{{px(1264.0f - static_cast<float>(seed % 300)), px(y)}, {px(static_cast<float>(seed % 300)), px(10)}},
                          book, i < 14 ? Hsla{0.0f, 0.7f, 0.5f, 0.25f} : Hsla{0.38f, 0.6f, 0.5f, 0.25f}});
        run(920, y + 9, std::to_string(43100 - i * 5) + "." + std::to_string(10 + seed % 90), i < 14 ? down : up, book);
        run(1030, y + 9, std::to_string(seed) + "." + std::to_string(1000 + seed * 7 % 9000), text, book);
        run(1150, y + 9, std::to_string(seed * 13 + i * 101) + ".5", dim, book);
    }
    // The tape: the newest trade on top, every row moving down one.
    const ContentMask tape = panel(260, 560, 640, 232);
    for (int i = 0; i < 20; ++i) {
        const float y = 580.0f + static_cast<float>(i) * 11.0f;
        const int t = n / 2 - i;
        run(270, y, "12:00:" + std::to_string(10 + (t % 50 + 50) % 50), dim, tape);
        run(380, y, std::to_string(43000 + (t * 7 % 100 + 100) % 100) + ".50", t % 2 ? up : down, tape);
        run(520, y, "0." + std::to_string(1000 + (t * 37 % 9000 + 9000) % 9000), text, tape);
    }
    // The chart: candles and a price line; the newest candle moves every third frame.
    const ContentMask chart = panel(260, 8, 640, 540);
    const int roll = n / 3;
    PathPrimitive line;
    line.color = Hsla{0.12f, 0.8f, 0.6f, 1};
    line.stroke_width = px(1.5f);
    line.content_mask = chart;
    for (int i = 0; i < 80; ++i) {
        const int k = i == 79 ? roll : 0;
        const float x = 270.0f + static_cast<float>(i) * 7.5f;
        const float open = 280.0f + 60.0f * std::sin(static_cast<float>(i) * 0.3f) + static_cast<float>(k % 7);
        const float close = open + 12.0f * std::cos(static_cast<float>(i + k) * 0.7f);
        scene.insert(Quad{{{px(x + 2.5f), px(std::min(open, close) - 8)}, {px(1), px(std::abs(close - open) + 16)}}, chart, dim});
        scene.insert(Quad{{{px(x), px(std::min(open, close))}, {px(6), px(std::abs(close - open) + 1)}}, chart, close > open ? up : down});
        line.commands.push_back({i ? PathPrimitive::Verb::LineTo : PathPrimitive::Verb::MoveTo, {{px(x + 3), px(close - 30)}}});
    }
    scene.insert(std::move(line));
    run(840, 530, std::to_string(43000 + roll % 100) + ".00", text, chart);
    return scene;
}

void BM_KeptFrame(benchmark::State& state) {
    auto text = fonts();
    auto offscreen = OffscreenRenderer::create(*text);
    if (!offscreen) {
        state.SkipWithError(("no offscreen OpenGL: " + offscreen.error()).c_str());
        return;
    }
    constexpr int kWidth = 1280, kHeight = 800, kScenes = 12;
    std::vector<Scene> scenes;
    for (int n = 0; n < kScenes; ++n) scenes.push_back(dashboard_frame(n));
    FrameTargets targets;
    if (!targets.ensure(kWidth, kHeight, /*own_picture=*/true)) {
        state.SkipWithError("no framebuffers");
        return;
    }
    GlRenderer& renderer = (*offscreen)->renderer();
    SceneDamage damage;
    const Hsla background{0.6f, 0.2f, 0.08f, 1};
    const auto frame = [&](int n) {
        const auto painted = renderer.draw_changes(scenes[static_cast<std::size_t>(n % kScenes)], kWidth, kHeight, 1.0f,
                                                   background, damage, targets);
        // What presenting does first: the GL finishes what it was given.
        targets.bind_for_reading();
        benchmark::DoNotOptimize(read_picture(1, 1));
        return painted.size();
    };
    for (int n = 0; n < kScenes; ++n) frame(n);  // the whole first frame, and every text shaped once
    const auto thread_cpu = bench_usage::thread_cpu_ms;
    const double cpu_start = thread_cpu();
    int n = kScenes;
    for (auto _ : state) benchmark::DoNotOptimize(frame(n++));
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["drawing_thread_cpu_ms"] = (thread_cpu() - cpu_start) / frames;
    state.counters["draw_calls"] = renderer.last_draw_calls();
}
BENCHMARK(BM_KeptFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);

}  // namespace
