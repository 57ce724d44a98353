// The LIVE book's cash source: the free balance of one asset in the trader's exchange account,
// read with the API key stored for the exchange. The only request the program sends to an
// exchange; it reads and never trades.
//
// `fetch_exchange_balance` blocks while the request runs (up to the 15 s time-out): call it on
// a worker of the runtime, never on the UI thread.
#pragma once

#include "platform/exchange/exchange.hpp"
#include "platform/runtime/join_handle.hpp"
#include "src/data/api_management.hpp"
#include "src/data/trade_store.hpp"

#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

// The part of the symbol after its first "/" (else after its first "-", else "USDT"), cut at
// its first ":". "BTC/USDT:USDT" gives "USDT", "BTC-USD" gives "USD", "BTCUSDT" gives "USDT".
std::string quote_asset(std::string_view symbol);

// The client options for a credential on an exchange id (already trimmed and lower-cased).
platform::exchange::ClientOptions balance_client_options(const ExchangeCredential& credential, std::string_view id,
                                                         MarketKind market_kind);
// The "type" parameter of the balance call; none for derivatives ids.
std::optional<std::string> balance_request_type(std::string_view id, MarketKind market_kind);

struct BalanceFetchContext {
    // Shared with the job, which may run on after its caller has gone.
    std::shared_ptr<ApiCredentialStore> credentials;
    std::shared_ptr<platform::exchange::HttpTransport> transport;
    // Every exchange request goes to this origin instead (a local double of the exchanges).
    std::optional<std::string> base_url;
};

// The program's context: the process's credential store and HTTP client, the exchanges' own
// hosts.
BalanceFetchContext default_balance_fetch_context();

using BalanceResult = tl::expected<double, std::string>;

// The balance (finite, not negative), or the error text the desk shows. Blocks the calling
// thread for the request.
BalanceResult fetch_exchange_balance(std::string_view exchange, std::string_view asset, MarketKind market_kind,
                                     const BalanceFetchContext& context);

// Runs the fetch as a blocking job of the process-wide runtime; the handle yields its result
// once. Dropping the handle discards the result (a request already sent runs to its end).
platform::runtime::JoinHandle<BalanceResult> spawn_exchange_balance_fetch(std::string exchange, std::string asset,
                                                                          MarketKind market_kind, BalanceFetchContext context);

}  // namespace orvane::data
