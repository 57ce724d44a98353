// What the agent panels work with, as one application global: the provider settings and the chat
// client over them, the conversation store, the trade store the trade directives act on, the
// source of chart-card candles, and the two hand-overs the main view installs once the workspace
// is up (file directives, and terminal then UI directives). Tests replace the global with their
// own folders and doubles. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"
#include "src/data/agent/agent_records.hpp"
#include "src/data/agent/chart_requests.hpp"
#include "src/data/agent/chat_client.hpp"
#include "src/data/agent/conversation_store.hpp"
#include "src/data/agent/provider_settings.hpp"
#include "src/data/agent/trade_directives.hpp"
#include "src/data/trade_store.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::ui {

// One reply's file step: its receipts, the read results as the text sent back to the model
// (empty when no read came back) and whether the reply asked to read.
struct AgentFileStep {
    std::vector<data::agent::UiActionResult> receipts;
    std::string read_results;
    bool asked_to_read = false;
};

// The receipts of a reply's UI and terminal directives, in that order.
using AgentDirectiveReceipts = std::pair<std::vector<data::agent::UiActionResult>, std::vector<data::agent::UiActionResult>>;

struct AgentServices {
    std::shared_ptr<data::agent::AgentProviderSettings> settings;
    std::shared_ptr<data::agent::AgentChatClient> chat;  // over `settings`
    std::shared_ptr<data::agent::ConversationStore> conversations;
    data::SharedTradeStore trades = data::TradeStore::global();
    data::agent::TradeDirectiveOptions trade_options;  // live orders stay off
    std::shared_ptr<data::agent::ChartCandleSource> candles;
    // The REST base address the chart cards need; empty: none configured.
    std::function<std::string()> rest_base_url;
    // Runs the reply's file directives (reads only when `reads_allowed`); none: replies have no
    // file step.
    std::function<AgentFileStep(std::string_view reply, bool reads_allowed, platform::ui::App&)> run_file_directives;
    // Runs the reply's terminal directives and then its UI directives for the host dashboard and
    // pane; none: the workspace is not up, so the terminal directives answer that.
    std::function<AgentDirectiveReceipts(std::string_view reply, const std::optional<std::string>& host_dashboard,
                                         const std::optional<std::string>& host_pane, platform::ui::App&)>
        apply_reply_directives;

    // The system's settings, store, trade store, gateway and service address.
    static AgentServices system();
    // `settings` with a chat client of its own.
    static std::shared_ptr<data::agent::AgentChatClient> chat_over(
        const std::shared_ptr<data::agent::AgentProviderSettings>& settings, data::agent::AgentChatOptions options = {});
};

// The application's services, made from `AgentServices::system()` on first use.
const std::shared_ptr<AgentServices>& agent_services(platform::ui::App& app);
void set_agent_services(platform::ui::App& app, AgentServices services);

}  // namespace orvane::ui
