#include "src/components/ui/agent_panel/agent_panel.hpp"

#include "platform/ui/text_system/font_text_system.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/lib.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "src/data/agent/gateway_candle_source.hpp"
#include "src/embedded_assets.hpp"
#include "tests/src/components/ui/pane_grid/grid_host.hpp"
#include "tests/support/agent_services.hpp"
#include "tests/support/cut_marks.hpp"
#include "tests/support/gateway_fixture.hpp"
#include "tests/support/panel_window.hpp"
#include "tests/support/resident_memory.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/chat-sim/chat_sim.hpp"
#include "tools/market-sim/market_sim.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <set>

namespace {

namespace pui = platform::ui;
namespace agent = orvane::data::agent;
namespace json = platform::json;
using namespace orvane::ui;
using orvane::tools::ChatSim;
using namespace std::chrono_literals;

TEST(AgentPaneFormats, TradeCardNumbers) {
    const std::pair<double, const char*> fills[] = {{1234.5, "$1234.50"}, {12.345678, "$12.3457"}, {0.00012345, "$0.000123"}};
    for (const auto& [v, text] : fills) EXPECT_EQ(format_card_fill_price(v), text);
    const std::pair<double, const char*> quantities[] = {{1500, "1500.0"}, {2, "2.0000"}, {0.5, "0.500000"}};
    for (const auto& [v, text] : quantities) EXPECT_EQ(format_card_quantity(v), text);
    EXPECT_EQ(format_notional(250), "$250.00");
    EXPECT_EQ(format_pnl(0), "+0.00");
    EXPECT_EQ(format_pnl(-3.2), "-3.20");
    EXPECT_TRUE(agent_pane_is_compact(359, 400));
    EXPECT_TRUE(agent_pane_is_compact(400, 259));
    EXPECT_FALSE(agent_pane_is_compact(360, 260));
}

TEST(AgentCycle, ExhaustedCreditTexts) {
    for (const char* text : {"HTTP 402", "Payment Required", "insufficient_quota", "You exceeded your quota"})
        EXPECT_TRUE(is_exhausted_credit_error(text)) << text;
    for (const char* text : {"HTTP 429 rate limited", "quota", "exceeded"}) EXPECT_FALSE(is_exhausted_credit_error(text)) << text;
}

TEST(AgentChartLabels, AxisAndCursor) {
    const std::int64_t t = 1'714'557'600'000;  // 2024-05-01 10:00 UTC
    EXPECT_EQ(chart_axis_time_label(t, 31LL * 86'400'000, std::nullopt), "2024-05");
    EXPECT_EQ(chart_axis_time_label(t, 86'400'000, std::nullopt), "05-01");
    EXPECT_EQ(chart_axis_time_label(t, 3'600'000, std::nullopt), "05-01 10:00");
    EXPECT_EQ(chart_axis_time_label(t, 3'600'000, t - 3'600'000), "10:00");
    EXPECT_EQ(chart_axis_time_label(t, 3'600'000, t - 86'400'000), "05-01");
    EXPECT_EQ(chart_axis_time_label(t, 86'400'000, t - 14'400'000), "10:00") << "labels 4 h apart keep their hours";
    EXPECT_EQ(chart_cursor_time_label(t), "May 01 10:00 UTC");
    EXPECT_EQ(chart_cursor_time_label(std::numeric_limits<std::int64_t>::max()), "Jan 01 00:00 UTC");
    EXPECT_EQ(agent_chart_price(64250.5), "64250.50");
    EXPECT_EQ(agent_chart_price(0.005), "0.00500000");
}

// An agent pane over a chat double, a temporary configuration folder and its own trade store.
struct AgentPane : ::testing::Test {
    AgentPane() = default;
    // In the program's own faces, as the trader sees it, rather than the test text system's.
    struct InProgramFaces {};
    explicit AgentPane(InProgramFaces)
        : cx(std::make_unique<pui::FontTextSystem>(pui::FontTextSystem::Options{.system_fonts = false}),
             std::make_shared<orvane::EmbeddedAssets>()) {}

    void SetUp() override {
        quenril::init_component_library(cx.app());
        ASSERT_TRUE(sim.start());
        settings = std::make_shared<agent::AgentProviderSettings>(temp.path(), keyring, environment);
        ASSERT_TRUE(settings->save_agent_config({sim.base_url(), "sk-test", std::string("sim-large")}));
    }

    void open(float width = 480, float height = 600) {
        AgentServices services = orvane::testing::test_agent_services(settings, temp.path(), trades);
        services.run_file_directives = file_step;
        if (configure) configure(services);
        window = orvane::testing::open_panel_window(cx, width, height, [&](pui::App& app) {
            set_agent_services(app, services);
            panel = create_agent_panel(app);
            panel->update(app, [&](AgentPanel& p, AgentPanel::Cx& pcx) { p.set_view_size(width, height, pcx); });
            return *panel;
        });
        ASSERT_TRUE(orvane::testing::settle(cx, [&] { return !state().models_loading; }));
    }

    const AgentPanel& state() { return panel->read(cx.app()); }

    void redraw() {
        cx.refresh(window);
        cx.run_until_parked();
    }
    // Turns the wheel over the conversation list (positive: towards its start).
    void scroll_list(std::string_view id, float dy) {
        cx.simulate_scroll_on(window, id, {pui::ScrollDelta::Unit::Pixels, {0, dy}});
        cx.run_until_parked();
    }
    // How far the conversation list scrolls.
    float extent() { return state().scroll.max_offset().y.value; }
    // Shows `count` exchanges of three reply heights, every fourth with a receipt, and draws
    // them once more after their first layout.
    void show_long_conversation(int count) {
        panel->update(cx.app(), [count](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.messages.clear();
            for (int i = 0; i < count; ++i) {
                agent::ChatMessage message;
                message.prompt = fmt::format("Question {}", i);
                message.response = fmt::format("Answer {}\n\n- one\n- two{}", i, std::string(i % 3 * 40, 'x'));
                if (i % 4 == 0) message.ui_receipts = {{"split", true, std::string("Main"), std::string("p2"), "Split."}};
                p.messages.push_back(std::move(message));
            }
            pcx.notify();
        });
        cx.run_until_parked();
        redraw();
    }

    // Types into the prompt field as a trader does and clicks Send.
    void ask(std::string_view text) {
        const auto row = cx.bounds_of(window, "agent-input-row");
        cx.simulate_click(window, {row.origin.x + pui::px(20), row.origin.y + row.size.height / 2});
        cx.simulate_input(window, text);
        cx.simulate_click_on(window, "agent-send");
    }

    // Runs the cycle on the virtual clock until the panel is idle again.
    bool finish() {
        return orvane::testing::settle(cx, [&] {
            cx.advance_clock(1s);
            return !state().busy;
        });
    }

    // A finished reply of fifteen points under three headings, with lists and code among them.
    static agent::ChatMessage long_reply() {
        agent::ChatMessage message;
        message.prompt = "Review";
        for (int i = 0; i < 15; ++i) {
            if (i % 5 == 0) message.response += fmt::format("## Part {}\n\n", i / 5 + 1);
            message.response += fmt::format(
                "**Point {}.** BTC/USDT held above `63 800` while funding stayed *flat*; the book shows bids stacked "
                "near the low and thin offers up to 64 900, so a break would run before it meets resistance.\n\n",
                i + 1);
            if (i % 4 == 1) message.response += "- Support near 63 800\n- Resistance at 64 900\n\n```\nstop 63 200\n```\n\n";
        }
        return message;
    }
    // The glyph runs and boxes of element `id` that meet `band` (from its top), placed from its top.
    std::multiset<std::string> painted_in(pui::WindowId w, std::string_view id, std::pair<float, float> band) {
        const auto& element = cx.element_of(w, id);
        const auto primitives = cx.scene(w).primitives();
        const float x0 = element.bounds.origin.x.value, y0 = element.bounds.origin.y.value;
        std::multiset<std::string> out;
        for (auto i = element.primitives_begin; i < element.primitives_end; ++i) {
            if (const auto* run = std::get_if<pui::GlyphRun>(&primitives[i])) {
                const float y = run->baseline_origin.y.value - y0;
                if (y > band.first && y < band.second)
                    out.insert(fmt::format("text {:.1f} {:.1f} {}", run->baseline_origin.x.value - x0, y, run->text));
            } else if (const auto* quad = std::get_if<pui::Quad>(&primitives[i])) {
                const float top = quad->bounds.origin.y.value - y0, bottom = top + quad->bounds.size.height.value;
                if (bottom > band.first && top < band.second)
                    out.insert(fmt::format("quad {:.1f} {:.1f} {:.1f}x{:.1f}", quad->bounds.origin.x.value - x0, top,
                                           quad->bounds.size.width.value, quad->bounds.size.height.value));
            }
        }
        return out;
    }

    json::Value last_request_body() {
        auto body = json::parse(sim.requests().back().body);
        return body ? std::move(*body) : json::Value();
    }
    std::string last_user_text() {
        const auto body = last_request_body();
        const auto* messages = body.find("messages");
        if (!messages || !messages->as_array()) return {};
        const auto* content = messages->as_array()->back().find("content");
        return content && content->as_string() ? *content->as_string() : std::string();
    }

    orvane::testing::TempFolder temp{"orvane-agent-pane"};
    ChatSim sim;
    agent::AgentEnvironment environment;
    std::shared_ptr<platform::credentials::MemoryKeyring> keyring = std::make_shared<platform::credentials::MemoryKeyring>();
    std::shared_ptr<agent::AgentProviderSettings> settings;
    orvane::data::SharedTradeStore trades;
    std::function<AgentFileStep(std::string_view, bool, pui::App&)> file_step;
    std::function<void(AgentServices&)> configure;  // changes the services before the panel is made
    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<AgentPanel>> panel;
};

TEST_F(AgentPane, AFreshPaneShowsTheHintAndSend) {
    open();
    EXPECT_TRUE(orvane::testing::shows(cx, window, "agent-hint"));
    EXPECT_FALSE(orvane::testing::shows(cx, window, "agent-title"));
    EXPECT_EQ(cx.text_of(window, "agent-send"), "Send");
    EXPECT_EQ(cx.text_of(window, "agent-model-select"), "sim-large");
    EXPECT_EQ(state().models, (std::vector<std::string>{"auto/best-fast", "sim-large", "sim-small"}));
}

struct AgentPaneInFaces : AgentPane {
    AgentPaneInFaces() : AgentPane(InProgramFaces{}) {}
};

// However narrow the pane, down to a tenth of the smallest window (800 px, less the sidebar), Send
// stays inside it and the prompt keeps 64 px to type in. The model button shows whole wherever it
// fits beside that room, else not at all, and the prompt then takes its room: no blank room is left
// on the prompt's line. Where the prompt's room and Send no longer fit side by side, Send moves
// below the prompt, at the row's end.
TEST_F(AgentPaneInFaces, ANarrowPaneKeepsSendAndRoomToType) {
    constexpr float kRoom = 64, kGap = 6;
    open(600, 400);
    const float model_width = cx.bounds_of(window, "agent-model-select").size.width.value;
    for (float width = 600; width >= 70; width -= 10) {
        SCOPED_TRACE(width);
        open(width, 400);
        const auto row = cx.bounds_of(window, "agent-input-row");
        const auto prompt = cx.bounds_of(window, "agent-prompt-field");
        const auto send = cx.bounds_of(window, "agent-send");
        const float row_start = row.origin.x.value, row_end = (row.origin.x + row.size.width).value;
        const float send_end = (send.origin.x + send.size.width).value;
        EXPECT_LE(row_end, width) << "the row stays in the pane";
        EXPECT_NEAR(send_end, row_end, 0.5f) << "Send at the row's end";
        EXPECT_GE(prompt.size.width.value + 0.1f, std::min(kRoom, row.size.width.value)) << "the prompt's room";
        const bool below = send.origin.y >= prompt.origin.y + prompt.size.height;
        EXPECT_EQ(below, row.size.width.value + 0.01f < kRoom + kGap + send.size.width.value);
        const float beside_send = row.size.width.value - (below ? 0 : kGap + send.size.width.value);
        const bool model = orvane::testing::shows(cx, window, "agent-model-select");
        EXPECT_EQ(model, beside_send + 0.01f >= kRoom + kGap + model_width) << "the model button beside the prompt's room";
        EXPECT_TRUE(model || width < 290) << "as wide as a pane of a dashboard of every pane";

        // The prompt's line, start to end: the prompt, the model button and Send a gap apart.
        EXPECT_NEAR(prompt.origin.x.value, row_start, 0.5f);
        float at = (prompt.origin.x + prompt.size.width).value;
        if (model) {
            const auto button = cx.bounds_of(window, "agent-model-select");
            EXPECT_NEAR(button.origin.x.value, at + kGap, 0.5f);
            EXPECT_NEAR(button.size.width.value, model_width, 0.5f);
            EXPECT_EQ(cx.text_of(window, "agent-model-select"), "sim-large");
            at = (button.origin.x + button.size.width).value;
        }
        EXPECT_NEAR(below ? row_end : send.origin.x.value, below ? at : at + kGap, 0.5f) << "no blank room on the line";

        EXPECT_THAT(orvane::testing::cut_marks(cx, window, "agent-input-row"), ::testing::IsEmpty());
        auto breaches = orvane::testing::check_scene(cx, window, {{"agent-pane"}});
        // Below 110 px a word of the hint ("dashboards") is longer than the list is wide.
        if (width < 110)
            std::erase_if(breaches, [](const auto& b) { return b.element.ends_with("agent-hint"); });
        EXPECT_THAT(breaches, ::testing::IsEmpty());
    }
}

// A conversation in panes as narrow: "New conversation" shows whole wherever it fits beside the
// title's least room (132 px, "Conversation: " and three characters), else not at all, and the
// title, cut with "…", takes the rest of the header: nowhere is it cut to a lone "…" while the
// button shows. The conversation's texts wrap at whole words down to 120 px; below, a word
// longer than the reply's rows breaks between letters, and from 100 px on no text of it is cut.
TEST_F(AgentPaneInFaces, ANarrowPaneShowsTheConversationWhole) {
    agent::ChatMessage message;
    message.prompt = "Chart BTC/USDT on 1h and buy a little";
    message.response = "**BTC/USDT** is holding above *64 000* after a quiet night.\n\n- Support near 63 800\n";
    message.ui_receipts = {{"split", true, std::string("Main"), std::string("p2"), "Split pane p2 to the right."}};
    message.terminal_receipts = {{"set_theme", false, {}, {}, "Unknown theme 'neon'."}};
    constexpr float kTitleRoom = 132;
    float button_width = 0;
    for (float width = 600; width >= 70; width -= 10) {
        SCOPED_TRACE(width);
        open(width, 700);
        panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.title = "Chart BTC/USDT on 1h";
            p.messages = {message};
            pcx.notify();
        });
        redraw();
        const auto header = cx.bounds_of(window, "agent-header");
        const auto title = cx.bounds_of(window, "agent-title");
        const float start = header.origin.x.value + 4, end = (header.origin.x + header.size.width).value - 4;
        EXPECT_NEAR(title.origin.x.value, start, 0.5f);
        const bool button = orvane::testing::shows(cx, window, "agent-new-chat-btn");
        float title_end = end;
        if (button) {
            const auto b = cx.bounds_of(window, "agent-new-chat-btn");
            if (button_width == 0) button_width = b.size.width.value;
            EXPECT_EQ(cx.text_of(window, "agent-new-chat-btn"), "New conversation");
            EXPECT_NEAR(b.size.width.value, button_width, 0.5f);
            EXPECT_NEAR((b.origin.x + b.size.width).value, end, 0.5f);
            title_end = b.origin.x.value;
        }
        EXPECT_NEAR((title.origin.x + title.size.width).value, title_end, 0.5f) << "the title takes the rest";
        EXPECT_EQ(button, end - start + 0.01f >= kTitleRoom + button_width) << "shown wherever it fits beside the title";
        const std::string shown = cx.text_of(window, "agent-title");
        if (end - start >= kTitleRoom) {
            EXPECT_TRUE(shown.starts_with("Conversation: Cha")) << shown;
        }
        EXPECT_THAT(orvane::testing::cut_marks(cx, window, "agent-header"), ::testing::IsEmpty());
        if (width >= 100) {
            EXPECT_THAT(orvane::testing::cut_marks(cx, window, "agent-response"), ::testing::IsEmpty());
        }
        auto breaches = orvane::testing::check_scene(cx, window, {{"agent-pane"}});
        if (width < 120)
            std::erase_if(breaches, [](const auto& b) {
                return b.element.find("agent-response/") != std::string::npos &&
                       (b.rule == orvane::testing::SceneRule::WordOverRows || b.rule == orvane::testing::SceneRule::FigureOverRows);
            });
        EXPECT_THAT(breaches, ::testing::IsEmpty());
    }
}

// The title's least room follows the font size a theme sets, as its text does: at a larger size
// "New conversation" still gives way before the title is cut to less than "Conversation: Cha…",
// and at a smaller one it does not give way while the room beside the title would hold it.
TEST_F(AgentPaneInFaces, TheTitlesLeastRoomFollowsTheFontSize) {
    for (const float rem : {20.0f, 12.0f}) {
        SCOPED_TRACE(rem);
        bool button_seen = false;
        for (float width = 600; width >= 100; width -= 10) {
            SCOPED_TRACE(width);
            open(width, 500);
            cx.window(window).set_rem_size(pui::px(rem));
            panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
                p.title = "Chart BTC/USDT on 1h";
                p.messages = {agent::ChatMessage{}};
                p.messages.front().prompt = p.title;
                pcx.notify();
            });
            redraw();
            const std::string shown = cx.text_of(window, "agent-title");
            if (!orvane::testing::shows(cx, window, "agent-new-chat-btn")) continue;
            button_seen = true;
            EXPECT_TRUE(shown.starts_with("Conversation: Cha")) << shown;
            if (rem < 16) {
                // The button shows where 132 px at 16 px would already have hidden it.
                const auto header = cx.bounds_of(window, "agent-header");
                const float button = cx.bounds_of(window, "agent-new-chat-btn").size.width.value;
                EXPECT_GE(header.size.width.value - 8 - button, 8.25f * rem - 0.5f);
            }
        }
        EXPECT_TRUE(button_seen);
    }
}

TEST_F(AgentPane, ASendTypesTheReplyAndStoresTheConversation) {
    open();
    sim.push_chat_answer(
        ChatSim::reply("Line **one**\n\n```trade\n{\"action\":\"place_order\",\"symbol\":\"BTCUSDT\","
                       "\"side\":\"buy\",\"margin\":100,\"price\":64000}\n```\n"));
    // The reply waits until the pane was seen asking.
    sim.hold_chat_answers();
    ask("  What now?\nsecond line ");
    EXPECT_EQ(cx.text_of(window, "agent-stop"), "Stop");
    EXPECT_EQ(cx.text_of(window, "agent-title"), "Conversation: What now?");
    ASSERT_EQ(state().messages.size(), 1u);
    EXPECT_EQ(state().messages[0].prompt, "What now?\nsecond line");
    EXPECT_EQ(cx.text_of(window, "agent-pending"), "Thinking…");
    sim.release_chat_answers();

    // The caller block rides on the snapshot (null here, so none) and the pane's flags.
    ASSERT_TRUE(orvane::testing::settle(cx, [&] { return state().pending_reply.has_value(); }));
    cx.advance_clock(30ms);
    EXPECT_EQ(state().messages[0].response, "Line") << "one character at once, three more in 30 ms";
    ASSERT_TRUE(finish());
    const auto& message = state().messages[0];
    EXPECT_FALSE(message.pending);
    ASSERT_EQ(message.trade_receipts.size(), 1u);
    EXPECT_TRUE(message.trade_receipts[0].ok) << message.trade_receipts[0].message;
    EXPECT_EQ(cx.text_of(window, "agent-send"), "Send");
    EXPECT_TRUE(orvane::testing::shows(cx, window, "agent-trade-1"));
    EXPECT_NE(cx.text_of(window, "agent-trade-1").find("PAPER"), std::string::npos);

    const auto stored = agent::ConversationStore(temp.path()).load_agent_conversation(*state().conversation_id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "What now?");
    EXPECT_EQ(stored->messages[0].response, message.response);
}

TEST_F(AgentPane, ProviderSettingsAreReadAgainOnlyAfterTheyChange) {
    open();
    const int calls = keyring->calls();
    for (int i = 0; i < 5; ++i) {
        panel->update(cx.app(), [](AgentPanel&, AgentPanel::Cx& pcx) { pcx.notify(); });
        cx.run_until_parked();
    }
    EXPECT_EQ(keyring->calls(), calls) << "redraws read neither the file nor the credential manager";
    EXPECT_EQ(sim.requests().size(), 1u);

    // A new key: the models go and a new discovery starts.
    ASSERT_TRUE(agent::AgentProviderSettings(temp.path(), keyring, environment)
                    .save_agent_config({sim.base_url(), "sk-other", std::string("sim-large")}));
    panel->update(cx.app(), [](AgentPanel&, AgentPanel::Cx& pcx) { pcx.notify(); });
    ASSERT_TRUE(orvane::testing::settle(cx, [&] { return sim.requests().size() == 2u && !state().models_loading; }));
    EXPECT_EQ(state().api_key, "sk-other");
    EXPECT_EQ(state().models.size(), 3u);
}

TEST_F(AgentPane, RefusedSends) {
    open();
    ask("   ");
    EXPECT_TRUE(state().messages.empty());
    EXPECT_TRUE(sim.requests().size() == 1u) << "only the model list";

    panel->update(cx.app(), [](AgentPanel& p, AgentPanel::Cx& pcx) {
        p.selected_model = std::string(kSelectModelLabel);
        pcx.notify();
    });
    ask("hello");
    EXPECT_TRUE(state().messages.empty());
    EXPECT_EQ(cx.text_of(window, "agent-notice-text"), kSelectModelFirst);
    cx.simulate_mouse_down_on(window, "agent-notice-dismiss");
    EXPECT_FALSE(orvane::testing::shows(cx, window, "agent-notice"));
}

TEST_F(AgentPane, TheSnapshotCarriesTheCaller) {
    open();
    panel->update(cx.app(), [](AgentPanel& p, AgentPanel::Cx& pcx) {
        bind_agent_panel_to_pane(p, std::string("d1"), "p7",
                                 std::make_shared<const json::Value>(json::parse(R"({"dashboards":[]})").value()), pcx);
    });
    ask("hi");
    ASSERT_TRUE(finish());
    const std::string body = sim.requests().back().body;
    EXPECT_NE(body.find(R"(\"dashboards\":[],\"caller\":{\"dashboard\":\"d1\",\"pane\":\"p7\",\"surface\":\"pane\"})"),
              std::string::npos)
        << body;
}

// The grid hands its snapshot to the agent pane kind on every frame: a panel takes each new
// document once, and the same document again changes nothing.
TEST_F(AgentPane, AGridSnapshotIsTakenOncePerDocument) {
    open();
    PaneModuleRegistry registry;
    register_agent_pane(registry);
    const auto* entry = registry.for_type("agent");
    ASSERT_NE(entry, nullptr);
    const auto document = [](std::string_view text) { return std::make_shared<const json::Value>(json::parse(text).value()); };
    PaneModuleContext context;
    context.pane_id = "p1";
    context.dashboard_id = "d1";
    context.agent_context = document(R"({"dashboards":[{"id":"d1","market_data":{"tickers":[1],"charts":[2]}}]})");
    PanelRecord record{"agent", {}, entry->create(context, cx.app()), nullptr, 0, 0};
    const auto made = *record.view.downcast<AgentPanel>();
    EXPECT_EQ(made.read(cx.app()).host_pane, "p1");
    EXPECT_EQ(made.read(cx.app()).pane_count, 2u);

    made.update(cx.app(), [](AgentPanel& p, AgentPanel::Cx&) { p.pane_count = 99; });
    entry->update(record, context, cx.app());
    EXPECT_EQ(made.read(cx.app()).pane_count, 99u) << "the same document is not taken again";
    context.agent_context =
        document(R"({"dashboards":[{"market_data":{"tape":[1],"note":"x"}},{"market_data":{"charts":[2,3]}},{}]})");
    entry->update(record, context, cx.app());
    EXPECT_EQ(made.read(cx.app()).pane_count, 3u);
    EXPECT_EQ(made.read(cx.app()).dashboard_count, 3u);

    // Its dashboard renamed, the grid hands the new id: the panel's requests and directives follow.
    EXPECT_EQ(made.read(cx.app()).host_dashboard, "d1");
    context.dashboard_id = "Desk/d1";
    entry->update(record, context, cx.app());
    EXPECT_EQ(made.read(cx.app()).host_dashboard, "Desk/d1");
    EXPECT_EQ(made.read(cx.app()).host_pane, "p1");
}

TEST_F(AgentPane, ExhaustedCreditsFallBackToTheNextModel) {
    sim.set_models_answer({200, R"({"data":[{"id":"sim-large"},{"id":"auto/best-fast"},{"id":"auto/best-coding"}]})", 0ms});
    open();
    sim.push_chat_answer(ChatSim::exhausted_credits());
    sim.push_chat_answer(ChatSim::exhausted_credits());  // auto/best-fast
    sim.push_chat_answer(ChatSim::reply("Fine."));        // auto/best-coding
    ask("hi");
    ASSERT_TRUE(finish());
    EXPECT_EQ(state().selected_model, "auto/best-coding");
    EXPECT_EQ(settings->load_agent_config().model, "auto/best-coding");
    EXPECT_TRUE(state().messages[0].response.ends_with(
        "_Model switched to `auto/best-coding` after the previous model reported exhausted credits._"));
}

TEST_F(AgentPane, AFailedRequestShowsInTheMessageAndTheNotice) {
    open();
    sim.push_chat_answer({500, "down", 0ms});
    ask("hi");
    ASSERT_TRUE(finish());
    const auto& message = state().messages[0];
    EXPECT_TRUE(message.failed);
    EXPECT_TRUE(message.response.starts_with("Error: "));
    EXPECT_EQ("Error: " + *state().notice, message.response);
    cx.simulate_mouse_down_on(window, "agent-notice-dismiss");
    EXPECT_EQ(state().messages[0].response, message.response);
}

TEST_F(AgentPane, StopEndsTheCycleAtEveryPhase) {
    open();
    // In flight: "Stopped." and the late reply changes nothing.
    // Both answers read alike: the stopped request may or may not have reached the double.
    const std::string text = "A reply typed out slowly.";
    sim.push_chat_answer({200, ChatSim::reply(text).body, 300ms});
    sim.push_chat_answer(ChatSim::reply(text));
    ask("one");
    cx.simulate_click_on(window, "agent-stop");
    EXPECT_EQ(state().messages[0].response, "Stopped.");
    EXPECT_FALSE(state().busy);

    // While typing: the whole reply at once.
    ask("two");
    ASSERT_TRUE(orvane::testing::settle(cx, [&] { return state().pending_reply.has_value(); }));
    cx.advance_clock(20ms);
    cx.simulate_click_on(window, "agent-stop");
    EXPECT_EQ(state().messages[1].response, "A reply typed out slowly.");
    cx.advance_clock(2s);
    std::this_thread::sleep_for(400ms);
    cx.run_until_parked();
    EXPECT_EQ(state().messages[0].response, "Stopped.");
    EXPECT_EQ(state().messages[1].response, "A reply typed out slowly.");
}

TEST_F(AgentPane, TheTypedReplyNeverShowsItsDirectiveBlocks) {
    open();
    const std::string reply = "Done.\n```ui\n{\"action\":\"restore\"}\n```\nNext ``step``";
    sim.push_chat_answer(ChatSim::reply(reply));
    ask("go");
    ASSERT_TRUE(orvane::testing::settle(cx, [&] { return state().pending_reply.has_value(); }));
    // Typed up to inside the block, up to its end, into the inline code after it.
    for (const auto& [typed, shown] : std::vector<std::pair<std::size_t, std::string>>{
             {reply.find("restore"), "Done. ▍"}, {reply.find("Next"), "Done. ▍"}, {reply.size() - 3, "Done. Next ``ste▍"}}) {
        cx.advance_clock(10ms * (typed - state().messages[0].response.size()));
        ASSERT_EQ(state().messages[0].response.size(), typed);
        redraw();
        EXPECT_EQ(cx.text_of(window, "agent-pending"), shown) << typed;
    }
}

// Typed out, a reply ends as it reads when shown finished from the start: nothing of what the
// typing showed stays behind, even where a block changes kind as it grows (a code fence that
// closes, a paragraph that becomes a list).
TEST_F(AgentPane, ATypedReplyEndsAsTheSameReplyShownWhole) {
    open();
    const std::vector<std::string> replies = {
        "Steps:\n\n```python\nprint(1)\n```\n\nDone **now**.",
        "## Levels\nSupport\n- 63 800\n- 63 200\n\nThat is `all`.",
    };
    for (const std::string& reply : replies) {
        panel->update(cx.app(), [](AgentPanel& p, AgentPanel::Cx& pcx) { p.new_conversation(pcx); });
        sim.push_chat_answer(ChatSim::reply(reply));
        ask("go");
        ASSERT_TRUE(orvane::testing::settle(cx, [&] { return state().pending_reply.has_value(); }));
        // Drawn after every step of the typing, as the pane is while it types.
        while (state().busy) {
            cx.advance_clock(10ms);
            redraw();
        }
        redraw();
        const std::string typed = cx.text_of(window, "agent-msg-0-0");
        if (&reply == &replies.front()) {
            // Finished, its blocks keep apart as the typed lines did: one rem between them.
            const auto steps = cx.bounds_of(window, "agent-msg-0-0/div/p/md-0:6");
            const auto code = cx.bounds_of(window, "agent-msg-0-0/div/code-8:30/codeblock");
            EXPECT_EQ(code.origin.y, steps.origin.y + steps.size.height + pui::px(16));
        }

        agent::ChatMessage whole;
        whole.prompt = "go";
        whole.response = reply;
        std::optional<pui::Entity<AgentPanel>> fresh;
        const auto other = orvane::testing::open_panel_window(cx, 480, 600, [&](pui::App& app) {
            fresh = create_agent_panel(app);
            fresh->update(app, [&](AgentPanel& p, AgentPanel::Cx& pcx) {
                p.set_view_size(480, 600, pcx);
                p.messages.push_back(whole);
            });
            return *fresh;
        });
        cx.refresh(other);
        cx.run_until_parked();
        EXPECT_FALSE(typed.empty()) << reply;
        EXPECT_EQ(typed, cx.text_of(other, "agent-msg-0-0")) << reply;
        EXPECT_EQ(typed.find("▍"), std::string::npos) << reply;
        EXPECT_EQ(typed.find("```"), std::string::npos) << reply;
    }
}

TEST_F(AgentPane, AReplyPastTheLimitIsRefusedAndNothingOfItIsKept) {
    open();
    sim.push_chat_answer(ChatSim::reply("Warm."));
    ask("first");
    ASSERT_TRUE(finish());
    // The double's answer is made first: its own 10 MB are no part of what the terminal keeps.
    auto flood = ChatSim::reply(std::string(10'000'000, 'x'));  // NOLINT(bugprone-string-constructor): large on purpose
    const std::size_t before = orvane::testing::kept_bytes();

    sim.push_chat_answer(std::move(flood));
    ask("flood");
    ASSERT_TRUE(finish());
    const std::string refused = "The AI provider's reply is larger than 8 MiB and was refused";
    const auto& message = state().messages[1];
    EXPECT_TRUE(message.failed);
    EXPECT_EQ(message.response, "Error: " + refused);
    EXPECT_EQ(cx.text_of(window, "agent-notice-text"), refused);
    const auto stored = agent::ConversationStore(temp.path()).load_agent_conversation(*state().conversation_id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->messages[1].response, "Error: " + refused);
    EXPECT_LT(std::filesystem::file_size(temp.path() / "orvane" / "agent_conversations.json"), 16u * 1024);
    // The double writes its answer from copies of its own until the connection ends, which the
    // terminal's refusal does not wait for: stopped, its connections are ended and their threads
    // gone, and what is left is what the terminal keeps.
    sim.stop();
    const std::size_t after = orvane::testing::kept_bytes();
    EXPECT_LT(after, before + (4u << 20)) << "kept " << before << " -> " << after << " bytes";
}

// The glyph runs an element painted: one per row of a long text that shows.
std::size_t painted_runs(pui::TestAppContext& cx, pui::WindowId window, std::string_view id) {
    const auto& element = cx.element_of(window, id);
    const auto& primitives = cx.scene(window).primitives();
    std::size_t runs = 0;
    for (auto i = element.primitives_begin; i < element.primitives_end; ++i)
        if (std::holds_alternative<pui::GlyphRun>(primitives[i])) ++runs;
    return runs;
}

TEST_F(AgentPane, ALongReplyCostsTheRowsInViewWhileTypedAndOnceStopped) {
    open(480, 600);
    std::string reply;
    for (int i = 0; reply.size() < (1u << 20); ++i)
        reply += fmt::format("Line {} of a long answer, with words enough to wrap a row.\n", i);
    sim.push_chat_answer(ChatSim::reply(reply));
    ask("long");
    ASSERT_TRUE(orvane::testing::settle(cx, [&] { return state().pending_reply.has_value(); }));
    // A view of 600 px holds some thirty rows of 20 px; the frames draw no more however far the
    // typing has gone.
    std::vector<std::size_t> runs;
    for (const auto typing : {1s, 60s, 600s}) {
        cx.advance_clock(typing);
        redraw();
        runs.push_back(painted_runs(cx, window, "agent-pending"));
        EXPECT_GT(runs.back(), 0u);
        EXPECT_LE(runs.back(), 40u) << state().messages[0].response.size() << " bytes typed";
    }
    EXPECT_GT(state().messages[0].response.size(), 50'000u);

    cx.simulate_click_on(window, "agent-stop");
    EXPECT_EQ(state().messages[0].response, reply);
    redraw();
    EXPECT_LE(painted_runs(cx, window, "agent-msg-0-0"), 40u) << "the whole reply shows as plain text, the rows in view";
    scroll_list("agent-response", 1e7f);
    EXPECT_LE(painted_runs(cx, window, "agent-msg-0-0"), 40u);
    EXPECT_NE(cx.text_of(window, "agent-msg-0-0").find("Line 0 of a long answer"), std::string::npos);
}

// A finished reply is laid out once and then kept from frame to frame: drawn again, after a
// resize, a theme switch, a change of text size and a change of its text, it shows what a pane
// built afresh shows.
TEST_F(AgentPane, AFinishedReplyKeptAcrossFramesShowsAsOneBuiltAfresh) {
    agent::ChatMessage message;
    message.prompt = "Levels?";
    message.response =
        "## Levels\n\nBTC/USDT held **above** `63 800` while funding stayed *flat*; a break of the range would run "
        "before it meets resistance.\n\n- Support near 63 800\n- Resistance at 64 900\n\n```python\nprint(1)\n```\n\n"
        "| Level | Price |\n|---|---:|\n| Support | 63 800 |\n| Resistance | 64 900 |\n";
    open(480, 600);
    panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
        p.messages = {message};
        pcx.notify();
    });
    cx.run_until_parked();
    // The scene down to the input row (whose model button and ids are the panel's own).
    const auto conversation_scene = [&](pui::WindowId w) {
        const std::string dump = cx.scene_dump(w);
        std::size_t end = 0;
        for (auto lines = cx.element_of(w, "agent-input-row").primitives_begin; lines > 0; --lines) end = dump.find('\n', end) + 1;
        return dump.substr(0, end);
    };
    // The same reply in a pane of its own, drawn once in the look of the moment.
    const auto fresh = [&](float width, float rem) {
        auto [other, host] = cx.open_window<orvane::testing::PanelHost>(
            {pui::px(width), pui::px(600)}, [&](pui::Context<orvane::testing::PanelHost>& hcx) {
                auto made = create_agent_panel(hcx.app());
                made.update(hcx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
                    p.set_view_size(width, 600, pcx);
                    p.messages = {message};
                });
                return orvane::testing::PanelHost{pui::AnyView(made)};
            });
        cx.window(other).set_rem_size(pui::px(rem));
        cx.refresh(other);
        cx.run_until_parked();
        return conversation_scene(other);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        float width;
        float rem;
    };
    const Step steps[] = {
        {"drawn again", [] {}, 480, 16},
        {"narrower", [&] { cx.platform_window(window).resize({pui::px(360), pui::px(600)}); }, 360, 16},
        {"light theme", [&] { quenril::Theme::switch_mode(quenril::ThemeMode::Light, nullptr, cx.app()); }, 360, 16},
        {"larger text", [&] { cx.window(window).set_rem_size(pui::px(20)); }, 360, 20},
        {"another text",
         [&] {
             message.response.replace(message.response.find("flat"), 4, "flat, then rose through the whole of the evening");
             panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
                 p.messages = {message};
                 pcx.notify();
             });
             // A text view that showed other text parses the new one a moment later.
             redraw();
             cx.advance_clock(1s);
         },
         360, 20},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (int i = 0; i < 3; ++i) redraw();
        EXPECT_NE(cx.text_of(window, "agent-msg-0-0").find("Resistance"), std::string::npos);
        EXPECT_EQ(conversation_scene(window), fresh(step.width, step.rem));
    }
}

// A long finished reply builds only its blocks near the view: in the first frame after any
// scroll, a jump to its start included, the view shows what the reply shows built whole, the
// list keeps the reply's whole height, and the pane then rests.
TEST_F(AgentPane, ALongFinishedReplyShowsWhatIsScrolledIntoViewAsBuiltWhole) {
    const agent::ChatMessage message = long_reply();
    const auto painted = [&](pui::WindowId w, std::pair<float, float> band) { return painted_in(w, "agent-reply-0", band); };
    open(480, 400);
    panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
        p.messages = {message};
        pcx.notify();
    });
    cx.run_until_parked();
    redraw();
    // Built whole: in a window tall enough for all of it.
    std::optional<pui::Entity<AgentPanel>> tall_panel;
    const auto tall = orvane::testing::open_panel_window(cx, 480, 8000, [&](pui::App& app) {
        tall_panel = create_agent_panel(app);
        tall_panel->update(app, [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.set_view_size(480, 8000, pcx);
            p.messages = {message};
        });
        return *tall_panel;
    });
    const float whole = cx.bounds_of(tall, "agent-reply-0").size.height.value;
    ASSERT_GT(whole, 1200.0f);
    ASSERT_LT(whole, 7000.0f);

    const std::pair<const char*, float> scrolls[] = {{"up a little", 120}, {"to the start", 1e7f}, {"down a third", -whole / 3},
                                                      {"down a little", -90}, {"to the end", -1e7f}};
    for (const auto& [name, dy] : scrolls) {
        SCOPED_TRACE(name);
        scroll_list("agent-response", dy);
        EXPECT_FLOAT_EQ(cx.bounds_of(window, "agent-reply-0").size.height.value, whole);
        // The view, less a row at each edge, from the reply's top.
        const auto view = cx.bounds_of(window, "agent-response");
        const float reply_top = cx.bounds_of(window, "agent-reply-0").origin.y.value;
        const std::pair band{view.origin.y.value - reply_top + 24, (view.origin.y + view.size.height).value - reply_top - 24};
        const auto shown = painted(window, band);
        EXPECT_GT(shown.size(), 10u);
        EXPECT_EQ(shown, painted(tall, band));
    }
    // Once drawn, the pane rests: nothing it stood in for asks for another frame.
    const auto frames = cx.frame_count(window);
    cx.advance_clock(2s);
    cx.run_until_parked();
    EXPECT_EQ(cx.frame_count(window), frames);
}

TEST_F(AgentPane, ReadRoundsFeedTheResultsBackAndStopAtThree) {
    int steps = 0;
    file_step = [&](std::string_view, bool reads_allowed, pui::App&) {
        ++steps;
        AgentFileStep step;
        step.asked_to_read = true;
        step.receipts.push_back({"read", reads_allowed, {}, {}, reads_allowed ? "read" : "refused"});
        if (reads_allowed) step.read_results = std::string(steps == 1 ? 100'000 : 10, 'x');
        return step;
    };
    open();
    for (int i = 0; i < 4; ++i) sim.push_chat_answer(ChatSim::reply(fmt::format("reply {}", i)));
    ask("read");
    ASSERT_TRUE(orvane::testing::settle(cx, [&] { return state().progress.has_value(); }));
    ASSERT_TRUE(finish());
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(sim.requests().size(), 5u) << "models, then four chat requests";
    const std::string last = last_user_text();
    EXPECT_NE(last.find("read\n\nxxxx"), std::string::npos);
    EXPECT_NE(last.find("Read round 3 of 3."), std::string::npos);
    EXPECT_TRUE(state().messages[0].response.starts_with("reply 3"));
    EXPECT_EQ(state().messages[0].file_receipts.size(), 4u);
    EXPECT_FALSE(state().messages[0].file_receipts.back().ok);
    EXPECT_TRUE(orvane::testing::shows(cx, window, "agent-ui-903"));
}

TEST_F(AgentPane, TheReadBufferIsCutAt160000Bytes) {
    file_step = [&](std::string_view, bool reads_allowed, pui::App&) {
        AgentFileStep step;
        step.asked_to_read = true;
        if (reads_allowed) step.read_results = std::string(100'000, 'x') + "é";
        return step;
    };
    open();
    for (int i = 0; i < 4; ++i) sim.push_chat_answer(ChatSim::reply("again"));
    ask("read");
    ASSERT_TRUE(finish());
    EXPECT_EQ(sim.requests().size(), 4u) << "models, then two read rounds and the final request";
    const std::string last = last_user_text();
    EXPECT_NE(last.find("\n…[read results truncated; no further reads will be returned]\n"), std::string::npos);
    EXPECT_NE(last.find("Read round 2 of 3."), std::string::npos);
}

TEST_F(AgentPane, ModelButtonAndCompactSpacing) {
    ASSERT_TRUE(settings->save_agent_model("a-very-long-model-name-indeed"));
    open(359, 400);
    EXPECT_EQ(cx.text_of(window, "agent-model-select"), "a-very-long-mod…");
    // 6 px padding when compact, 12 px otherwise.
    const auto compact = cx.bounds_of(window, "agent-response").origin.x - cx.bounds_of(window, "agent-pane").origin.x;
    panel->update(cx.app(), [](AgentPanel& p, AgentPanel::Cx& pcx) { p.set_view_size(360, 400, pcx); });
    cx.run_until_parked();
    const auto normal = cx.bounds_of(window, "agent-response").origin.x - cx.bounds_of(window, "agent-pane").origin.x;
    EXPECT_FLOAT_EQ(compact.value, 6);
    EXPECT_FLOAT_EQ(normal.value, 12);

    // The menu lists the discovered models, cut at 42 characters; choosing one selects and saves it.
    const std::string long_name(50, 'm');
    panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
        p.models = {"sim-small", long_name};
        pcx.notify();
    });
    cx.simulate_click_on(window, "agent-model-select");
    EXPECT_EQ(cx.text_of(window, "popup-menu/items/0"), "sim-small");
    EXPECT_EQ(cx.text_of(window, "popup-menu/items/1"), std::string(41, 'm') + "…");
    cx.simulate_click_on(window, "popup-menu/items/1");
    EXPECT_EQ(state().selected_model, long_name);
    EXPECT_EQ(settings->load_agent_config().model, long_name);
    EXPECT_EQ(cx.text_of(window, "agent-model-select"), std::string(15, 'm') + "…");
}

TEST_F(AgentPane, ReceiptIdsAndChartCardErrors) {
    open(480, 3000);  // tall enough to show all four exchanges
    agent::ChatMessage message;
    message.prompt = "p";
    message.response = "See:\n```chart\n{\"symbol\":\"BTCUSDT\",\"start\":\"not a date\"}\n```\n";
    message.ui_receipts = {{"a", true, {}, {}, "ok"}, {"b", true, std::string("Main"), std::string("p1"), "ok"}};
    message.terminal_receipts = {{"set_theme", false, {}, {}, "Unknown theme"}};
    message.file_receipts = {{"write", true, {}, {}, "Wrote"}};
    panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
        p.messages.assign(4, message);
        pcx.notify();
    });
    cx.run_until_parked();
    for (const char* id : {"agent-ui-3001", "agent-ui-3500", "agent-ui-3900"})
        EXPECT_TRUE(orvane::testing::shows(cx, window, id)) << id;
    EXPECT_NE(cx.text_of(window, "agent-ui-3001").find("on Main pane p1"), std::string::npos);
    EXPECT_EQ(state().chart_views.size(), 4u);
    const auto card = state().chart_views.begin()->second;
    EXPECT_EQ(card.read(cx.app()).error.value_or("").rfind("Invalid chart start date", 0), 0u);
    EXPECT_EQ(orvane::testing::count_named(cx, window, "agent-chart-subtitle"), 4);

    // A new conversation drops the cards.
    cx.simulate_click_on(window, "agent-send");
    panel->update(cx.app(), [](AgentPanel& p, AgentPanel::Cx& pcx) { p.new_conversation(pcx); });
    cx.run_until_parked();
    EXPECT_TRUE(state().chart_views.empty());
}

// Chart cards of a reply load their market's candles from the market double once and show all of
// them; without a service address a card says so at once.
TEST_F(AgentPane, ChartCardsLoadTheirCandlesOnce) {
    auto started = orvane::tools::MarketSim::start();
    ASSERT_TRUE(started) << started.error();
    const auto market = std::move(*started);
    configure = [url = market->base_url()](AgentServices& services) {
        services.rest_base_url = [url] { return url; };
        services.candles = std::make_shared<agent::GatewayChartCandleSource>(orvane::data::testing::services_for(url));
    };
    open(480, 1400);
    const auto chart = [](int candles) {
        return fmt::format(
            "```chart\n{{\"exchange\":\"binance\",\"symbol\":\"BTC/USDT\",\"timeframe\":\"1h\",\"candles\":{}}}\n```\n", candles);
    };
    sim.push_chat_answer(ChatSim::reply("Two views.\n" + chart(137) + chart(3)));
    market->hold_http(true);  // the cards load for as long as the checks of their loading state take
    ask("Show me bitcoin");
    ASSERT_TRUE(finish());
    ASSERT_EQ(state().chart_views.size(), 2u);
    std::vector<pui::Entity<AgentChart>> cards;
    for (const auto& [key, card] : state().chart_views) cards.push_back(card);
    std::ranges::sort(cards, {}, [&](const auto& card) { return card.read(cx.app()).request.candles; });
    EXPECT_EQ(cx.text_of(window, "agent-chart-0-1/agent-chart-body"), "Loading requested data…");
    EXPECT_EQ(cx.text_of(window, "agent-chart-0-1/agent-chart-subtitle"), "Snapshot · 137 candles")
        << "the requested count meanwhile";
    market->hold_http(false);
    ASSERT_TRUE(orvane::testing::settle(
        cx, [&] { return std::ranges::none_of(cards, [&](const auto& card) { return card.read(cx.app()).loading; }); }));
    const AgentChart& few = cards[0].read(cx.app());
    const AgentChart& many = cards[1].read(cx.app());
    EXPECT_FALSE(many.error) << *many.error;
    EXPECT_EQ(many.candles->size(), 137u);
    ASSERT_EQ(few.candles->size(), 3u);
    EXPECT_EQ(few.chart_state.visible_bars, 3u) << "the whole list in view";
    redraw();
    EXPECT_EQ(cx.text_of(window, "agent-chart-0-1/agent-chart-subtitle"), "Snapshot · 137 candles");
    EXPECT_EQ(cx.text_of(window, "agent-chart-0-2/agent-chart-subtitle"), "Snapshot · 3 candles");

    const auto history_requests = [&] {
        return std::ranges::count_if(market->requests(),
                                     [](const auto& seen) { return seen.target.starts_with("/api/v1/ohlcv"); });
    };
    const auto fetched = history_requests();
    for (int i = 0; i < 3; ++i) redraw();
    EXPECT_EQ(history_requests(), fetched) << "redraws never fetch";

    // An empty answer, and a card made without a service address.
    const auto request = few.request;
    cards[0].update(cx.app(), [](AgentChart& card, AgentChart::Cx& ccx) { card.apply_load_result({}, ccx); });
    EXPECT_EQ(cards[0].read(cx.app()).error, "No candles returned for this market.");
    const auto offline = new_agent_chart_view(request, std::make_shared<AgentServices>(), cx.app());
    EXPECT_EQ(offline.read(cx.app()).error, "No API service URL configured. Configure it in Settings to load charts.");
}

// The agent pane's settings menu ends with its conversations: choosing one opens it in the
// pane, "New conversation" starts afresh; without stored ones the section says so.
TEST_F(AgentPane, ThePaneSettingsMenuOpensStoredConversations) {
    PaneModuleRegistry registry;
    register_agent_pane(registry);
    set_agent_services(cx.app(), orvane::testing::test_agent_services(settings, temp.path(), trades));
    const auto rows = [&] {
        std::vector<std::string> out;
        for (const auto& item : registry.for_type("agent")->settings_section({}, nullptr, cx.app()).menu_items)
            out.push_back(item.kind == quenril::menu::PopupMenuItem::Kind::Item
                              ? (item.checked ? "*" : "") + item.label + (item.disabled ? " (disabled)" : "")
                              : "[" + item.label + "]");
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Conversations]", "*New conversation", "No past conversations (disabled)"}))
        << "a separator is never the menu's first row";

    agent::ConversationStore store(temp.path());
    ASSERT_TRUE(store.store_agent_conversation({"c2", "  ", "Dec 17, 09:00", 1, {}}));
    ASSERT_TRUE(store.store_agent_conversation(
        {"c1", "Scalp plan", "Dec 18, 10:00", 2, {{"Plan?", "Buy the dip.", false, {}, {}, {}, {}, {}}}}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"[Conversations]", "*New conversation", "Scalp plan (Dec 18, 10:00)",
                                                "Chat (Dec 17, 09:00)"}));

    grid_test::GridHost host(std::nullopt, {pui::px(900), pui::px(700)});
    quenril::init_component_library(host.cx.app());
    register_agent_pane(pane_module_registry(host.cx.app()));
    set_agent_services(host.cx.app(), orvane::testing::test_agent_services(settings, temp.path(), trades));
    host.install(grid_test::pane("p", "agent"));
    const auto choose = [&](int row) {
        host.cx.simulate_click_on(host.window, "edit-btn-p");
        // The label, twelve kinds, a separator, then the section's label opens it.
        host.cx.simulate_click_on(host.window, "popup-menu/items/14");
        host.cx.simulate_click_on(host.window, fmt::format("popup-menu/items/{}", 14 + row));
    };
    choose(2);
    EXPECT_EQ(host.cx.text_of(host.window, "agent-title"), "Conversation: Scalp plan");
    EXPECT_NE(host.cx.text_of(host.window, "agent-response").find("Buy the dip."), std::string::npos);
    choose(1);
    EXPECT_FALSE(host.shows("agent-title"));
    EXPECT_TRUE(host.shows("agent-hint"));
}

// A long conversation lays out only the exchanges near the view; the list keeps its true size
// wherever it is scrolled, also after an exchange out of view changes and after a resize.
TEST_F(AgentPane, ALongConversationKeepsItsSizeWhereverItIsScrolled) {
    open();
    show_long_conversation(40);
    EXPECT_NE(cx.text_of(window, "agent-msg-39-0").find("Answer 39"), std::string::npos);
    EXPECT_FALSE(orvane::testing::shows(cx, window, "agent-msg-0-0"));
    const float at_end = extent();
    ASSERT_GT(at_end, 2000.0f);

    scroll_list("agent-response", at_end / 2);
    EXPECT_FLOAT_EQ(extent(), at_end);
    scroll_list("agent-response", at_end);
    EXPECT_NE(cx.text_of(window, "agent-msg-0-0").find("Answer 0"), std::string::npos);
    EXPECT_FLOAT_EQ((cx.bounds_of(window, "agent-prompt-0").origin.y - cx.bounds_of(window, "agent-response").origin.y).value, 8);
    EXPECT_FLOAT_EQ(extent(), at_end);

    // An exchange out of view grows: the list grows with it at once.
    panel->update(cx.app(), [](AgentPanel& p, AgentPanel::Cx& pcx) {
        p.messages[39].response += "\n\nOne more paragraph.\n\nAnd another.";
        pcx.notify();
    });
    cx.run_until_parked();
    redraw();
    const float grown = extent();
    EXPECT_GT(grown, at_end);
    scroll_list("agent-response", -2 * grown);
    EXPECT_NE(cx.text_of(window, "agent-msg-39-0").find("And another."), std::string::npos);
    EXPECT_FLOAT_EQ(extent(), grown);

    // A narrower pane wraps every reply anew.
    cx.platform_window(window).resize({pui::px(300), pui::px(600)});
    redraw();
    redraw();
    const float narrow = extent();
    EXPECT_GT(narrow, grown);
    scroll_list("agent-response", 2 * narrow);
    EXPECT_FLOAT_EQ(extent(), narrow);
    EXPECT_NE(cx.text_of(window, "agent-msg-0-0").find("Answer 0"), std::string::npos);
}

}  // namespace

// ---- The workspace overlay ----

TEST(AgentOverlayHeight, FollowsTheViewport) {
    const std::pair<float, float> cases[] = {{300, 220}, {800, 440}, {1200, 560}};
    for (const auto& [viewport, height] : cases) EXPECT_FLOAT_EQ(agent_overlay_list_height(viewport), height) << viewport;
}

// The overlay's two elements over a workspace, with the "Ask Orvane…" button in the composer's
// place while it is closed.
struct OverlayHost {
    pui::Entity<AgentPanel> panel;
    std::shared_ptr<int> clicks_beneath;  // clicks that reach the workspace
    pui::AnyElement render(pui::Window& window, pui::Context<OverlayHost>& cx) {
        auto root = pui::div().relative().size_full();
        root.child(pui::div()
                       .id("workspace-beneath")
                       .absolute()
                       .top(pui::px(0))
                       .left(pui::px(0))
                       .size_full()
                       .on_click([clicks = clicks_beneath](const pui::ClickEvent&, pui::Window&, pui::App&) { ++*clicks; }));
        const auto& p = panel.read(cx);
        const bool composer = p.composer_open;
        if (p.conversation_open)
            root.child(panel.update(cx, [&](AgentPanel& a, AgentPanel::Cx& pcx) { return a.render_overlay(window, pcx); }));
        if (composer)
            root.child(
                panel.update(cx, [&](AgentPanel& a, AgentPanel::Cx& pcx) { return a.render_overlay_composer(window, pcx); }));
        else
            root.child(quenril::Button("agent-overlay-open")
                           .label("Ask Orvane…")
                           .on_click([panel = panel](const pui::ClickEvent&, pui::Window& w, pui::App& app) {
                               panel.update(app, [&](AgentPanel& a, AgentPanel::Cx& pcx) { a.open_composer(w, pcx); });
                           }));
        return pui::into_any_element(std::move(root));
    }
};

struct AgentOverlay : AgentPane {
    std::shared_ptr<int> clicks_beneath = std::make_shared<int>(0);
    void open_overlay() {
        AgentServices services = orvane::testing::test_agent_services(settings, temp.path(), trades);
        set_agent_services(cx.app(), services);
        cx.app().set_global(quenril::Theme::from_colors(*quenril::ThemeColor::default_dark()));
        auto opened = cx.open_window<OverlayHost>({pui::px(1000), pui::px(800)}, [&](pui::Context<OverlayHost>& hcx) {
            panel = create_agent_panel(hcx);
            panel->update(hcx, [](AgentPanel& p, AgentPanel::Cx& pcx) {
                p.set_workspace_snapshot(json::parse(R"({"dashboards":[]})").value(), pcx);
            });
            return OverlayHost{*panel, clicks_beneath};
        });
        window = opened.first;
        ASSERT_TRUE(orvane::testing::settle(cx, [&] { return !state().models_loading; }));
    }
    void ask_overlay(std::string_view text) {
        const auto box = cx.bounds_of(window, "agent-overlay-composer");
        cx.simulate_click(window, {box.origin.x + pui::px(30), box.origin.y + pui::px(20)});
        cx.simulate_input(window, text);
        cx.simulate_click_on(window, "agent-overlay-send");
    }
};

TEST_F(AgentOverlay, TheComposerAndTheConversationPanel) {
    open_overlay();
    EXPECT_TRUE(orvane::testing::shows(cx, window, "agent-overlay-composer"));
    EXPECT_FALSE(orvane::testing::shows(cx, window, "agent-overlay-panel")) << "no panel without messages";

    sim.push_chat_answer(ChatSim::reply(
        "Done.\n```trade\n{\"action\":\"place_order\",\"symbol\":\"BTCUSDT\",\"side\":\"sell\",\"margin\":50}\n```\n"));
    ask_overlay("Sell some bitcoin");
    EXPECT_EQ(cx.text_of(window, "agent-overlay-stop"), "Stop");
    EXPECT_EQ(cx.text_of(window, "agent-overlay-heading"), "Sell some bitcoin");
    ASSERT_TRUE(finish());
    EXPECT_NE(
        sim.requests().back().body.find(R"(\"caller\":{\"dashboard\":null,\"pane\":null,\"surface\":\"workspace_overlay\"})"),
        std::string::npos);
    EXPECT_TRUE(orvane::testing::shows(cx, window, "agent-trade-1000001"));
    EXPECT_NE(cx.text_of(window, "agent-trade-1000001").find("Place order"), std::string::npos);
    const auto panel_box = cx.bounds_of(window, "agent-overlay-panel");
    EXPECT_FLOAT_EQ((panel_box.origin.x + panel_box.size.width).value, 1000 - 16);
    EXPECT_FLOAT_EQ(panel_box.origin.y.value, 12);

    // "—" hides the panel, "Chat" brings it back, "×" swaps the composer for "Ask Orvane…"; none
    // of these clicks, nor one on the panel's text, reaches the workspace beneath.
    cx.simulate_click_on(window, "agent-overlay-heading");
    cx.simulate_click_on(window, "agent-overlay-hide");
    EXPECT_FALSE(orvane::testing::shows(cx, window, "agent-overlay-panel"));
    cx.simulate_click_on(window, "agent-overlay-history");
    EXPECT_TRUE(orvane::testing::shows(cx, window, "agent-overlay-panel"));
    cx.simulate_click_on(window, "agent-overlay-close");
    EXPECT_FALSE(orvane::testing::shows(cx, window, "agent-overlay-composer"));
    EXPECT_EQ(*clicks_beneath, 0);
    cx.simulate_click_on(window, "agent-overlay-open");
    EXPECT_TRUE(orvane::testing::shows(cx, window, "agent-overlay-composer"));
    // It opens with the keyboard focus in its input: what is typed next lands there.
    cx.simulate_input(window, "hi");
    EXPECT_EQ(state().composer_text, "hi");
    cx.simulate_keystrokes(window, "backspace backspace");
    EXPECT_EQ(state().composer_text, "");

    // A blank title reads "Agent"; a failure shows in the notice above the composer.
    panel->update(cx.app(), [](AgentPanel& p, AgentPanel::Cx& pcx) {
        p.title = "  ";
        pcx.notify();
    });
    sim.push_chat_answer({500, "down", 0ms});
    ask_overlay("again");
    ASSERT_TRUE(finish());
    EXPECT_EQ(cx.text_of(window, "agent-overlay-heading"), "Agent");
    EXPECT_TRUE(orvane::testing::shows(cx, window, "agent-overlay-notice"));
}

// The composer and the notice above it are 640 px wide, and never more than 94 % of the window
// they sit in: in a narrower window they stay centred inside it, and the composer's last
// control keeps its place within it.
TEST_F(AgentOverlay, TheComposerFitsANarrowWindow) {
    open_overlay();
    sim.push_chat_answer({500, "down", 0ms});
    ask_overlay("hello");
    ASSERT_TRUE(finish());
    ASSERT_TRUE(orvane::testing::shows(cx, window, "agent-overlay-notice"));
    const std::pair<float, float> cases[] = {{1000, 640}, {500, 470}, {320, 300.8f}};
    for (const auto& [width, expected] : cases) {
        cx.platform_window(window).resize({pui::px(width), pui::px(800)});
        redraw();
        for (const char* id : {"agent-overlay-composer", "agent-overlay-notice"}) {
            const auto box = cx.bounds_of(window, id);
            EXPECT_FLOAT_EQ(box.size.width.value, expected) << id << " in " << width;
            EXPECT_FLOAT_EQ(box.origin.x.value, (width - expected) / 2) << id << " in " << width;
        }
        const auto close = cx.bounds_of(window, "agent-overlay-close");
        EXPECT_LE((close.origin.x + close.size.width).value, width) << width;
    }
}

TEST_F(AgentOverlay, ALongConversationKeepsItsSizeWhereverItIsScrolled) {
    open_overlay();
    show_long_conversation(30);
    EXPECT_TRUE(orvane::testing::shows(cx, window, "agent-overlay-prompt-29"));
    EXPECT_FALSE(orvane::testing::shows(cx, window, "agent-overlay-prompt-0"));
    const float at_end = extent();
    scroll_list("agent-overlay-bubbles", 2 * at_end);
    EXPECT_NE(cx.text_of(window, "agent-overlay-msg-0-0").find("Answer 0"), std::string::npos);
    EXPECT_FLOAT_EQ(extent(), at_end);
}

// As in a pane, a long finished reply in the overlay builds only its blocks near the view: what
// is scrolled into view shows as the reply built whole, here a pane's as wide and tall enough.
TEST_F(AgentOverlay, ALongFinishedReplyShowsWhatIsScrolledIntoViewAsBuiltWhole) {
    open_overlay();
    const agent::ChatMessage message = long_reply();
    panel->update(cx.app(), [&](AgentPanel& p, AgentPanel::Cx& pcx) {
        p.messages = {message};
        pcx.notify();
    });
    cx.run_until_parked();
    redraw();
    const float text_width = cx.bounds_of(window, "agent-overlay-msg-0-0").size.width.value;
    // The pane's padding and the reply box's around its text.
    const float pane_width = text_width + 2 * (12 + 8 + 8 + 1);
    std::optional<pui::Entity<AgentPanel>> tall_panel;
    const auto tall = orvane::testing::open_panel_window(cx, pane_width, 8000, [&](pui::App& app) {
        tall_panel = create_agent_panel(app);
        tall_panel->update(app, [&](AgentPanel& p, AgentPanel::Cx& pcx) {
            p.set_view_size(pane_width, 8000, pcx);
            p.messages = {message};
        });
        return *tall_panel;
    });
    ASSERT_FLOAT_EQ(cx.bounds_of(tall, "agent-msg-0-0").size.width.value, text_width);
    const float whole = cx.bounds_of(tall, "agent-msg-0-0").size.height.value;
    ASSERT_GT(whole, 1200.0f);

    const std::pair<const char*, float> scrolls[] = {{"to the start", 1e7f}, {"down a third", -whole / 3},
                                                      {"down a little", -90}, {"to the end", -1e7f}};
    for (const auto& [name, dy] : scrolls) {
        SCOPED_TRACE(name);
        scroll_list("agent-overlay-bubbles", dy);
        EXPECT_FLOAT_EQ(cx.bounds_of(window, "agent-overlay-msg-0-0").size.height.value, whole);
        const auto view = cx.bounds_of(window, "agent-overlay-bubbles");
        const float text_top = cx.bounds_of(window, "agent-overlay-msg-0-0").origin.y.value;
        const std::pair band{view.origin.y.value - text_top + 24, (view.origin.y + view.size.height).value - text_top - 24};
        const auto shown = painted_in(window, "agent-overlay-msg-0-0", band);
        EXPECT_GT(shown.size(), 10u);
        EXPECT_EQ(shown, painted_in(tall, "agent-msg-0-0", band));
        const auto headings = [&](pui::WindowId w) {
            const auto elements = cx.scene(w).elements();
            return std::count_if(elements.begin(), elements.end(), [](const auto& e) { return e.id.display_string() == "h-2"; });
        };
        EXPECT_LT(headings(window), headings(tall)) << "the blocks far from the view stand as boxes";
    }
    const auto frames = cx.frame_count(window);
    cx.advance_clock(2s);
    cx.run_until_parked();
    EXPECT_EQ(cx.frame_count(window), frames) << "nothing it stood in for asks for another frame";
}
