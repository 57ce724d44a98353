// The agent pane against the 2 ms frame goal, on the headless test platform with the
// fixed-advance fake text system, in a 560 x 820 window.
//   BM_AgentPaneTypingFrame   100 exchanges (Markdown replies, 10 chart cards of 200 candles,
//                             receipts) while the last reply types one character per frame
//   BM_AgentPaneRevealFrame   one reply of 9 MB typing one character per frame, after the
//                             argument's bytes of it have been typed: the frame should cost the
//                             same at any point of the reply (the 1 KB row is the baseline)
//   BM_AgentPaneStopLongReply Stop during the typing of a 9 MB reply, then frames of the whole
//                             reply: the time of the first frame after Stop, and the resident
//                             memory it left beyond what the reply's text itself takes
//   BM_AgentPaneTypedParagraphs
//                             a reply of 15 Markdown paragraphs as a model writes them, typed one
//                             character per frame with the embedded font, after `percent` of it:
//                             the frame should cost the same at 10, 50 and 90 % as at 0 % (the
//                             baseline); with `after_reply` the same reply, finished, comes first,
//                             and is in view until the typed one pushes it out
//   BM_AgentPaneScrolledConversation
//                             `replies` finished replies of those fifteen paragraphs, scrolled to
//                             the middle of the conversation, while a last reply types out below,
//                             out of view: the frame should cost the few replies in view, not the
//                             conversation's length
#include <benchmark/benchmark.h>

#include "bench/frame_budget.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "src/components/ui/agent_panel/agent_panel.hpp"
#include "tests/support/resident_memory.hpp"

#include <fmt/format.h>

#include <cmath>

namespace {

using namespace platform::ui;
namespace agent = orvane::data::agent;
using orvane::ui::AgentPanel;

orvane::ui::AgentServices offline_services() {
    static agent::AgentEnvironment environment(
        agent::AgentEnvironment::Values{std::string("http://127.0.0.1:1/v1"), std::string(), std::string("m")});
    orvane::ui::AgentServices services;
    services.settings = std::make_shared<agent::AgentProviderSettings>(std::nullopt, nullptr, environment);
    services.chat = orvane::ui::AgentServices::chat_over(services.settings);
    services.conversations = std::make_shared<agent::ConversationStore>(std::nullopt);
    services.rest_base_url = [] { return std::string(); };
    return services;
}

agent::ChatMessage exchange(int i) {
    agent::ChatMessage message;
    message.prompt = fmt::format("Question {} about BTC/USDT and the dashboard layout", i);
    message.response =
        fmt::format("**Answer {}**: the market is *steady*.\n\n- Support near 63 800\n- Resistance at 64 900\n\n{}", i,
                    i % 10 == 0 ? "```chart\n{\"symbol\":\"BTCUSDT\",\"timeframe\":\"1h\"}\n```\n" : "");
    message.ui_receipts = {{"split", true, std::string("Main"), std::string("p2"), "Split pane p2."}};
    message.terminal_receipts = {{"set_theme", true, {}, {}, "Theme set to gruvbox."}};
    return message;
}

struct Host {
    AnyView panel;
    AnyElement render(Window&, Context<Host>&) { return into_any_element(div().size_full().child(panel)); }
};

void BM_AgentPaneTypingFrame(benchmark::State& state) {
    TestAppContext cx;
    quenril::init_component_library(cx.app());
    orvane::ui::set_agent_services(cx.app(), offline_services());
    std::optional<Entity<AgentPanel>> panel;
    auto window = cx.open_window<Host>({px(560), px(820)}, [&](Context<Host>& hcx) {
                        panel = orvane::ui::create_agent_panel(hcx);
                        panel->update(hcx, [](AgentPanel& p, AgentPanel::Cx& pcx) {
                            p.models_requested = true;
                            p.set_view_size(560, 820, pcx);
                            for (int i = 0; i < 100; ++i) p.messages.push_back(exchange(i));
                            p.messages.back().pending = true;
                            p.messages.back().response.clear();
                            p.busy = true;
                        });
                        return Host{AnyView(*panel)};
                    }).first;
    std::vector<orvane::data::OhlcvCandle> candles;
    for (int i = 0; i < 200; ++i) {
        const double c = 64000 + 300 * std::sin(i * 0.2);
        candles.push_back({1'714'521'600'000 + i * 3'600'000LL, c - 20, c + 60, c - 80, c, 100});
    }
    for (const auto& [key, card] : panel->read(cx.app()).chart_views)
        card.update(cx.app(),
                    [&](orvane::ui::AgentChart& c, orvane::ui::AgentChart::Cx& ccx) { c.apply_load_result(candles, ccx); });
    cx.run_until_parked();

    std::string reply;
    while (reply.size() < (1u << 20)) reply += "Typing a long reply, one character per frame, with **Markdown** in it. ";
    panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx&) { p.apply_reply(p.request_seq, 99, reply, {}, {}, {}, {}); });
    auto& w = cx.window(window);
    const double start = frame_budget::thread_cpu_ms();
    std::size_t i = 0;
    for (auto _ : state) {
        panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.type_reply_char(p.request_seq, 99, std::string_view(reply).substr(i++ % reply.size(), 1), pcx);
        });
        w.refresh();
        w.draw();
        benchmark::DoNotOptimize(w.scene().size());
    }
    frame_budget::report_budget(state, start);
    frame_budget::report_2ms_goal(state);
}
BENCHMARK(BM_AgentPaneTypingFrame)->Unit(benchmark::kMicrosecond);

// A pane of one exchange whose 9 MB reply is being typed out, `typed` bytes of it already.
struct RevealPane {
    explicit RevealPane(std::size_t typed) {
        quenril::init_component_library(cx.app());
        orvane::ui::set_agent_services(cx.app(), offline_services());
        for (int i = 0; reply.size() < (9u << 20); ++i)
            reply += fmt::format("Line {} of a long answer, with words enough to wrap a row now and then.\n", i);
        window = cx.open_window<Host>({px(560), px(820)}, [&](Context<Host>& hcx) {
                       panel = orvane::ui::create_agent_panel(hcx);
                       panel->update(hcx, [](AgentPanel& p, AgentPanel::Cx& pcx) {
                           p.models_requested = true;
                           p.set_view_size(560, 820, pcx);
                           agent::ChatMessage message;
                           message.prompt = "Tell me everything";
                           message.pending = true;
                           p.messages.push_back(std::move(message));
                           p.busy = true;
                       });
                       return Host{AnyView(*panel)};
                   }).first;
        panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.apply_reply(p.request_seq, 0, reply, {}, {}, {}, {});
            p.type_reply_char(p.request_seq, 0, std::string_view(reply).substr(0, typed), pcx);
        });
        cx.run_until_parked();
        this->typed = typed;
    }
    void type_one() {
        panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.type_reply_char(p.request_seq, 0, std::string_view(reply).substr(typed++, 1), pcx);
        });
    }

    TestAppContext cx;
    std::string reply;
    std::optional<Entity<AgentPanel>> panel;
    WindowId window{};
    std::size_t typed = 0;
};

void BM_AgentPaneRevealFrame(benchmark::State& state) {
    RevealPane pane(static_cast<std::size_t>(state.range(0)));
    auto& w = pane.cx.window(pane.window);
    const double start = frame_budget::thread_cpu_ms();
    for (auto _ : state) {
        pane.type_one();
        w.refresh();
        w.draw();
        benchmark::DoNotOptimize(w.scene().size());
    }
    frame_budget::report_budget(state, start);
}
BENCHMARK(BM_AgentPaneRevealFrame)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMicrosecond);

void BM_AgentPaneStopLongReply(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t before = orvane::testing::resident_bytes();
        {
            RevealPane pane(64 << 10);
            const std::size_t with_reply = orvane::testing::resident_bytes();
            auto& w = pane.cx.window(pane.window);
            state.ResumeTiming();
            const double cpu = frame_budget::thread_cpu_ms();
            pane.panel->update(pane.cx.app(), [](AgentPanel& p, AgentPanel::Cx& pcx) { p.stop(pcx); });
            w.draw();
            state.counters["first_frame_after_stop_ms"] = frame_budget::thread_cpu_ms() - cpu;
            state.PauseTiming();
            for (int i = 0; i < 10; ++i) {
                w.refresh();
                w.draw();
            }
            pane.cx.run_until_parked();
            const std::size_t after = orvane::testing::resident_bytes();
            state.counters["reply_mb"] = static_cast<double>(pane.reply.size()) / (1 << 20);
            state.counters["resident_mb_with_reply"] = static_cast<double>(with_reply - before) / (1 << 20);
            state.counters["resident_mb_after_stop"] = static_cast<double>(after - before) / (1 << 20);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AgentPaneStopLongReply)->Iterations(3)->Unit(benchmark::kMillisecond);

// Fifteen paragraphs of the kind a model answers with: headings, bold and code spans, lists,
// long wrapped sentences, blank lines between blocks.
std::string paragraphs_reply() {
    std::string reply;
    for (int i = 0; i < 15; ++i) {
        if (i % 5 == 0) reply += fmt::format("## Part {} of the market review\n\n", i / 5 + 1);
        reply += fmt::format(
            "**Point {}.** BTC/USDT held above `63 800` through the Asian session while funding stayed *flat*; the "
            "order book shows bids stacked near the session low and thin offers up to 64 900, so a break of the "
            "range would likely run before it meets resistance. Volume on the 1h candles fell for the third session "
            "in a row, which usually comes before a larger move.\n\n",
            i + 1);
        if (i % 3 == 1) reply += "- Support near 63 800\n- Resistance at 64 900\n- Stop below 63 200\n\n";
    }
    return reply;
}

void BM_AgentPaneTypedParagraphs(benchmark::State& state) {
    TestAppContext cx{frame_budget::text_system(frame_budget::Text::font)};
    quenril::init_component_library(cx.app());
    orvane::ui::set_agent_services(cx.app(), offline_services());
    const std::string reply = paragraphs_reply();
    std::optional<Entity<AgentPanel>> panel;
    auto window = cx.open_window<Host>({px(560), px(820)}, [&](Context<Host>& hcx) {
                        panel = orvane::ui::create_agent_panel(hcx);
                        panel->update(hcx, [&](AgentPanel& p, AgentPanel::Cx& pcx) {
                            p.models_requested = true;
                            p.set_view_size(560, 820, pcx);
                            agent::ChatMessage message;
                            message.prompt = "Review the market for me";
                            if (state.range(1) != 0) {
                                message.response = reply;
                                p.messages.push_back(message);
                                message.response.clear();
                            }
                            message.pending = true;
                            p.messages.push_back(std::move(message));
                            p.busy = true;
                        });
                        return Host{AnyView(*panel)};
                    }).first;
    std::size_t typed = reply.size() * static_cast<std::size_t>(state.range(0)) / 100;
    const std::size_t last = state.range(1) != 0 ? 1 : 0;
    panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
        p.apply_reply(p.request_seq, last, reply, {}, {}, {}, {});
        p.type_reply_char(p.request_seq, last, std::string_view(reply).substr(0, typed), pcx);
    });
    cx.run_until_parked();
    auto& w = cx.window(window);
    // One untimed frame, so faces and caches are warm as in a running program.
    w.refresh();
    w.draw();
    const double start = frame_budget::thread_cpu_ms();
    for (auto _ : state) {
        panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.type_reply_char(p.request_seq, last, std::string_view(reply).substr(std::min(typed++, reply.size()), 1), pcx);
        });
        w.refresh();
        w.draw();
        benchmark::DoNotOptimize(w.scene().size());
    }
    frame_budget::report_budget(state, start);
    state.counters["reply_chars"] = static_cast<double>(reply.size());
    state.counters["primitives"] = static_cast<double>(w.scene().size());
}
// 300 frames (3 s of typing) a run, so that the 90 % run stays within the reply.
BENCHMARK(BM_AgentPaneTypedParagraphs)
    ->ArgsProduct({{0, 10, 50, 90}, {0, 1}})
    ->ArgNames({"percent", "after_reply"})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

void BM_AgentPaneScrolledConversation(benchmark::State& state) {
    TestAppContext cx{frame_budget::text_system(frame_budget::Text::font)};
    quenril::init_component_library(cx.app());
    orvane::ui::set_agent_services(cx.app(), offline_services());
    const std::string reply = paragraphs_reply();
    const auto replies = static_cast<std::size_t>(state.range(0));
    std::optional<Entity<AgentPanel>> panel;
    auto window = cx.open_window<Host>({px(560), px(820)}, [&](Context<Host>& hcx) {
                        panel = orvane::ui::create_agent_panel(hcx);
                        panel->update(hcx, [&](AgentPanel& p, AgentPanel::Cx& pcx) {
                            p.models_requested = true;
                            p.set_view_size(560, 820, pcx);
                            agent::ChatMessage message;
                            message.prompt = "Review the market for me";
                            message.response = reply;
                            for (std::size_t i = 0; i < replies; ++i) p.messages.push_back(message);
                            message.response.clear();
                            message.pending = true;
                            p.messages.push_back(std::move(message));
                            p.busy = true;
                        });
                        return Host{AnyView(*panel)};
                    }).first;
    panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx&) { p.apply_reply(p.request_seq, replies, reply, {}, {}, {}, {}); });
    cx.run_until_parked();
    auto& w = cx.window(window);
    // Laid out once at the end, then scrolled to the middle and drawn there untimed.
    w.refresh();
    w.draw();
    panel->update(cx.app(), [](AgentPanel& p, AgentPanel::Cx&) {
        p.scroll.set_offset({px(0), px(-p.scroll.max_offset().y.value / 2)});
    });
    for (int i = 0; i < 2; ++i) {
        w.refresh();
        w.draw();
    }
    std::size_t typed = 0;
    const double start = frame_budget::thread_cpu_ms();
    for (auto _ : state) {
        panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.type_reply_char(p.request_seq, replies, std::string_view(reply).substr(std::min(typed++, reply.size()), 1), pcx);
        });
        w.refresh();
        w.draw();
        benchmark::DoNotOptimize(w.scene().size());
    }
    frame_budget::report_budget(state, start);
    state.counters["primitives"] = static_cast<double>(w.scene().size());
    state.counters["scrolled_to"] = -panel->read(cx.app()).scroll.offset().y.value;
}
BENCHMARK(BM_AgentPaneScrolledConversation)->Arg(8)->Arg(40)->ArgName("replies")->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
