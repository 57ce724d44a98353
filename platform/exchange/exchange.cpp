// Index
//   [common]   error texts, scrubbing, numbers, clocks, the rate limit, the origin check
//   [answers]  where each exchange writes the outcome of a call, and which codes refuse the key
//   [client]   the request cycle every exchange shares
//   [binance]  spot, margin, USD-M and COIN-M futures: query signed with hex HMAC-SHA256
//   [bybit]    unified account: headers signed with hex HMAC-SHA256
//   [okx]      trading account: headers signed with base64 HMAC-SHA256, passphrase
//   [kucoin]   spot/margin accounts and the futures account: base64 HMAC-SHA256, signed passphrase
//   [factory]
#include "platform/exchange/exchange.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/json/record.hpp"
#include "platform/net/url.hpp"
#include "platform/time/time.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace platform::exchange {

namespace {

using json::Value;

// ---------------------------------------------------------------------------------------------
// [common]

constexpr std::string_view kRecvWindow = "5000";
// Slots 100 ms apart allow about ten requests a second for each exchange id.
constexpr auto kMinRequestInterval = std::chrono::milliseconds(100);

Error make_error(ErrorKind kind, std::string message) { return Error{kind, std::move(message)}; }

using platform::time::now_ms;

// "2024-01-31T09:08:57.715Z"
std::string iso_timestamp_ms(std::int64_t ms) {
    // Splits the milliseconds in two: 1706692137715 gives 1706692137 whole seconds for the
    // calendar fields and 715 for the fraction.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // std::tm counts years from 1900 and months from 0, so 124 and 0 print as 2024 and 01. The
    // padding keeps the text at a fixed width.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                       utc.tm_min, utc.tm_sec, ms % 1000);
}

// The 32-byte MAC becomes 64 hex digits.
std::string hex_hmac(std::string_view key, std::string_view data) { return crypto::to_hex(crypto::hmac_sha256(key, data)); }

// Encodes the 32 raw bytes of the MAC, not their hex text, which gives 44 characters. The two
// forms are not interchangeable: each exchange checks the one its own client sends.
std::string base64_hmac(std::string_view key, std::string_view data) {
    return crypto::base64_encode(crypto::hmac_sha256(key, data));
}

// Exchanges write amounts as numbers or as decimal texts.
std::optional<double> number_of(const Value* value) {
    // Accepting null lets callers pass the result of a field lookup straight in; an absent field
    // then reads as no amount rather than as zero.
    if (value == nullptr) return std::nullopt;
    if (const auto* n = value->as_number()) return n->as_double();
    if (const auto* s = value->as_string()) {
        double out = 0.0;
        const char* end = s->data() + s->size();
        auto [ptr, ec] = std::from_chars(s->data(), end, out);
        // The whole text must be a number: "12.5" is read, while "12.5 USDT" and an empty text
        // give no amount. from_chars ignores the locale, so the decimal point is a dot on every
        // machine.
        if (ec != std::errc() || ptr != end) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// Returns a string as it stands and a number in its JSON text, so a code or asset name compares
// the same in either form. Absent fields and other kinds of value become an empty text, which
// callers treat as "not there".
std::string text_of(const Value* value) {
    if (value == nullptr) return {};
    if (const auto* s = value->as_string()) return *s;
    if (value->is_number()) return json::to_text(*value);
    return {};
}

// Adds to what the asset already holds, because one asset may appear in several rows or accounts:
// 1.5 and then 2 give 3.5. A missing amount creates no entry, whereas an explicit zero does, so a
// reader of the map can tell unknown from nothing.
void add_amount(std::map<std::string, double>& map, const std::string& asset, std::optional<double> amount) {
    if (amount) map[asset] += *amount;
}

// An origin the key may travel to: https anywhere, plain http only to this machine.
bool origin_allowed(std::string_view origin) {
    if (origin.starts_with("https://")) return true;
    if (!origin.starts_with("http://")) return false;
    std::string_view rest = origin.substr(7);
    rest = rest.substr(0, rest.find('/'));
    std::string_view host = rest;
    // An IPv6 address contains colons itself, so it ends at the closing bracket and not at the
    // first colon: "[::1]:8080" gives "::1". Without a closing bracket the origin is refused.
    if (host.starts_with("[")) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(1, close - 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    // An address, not a prefix: "127.0.0.1.example" is a name anywhere.
    return platform::net::is_loopback_host(host);
}

// Requests to one exchange keep a minimum distance across the whole process, whichever desk
// or client sends them.
void wait_for_rate_limit(const std::string& id) {
    // Function-level statics make the schedule common to all clients in the process; the mutex
    // guards the map and the slots in it.
    static std::mutex mutex;
    static std::unordered_map<std::string, std::chrono::steady_clock::time_point> next_allowed;
    std::chrono::steady_clock::time_point start;
    {
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        auto& slot = next_allowed[id];
        // A new id starts with the clock's epoch as its slot, so its first request goes at once.
        // Later callers each reserve the next free slot: three arriving together at time 0 get 0,
        // 100 and 200 ms.
        start = std::max(now, slot);
        slot = start + kMinRequestInterval;
    }
    // Sleeps after the lock is released, so a waiting request does not hold up other callers while
    // they reserve their slots or go to another exchange.
    std::this_thread::sleep_until(start);
}

// ---------------------------------------------------------------------------------------------
// [answers]

// Where an exchange writes a call's outcome in its answers, and which codes say that the key
// itself was refused (unknown, not permitted, badly signed) rather than the call.
struct AnswerCodes {
    // The fields are views, so a table must be built from text that outlives it, such as the
    // literals below.
    std::string_view code_field;
    std::string_view message_field;
    bool numeric = false;        // a code that does not read as a number is no code
    bool needs_message = false;  // a code without a message is no code
    // The code of success; where there is none, a code below zero or an HTTP error status fails.
    std::string_view success_code;
    // answer_error calls this without a null check, so each table must supply a function.
    bool (*refuses_key)(std::string_view code) = nullptr;
};

// Compares whole texts, so a minus sign or a leading zero counts.
template <std::size_t N>
constexpr bool is_one_of(std::string_view code, const std::array<std::string_view, N>& codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Key unknown or not allowed, bad signature, key format, unauthorised.
constexpr AnswerCodes kBinanceAnswers{
    "code", "msg", false, true, "", [](std::string_view code) {
        return is_one_of(code, std::array<std::string_view, 5>{"-2015", "-2014", "-1022", "-2008", "-1002"});
    }};
// Invalid key, bad signature, expired or not permitted key.
constexpr AnswerCodes kBybitAnswers{
    "retCode", "retMsg", true, false, "0", [](std::string_view code) {
        return is_one_of(code, std::array<std::string_view, 4>{"10003", "10004", "10005", "33004"});
    }};
// 501xx: key, signature, timestamp and passphrase checks.
constexpr AnswerCodes kOkxAnswers{"code", "msg", false,
                                  false,  "0",   [](std::string_view code) { return code.starts_with("501"); }};
// 400001-400007: missing or unknown key, bad passphrase, signature, timestamp or IP.
constexpr AnswerCodes kKucoinAnswers{
    "code", "msg", false, false, "200000", [](std::string_view code) {
    return code.size() == 6 && code.starts_with("40000"); }};

// ---------------------------------------------------------------------------------------------
// [client]

class ClientBase : public Client {
public:
    // The transport is used without a null check later on; create_client turns a null one away
    // before a client is built.
    ClientBase(std::string id, ClientOptions options, std::shared_ptr<HttpTransport> transport)
        : id_(std::move(id)), options_(std::move(options)), transport_(std::move(transport)) {}

    std::string_view id() const override { return id_; }

    // Runs one balance query from start to finish: settle the account type, check the origin and
    // the credentials, let the subclass build the signed request, wait for a slot, send, then
    // judge the answer before the subclass reads it. Each step returns its own error and ends the
    // call; nothing is retried.
    tl::expected<BalanceResponse, Error> fetch_balance(std::optional<std::string> type,
                                                       std::optional<std::string> asset) override {
        // The caller's type wins over the configured one, and that over the exchange's own
        // default.
        const std::string chosen = type ? *type : options_.default_type.value_or(default_type());
        // Checked before the request is built, so a refused origin costs no signature and no
        // network traffic. Only a configured base_url needs it, since the built-in hosts are all
        // https.
        if (options_.base_url && !origin_allowed(*options_.base_url)) {
            return tl::unexpected(make_error(ErrorKind::exchange,
                                             fmt::format("{} refuses to send API credentials to {}", id_, *options_.base_url)));
        }
        if (options_.api_key.empty() || options_.secret.empty()) {
            return tl::unexpected(make_error(ErrorKind::authentication, fmt::format("{} requires an API key and secret", id_)));
        }
        // Only the KuCoin futures request uses the asset; the other clients ignore it and return
        // every asset in the answer.
        auto request = balance_request(chosen, asset.value_or("USDT"));
        if (!request) return tl::unexpected(scrubbed(std::move(request).error()));
        request->timeout = options_.timeout;
        if (options_.enable_rate_limit) wait_for_rate_limit(id_);
        auto response = transport_->send(*request);
        if (!response) {
            // A transport may quote the URL, whose query can hold a signature.
            std::string text = response.error();
            // Replaces each quoted copy of the full URL by its path alone, which drops the host
            // and the query. The search resumes at the replacement, and the text shrinks each
            // time, so the loop ends.
            for (auto at = text.find(request->url); at != std::string::npos; at = text.find(request->url, at)) {
                text.replace(at, request->url.size(), path_of(request->url));
            }
            return tl::unexpected(
                scrubbed(make_error(ErrorKind::network, fmt::format("{} GET {} failed: {}", id_, path_of(request->url), text))));
        }
        auto body = json::from_text<Value>(response->body);
        if (!body) {
            // A 401 or 403 points to the credentials even when the body is not JSON, for instance
            // an HTML page from a proxy.
            const ErrorKind kind =
                response->status == 401 || response->status == 403 ? ErrorKind::authentication : ErrorKind::exchange;
            return tl::unexpected(
                scrubbed(make_error(kind, fmt::format("{} answered HTTP {} with no readable body", id_, response->status))));
        }
        // The exchange's own error is looked at before the HTTP status, because its code and
        // message say more than the number. The status check below then catches failures whose
        // body holds no recognised error.
        if (auto failed = answer_error(response->status, *body)) return tl::unexpected(scrubbed(std::move(*failed)));
        if (response->status < 200 || response->status > 299) {
            // This text holds only the id and the status, so it needs no scrubbing.
            return tl::unexpected(make_error(ErrorKind::exchange, fmt::format("{} answered HTTP {}", id_, response->status)));
        }
        auto balances = read_balances(*body);
        if (!balances) return tl::unexpected(scrubbed(std::move(balances).error()));
        return balances;
    }

protected:
    // Used when neither the caller nor the options name a type; clients bound to futures accounts
    // override it.
    virtual std::string default_type() const { return "spot"; }
    // Builds the complete signed request without sending it, or says why it cannot. It runs before
    // read_balances in the same call, so a subclass may note here which form of answer to expect.
    virtual tl::expected<HttpRequest, Error> balance_request(const std::string& type, const std::string& asset) = 0;
    // Where the exchange writes a call's outcome in its answers.
    virtual const AnswerCodes& answer_codes() const = 0;
    // Called only with a 2xx answer in which answer_error found no error. An empty list of assets
    // is a valid result; a body without the expected structure is an error.
    virtual tl::expected<BalanceResponse, Error> read_balances(const Value& body) = 0;

    // The exchange's own error in an answer, if it holds one.
    std::optional<Error> answer_error(int status, const Value& body) const {
        const AnswerCodes& codes = answer_codes();
        const Value* code_value = body.find(codes.code_field);
        // With a numeric table, a code that is not a number becomes empty and so counts as absent.
        // The comparison itself still uses the text, not the parsed number.
        const std::string code =
            codes.numeric ? (number_of(code_value) ? text_of(code_value) : std::string()) : text_of(code_value);
        if (code.empty() || (codes.needs_message && body.find(codes.message_field) == nullptr)) {
            // With no usable code only the HTTP status is left to judge by: 401 and 403 blame the
            // key, and anything else is left to the status check in fetch_balance.
            if (status == 401 || status == 403) return rejected(fmt::format("answered HTTP {}", status));
            return std::nullopt;
        }
        if (!codes.success_code.empty() && code == codes.success_code) return std::nullopt;
        const std::string message = text_of(body.find(codes.message_field));
        // Any code other than success that comes with a 401 counts as a refused key, even one that
        // refuses_key does not list.
        if (codes.refuses_key(code) || status == 401) return rejected(message);
        // Applies to tables without a success code: under HTTP 200 a code of 0 or 200 passes,
        // while -1021 fails. The same 200 under HTTP 400 also fails. A code that is not a number
        // reads as 0 here.
        if (codes.success_code.empty() && status < 400 && number_of(code_value).value_or(0.0) >= 0) return std::nullopt;
        return failed(message);
    }

    std::string origin(std::string_view live, std::string_view sandbox) const {
        if (options_.base_url) return std::string(platform::net::trim_trailing_slashes(*options_.base_url));
        return std::string(options_.sandbox ? sandbox : live);
    }

    Error unsupported(std::string what) const { return make_error(ErrorKind::not_supported, fmt::format("{} {}", id_, what)); }
    Error rejected(std::string message) const {
        return make_error(ErrorKind::authentication, fmt::format("{} {}", id_, message));
    }
    Error failed(std::string message) const { return make_error(ErrorKind::exchange, fmt::format("{} {}", id_, message)); }
    Error malformed() const { return failed("answered with a balance it did not recognise"); }

    // Secrets never reach an error text, whatever an exchange or the transport echoes back.
    Error scrubbed(Error error) const {
        // The views point into options_, which stays untouched while the error's own copy of the
        // message is edited.
        std::vector<std::string_view> secrets = {options_.secret, options_.api_key};
        if (options_.password) secrets.push_back(*options_.password);
        for (std::string_view secret : secrets) {
            // The length limit also makes the loop below end. Each hit of at least four characters
            // is replaced by three, so the text shrinks every time; an empty secret would match at
            // the same place forever. Very short values would also blot out ordinary words.
            if (secret.size() < 4) continue;
            for (auto at = error.message.find(secret); at != std::string::npos; at = error.message.find(secret, at)) {
                error.message.replace(at, secret.size(), "***");
            }
        }
        return error;
    }

    static std::string path_of(std::string_view url) {
        auto scheme = url.find("://");
        auto path = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
        if (path == std::string_view::npos) return "/";
        // Without a "?" the length comes out huge, and substr cuts it at the end of the text.
        return std::string(url.substr(path, url.find('?', path) - path));
    }

    std::string id_;
    ClientOptions options_;
    std::shared_ptr<HttpTransport> transport_;
};

// ---------------------------------------------------------------------------------------------
// [binance]

class BinanceClient final : public ClientBase {
public:
    // The family is fixed when the client is created. For usdm and coinm it settles the endpoint
    // whatever type is asked for; only spot lets the type choose.
    enum class Family { spot, usdm, coinm };
    BinanceClient(std::string id, Family family, ClientOptions options, std::shared_ptr<HttpTransport> transport)
        : ClientBase(std::move(id), std::move(options), std::move(transport)), family_(family) {}

protected:
    std::string default_type() const override { return family_ == Family::spot ? "spot" : "future"; }

    // Picks host, path and answer shape together, then signs. A new endpoint must set all three,
    // because read_balances relies on shape_ to know which fields to look for.
    tl::expected<HttpRequest, Error> balance_request(const std::string& type, const std::string&) override {
        std::string host;
        if (family_ == Family::coinm) {
            host = origin("https://dapi.binance.com", "https://testnet.binancefuture.com");
            path_ = "/dapi/v1/balance";
            shape_ = Shape::futures;
        } else if (family_ == Family::usdm || type == "future" || type == "swap") {
            // Reached by the USD-M client for every type, and by the spot client when asked for
            // "future" or "swap".
            host = origin("https://fapi.binance.com", "https://testnet.binancefuture.com");
            path_ = "/fapi/v2/balance";
            shape_ = Shape::futures;
        } else if (type == "spot") {
            host = origin("https://api.binance.com", "https://testnet.binance.vision");
            path_ = "/api/v3/account";
            shape_ = Shape::spot;
        } else if (type == "margin") {
            // With a base_url set, the request goes there and the sandbox flag no longer matters,
            // so only the built-in hosts are refused.
            if (options_.sandbox && !options_.base_url) return tl::unexpected(unsupported("has no margin test network"));
            // The live host stands in both places because the sandbox case has been turned away
            // above, unless base_url is set, which origin prefers anyway.
            host = origin("https://api.binance.com", "https://api.binance.com");
            path_ = "/sapi/v1/margin/account";
            shape_ = Shape::margin;
        } else {
            return tl::unexpected(unsupported(fmt::format("has no balance of type {}", type)));
        }
        const std::string query = fmt::format("timestamp={}&recvWindow={}", now_ms(), kRecvWindow);
        HttpRequest request;
        // The signature covers the query exactly as sent, so the same string is used for both and
        // the signature is appended last. Formatting or reordering the query a second time would
        // make the two differ.
        request.url = fmt::format("{}{}?{}&signature={}", host, path_, query, hex_hmac(options_.secret, query));
        request.headers = {{"X-MBX-APIKEY", options_.api_key}};
        return request;
    }

    const AnswerCodes& answer_codes() const override { return kBinanceAnswers; }

    // One loop serves three answer shapes by swapping the field names. Spot and margin rows give
    // free and locked, from which the total is computed; futures rows give total and available,
    // from which the used part is computed.
    tl::expected<BalanceResponse, Error> read_balances(const Value& body) override {
        BalanceResponse out;
        const Array* rows = nullptr;
        std::string_view asset_key = "asset";
        std::string_view free_key = "free";
        std::string_view total_key;
        std::string_view used_key = "locked";
        switch (shape_) {
            case Shape::spot: rows = array_at(body, "balances"); break;
            case Shape::margin: rows = array_at(body, "userAssets"); break;
            case Shape::futures:
                // The futures answer is the array itself, not an object with an array inside.
                rows = body.as_array();
                free_key = "availableBalance";
                total_key = "balance";
                used_key = {};
                break;
        }
        if (rows == nullptr) return tl::unexpected(malformed());
        for (const Value& row : *rows) {
            const std::string asset = text_of(row.find(asset_key));
            // A row without an asset name cannot be filed under anything and is skipped; the rest
            // of the answer still counts.
            if (asset.empty()) continue;
            const auto free = number_of(row.find(free_key));
            add_amount(out.free, asset, free);
            if (!total_key.empty()) {
                const auto total = number_of(row.find(total_key));
                add_amount(out.total, asset, total);
                // A balance of 100 with 60 available gives 40 used. If either is missing, no used
                // amount is recorded instead of a wrong one.
                if (free && total) add_amount(out.used, asset, *total - *free);
            } else {
                const auto used = number_of(row.find(used_key));
                add_amount(out.used, asset, used);
                // Free 1.5 and locked 0.5 give a total of 2. A missing locked amount counts as
                // zero in the total but makes no entry in used.
                if (free) add_amount(out.total, asset, *free + used.value_or(0.0));
            }
        }
        return out;
    }

private:
    using Array = json::Array;
    enum class Shape { spot, margin, futures };
    // Gives null both for a missing field and for one that is not an array, so the caller needs a
    // single check. The array belongs to the body and is valid only as long as that is.
    static const Array* array_at(const Value& body, std::string_view key) {
        const Value* value = body.find(key);
        return value != nullptr ? value->as_array() : nullptr;
    }

    Family family_;
    std::string path_;
    // Carries the choice made in balance_request over to read_balances; every branch that yields a
    // request sets it again.
    Shape shape_ = Shape::spot;
};

// ---------------------------------------------------------------------------------------------
// [bybit]

class BybitClient final : public ClientBase {
public:
    using ClientBase::ClientBase;

protected:
    tl::expected<HttpRequest, Error> balance_request(const std::string& type, const std::string&) override {
        // The type is only checked, not sent: all three names read the same unified account.
        if (type != "spot" && type != "swap" && type != "margin") {
            return tl::unexpected(unsupported(fmt::format("has no balance of type {}", type)));
        }
        // Taken once and kept as text, because the header and the signed text must carry the same
        // timestamp.
        const std::string timestamp = std::to_string(now_ms());
        const std::string query = "accountType=UNIFIED";
        HttpRequest request;
        request.url = fmt::format("{}/v5/account/wallet-balance?{}",
                                  origin("https://api.bybit.com", "https://api-testnet.bybit.com"), query);
        // The signed text is timestamp, API key, receive window and query joined without
        // separators, such as "1706692137715", the key, "5000" and "accountType=UNIFIED". The
        // order matters, and each part must equal what is sent in the headers and the URL.
        request.headers = {
            {"X-BAPI-API-KEY", options_.api_key},
            {"X-BAPI-TIMESTAMP", timestamp},
            {"X-BAPI-RECV-WINDOW", std::string(kRecvWindow)},
            {"X-BAPI-SIGN", hex_hmac(options_.secret, timestamp + options_.api_key + std::string(kRecvWindow) + query)},
        };
        return request;
    }

    const AnswerCodes& answer_codes() const override { return kBybitAnswers; }

    tl::expected<BalanceResponse, Error> read_balances(const Value& body) override {
        const Value* result = body.find("result");
        const Value* list = result != nullptr ? result->find("list") : nullptr;
        if (list == nullptr || list->as_array() == nullptr) return tl::unexpected(malformed());
        BalanceResponse out;
        for (const Value& account : *list->as_array()) {
            const Value* coins = account.find("coin");
            // An account without a coin list is passed over, whereas a missing outer list makes
            // the whole answer malformed.
            if (coins == nullptr || coins->as_array() == nullptr) continue;
            for (const Value& coin : *coins->as_array()) {
                // The name "coin" occurs on two levels: the account's array, and the asset name
                // inside each of its rows.
                const std::string asset = text_of(coin.find("coin"));
                const auto wallet = number_of(coin.find("walletBalance"));
                if (asset.empty() || !wallet) continue;
                // A missing locked amount counts as zero, so used always gets an entry here. A
                // wallet balance of 10 with 2.5 locked gives 7.5 free.
                const double locked = number_of(coin.find("locked")).value_or(0.0);
                add_amount(out.total, asset, *wallet);
                add_amount(out.used, asset, locked);
                add_amount(out.free, asset, *wallet - locked);
            }
        }
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// [okx]

class OkxClient final : public ClientBase {
public:
    using ClientBase::ClientBase;

protected:
    tl::expected<HttpRequest, Error> balance_request(const std::string& type, const std::string&) override {
        // As with Bybit, the type is only checked; every accepted name leads to the same request.
        if (type != "spot" && type != "margin" && type != "swap" && type != "future") {
            return tl::unexpected(unsupported(fmt::format("has no balance of type {}", type)));
        }
        // fetch_balance checks only the key and the secret, so the passphrase is checked here. Its
        // absence is reported as an authentication error too.
        if (!options_.password || options_.password->empty()) {
            return tl::unexpected(rejected("requires the API key's passphrase"));
        }
        const std::string path = "/api/v5/account/balance";
        const std::string timestamp = iso_timestamp_ms(now_ms());
        HttpRequest request;
        // Live and demo trading share one host; the extra header set below tells them apart.
        request.url = origin("https://www.okx.com", "https://www.okx.com") + path;
        // The signature covers the timestamp, the method and the path without the host. The method
        // is written out, so it must match the one the transport uses.
        request.headers = {
            {"OK-ACCESS-KEY", options_.api_key},
            {"OK-ACCESS-SIGN", base64_hmac(options_.secret, timestamp + "GET" + path)},
            {"OK-ACCESS-TIMESTAMP", timestamp},
            {"OK-ACCESS-PASSPHRASE", *options_.password},
        };
        if (options_.sandbox) request.headers.emplace_back("x-simulated-trading", "1");
        return request;
    }

    const AnswerCodes& answer_codes() const override { return kOkxAnswers; }

    // Takes all three amounts from the answer and derives none, so a missing field leaves that
    // asset out of the one map only. Accounts holding the same currency are added together.
    tl::expected<BalanceResponse, Error> read_balances(const Value& body) override {
        const Value* data = body.find("data");
        if (data == nullptr || data->as_array() == nullptr) return tl::unexpected(malformed());
        BalanceResponse out;
        for (const Value& account : *data->as_array()) {
            const Value* details = account.find("details");
            if (details == nullptr || details->as_array() == nullptr) continue;
            for (const Value& row : *details->as_array()) {
                const std::string asset = text_of(row.find("ccy"));
                if (asset.empty()) continue;
                add_amount(out.free, asset, number_of(row.find("availBal")));
                add_amount(out.used, asset, number_of(row.find("frozenBal")));
                add_amount(out.total, asset, number_of(row.find("eq")));
            }
        }
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// [kucoin]

class KucoinClient final : public ClientBase {
public:
    KucoinClient(std::string id, bool futures, ClientOptions options, std::shared_ptr<HttpTransport> transport)
        : ClientBase(std::move(id), std::move(options), std::move(transport)), futures_(futures) {}

protected:
    std::string default_type() const override { return futures_ ? "swap" : "spot"; }

    tl::expected<HttpRequest, Error> balance_request(const std::string& type, const std::string& asset) override {
        // This check lets the code below name the live host in both places: a sandbox request gets
        // past it only with a base_url, which replaces the host.
        if (options_.sandbox && !options_.base_url) return tl::unexpected(unsupported("has no test network"));
        if (!options_.password || options_.password->empty()) {
            return tl::unexpected(rejected("requires the API key's passphrase"));
        }
        std::string host;
        std::string path;
        // The futures client ignores the type and asks about a single currency, the asset given to
        // fetch_balance or USDT.
        if (futures_) {
            host = origin("https://api-futures.kucoin.com", "https://api-futures.kucoin.com");
            // The asset is encoded before signing, because the signature must cover the path and
            // query in the form in which they are sent.
            path = "/api/v1/account-overview?currency=" + platform::net::percent_encode(asset);
        } else if (type == "spot" || type == "margin") {
            host = origin("https://api.kucoin.com", "https://api.kucoin.com");
            path = type == "spot" ? "/api/v1/accounts?type=trade" : "/api/v1/accounts?type=margin";
        } else {
            return tl::unexpected(unsupported(fmt::format("has no balance of type {}; use kucoinfutures", type)));
        }
        const std::string timestamp = std::to_string(now_ms());
        HttpRequest request;
        request.url = host + path;
        // The signed path includes the query, unlike the host. The passphrase is not sent as it is
        // but as its own HMAC under the secret, which is the form that key version 2 expects.
        request.headers = {
            {"KC-API-KEY", options_.api_key}, {"KC-API-SIGN", base64_hmac(options_.secret, timestamp + "GET" + path)},
            {"KC-API-TIMESTAMP", timestamp},  {"KC-API-PASSPHRASE", base64_hmac(options_.secret, *options_.password)},
            {"KC-API-KEY-VERSION", "2"},
        };
        return request;
    }

    const AnswerCodes& answer_codes() const override { return kKucoinAnswers; }

    tl::expected<BalanceResponse, Error> read_balances(const Value& body) override {
        const Value* data = body.find("data");
        if (data == nullptr) return tl::unexpected(malformed());
        BalanceResponse out;
        // The futures answer describes one account in a single object, while the spot and margin
        // answer is an array of accounts.
        if (futures_) {
            const std::string asset = text_of(data->find("currency"));
            const auto free = number_of(data->find("availableBalance"));
            const auto total = number_of(data->find("accountEquity"));
            // With only one account in the answer, a missing currency leaves nothing to report, so
            // it is an error here and not a skipped row.
            if (asset.empty()) return tl::unexpected(malformed());
            add_amount(out.free, asset, free);
            add_amount(out.total, asset, total);
            // An equity of 120 with 90 available gives 30 used; it is left out unless both are
            // known.
            if (free && total) add_amount(out.used, asset, *total - *free);
            return out;
        }
        if (data->as_array() == nullptr) return tl::unexpected(malformed());
        for (const Value& row : *data->as_array()) {
            const std::string asset = text_of(row.find("currency"));
            if (asset.empty()) continue;
            add_amount(out.free, asset, number_of(row.find("available")));
            add_amount(out.used, asset, number_of(row.find("holds")));
            // The total is the exchange's own balance figure, not the sum of the two amounts
            // above.
            add_amount(out.total, asset, number_of(row.find("balance")));
        }
        return out;
    }

private:
    // Fixed at construction, so the request and the reading of its answer always agree on the
    // account kind.
    bool futures_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [factory]

std::string Error::display_text() const {
    switch (kind) {
        case ErrorKind::authentication: return "AuthenticationError: " + message;
        case ErrorKind::network: return "NetworkError: " + message;
        case ErrorKind::not_supported: return "NotSupported: " + message;
        // Leaves the switch for the shared ending, which also gives any value outside the
        // enumeration a text.
        case ErrorKind::exchange: break;
    }
    return "ExchangeError: " + message;
}

// Holds the same seven ids that create_client handles; a new exchange has to be added in both
// places. The match is exact and case-sensitive.
bool is_known_exchange(std::string_view id) {
    static constexpr std::string_view known[] = {"okx",         "bybit",        "kucoin",       "binance",
                                                 "binanceusdm", "binancecoinm", "kucoinfutures"};
    return std::find(std::begin(known), std::end(known), id) != std::end(known);
}

// Returns null for a missing transport as well as for an unknown id, so the caller must check the
// result before using it.
std::unique_ptr<Client> create_client(std::string_view id, ClientOptions options, std::shared_ptr<HttpTransport> transport) {
    if (!transport) return nullptr;
    // The client keeps its own copy of the id, since the view may not outlive this call.
    const std::string name(id);
    using Family = BinanceClient::Family;
    // Each branch returns, so options and transport are moved from at most once.
    if (id == "binance") return std::make_unique<BinanceClient>(name, Family::spot, std::move(options), std::move(transport));
    if (id == "binanceusdm") return std::make_unique<BinanceClient>(name, Family::usdm, std::move(options), std::move(transport));
    if (id == "binancecoinm")
        return std::make_unique<BinanceClient>(name, Family::coinm, std::move(options), std::move(transport));
    if (id == "bybit") return std::make_unique<BybitClient>(name, std::move(options), std::move(transport));
    if (id == "okx") return std::make_unique<OkxClient>(name, std::move(options), std::move(transport));
    if (id == "kucoin") return std::make_unique<KucoinClient>(name, false, std::move(options), std::move(transport));
    if (id == "kucoinfutures") return std::make_unique<KucoinClient>(name, true, std::move(options), std::move(transport));
    return nullptr;
}

}  // namespace platform::exchange
