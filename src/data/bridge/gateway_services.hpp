// What the market-data gateway needs from the rest of the program, in one narrow place: the
// service address, the stored session, the trade store that takes live prices, and the pauses
// of its streams. `GatewayServices::system()` wires the program's own; tests hand a bridge,
// a history fetch or the registry a copy with their own double's address, a session fake and
// shortened pauses.
//
// Threads: a services value is copied into every task that uses it; its functions may be called
// from any thread.
#pragma once

#include "src/data/auth_records.hpp"
#include "src/data/trade_store.hpp"

#include <tl/expected.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvane::data {

// The session as the gateway uses it: the access token for requests, the refresh token on a 401.
class GatewaySessionStore {
public:
    virtual ~GatewaySessionStore() = default;
    // The stored session; none when nothing is stored or it cannot be read.
    virtual std::optional<AuthSession> load() const = 0;
    // Succeeds when the session was written somewhere; else the reason.
    virtual tl::expected<void, std::string> save(const AuthSession& session) const = 0;
};

// A store holding at most one session in memory (guests, tests).
class MemorySessionStore final : public GatewaySessionStore {
public:
    explicit MemorySessionStore(std::optional<AuthSession> session = std::nullopt) : session_(std::move(session)) {}
    std::optional<AuthSession> load() const override;
    tl::expected<void, std::string> save(const AuthSession& session) const override;

private:
    mutable std::mutex mutex_;
    mutable std::optional<AuthSession> session_;
};

// The wait before a failed fetch is tried again: the first failure waits `initial`, each further
// one twice as long as the last, up to `max`; a success forgets it (the owner drops the value).
struct RetryBackoff {
    std::chrono::steady_clock::time_point retry_at;
    std::chrono::milliseconds delay{0};

    void failed(std::chrono::milliseconds initial, std::chrono::milliseconds max,
                std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
        delay = delay.count() == 0 ? initial : std::min(delay * 2, max);
        retry_at = now + delay;
    }
    bool due(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const { return now >= retry_at; }
};

struct GatewayServices {
    // The REST base address of the market-data service; empty when none is configured.
    std::function<std::string()> rest_base_url;
    // The value of ORVANE_WS_URL when it is set (an empty text counts as set).
    std::function<std::optional<std::string>()> ws_url_variable;
    std::shared_ptr<const GatewaySessionStore> sessions;
    // Takes every live price. Each copy of the services shares the store, so a dropped bridge's
    // task, which ends on its own time, keeps it for as long as it runs.
    SharedTradeStore trade_store = TradeStore::global();
    // Used for the session refresh when the configured base is empty.
    std::string default_service_origin;

    std::chrono::milliseconds reconnect_delay{3000};
    std::chrono::milliseconds heartbeat_period{15000};
    // Connection and handshake of one session; raced against the bridge's cancellation.
    std::chrono::milliseconds connect_timeout{10'000};
    // A stream silent for this long (two missed heartbeats) counts as lost.
    std::chrono::milliseconds read_timeout{30'000};
    std::chrono::milliseconds history_timeout{30'000};
    std::chrono::milliseconds refresh_timeout{20'000};
    std::chrono::milliseconds catalogue_timeout{30'000};
    // The first pause before a failed symbols fetch is tried again by a read; it doubles up to
    // the maximum.
    std::chrono::milliseconds catalogue_retry_initial{5'000};
    std::chrono::milliseconds catalogue_retry_max{60'000};
    // The same for a failed candle history, tried again at the start of a later session.
    std::chrono::milliseconds history_retry_initial{5'000};
    std::chrono::milliseconds history_retry_max{60'000};
    // PEM roots for wss/https to a test double; empty: the system's.
    std::string ca_file;
    // Told the text of every failed fetch of a bridge's first history, on the runtime's thread
    // (a chart's feed shows it while it has no candle); may be empty.
    std::function<void(const std::string&)> on_history_failed;
    // The Unix time in milliseconds that the charts' candle lists roll to; empty: the system
    // clock.
    std::function<std::int64_t()> wall_clock_ms;

    // The program's own: the configured address, the stored session, the global trade store.
    static const GatewayServices& system();
};

}  // namespace orvane::data
