/*
 * Answers signed balance requests over loopback HTTP from accounts and balances held in memory.
 * The server calls handle, which logs the request and collects any injected delay or failure, then
 * either returns that failure or passes the request to answer. There the path picks the exchange,
 * credentials are checked, and the matching wallet is written out in that exchange's JSON shape.
 * One non-recursive mutex guards all state except `server_`; handle and answer lock it in turn, so
 * handle must release it before calling answer.
 */
#include "tools/exchange-sim/exchange_sim.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/time/time.hpp"
#include "tools/common/json_answer.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>

namespace orvane::tools {

namespace {

// The limit holds in both directions and includes the bound itself: a stamp exactly 30 seconds
// early or late still passes.
constexpr std::int64_t kAllowedSkewMs = 30'000;

using platform::time::now_ms;

// Sixteen characters cannot overflow a 64-bit integer, so strtoll needs no range check. Comparing
// `end` with the end of the text refuses trailing characters: "12ab" stops after "12" and gives
// nothing.
std::optional<std::int64_t> parse_ms(const std::string& text) {
    if (text.empty() || text.size() > 16) return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// "2024-01-31T09:08:57.715Z" in Unix milliseconds.
std::optional<std::int64_t> parse_iso_ms(const std::string& text) {
    std::tm utc{};
    int millis = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                    &utc.tm_min, &utc.tm_sec, &millis) != 7) {
        return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0, so 2024-01 is stored as 124 and 0.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm reads the fields as UTC, where mktime would apply the machine's time zone. The
    // example above gives 1706692137 seconds, then 1706692137715 with its milliseconds.
    return static_cast<std::int64_t>(::timegm(&utc)) * 1000 + millis;
}

// A stamp that could not be parsed arrives as nullopt and counts as stale.
bool fresh(std::optional<std::int64_t> ms) { return ms && std::llabs(*ms - now_ms()) <= kAllowedSkewMs; }

std::string hex_hmac(const std::string& key, const std::string& data) {
    return platform::crypto::to_hex(platform::crypto::hmac_sha256(key, data));
}
std::string base64_hmac(const std::string& key, const std::string& data) {
    return platform::crypto::base64_encode(platform::crypto::hmac_sha256(key, data));
}

// The quotes make the number a JSON string, so 1250.5 is sent as "1250.5".
std::string amount(double value) { return fmt::format("\"{}\"", value); }


}  // namespace

ExchangeSim::ExchangeSim() = default;

// `server_` is declared before the mutex and the maps and is therefore destroyed after them;
// stopping it here keeps its handler from being served while those members go away.
ExchangeSim::~ExchangeSim() { stop(); }

// The handler captures `this`, so the simulator must stay at its address while serving; the
// deleted copy operations also rule out moves. The returned port is the server's own, which
// matters when 0 was asked for.
tl::expected<int, std::string> ExchangeSim::start(int port) {
    platform::net::LoopbackServerOptions options;
    options.port = static_cast<std::uint16_t>(port);
    auto server = platform::net::LoopbackServer::start(
        [this](const platform::net::ServerRequest& request) { return handle(request); }, options);
    if (!server) return tl::unexpected("exchange-sim: " + server.error());
    server_ = std::move(*server);
    return server_->port();
}

// Does nothing before a successful start. The server object is kept, so the destructor calls its
// stop again after an explicit one.
void ExchangeSim::stop() {
    if (server_) server_->stop();
}

std::string ExchangeSim::base_url() const { return server_ ? server_->base_url() : std::string(); }

void ExchangeSim::add_account(SimAccount account) {
    std::lock_guard lock(mutex_);
    accounts_.push_back(std::move(account));
}

// Creates the wallet or asset when it is new and replaces both amounts when it is not; nothing is
// added up.
void ExchangeSim::set_balance(const std::string& wallet, const std::string& asset, SimBalance balance) {
    std::lock_guard lock(mutex_);
    wallets_[wallet][asset] = balance;
}

// Holds a single failure: a second call before the next request replaces the first.
void ExchangeSim::fail_next(int status, std::string body) {
    std::lock_guard lock(mutex_);
    next_failure_ = std::pair{status, std::move(body)};
}

// Stays in force for all later requests, injected failures included, until it is set again.
void ExchangeSim::set_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

// Returns a copy, so the caller can go through it while further requests are logged.
std::vector<ExchangeSim::Seen> ExchangeSim::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

// Keeps its value through later successes. Injected failures and the 404 and 405 answers do not
// change it.
std::string ExchangeSim::last_rejection() const {
    std::lock_guard lock(mutex_);
    return last_rejection_;
}

platform::net::ServerResponse ExchangeSim::handle(const platform::net::ServerRequest& request) {
    std::chrono::milliseconds delay{0};
    std::optional<std::pair<int, std::string>> failure;
    {
        // The lock covers only this block. Holding it during the sleep below would stall the
        // setters and the other requests for the whole delay.
        std::lock_guard lock(mutex_);
        Seen seen{request.target, {}};
        // Names are stored as the request spells them, and a repeated name keeps its last value.
        for (const auto& header : request.headers) seen.headers[header.name] = header.value;
        seen_.push_back(std::move(seen));
        delay = delay_;
        // Taking and clearing the failure in one step under the lock gives it to exactly one
        // request, even when several arrive together.
        failure = std::exchange(next_failure_, std::nullopt);
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    // Returned before any credential is looked at, so even a badly signed request gets the
    // injected answer.
    if (failure) return json_answer(failure->first, std::move(failure->second));
    return answer(request);
}

platform::net::ServerResponse ExchangeSim::answer(const platform::net::ServerRequest& request) {
    // Held to the end, because the account pointer and wallet reference used below point into the
    // guarded containers.
    std::lock_guard lock(mutex_);
    const std::string& path = request.path;
    const std::string& target = request.target;
    const std::string& query = request.query;
    // A missing header reads as an empty string and then fails the comparisons like a wrong value.
    auto header = [&](const char* name) { return std::string(request.header(name).value_or("")); };
    auto param = [&](const char* name) { return request.query_param(name); };
    // With duplicate keys the account added first wins.
    auto find_account = [&](const std::string& key) -> const SimAccount* {
        for (const auto& account : accounts_) {
            if (account.api_key == key) return &account;
        }
        return nullptr;
    };
    auto reject = [&](int status, std::string reason, std::string body) {
        last_rejection_ = std::move(reason);
        return json_answer(status, std::move(body));
    };
    // Uses find so that asking for an unknown wallet does not create it. The static empty map
    // gives the returned reference something that outlives the call; the caller then writes an
    // empty list.
    auto wallet = [&](const std::string& name) -> const std::map<std::string, SimBalance>& {
        static const std::map<std::string, SimBalance> empty;
        auto found = wallets_.find(name);
        return found == wallets_.end() ? empty : found->second;
    };
    if (request.method != "GET") return json_answer(405, R"({"msg":"balances are read with GET"})");

    // ---- binance: the query carries timestamp and signature, the key is a header.
    if (path == "/api/v3/account" || path == "/sapi/v1/margin/account" || path == "/fapi/v2/balance" ||
        path == "/dapi/v1/balance") {
        const SimAccount* account = find_account(header("X-MBX-APIKEY"));
        if (account == nullptr) {
            return reject(401, "unknown key", R"({"code":-2015,"msg":"Invalid API-key, IP, or permissions for action."})");
        }
        // The signature must be the last parameter, as it signs all that precedes it.
        // "timestamp=5&signature=ab" splits into "timestamp=5" and "ab", the 11 being the length
        // of "&signature=". Without one, the empty signature fails the comparison.
        const auto signature_at = query.rfind("&signature=");
        const std::string signed_part = signature_at == std::string::npos ? query : query.substr(0, signature_at);
        const std::string signature = signature_at == std::string::npos ? "" : query.substr(signature_at + 11);
        if (signature != hex_hmac(account->secret, signed_part)) {
            return reject(400, "bad signature", R"({"code":-1022,"msg":"Signature for this request is not valid."})");
        }
        if (!fresh(parse_ms(param("timestamp").value_or("")))) {
            return reject(400, "stale timestamp",
                          R"({"code":-1021,"msg":"Timestamp for this request is outside of the recvWindow."})");
        }
        std::string rows;
        // The two futures paths return a bare array of totals; the spot and margin paths below
        // wrap their rows in an object.
        if (path == "/fapi/v2/balance" || path == "/dapi/v1/balance") {
            for (const auto& [asset, b] : wallet(path == "/fapi/v2/balance" ? "binance-usdm" : "binance-coinm")) {
                if (!rows.empty()) rows += ',';
                // Doubled braces are literal ones to fmt. A balance of 25000 free and 1250.5 used
                // is reported as 26250.5 in total and 25000 available.
                rows += fmt::format(R"({{"accountAlias":"sim","asset":"{}","balance":{},"availableBalance":{}}})", asset,
                                    amount(b.free + b.used), amount(b.free));
            }
            return json_answer(200, "[" + rows + "]");
        }
        const bool margin = path == "/sapi/v1/margin/account";
        for (const auto& [asset, b] : wallet(margin ? "binance-margin" : "binance")) {
            if (!rows.empty()) rows += ',';
            rows += fmt::format(R"({{"asset":"{}","free":{},"locked":{}}})", asset, amount(b.free), amount(b.used));
        }
        return json_answer(200, margin ? fmt::format(R"({{"tradeEnabled":true,"userAssets":[{}]}})", rows)
                                       : fmt::format(R"({{"canTrade":true,"balances":[{}]}})", rows));
    }

    // ---- bybit: everything in headers, signed over timestamp, key, window and query.
    if (path == "/v5/account/wallet-balance") {
        const SimAccount* account = find_account(header("X-BAPI-API-KEY"));
        if (account == nullptr) {
            return reject(401, "unknown key", R"({"retCode":10003,"retMsg":"API key is invalid.","result":{}})");
        }
        const std::string timestamp = header("X-BAPI-TIMESTAMP");
        const std::string window = header("X-BAPI-RECV-WINDOW");
        // The parts are joined without separators, so their order must match the client's exactly.
        // The query enters as it was received, not re-encoded.
        if (header("X-BAPI-SIGN") != hex_hmac(account->secret, timestamp + account->api_key + window + query)) {
            return reject(401, "bad signature", R"({"retCode":10004,"retMsg":"error sign!","result":{}})");
        }
        if (!fresh(parse_ms(timestamp))) {
            // Sent with HTTP status 200: only retCode tells the client that it failed.
            return reject(200, "stale timestamp",
                          R"({"retCode":10002,"retMsg":"invalid request, please check your server timestamp","result":{}})");
        }
        std::string coins;
        for (const auto& [asset, b] : wallet("bybit")) {
            if (!coins.empty()) coins += ',';
            // Gives the total and the locked part but no free amount; a client gets that by
            // subtraction, 26250.5 - 1250.5 = 25000.
            coins +=
                fmt::format(R"({{"coin":"{}","walletBalance":{},"locked":{}}})", asset, amount(b.free + b.used), amount(b.used));
        }
        return json_answer(
            200,
            fmt::format(R"({{"retCode":0,"retMsg":"OK","result":{{"list":[{{"accountType":"UNIFIED","coin":[{}]}}]}}}})", coins));
    }

    // ---- okx: signed over ISO timestamp, method and path; the passphrase in the clear.
    if (path == "/api/v5/account/balance") {
        const SimAccount* account = find_account(header("OK-ACCESS-KEY"));
        if (account == nullptr) {
            return reject(401, "unknown key", R"({"code":"50111","msg":"Invalid OK-ACCESS-KEY","data":[]})");
        }
        const std::string timestamp = header("OK-ACCESS-TIMESTAMP");
        // "GET" can be a literal because other methods were turned away above. `target` includes
        // the query, so changing a parameter breaks the signature.
        if (header("OK-ACCESS-SIGN") != base64_hmac(account->secret, timestamp + "GET" + target)) {
            return reject(401, "bad signature", R"({"code":"50113","msg":"Invalid Sign","data":[]})");
        }
        if (header("OK-ACCESS-PASSPHRASE") != account->passphrase) {
            return reject(401, "bad passphrase", R"({"code":"50105","msg":"Invalid OK-ACCESS-PASSPHRASE","data":[]})");
        }
        // Takes the same header text that was signed, in ISO form rather than as a millisecond
        // count.
        if (!fresh(parse_iso_ms(timestamp))) {
            return reject(401, "stale timestamp", R"({"code":"50102","msg":"Timestamp request expired","data":[]})");
        }
        std::string details;
        for (const auto& [asset, b] : wallet("okx")) {
            if (!details.empty()) details += ',';
            details += fmt::format(R"({{"ccy":"{}","availBal":{},"frozenBal":{},"eq":{}}})", asset, amount(b.free),
                                   amount(b.used), amount(b.free + b.used));
        }
        return json_answer(200, fmt::format(R"({{"code":"0","msg":"","data":[{{"details":[{}]}}]}})", details));
    }

    // ---- kucoin: signed over ms timestamp, method and path with query; signed passphrase.
    if (path != "/api/v1/accounts" && path != "/api/v1/account-overview") {
        return json_answer(404, R"({"msg":"no such endpoint"})");
    }
    const SimAccount* account = find_account(header("KC-API-KEY"));
    if (account == nullptr) return reject(401, "unknown key", R"({"code":"400003","msg":"KC-API-KEY not exists"})");
    const std::string timestamp = header("KC-API-TIMESTAMP");
    if (header("KC-API-SIGN") != base64_hmac(account->secret, timestamp + "GET" + target)) {
        return reject(401, "bad signature", R"({"code":"400005","msg":"Signature verification failed"})");
    }
    // The passphrase is expected as its base64 HMAC under the account's secret, not as plain text,
    // and the key version must be "2".
    if (header("KC-API-PASSPHRASE") != base64_hmac(account->secret, account->passphrase) || header("KC-API-KEY-VERSION") != "2") {
        return reject(401, "bad passphrase", R"({"code":"400004","msg":"Invalid KC-API-PASSPHRASE"})");
    }
    if (!fresh(parse_ms(timestamp))) {
        return reject(401, "stale timestamp", R"({"code":"400002","msg":"KC-API-TIMESTAMP Invalid"})");
    }
    if (path == "/api/v1/account-overview") {
        // The name is looked up exactly as given, and a currency without a balance is answered
        // with zeros, not an error.
        const std::string currency = param("currency").value_or("XBT");
        const auto& futures = wallet("kucoin-futures");
        auto found = futures.find(currency);
        const SimBalance b = found == futures.end() ? SimBalance{} : found->second;
        // These amounts are plain JSON numbers, unlike the quoted strings in the other answers.
        return json_answer(
            200, fmt::format(R"({{"code":"200000","data":{{"currency":"{}","accountEquity":{},"availableBalance":{}}}}})",
                             currency, b.free + b.used, b.free));
    }
    const std::string type = param("type").value_or("");
    std::string rows;
    // Only "margin" selects the margin wallet; other types read the trade wallet, and each row
    // repeats the type that was asked for.
    for (const auto& [asset, b] : wallet(type == "margin" ? "kucoin-margin" : "kucoin")) {
        if (!rows.empty()) rows += ',';
        rows += fmt::format(R"({{"id":"1","currency":"{}","type":"{}","balance":{},"available":{},"holds":{}}})", asset, type,
                            amount(b.free + b.used), amount(b.free), amount(b.used));
    }
    return json_answer(200, fmt::format(R"({{"code":"200000","data":[{}]}})", rows));
}

}  // namespace orvane::tools
