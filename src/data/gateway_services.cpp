/*
 * Builds the default set of gateway services on the first call and returns the same constant
 * object afterwards. The two address entries hold functions, so the environment is read when they
 * are called and not when the set is built. The session store guards its one session with a mutex
 * and hands out copies.
 */
#include "src/data/gateway_services.hpp"

#include <cstdlib>
#include <string_view>

namespace orvane::data {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    // Copied at once, since a later change to the environment can invalidate the pointer.
    return std::string(value);
}

// The market-data address until the settings' resolver is wired in: ORVANE_REST_URL when it is
// an http or https address, trailing slashes removed.
std::string configured_rest_base_url() {
    auto value = environment("ORVANE_REST_URL");
    if (!value) return {};
    std::string_view text = *value;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '/')) text.remove_suffix(1);
    if (!text.starts_with("http://") && !text.starts_with("https://")) return {};
    return std::string(text);
}

}  // namespace

std::optional<AuthSession> MemorySessionStore::load() const {
    std::lock_guard lock(mutex_);
    return session_;
}

tl::expected<void, std::string> MemorySessionStore::save(const AuthSession& session) const {
    std::lock_guard lock(mutex_);
    session_ = session;
    return {};
}

const GatewayServices& GatewayServices::system() {
    static const GatewayServices services = [] {
        GatewayServices s;
        s.rest_base_url = configured_rest_base_url;
        s.ws_url_variable = [] { return environment("ORVANE_WS_URL"); };
        s.sessions = std::make_shared<MemorySessionStore>();
        s.trade_store = &TradeStore::global();
        return s;
    }();
    return services;
}

}  // namespace orvane::data
