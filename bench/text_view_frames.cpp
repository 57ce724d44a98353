// The text view against the 2 ms frame, on the embedded font, in a scrolling view 800 × 900:
//   BM_TextViewScrollFrame/json:0   a Markdown document of 1 000 blocks (about 100 KB): one frame
//                                   after a 40 px scroll (only blocks in view are laid out)
//   BM_TextViewScrollFrame/json:1   a 1 MB JSON code block: one frame after a 40 px scroll (the
//                                   block is cut in pieces of lines; only those near the view are
//                                   laid out, their runs and rows kept)
//   BM_TextViewFirstRender/json:N   the window's first frame, parse included; `parse_ms` is the
//                                   parse share of it and, for the JSON block, `highlight_ms` the
//                                   highlighting share of the parse
//   BM_TextViewOpenLarge            opening the 1 MB JSON block until its code is coloured, in the
//                                   dark theme as the terminal sets it, the background work run on
//                                   the same thread in between and a frame drawn as soon as a task
//                                   has changed the view, as the event loop draws it while the pool
//                                   works on: `first_frame_ms` the window's first frame, `text_ms`
//                                   until a frame shows the text, `in_view_ms` until one shows the
//                                   code in view coloured, `coloured_ms` until one shows all of it
//                                   highlighted, `longest_ui_ms` the
//                                   longest piece of UI-thread work, the longer of `longest_frame_ms`
//                                   (a frame drawn) and `longest_task_ms` (a foreground task, the
//                                   frames drawn as tasks among them)
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/text/text_view.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/theme/theme_color.hpp"

namespace {

using namespace platform::ui;

std::string markdown_blocks(std::size_t blocks) {
    std::string out;
    for (std::size_t i = 0; i < blocks; ++i) {
        switch (i % 5) {
            case 0: out += fmt::format("## Session {}\n\n", i); break;
            case 1:
                out += fmt::format(
                    "Price moved **{}%** in *early* trading; see [the report](https://example.com/{}) and `t_{}`.\n\n", i % 17, i,
                    i);
                break;
            case 2: out += fmt::format("- [x] Target {} hit\n- [ ] Trail the stop under {}.50\n\n", i, 40000 + i); break;
            case 3: out += fmt::format("> Invalidated below {} on the daily close.\n\n", 39000 + i); break;
            default: out += fmt::format("| Level | Price |\n|---|---:|\n| R{} | {}.00 |\n\n", i, 41000 + i); break;
        }
    }
    return out;
}

std::string json_code(std::size_t bytes) {
    std::string out = "[\n";
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += fmt::format("  {{\"id\": {}, \"symbol\": \"BTC/USDT\", \"price\": {}.5, \"side\": \"buy\", \"open\": true}},\n", i,
                           40000 + i % 999);
    out += "  {}\n]\n";
    return out;
}

const std::string& sample_code() {
    static const std::string code = json_code(1 << 20);
    return code;
}

// The owner keeps its text shared and hands the same one over every frame.
struct Doc {
    quenril::SharedText text;
    std::optional<Entity<quenril::TextViewState>> view;
    AnyElement render(Window& window, Context<Doc>& cx) {
        auto text_view = quenril::TextView::markdown("doc", text, window, cx);
        view = text_view.state();
        return into_any_element(div()
                                    .size_full()
                                    .font_family("JetBrains Mono")
                                    .text_color(quenril::Theme::global(cx).colors.foreground)
                                    .child(std::move(text_view).scrollable().selectable().render(window, cx)));
    }
};

const quenril::SharedText& sample(bool json) {
    static const auto markdown = std::make_shared<const std::string>(markdown_blocks(1000));
    static const auto code = std::make_shared<const std::string>("```json\n" + sample_code() + "```\n");
    return json ? code : markdown;
}

std::pair<WindowId, Entity<Doc>> open(TestAppContext& cx, bool json) {
    quenril::init_component_library(cx.app());
    cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
    return cx.open_window<Doc>({px(800), px(900)}, [json](Context<Doc>&) { return Doc{sample(json)}; });
}

void BM_TextViewScrollFrame(benchmark::State& state) {
    const bool json = state.range(0) != 0;
    TestAppContext cx(frame_budget::text_system(frame_budget::Text::font));
    auto [window, doc] = open(cx, json);
    cx.run_until_parked();
    Window& w = cx.window(window);
    const double start = frame_budget::thread_cpu_ms();
    int step = 0;
    for (auto _ : state) {
        // Down and back up, so the view stays within the document.
        cx.simulate_scroll_wheel(window, {px(400), px(450)},
                                 ScrollDelta{ScrollDelta::Unit::Pixels, {0.0f, (step++ / 50) % 2 ? 40.0f : -40.0f}});
        benchmark::DoNotOptimize(w.scene().size());
    }
    frame_budget::report_budget(state, start);
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_TextViewScrollFrame)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextViewFirstRender(benchmark::State& state) {
    const bool json = state.range(0) != 0;
    double parse_ms = 0, highlight_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TestAppContext cx(frame_budget::text_system(frame_budget::Text::font));
        const double parse_start = frame_budget::thread_cpu_ms();
        benchmark::DoNotOptimize(quenril::parse_source(quenril::TextViewFormat::Markdown, *sample(json), {}, {}));
        parse_ms += frame_budget::thread_cpu_ms() - parse_start;
        if (json) {
            // The code block's share of the parse: highlighting its code (once, at parse).
            const double highlight_start = frame_budget::thread_cpu_ms();
            benchmark::DoNotOptimize(quenril::CodeBlock(sample_code(), "json", *quenril::HighlightTheme::default_light()));
            highlight_ms += frame_budget::thread_cpu_ms() - highlight_start;
        }
        state.ResumeTiming();
        auto opened = open(cx, json);
        benchmark::DoNotOptimize(opened.first);
    }
    const auto runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["parse_ms"] = parse_ms / runs;
    if (json) state.counters["highlight_ms"] = highlight_ms / runs;
}
BENCHMARK(BM_TextViewFirstRender)->ArgName("json")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

const quenril::CodeBlock* code_of(const quenril::ParsedContent& doc) {
    const auto* root = doc.root.get_if<quenril::TextNode::Root>();
    return root && !root->children.empty() ? root->children.front().get_if<quenril::CodeBlock>() : nullptr;
}

// Whether the shown document's code blocks have their styles.
bool coloured(const quenril::ParsedContent& doc) {
    const auto* code = code_of(doc);
    return code && !code->awaiting_styles && !code->styles.empty();
}

// Whether the pieces of the code at the top of the view, where it opens, are coloured.
bool coloured_in_view(const quenril::ParsedContent& doc) {
    const auto* code = code_of(doc);
    if (!code || code->pieces.size() < 2) return false;
    return code->pieces[0].highlights && !code->pieces[0].highlights->empty() && code->pieces[1].highlights &&
           !code->pieces[1].highlights->empty();
}

void BM_TextViewOpenLarge(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double first_frame = 0, text = 0, in_view = 0, colour = 0, longest = 0, longest_frame = 0, longest_task = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TestAppContext cx(frame_budget::text_system(frame_budget::Text::font));
        cx.dispatcher().reset_longest_foreground_run();
        state.ResumeTiming();
        quenril::init_component_library(cx.app());
        quenril::Theme::switch_mode(quenril::ThemeMode::Dark, nullptr, cx.app());
        cx.platform().set_default_window_size({px(800), px(900)});
        const auto start = Clock::now();
        std::optional<Entity<Doc>> opened;
        const auto window = cx.app().open_window(WindowOptions{}, [&](Window&, App& app) {
            opened = app.new_entity<Doc>([](Context<Doc>&) { return Doc{sample(true)}; });
            return AnyView(*opened);
        });
        cx.window(*window).draw();
        const Entity<Doc> doc = *opened;
        Clock::duration longest_ui = Clock::now() - start;
        first_frame += ms(longest_ui);
        std::optional<Clock::duration> shown, seen, done;
        const auto look = [&] {
            const auto view = doc.read(cx.app()).view;
            const quenril::ParsedContent* parsed = view ? view->read(cx.app()).parsed() : nullptr;
            if (parsed && !shown) shown = Clock::now() - start;
            if (parsed && coloured_in_view(*parsed) && !seen) seen = Clock::now() - start;
            if (parsed && coloured(*parsed) && !done) done = Clock::now() - start;
        };
        look();
        int frames = 0;
        const auto draw_frame = [&] {
            if (!cx.app().has_dirty_windows()) return;
            ++frames;
            const auto frame_start = Clock::now();
            cx.app().draw_windows();
            longest_ui = std::max(longest_ui, Clock::now() - frame_start);
            look();
        };
        // The test dispatcher runs every queued task, the pool's too, before it returns: left to the
        // loop below, the frame that shows the text would wait for the colouring that the task
        // applying the parse has just handed to the pool. So a change of the view queues its frame
        // as a foreground task, which the dispatcher runs before the pool's work (and times with
        // the other tasks).
        bool frame_queued = false;
        const platform::ui::Subscription watching = doc.update(cx.app(), [&](Doc& d, Context<Doc>& dcx) {
            return dcx.observe(*d.view, [&](Doc&, const Entity<quenril::TextViewState>&, Context<Doc>&) {
                if (frame_queued || frames >= 1000) return;
                frame_queued = true;
                cx.dispatcher().dispatch([&] {
                    frame_queued = false;
                    draw_frame();
                });
            });
        });
        while (frames < 1000) {
            cx.dispatcher().run_until_parked();
            if (!cx.app().has_dirty_windows()) break;
            draw_frame();
        }
        longest_frame += ms(longest_ui);
        longest_task += ms(cx.dispatcher().longest_foreground_run());
        longest_ui = std::max(longest_ui, cx.dispatcher().longest_foreground_run());
        longest += ms(longest_ui);
        if (!shown || !seen || !done) {
            state.SkipWithError("the document never showed, or never coloured");
            break;
        }
        text += ms(*shown);
        in_view += ms(*seen);
        colour += ms(*done);
    }
    const auto runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["first_frame_ms"] = first_frame / runs;
    state.counters["text_ms"] = text / runs;
    state.counters["in_view_ms"] = in_view / runs;
    state.counters["coloured_ms"] = colour / runs;
    state.counters["longest_ui_ms"] = longest / runs;
    state.counters["longest_frame_ms"] = longest_frame / runs;
    state.counters["longest_task_ms"] = longest_task / runs;
}
BENCHMARK(BM_TextViewOpenLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
