// Agent services for view tests: the given provider settings with a chat client on short
// timeouts, conversations in `folder`, the given trade store and no market-data address.
#pragma once

#include "src/components/ui/agent_panel/agent_services.hpp"

#include <chrono>
#include <filesystem>
#include <memory>

namespace orvane::testing {

inline ui::AgentServices test_agent_services(const std::shared_ptr<data::agent::AgentProviderSettings>& settings,
                                             const std::filesystem::path& folder, data::SharedTradeStore trades) {
    using namespace std::chrono_literals;
    ui::AgentServices services;
    services.settings = settings;
    services.chat = ui::AgentServices::chat_over(settings, {.model_list_timeout = 3000ms, .chat_timeout = 3000ms});
    services.conversations = std::make_shared<data::agent::ConversationStore>(folder);
    services.trades = std::move(trades);
    services.rest_base_url = [] { return std::string(); };
    return services;
}

}  // namespace orvane::testing
