// Exchange access: a client for one of the supported exchanges, signed with the trader's API
// key, that reads the account's balances. Nothing else: no orders, no market data.
//
// Supported ids: "binance", "binanceusdm", "binancecoinm", "bybit", "okx", "kucoin",
// "kucoinfutures". Requests go over an `HttpTransport`; failures are error values whose display
// text starts with the error's class ("AuthenticationError: ...") and never holds the key, the
// secret, the passphrase or a signature.
//
// Threads: a client is used by one thread at a time; calls block that thread (run them on a
// worker of the runtime, never on the UI thread).
#pragma once

#include <tl/expected.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::exchange {

struct ClientOptions {
    std::string api_key;
    std::string secret;
    bool enable_rate_limit = true;
    std::chrono::milliseconds timeout{15000};
    std::optional<std::string> password;  // the passphrase some exchanges ask for
    bool sandbox = false;                 // the exchange's test network
    std::optional<std::string> default_type;
    // Sends every request to this origin instead of the exchange's own hosts (a local double).
    // Plain http:// is accepted only for loopback hosts, since the key travels with it.
    std::optional<std::string> base_url;
};

// Per-asset amounts keyed by asset code as the exchange writes it.
struct BalanceResponse {
    std::map<std::string, double> free;
    std::map<std::string, double> used;
    std::map<std::string, double> total;
};

enum class ErrorKind { authentication, network, exchange, not_supported };

struct Error {
    ErrorKind kind = ErrorKind::exchange;
    std::string message;

    // "AuthenticationError: <message>", "NetworkError: ...", "ExchangeError: ...", "NotSupported: ...".
    std::string display_text() const;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds timeout{15000};
};

struct HttpResponse {
    int status = 0;
    std::string body;
};

// How a client reaches the network; any status is a response, only transport failures are
// errors (their text is the transport's own).
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual tl::expected<HttpResponse, std::string> send(const HttpRequest& request) = 0;
};

class Client {
public:
    virtual ~Client() = default;
    virtual std::string_view id() const = 0;
    // The account's balances. `type` is the market type ("spot", "margin", "future", "swap");
    // without one the client's default type is used. `asset` narrows the request where the
    // exchange reads one currency at a time.
    virtual tl::expected<BalanceResponse, Error> fetch_balance(std::optional<std::string> type,
                                                               std::optional<std::string> asset = std::nullopt) = 0;
};

// A client for `id` (compared exactly), or none for an id this layer does not know.
std::unique_ptr<Client> create_client(std::string_view id, ClientOptions options, std::shared_ptr<HttpTransport> transport);

bool is_known_exchange(std::string_view id);

}  // namespace platform::exchange
