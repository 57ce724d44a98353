// A local double of the exchanges' balance endpoints, for tests and for running the terminal
// without a real account.
//
// Serves, on 127.0.0.1, the paths the exchange layer calls for every supported exchange, checks
// each request's key, signature, passphrase and timestamp the way the exchange does, answers
// with the balances it was given, and rejects bad credentials with the exchange's own error
// bodies. Faults can be injected: an HTTP status for the next request, or a delay.
#pragma once

#include "platform/net/loopback_server.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::tools {

struct SimAccount {
    std::string api_key;
    std::string secret;
    std::string passphrase;
};

// Where a balance lives: "binance" (spot), "binance-margin", "binance-usdm", "binance-coinm",
// "bybit", "okx", "kucoin" (trade), "kucoin-margin", "kucoin-futures".
struct SimBalance {
    double free = 0.0;
    double used = 0.0;
};

class ExchangeSim {
public:
    ExchangeSim();
    ~ExchangeSim();
    ExchangeSim(const ExchangeSim&) = delete;
    ExchangeSim& operator=(const ExchangeSim&) = delete;

    // Listens on 127.0.0.1 at `port`, or at a free port for 0; returns the port.
    tl::expected<int, std::string> start(int port = 0);
    void stop();
    std::string base_url() const;

    void add_account(SimAccount account);
    void set_balance(const std::string& wallet, const std::string& asset, SimBalance balance);
    // The next request is answered with this status and body, whatever it carries.
    void fail_next(int status, std::string body);
    void set_delay(std::chrono::milliseconds delay);

    struct Seen {
        std::string path;    // with its query
        std::map<std::string, std::string> headers;
    };
    std::vector<Seen> requests() const;
    // Why the last rejected request was rejected ("unknown key", "bad signature", ...).
    std::string last_rejection() const;

private:
    platform::net::ServerResponse handle(const platform::net::ServerRequest& request);
    platform::net::ServerResponse answer(const platform::net::ServerRequest& request);

    std::unique_ptr<platform::net::LoopbackServer> server_;

    mutable std::mutex mutex_;
    std::vector<SimAccount> accounts_;
    std::map<std::string, std::map<std::string, SimBalance>> wallets_;
    std::vector<Seen> seen_;
    std::string last_rejection_;
    std::optional<std::pair<int, std::string>> next_failure_;
    std::chrono::milliseconds delay_{0};
};

}  // namespace orvane::tools
