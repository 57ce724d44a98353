// The agent pane for tools/render-view: a finished conversation with a Markdown reply, a chart
// card on sample candles, a paper trade card and receipts; the same pane compact, as wide as a
// cell of a dashboard of every pane (the model button beside the prompt), narrower than its input
// row, and a fresh one as narrow as the smallest pane; a reply with two code blocks; a second reply
// half typed out; a chart card whose request cannot be drawn.
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/ui/agent_panel/agent_panel.hpp"

#include <cmath>

namespace {

using namespace platform::ui;
namespace agent = orvane::data::agent;
using orvane::ui::AgentPanel;

// Gives its whole window to one view of any type, so the agent pane and a lone chart card can both
// stand at the root.
struct AgentSample {
    AnyView view;
    AnyElement render(Window&, Context<AgentSample>&) { return into_any_element(div().size_full().child(view)); }
};

// Eighty hourly candles, as many as the sample reply's chart block asks for. Each opens where the
// one before closed, and the moves are sums of waves, so the data is the same in each run. The
// first goes from 64 000 to 64 060, since the sine starts at 0 and the cosine at 1, with a high of
// 64 150 and a low of 63 910.
std::vector<orvane::data::OhlcvCandle> sample_candles() {
    std::vector<orvane::data::OhlcvCandle> candles;
    double close = 64000;
    for (int i = 0; i < 80; ++i) {
        const double open = close;
        close = open + 180 * std::sin(i * 0.35) + 60 * std::cos(i * 1.7);
        // The 90 beyond the higher and the lower of open and close keeps both inside the wick.
        // Times step by 3 600 000 ms, one hour, and the volume stays between 80 and 160.
        candles.push_back({1'714'521'600'000 + i * 3'600'000LL, open, std::max(open, close) + 90, std::min(open, close) - 90,
                           close, 120 + 40 * std::sin(i * 0.9)});
    }
    return candles;
}

orvane::ui::AgentServices sample_services() {
    // Made by the first call and kept until the program ends, so later calls build their services
    // over the same environment.
    static agent::AgentEnvironment environment(
        agent::AgentEnvironment::Values{std::string("http://127.0.0.1:9/v1"), std::string(), std::string("sim-large")});
    orvane::ui::AgentServices services;
    services.settings = std::make_shared<agent::AgentProviderSettings>(std::nullopt, nullptr, environment);
    services.chat = orvane::ui::AgentServices::chat_over(services.settings);
    services.conversations = std::make_shared<agent::ConversationStore>(std::nullopt);
    services.rest_base_url = [] { return std::string(); };
    return services;
}

// One finished exchange that brings the pane's parts together: prose with a list, a chart block, a
// trade block, and trade, interface and terminal receipts, the last one a failure.
agent::ChatMessage sample_message() {
    agent::ChatMessage message;
    message.prompt = "Chart BTC/USDT on 1h and buy a little";
    message.response =
        "**BTC/USDT** is holding above *64 000* after a quiet night.\n\n- Support near 63 800\n- Resistance at 64 900\n\n"
        "```chart\n{\"symbol\":\"BTCUSDT\",\"timeframe\":\"1h\",\"candles\":80}\n```\n"
        "A small paper position:\n\n```trade\n{\"action\":\"place_order\",\"symbol\":\"BTCUSDT\",\"side\":\"buy\","
        "\"margin\":100,\"leverage\":5}\n```\n";
    agent::TradeActionResult trade;
    trade.action = "place_order";
    trade.ok = true;
    trade.order_id = "PAPER-1042";
    trade.symbol = "BTCUSDT";
    trade.side = "buy";
    trade.mode = "paper";
    trade.status = "FILLED";
    trade.price = 64250.5;
    trade.quantity = 0.0078;
    // Agrees with the trade block: a margin of 100 at leverage 5 makes 500, and 500 / 64250.5 is
    // 0.00778, given as the 0.0078 above.
    trade.notional = 500;
    trade.leverage = 5;
    trade.pnl = 0;
    // The trade block in the reply only asks; the outcome is held here, and a reply is split into
    // segments together with these receipts.
    message.trade_receipts = {trade};
    message.ui_receipts = {{"split", true, std::string("Main"), std::string("p2"), "Split pane p2 to the right."}};
    message.terminal_receipts = {{"set_theme", false, {}, {}, "Unknown theme 'neon'."}};
    return message;
}

// A reply with a market table: one column of prose beside columns of figures.
agent::ChatMessage table_message() {
    agent::ChatMessage message;
    message.prompt = "How did the majors move today?";
    // The table's second row right-aligns the four columns of figures. The long text in the SOL
    // row makes the first column want far more width than its other cells need.
    message.response =
        "Here is how the majors moved over the last day:\n\n"
        "| Asset | Last | 24h % | Volume | Funding |\n|---|---:|---:|---:|---:|\n"
        "| BTC/USDT | 65,412.30 | -3.62% | $41.81B | 0.0100% |\n"
        "| ETH/USDT | 3,486.81 | +0.06% | $18.20B | 0.0085% |\n"
        "| SOL/USDT, weakest of the three after the unlock | 151.255 | -3.04% | $3.07B | -0.0021% |\n\n"
        "**BTC** lags and `SOL` is weaker; support near 63 800.";
    return message;
}

// A reply with two code blocks, the first the taller.
agent::ChatMessage code_message() {
    agent::ChatMessage message;
    message.prompt = "Write an EMA in Python and the levels as JSON";
    // The Python block has six lines and the JSON block one, so their heights differ clearly.
    message.response =
        "A script:\n\n```python\ndef ema(values, period):\n    k = 2 / (period + 1)\n    out = []\n"
        "    for v in values:\n        out.append(v if not out else v * k + out[-1] * (1 - k))\n    return out\n```\n\n"
        "And the levels:\n\n```json\n{\"symbol\": \"BTC/USDT\", \"levels\": [63800, 64900]}\n```\n";
    return message;
}

// Opens a window of `size` with the agent pane in it and, if asked, one exchange from `message`, a
// function that is called only when a conversation is wanted. The view is returned with the window
// so that a caller can go on changing the panel, as the typing view does.
std::pair<WindowId, AnyView> open_pane(TestAppContext& cx, Size<Pixels> size, bool with_conversation = true,
                                       agent::ChatMessage (*message)() = sample_message) {
    // In place before the window's root is built, so that what is created there can find these
    // services.
    orvane::ui::set_agent_services(cx.app(), sample_services());
    auto [window, root] = quenril::open_in_root<AgentSample>(cx, size, [&](Context<AgentSample>& scx) {
        auto panel = orvane::ui::create_agent_panel(scx);
        panel.update(scx, [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.models_requested = true;
            p.models = {"sim-large", "auto/best-fast"};
            p.set_view_size(size.width.value, size.height.value, pcx);
            if (!with_conversation) return;
            p.messages = {message()};
            // Taken from the first message's prompt, so the messages must be set before it.
            p.title = p.messages.front().prompt;
        });
        return AgentSample{AnyView(panel)};
    });
    // The chart card takes its candles as a finished load would give them.
    auto panel = *root.read(cx.app()).view.downcast<AgentPanel>();
    // Every card gets the same candles, whatever it asked for; a panel without cards is left as it
    // is.
    for (const auto& [key, card] : panel.read(cx.app()).chart_views)
        card.update(cx.app(), [](orvane::ui::AgentChart& c, orvane::ui::AgentChart::Cx& ccx) {
            c.apply_load_result(sample_candles(), ccx);
        });
    cx.run_until_parked();
    return {window, root.read(cx.app()).view};
}

// The sample conversation, then a second reply typed out up to the middle of its third line (the
// directive block in it does not show).
WindowId open_typing_pane(TestAppContext& cx, Size<Pixels> size) {
    auto [window, view] = open_pane(cx, size);
    auto panel = *view.downcast<AgentPanel>();
    const std::string reply =
        "Funding turns positive at 16:00, so I would wait before adding.\n\n"
        "```ui\n{\"action\":\"split\",\"pane\":\"p1\",\"direction\":\"right\"}\n```\n"
        "Meanwhile the order book shows thick bids between 63 750 and 63 900, and the tape is quiet: "
        "a break below that shelf would change the picture.\nNext I would look at the 4h chart.";
    panel.update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
        agent::ChatMessage message;
        message.prompt = "Should I add to the position now?";
        message.pending = true;
        // Has to be in the list before the two calls below, which address it by index 1; the
        // sample exchange from `open_pane` is index 0.
        p.messages.push_back(std::move(message));
        p.busy = true;
        p.apply_reply(p.request_seq, 1, reply, {}, {}, {}, {});
        // The typed part ends just before "shelf" and so takes in the whole `ui` block. Without
        // that word in the reply, the search would give npos and the full text would be typed.
        p.type_reply_char(p.request_seq, 1, std::string_view(reply).substr(0, reply.find("shelf")), pcx);
    });
    cx.run_until_parked();
    return window;
}

// The overlay's two elements over an empty workspace.
struct OverlaySample {
    Entity<AgentPanel> panel;
    // Both elements come from one panel and share its state. Each is made in an update of its own,
    // the second after the first has ended, so the two never nest.
    AnyElement render(Window& window, Context<OverlaySample>& cx) {
        return into_any_element(
            div()
                .relative()
                .size_full()
                .child(panel.update(cx, [&](AgentPanel& p, AgentPanel::Cx& pcx) { return p.render_overlay(window, pcx); }))
                .child(panel.update(cx,
                                    [&](AgentPanel& p, AgentPanel::Cx& pcx) { return p.render_overlay_composer(window, pcx); })));
    }
};

// The workspace overlay over a conversation: the panel at the top right, the composer below.
WindowId open_overlay(TestAppContext& cx, Size<Pixels> size) {
    orvane::ui::set_agent_services(cx.app(), sample_services());
    auto [window, root] = quenril::open_in_root<OverlaySample>(cx, size, [&](Context<OverlaySample>& scx) {
        auto panel = orvane::ui::create_agent_panel(scx);
        panel.update(scx, [&](AgentPanel& p, AgentPanel::Cx&) {
            p.models_requested = true;
            p.title = "Chart BTC/USDT on 1h and buy a little";
            p.messages = {sample_message()};
        });
        return OverlaySample{std::move(panel)};
    });
    // The cards are filled as in `open_pane`, but reached without a downcast, since this root
    // holds the panel's entity itself.
    for (const auto& [key, card] : root.read(cx.app()).panel.read(cx.app()).chart_views)
        card.update(cx.app(), [](orvane::ui::AgentChart& c, orvane::ui::AgentChart::Cx& ccx) {
            c.apply_load_result(sample_candles(), ccx);
        });
    cx.run_until_parked();
    return window;
}

// Registers the views while the program's static objects are set up; the value itself is not read
// here. An entry has a name, a window size and a function that opens the window and gives its id.
// The pane views wrap `open_pane` to drop the view from its pair, while `open_overlay` already has
// the right form and is passed as it is.
const bool agent_panel_views = quenril::register_views({
    {"agent-pane", {px(560), px(820)}, [](TestAppContext& cx, Size<Pixels> size) { return open_pane(cx, size).first; }},
    {"agent-pane-compact", {px(340), px(620)}, [](TestAppContext& cx, Size<Pixels> size) { return open_pane(cx, size).first; }},
    {"agent-pane-cell", {px(290), px(480)}, [](TestAppContext& cx, Size<Pixels> size) { return open_pane(cx, size).first; }},
    {"agent-pane-narrow", {px(200), px(420)}, [](TestAppContext& cx, Size<Pixels> size) { return open_pane(cx, size).first; }},
    {"agent-pane-tiny", {px(110), px(420)}, [](TestAppContext& cx, Size<Pixels> size) { return open_pane(cx, size, false).first; }},
    {"agent-pane-table",
     {px(560), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_pane(cx, size, true, table_message).first; }},
    // Narrower than the table's columns: the figures are cut, each to a whole "…".
    {"agent-pane-table-narrow",
     {px(200), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_pane(cx, size, true, table_message).first; }},
    {"agent-pane-code",
     {px(560), px(420)},
     [](TestAppContext& cx, Size<Pixels> size) { return open_pane(cx, size, true, code_message).first; }},
    {"agent-pane-typing", {px(560), px(820)}, [](TestAppContext& cx, Size<Pixels> size) { return open_typing_pane(cx, size); }},
    {"agent-overlay", {px(1100), px(800)}, open_overlay},
    // A window narrower than the composer's 640 px: it keeps a margin on both sides.
    {"agent-overlay-narrow", {px(520), px(420)}, open_overlay},
    {"agent-chart-error",
     {px(420), px(280)},
     [](TestAppContext& cx, Size<Pixels> size) {
         orvane::ui::set_agent_services(cx.app(), sample_services());
         return quenril::open_in_root<AgentSample>(cx, size,
                                                   [&](Context<AgentSample>& scx) {
                                                       orvane::data::ChartRequest request;
                                                       request.symbol = "BTCUSDT";
                                                       // No date can be read from this, so the card has an
                                                       // error to show. No candles are handed to it either,
                                                       // unlike the cards in the other views.
                                                       request.start = "not a date";
                                                       auto card = orvane::ui::new_agent_chart_view(
                                                           request, orvane::ui::agent_services(scx), scx);
                                                       return AgentSample{AnyView(card)};
                                                   })
             .first;
     }},
});

}  // namespace
