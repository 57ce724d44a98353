#include "exchange-sim/exchange_sim.hpp"

#include "platform/crypto/crypto.hpp"

#include <fmt/format.h>
#include <httplib.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace orvane::tools {

namespace {

constexpr std::int64_t kAllowedSkewMs = 30'000;

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return static_cast<std::int64_t>(::timegm(&utc)) * 1000 + millis;
}

bool fresh(std::optional<std::int64_t> ms) { return ms && std::llabs(*ms - now_ms()) <= kAllowedSkewMs; }

std::string hex_hmac(const std::string& key, const std::string& data) {
    return platform::crypto::to_hex(platform::crypto::hmac_sha256(key, data));
}
std::string base64_hmac(const std::string& key, const std::string& data) {
    return platform::crypto::base64_encode(platform::crypto::hmac_sha256(key, data));
}

std::string amount(double value) { return fmt::format("\"{}\"", value); }

}  // namespace

ExchangeSim::ExchangeSim() : server_(std::make_unique<httplib::Server>()) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
    for (const char* path : {"/api/v3/account", "/sapi/v1/margin/account", "/fapi/v2/balance", "/dapi/v1/balance",
                             "/v5/account/wallet-balance", "/api/v5/account/balance", "/api/v1/accounts",
                             "/api/v1/account-overview"}) {
        server_->Get(path, handler);
    }
}

ExchangeSim::~ExchangeSim() { stop(); }

tl::expected<int, std::string> ExchangeSim::start(int port) {
    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0) return tl::unexpected(std::string("exchange-sim: cannot listen on 127.0.0.1"));
    // The socket listens from the bind on: connections made before the loop runs wait in its
    // backlog.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return port_;
}

void ExchangeSim::stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string ExchangeSim::base_url() const { return fmt::format("http://127.0.0.1:{}", port_); }

void ExchangeSim::add_account(SimAccount account) {
    std::lock_guard lock(mutex_);
    accounts_.push_back(std::move(account));
}

void ExchangeSim::set_balance(const std::string& wallet, const std::string& asset, SimBalance balance) {
    std::lock_guard lock(mutex_);
    wallets_[wallet][asset] = balance;
}

void ExchangeSim::fail_next(int status, std::string body) {
    std::lock_guard lock(mutex_);
    next_failure_ = std::pair{status, std::move(body)};
}

void ExchangeSim::set_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

std::vector<ExchangeSim::Seen> ExchangeSim::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::string ExchangeSim::last_rejection() const {
    std::lock_guard lock(mutex_);
    return last_rejection_;
}

void ExchangeSim::handle(const httplib::Request& request, httplib::Response& response) {
    std::chrono::milliseconds delay{0};
    std::optional<std::pair<int, std::string>> failure;
    {
        std::lock_guard lock(mutex_);
        Seen seen{request.target, {}};
        for (const auto& [name, value] : request.headers) seen.headers[name] = value;
        seen_.push_back(std::move(seen));
        delay = delay_;
        failure = std::exchange(next_failure_, std::nullopt);
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    if (failure) {
        response.status = failure->first;
        response.set_content(failure->second, "application/json");
        return;
    }
    answer(request, response);
}

void ExchangeSim::answer(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    const std::string& path = request.path;
    const std::string target = request.target;
    const auto query_at = target.find('?');
    const std::string query = query_at == std::string::npos ? "" : target.substr(query_at + 1);
    auto header = [&](const char* name) { return request.get_header_value(name); };
    auto find_account = [&](const std::string& key) -> const SimAccount* {
        for (const auto& account : accounts_) {
            if (account.api_key == key) return &account;
        }
        return nullptr;
    };
    auto reject = [&](int status, std::string reason, std::string body) {
        last_rejection_ = std::move(reason);
        response.status = status;
        response.set_content(std::move(body), "application/json");
    };
    auto wallet = [&](const std::string& name) -> const std::map<std::string, SimBalance>& {
        static const std::map<std::string, SimBalance> empty;
        auto found = wallets_.find(name);
        return found == wallets_.end() ? empty : found->second;
    };

    // ---- binance: the query carries timestamp and signature, the key is a header.
    if (path == "/api/v3/account" || path == "/sapi/v1/margin/account" || path == "/fapi/v2/balance" ||
        path == "/dapi/v1/balance") {
        const SimAccount* account = find_account(header("X-MBX-APIKEY"));
        if (account == nullptr) {
            return reject(401, "unknown key", R"({"code":-2015,"msg":"Invalid API-key, IP, or permissions for action."})");
        }
        const auto signature_at = query.rfind("&signature=");
        const std::string signed_part = signature_at == std::string::npos ? query : query.substr(0, signature_at);
        const std::string signature = signature_at == std::string::npos ? "" : query.substr(signature_at + 11);
        if (signature != hex_hmac(account->secret, signed_part)) {
            return reject(400, "bad signature", R"({"code":-1022,"msg":"Signature for this request is not valid."})");
        }
        if (!request.has_param("timestamp") || !fresh(parse_ms(request.get_param_value("timestamp")))) {
            return reject(400, "stale timestamp",
                          R"({"code":-1021,"msg":"Timestamp for this request is outside of the recvWindow."})");
        }
        std::string rows;
        if (path == "/fapi/v2/balance" || path == "/dapi/v1/balance") {
            for (const auto& [asset, b] : wallet(path == "/fapi/v2/balance" ? "binance-usdm" : "binance-coinm")) {
                if (!rows.empty()) rows += ',';
                rows += fmt::format(R"({{"accountAlias":"sim","asset":"{}","balance":{},"availableBalance":{}}})", asset,
                                    amount(b.free + b.used), amount(b.free));
            }
            response.set_content("[" + rows + "]", "application/json");
            return;
        }
        const bool margin = path == "/sapi/v1/margin/account";
        for (const auto& [asset, b] : wallet(margin ? "binance-margin" : "binance")) {
            if (!rows.empty()) rows += ',';
            rows += fmt::format(R"({{"asset":"{}","free":{},"locked":{}}})", asset, amount(b.free), amount(b.used));
        }
        response.set_content(margin ? fmt::format(R"({{"tradeEnabled":true,"userAssets":[{}]}})", rows)
                                    : fmt::format(R"({{"canTrade":true,"balances":[{}]}})", rows),
                             "application/json");
        return;
    }

    // ---- bybit: everything in headers, signed over timestamp, key, window and query.
    if (path == "/v5/account/wallet-balance") {
        const SimAccount* account = find_account(header("X-BAPI-API-KEY"));
        if (account == nullptr) {
            return reject(401, "unknown key", R"({"retCode":10003,"retMsg":"API key is invalid.","result":{}})");
        }
        const std::string timestamp = header("X-BAPI-TIMESTAMP");
        const std::string window = header("X-BAPI-RECV-WINDOW");
        if (header("X-BAPI-SIGN") != hex_hmac(account->secret, timestamp + account->api_key + window + query)) {
            return reject(401, "bad signature", R"({"retCode":10004,"retMsg":"error sign!","result":{}})");
        }
        if (!fresh(parse_ms(timestamp))) {
            return reject(200, "stale timestamp", R"({"retCode":10002,"retMsg":"invalid request, please check your server timestamp","result":{}})");
        }
        std::string coins;
        for (const auto& [asset, b] : wallet("bybit")) {
            if (!coins.empty()) coins += ',';
            coins += fmt::format(R"({{"coin":"{}","walletBalance":{},"locked":{}}})", asset, amount(b.free + b.used),
                                 amount(b.used));
        }
        response.set_content(
            fmt::format(R"({{"retCode":0,"retMsg":"OK","result":{{"list":[{{"accountType":"UNIFIED","coin":[{}]}}]}}}})",
                        coins),
            "application/json");
        return;
    }

    // ---- okx: signed over ISO timestamp, method and path; the passphrase in the clear.
    if (path == "/api/v5/account/balance") {
        const SimAccount* account = find_account(header("OK-ACCESS-KEY"));
        if (account == nullptr) {
            return reject(401, "unknown key", R"({"code":"50111","msg":"Invalid OK-ACCESS-KEY","data":[]})");
        }
        const std::string timestamp = header("OK-ACCESS-TIMESTAMP");
        if (header("OK-ACCESS-SIGN") != base64_hmac(account->secret, timestamp + "GET" + target)) {
            return reject(401, "bad signature", R"({"code":"50113","msg":"Invalid Sign","data":[]})");
        }
        if (header("OK-ACCESS-PASSPHRASE") != account->passphrase) {
            return reject(401, "bad passphrase", R"({"code":"50105","msg":"Invalid OK-ACCESS-PASSPHRASE","data":[]})");
        }
        if (!fresh(parse_iso_ms(timestamp))) {
            return reject(401, "stale timestamp", R"({"code":"50102","msg":"Timestamp request expired","data":[]})");
        }
        std::string details;
        for (const auto& [asset, b] : wallet("okx")) {
            if (!details.empty()) details += ',';
            details += fmt::format(R"({{"ccy":"{}","availBal":{},"frozenBal":{},"eq":{}}})", asset, amount(b.free),
                                   amount(b.used), amount(b.free + b.used));
        }
        response.set_content(fmt::format(R"({{"code":"0","msg":"","data":[{{"details":[{}]}}]}})", details),
                             "application/json");
        return;
    }

    // ---- kucoin: signed over ms timestamp, method and path with query; signed passphrase.
    const SimAccount* account = find_account(header("KC-API-KEY"));
    if (account == nullptr) return reject(401, "unknown key", R"({"code":"400003","msg":"KC-API-KEY not exists"})");
    const std::string timestamp = header("KC-API-TIMESTAMP");
    if (header("KC-API-SIGN") != base64_hmac(account->secret, timestamp + "GET" + target)) {
        return reject(401, "bad signature", R"({"code":"400005","msg":"Signature verification failed"})");
    }
    if (header("KC-API-PASSPHRASE") != base64_hmac(account->secret, account->passphrase) ||
        header("KC-API-KEY-VERSION") != "2") {
        return reject(401, "bad passphrase", R"({"code":"400004","msg":"Invalid KC-API-PASSPHRASE"})");
    }
    if (!fresh(parse_ms(timestamp))) {
        return reject(401, "stale timestamp", R"({"code":"400002","msg":"KC-API-TIMESTAMP Invalid"})");
    }
    if (path == "/api/v1/account-overview") {
        const std::string currency = request.has_param("currency") ? request.get_param_value("currency") : "XBT";
        const auto& futures = wallet("kucoin-futures");
        auto found = futures.find(currency);
        const SimBalance b = found == futures.end() ? SimBalance{} : found->second;
        response.set_content(
            fmt::format(R"({{"code":"200000","data":{{"currency":"{}","accountEquity":{},"availableBalance":{}}}}})",
                        currency, b.free + b.used, b.free),
            "application/json");
        return;
    }
    const std::string type = request.has_param("type") ? request.get_param_value("type") : "";
    std::string rows;
    for (const auto& [asset, b] : wallet(type == "margin" ? "kucoin-margin" : "kucoin")) {
        if (!rows.empty()) rows += ',';
        rows += fmt::format(R"({{"id":"1","currency":"{}","type":"{}","balance":{},"available":{},"holds":{}}})", asset,
                            type, amount(b.free + b.used), amount(b.free), amount(b.used));
    }
    response.set_content(fmt::format(R"({{"code":"200000","data":[{}]}})", rows), "application/json");
}

}  // namespace orvane::tools
