// The gateway's services pointed at a local market double: its REST address, no WebSocket
// address from the environment, and an in-memory session store.
#pragma once

#include "platform/ui/testing/eventually.hpp"
#include "src/data/bridge/gateway_services.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace orvane::data::testing {

inline GatewayServices services_for(const std::string& base, std::shared_ptr<MemorySessionStore> sessions = nullptr) {
    GatewayServices s = GatewayServices::system();
    s.rest_base_url = [base] { return base; };
    s.ws_url_variable = [] { return std::optional<std::string>(); };
    s.sessions = sessions ? std::move(sessions) : std::make_shared<MemorySessionStore>();
    return s;
}

namespace gateway {

// Against the double a gateway takes longer than the shared default.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    return platform::ui::eventually(std::move(condition), limit);
}

}  // namespace gateway

}  // namespace orvane::data::testing
