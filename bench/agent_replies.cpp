// The agent's work on one reply and one request.
//
//   BM_StripWhileTyping   the text shown while a 6 KB reply with directive blocks is typed out:
//                         one strip of the prefix per typed step (every 64th character here)
//   BM_SplitSegments      splitting the stored reply into text, chart and trade segments, as the
//                         pane does for every message it draws
//   BM_ContextText        the snapshot text of a request whose market data pushes it past the
//                         200 000-byte cap, so it is trimmed and then cut
#include "src/data/agent/chart_requests.hpp"
#include "src/data/agent/chat_client.hpp"
#include "src/data/agent/directive_blocks.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace orvane::data::agent;

std::string sample_reply() {
    std::string reply;
    for (int i = 0; i < 12; ++i) {
        reply += "The market moved a little; here is the picture for step " + std::to_string(i) + ".\n\n";
        reply += "```chart\n{\"exchange\":\"binance\",\"symbol\":\"BTC/USDT\",\"timeframe\":\"1h\",\"candles\":200}\n```\n";
        reply += "Placing a small paper order.\n";
        reply += "```trade\n{\"action\":\"place_order\",\"symbol\":\"BTC/USDT\",\"side\":\"buy\",\"margin\":100}\n```\n";
        reply += "```python\nprint('not a directive')\n```\n";
    }
    return reply;
}

void BM_StripWhileTyping(benchmark::State& state) {
    const std::string reply = sample_reply();
    for (auto _ : state) {
        for (std::size_t typed = 64; typed <= reply.size(); typed += 64) {
            benchmark::DoNotOptimize(strip_directive_blocks(std::string_view(reply).substr(0, typed)));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(reply.size() * (reply.size() / 64) / 2));
}
BENCHMARK(BM_StripWhileTyping);

void BM_SplitSegments(benchmark::State& state) {
    const std::string reply = sample_reply();
    const std::vector<TradeActionResult> receipts(12, TradeActionResult::failure("place_order", "x"));
    for (auto _ : state) benchmark::DoNotOptimize(split_reply_segments(reply, receipts));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_SplitSegments);

void BM_ContextText(benchmark::State& state) {
    std::string dashboards;
    for (int d = 0; d < 8; ++d) {
        std::string ticks;
        for (int i = 0; i < 2000; ++i) ticks += (i ? "," : "") + std::string("{\"p\":64250.5,\"a\":0.01,\"s\":\"buy\"}");
        dashboards += (d ? "," : "") + std::string("{\"id\":\"d") + std::to_string(d) + "\",\"market_data\":{\"tape\":[" + ticks +
                      "]},\"notes\":\"" + std::string(30'000, 'n') + "\"}";
    }
    const auto snapshot = platform::json::parse("{\"dashboards\":[" + dashboards + "]}");
    for (auto _ : state) benchmark::DoNotOptimize(agent_context_text(*snapshot));
}
BENCHMARK(BM_ContextText);

}  // namespace
