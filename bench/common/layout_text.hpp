// The large dashboard layout the benchmarks read: a balanced tree of splits whose panes carry
// chart settings, grown to about 5 MB (16 384 panes). The bare pane tree, as text.
#pragma once

#include <functional>
#include <string>

namespace bench_layout {

inline std::string make_layout() {
    int next = 0;
    std::function<std::string(int)> node = [&](int depth) -> std::string {
        const int id = next++;
        if (depth == 0) {
            return R"({"kind":"pane","id":"pane-)" + std::to_string(id) +
                   R"(","data":{"type":"chart","config":{"exchange":"binance","symbol":"BTC/USDT","timeframe":"15m",)"
                   R"("type":"candles","indicators":[{"kind":"ma","params":{"period":20},"color":"#C4E855"},)"
                   R"({"kind":"rsi","params":{"period":14,"overbought":70,"oversold":30}}],"show_grid":true,)"
                   R"("timezone":"Europe/London","ratio":0.6180339887}}})";
        }
        return R"({"kind":"split","id":"split-)" + std::to_string(id) + R"(","axis":")" +
               (depth % 2 ? "horizontal" : "vertical") + R"(","ratio":0.5,"a":)" + node(depth - 1) + R"(,"b":)" +
               node(depth - 1) + "}";
    };
    return node(14);
}

}  // namespace bench_layout
