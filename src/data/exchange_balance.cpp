/*
 * Reads the free amount of one asset from an exchange account and turns failures into a sentence
 * for the desk. A fetch normalises the exchange id, picks a stored credential, builds the client
 * options from it, sends one balance request and reduces the answer to a finite, non-negative
 * number. The spawning function runs that same fetch on the blocking pool. Nothing is kept here
 * between calls: the credential store and the transport come in through the context.
 */
#include "src/data/exchange_balance.hpp"

#include "platform/exchange/net_transport.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/market_kinds.hpp"

#include <fmt/format.h>

#include <cmath>

namespace orvane::data {

namespace {

using platform::text::ascii_upper;

using platform::text::equals_ignoring_ascii_case;

// An exact match wins over one that differs only in case; among several of the latter, the first
// in the map's key order is taken. An empty result means the code is absent, which the caller must
// tell apart from an amount of zero.
std::optional<double> lookup(const std::map<std::string, double>& amounts, const std::string& key) {
    if (auto exact = amounts.find(key); exact != amounts.end()) return exact->second;
    for (const auto& [code, amount] : amounts) {
        if (equals_ignoring_ascii_case(code, key)) return amount;
    }
    return std::nullopt;
}

}  // namespace

std::string quote_asset(std::string_view symbol) {
    std::string_view quote;
    if (auto slash = symbol.find('/'); slash != std::string_view::npos) {
        quote = symbol.substr(slash + 1);
    } else if (auto dash = symbol.find('-'); dash != std::string_view::npos) {
        quote = symbol.substr(dash + 1);
    } else {
        return "USDT";
    }
    // Without a ":" the search gives npos and substr keeps the whole rest. A symbol ending in its
    // separator, such as "BTC/", gives an empty text, not "USDT".
    return std::string(quote.substr(0, quote.find(':')));
}

platform::exchange::ClientOptions balance_client_options(const ExchangeCredential& credential, std::string_view id,
                                                         MarketKind market_kind) {
    platform::exchange::ClientOptions options;
    // The fetch tests trimmed texts but passes the credential as stored, so the blanks around key
    // and secret have to be cut here.
    options.api_key = std::string(platform::text::trim(credential.api_key));
    options.secret = std::string(platform::text::trim(credential.api_secret));
    options.enable_rate_limit = true;
    options.timeout = std::chrono::milliseconds(15000);
    // A blank passphrase leaves the password option at its default.
    if (auto passphrase = platform::text::trim(credential.passphrase); !passphrase.empty()) {
        options.password = std::string(passphrase);
    }
    options.sandbox = credential.is_testnet;
    // This test must agree with the one in balance_request_type, so that client and request name
    // the same market type, or both name none.
    if (!is_derivatives_market(id)) options.default_type = std::string(market_type_param(market_kind, id));
    return options;
}

std::optional<std::string> balance_request_type(std::string_view id, MarketKind market_kind) {
    if (is_derivatives_market(id)) return std::nullopt;
    return std::string(market_type_param(market_kind, id));
}

BalanceFetchContext default_balance_fetch_context() {
    return BalanceFetchContext{ApiCredentialStore::global(), platform::exchange::default_transport(), std::nullopt};
}

platform::runtime::JoinHandle<BalanceResult> spawn_exchange_balance_fetch(std::string exchange, std::string asset,
                                                                          MarketKind market_kind, BalanceFetchContext context) {
    // The request and the credential file's reading both block: the blocking pool, never a worker.
    return platform::runtime::http_runtime().spawn_blocking(
        [exchange = std::move(exchange), asset = std::move(asset), market_kind, context = std::move(context)] {
            // The fetch takes views of the two texts; they point into the job's own captures,
            // which outlive the call.
            return fetch_exchange_balance(exchange, asset, market_kind, context);
        });
}

BalanceResult fetch_exchange_balance(std::string_view exchange, std::string_view asset, MarketKind market_kind,
                                     const BalanceFetchContext& context) {
    const std::string id = platform::text::to_lower(platform::text::trim(exchange));
    if (id.empty()) return tl::unexpected(std::string("No exchange selected"));
    const std::string name = ascii_upper(id);

    std::optional<ExchangeCredential> chosen;
    // A context without a store ends in the same message as a store with no usable entry.
    if (context.credentials) {
        for (auto& credential : context.credentials->for_exchange(id)) {
            // The first entry with both a key and a secret wins, in the order the store gives
            // them; an entry with either one blank is passed over.
            if (!platform::text::trim(credential.api_key).empty() && !platform::text::trim(credential.api_secret).empty()) {
                chosen = std::move(credential);
                break;
            }
        }
    }
    if (!chosen) return tl::unexpected(fmt::format("No API credentials configured for {}", name));

    auto options = balance_client_options(*chosen, id, market_kind);
    options.base_url = context.base_url;
    auto client = platform::exchange::create_client(id, std::move(options), context.transport);
    if (!client) {
        return tl::unexpected(fmt::format("{} is not available: this build's exchange access does not include it", name));
    }

    const std::string key = ascii_upper(platform::text::trim(asset));
    auto answer = client->fetch_balance(balance_request_type(id, market_kind), key);
    if (!answer) {
        const std::string text = answer.error().display_text();
        // The match is on the displayed text, so rewording either phrase at its source would send
        // such a rejection to the general message below.
        if (text.find("AuthenticationError") != std::string::npos || text.find("Invalid API-key") != std::string::npos) {
            return tl::unexpected(
                fmt::format("{} rejected the API credentials (check key, secret, IP whitelist and permissions)", name));
        }
        return tl::unexpected(fmt::format("{} balance request failed: {}", name, text));
    }

    double balance = 0.0;
    // The total counts only when the free amounts have no entry at all: free 0 with total 50 gives
    // 0. An asset found in neither gives 0 and no error.
    if (auto free = lookup(answer->free, key)) {
        balance = *free;
    } else if (auto total = lookup(answer->total, key)) {
        balance = *total;
    }
    // NaN compares false with everything, so the sign test alone would let it through.
    if (!std::isfinite(balance) || balance < 0.0) {
        return tl::unexpected(fmt::format("{} returned an invalid {} balance", name, key));
    }
    return balance == 0.0 ? 0.0 : balance;  // negative zero counts as zero
}

}  // namespace orvane::data
