#include "src/data/bridge/gateway_services.hpp"

#include "platform/os/environment.hpp"
#include "src/data/session_store.hpp"
#include "src/data/settings/service_address.hpp"

#include <cstdlib>
#include <string_view>

namespace orvane::data {

namespace {

// The stored session of the credential manager or the session file; a failure to read counts
// as no session.
class StoredSessions final : public GatewaySessionStore {
public:
    std::optional<AuthSession> load() const override {
        auto loaded = SessionStore::system()->load();
        if (!loaded) return std::nullopt;
        return *loaded;
    }
    tl::expected<void, std::string> save(const AuthSession& session) const override {
        auto saved = SessionStore::system()->save(session);
        if (!saved) return tl::unexpected(saved.error().to_string());
        return {};
    }
};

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
    // Never destroyed: a bridge's task still streaming while the process exits may copy it.
    static const auto* const services = new GatewayServices([] {
        GatewayServices s;
        s.rest_base_url = [] { return resolve_rest_base_url(); };
        s.ws_url_variable = [] { return platform::os::env_text("ORVANE_WS_URL"); };
        s.sessions = std::make_shared<StoredSessions>();
        s.default_service_origin = std::string(kDefaultServiceOrigin);
        return s;
    }());
    return *services;
}

}  // namespace orvane::data
