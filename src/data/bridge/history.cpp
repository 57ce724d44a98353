// Candle history over REST with its process-wide answer cache, the requests under way that
// callers of one key share, and the one-time session refresh; and the gateway's addresses.
#include "src/data/bridge/bridge.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/log/log.hpp"
#include "platform/net/status.hpp"
#include "platform/net/url.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/runtime/mpsc_await.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/ascii.hpp"
#include "platform/time/time.hpp"
#include "src/data/candle_feed.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace orvane::data {

namespace {

namespace rt = platform::runtime;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kHistoryCacheLimit = 200;
constexpr auto kHistoryTtl = std::chrono::seconds(300);
constexpr auto kHistoryTtlWithEnd = std::chrono::seconds(15);
constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

using HistoryAnswer = tl::expected<HistoryPage, std::string>;
using SharedHistoryAnswer = std::shared_ptr<const HistoryAnswer>;

struct HistoryReply {
    tl::expected<std::vector<OhlcvCandle>, std::string> answer;
    std::string key;
};

// What a waiter gets when its flight ends without landing: the request threw, and the flight's
// landing let the waiters' channels close as the task unwound.
constexpr std::string_view kFlightDropped = "history request ended without an answer";

// Where a call past the cache stands in the bar of its timeframe.
struct BarMoment {
    std::int64_t bar = 0;  // the open of the bar
    // Whether the page it asks for must hold the closed bar's final values: the call comes once
    // the bar has settled, or is a reload that waited for that.
    bool settled = false;
};

// One history request under way. Each caller that waits for it has a channel of its own, so one
// that goes away (a cancelled task) takes nothing from the others.
struct HistoryFlight {
    std::uint64_t serial = 0;  // the order it was sent in
    bool fresh = false;
    BarMoment sent;  // for a fresh request, when it was sent
    std::vector<rt::mpsc::Sender<SharedHistoryAnswer>> waiters;

    // A fresh call wants a page sent after its bar opened, and once the bar had settled when it
    // wants the closed bar's final values: it takes only a fresh request of the same bar, and a
    // settled one if it is settled itself. A page asked for before the bar settled may precede
    // the service's last word on the closed bar; one asked for after it serves either call.
    // Any other call takes any answer of its key, as it would take the cache's.
    bool answers(bool fresh_caller, const BarMoment& caller) const {
        return !fresh_caller || (fresh && sent.bar == caller.bar && (sent.settled || !caller.settled));
    }
};

// The answers kept, and the requests under way of every key, oldest first: a call joins the
// newest. Several are under way for a key only when a fresh call could not join the newest. One
// mutex, never held across a request.
struct SharedHistoryCache {
    std::mutex mutex;
    HistoryCache entries;
    std::unordered_map<std::string, std::vector<std::shared_ptr<HistoryFlight>>> flights;
    std::uint64_t flights_sent = 0;
};

SharedHistoryCache& history_cache() {
    static SharedHistoryCache cache;
    return cache;
}

using platform::text::trim_ascii;

std::string user_key(const std::optional<std::string>& token) {
    if (!token) return "anonymous";
    return platform::crypto::to_hex(platform::crypto::sha256(*token));
}

std::optional<std::string> stored_access_token(const GatewayServices& services) {
    if (!services.sessions) return std::nullopt;
    auto session = services.sessions->load();
    if (!session || session->access_token.empty()) return std::nullopt;
    return session->access_token;
}

std::string failure_message(const platform::net::HttpResponse& response) {
    auto body = json::parse(response.body);
    if (body) {
        if (const json::Object* object = body->as_object()) {
            if (const json::Value* message = object->find("message"); message && message->as_string()) {
                return *message->as_string();
            }
        }
    }
    return "Market data request failed";
}

// A missing field of the refreshed session comes from the stored one.
AuthSession refreshed_session(const AuthResponse& answer, const AuthSession& stored, std::string access_token) {
    AuthSession next = stored;
    next.access_token = std::move(access_token);
    const AuthResponseSession* nested = answer.session ? &*answer.session : nullptr;
    const AuthResponseSessionUser* user = nested && nested->user ? &*nested->user : nullptr;
    if (answer.refresh_token) next.refresh_token = *answer.refresh_token;
    else if (nested && nested->refresh_token) next.refresh_token = *nested->refresh_token;
    if (answer.expires_at) next.expires_at = answer.expires_at;
    else if (nested && nested->expires_at) next.expires_at = nested->expires_at;
    if (answer.user_id) next.user_id = *answer.user_id;
    else if (user && user->id) next.user_id = *user->id;
    if (answer.email) next.email = *answer.email;
    else if (user && user->email) next.email = *user->email;
    const json::Object* metadata = user && user->user_metadata ? user->user_metadata->as_object() : nullptr;
    auto metadata_text = [metadata](std::initializer_list<std::string_view> keys) -> std::optional<std::string> {
        if (!metadata) return std::nullopt;
        for (auto key : keys) {
            if (const json::Value* v = metadata->find(key); v && v->as_string()) return *v->as_string();
        }
        return std::nullopt;
    };
    if (answer.name) next.name = answer.name;
    else if (auto name = metadata_text({"name", "full_name"})) next.name = std::move(name);
    if (answer.avatar_url) next.avatar_url = answer.avatar_url;
    else if (auto avatar = metadata_text({"avatar_url"})) next.avatar_url = std::move(avatar);
    return next;
}

// The stored session refreshed through the service; the new access token, or none.
boost::asio::awaitable<std::optional<std::string>> refresh_session(const BridgeConfig& config, const GatewayServices& services) {
    platform::log::warn(kBridgeLog, "gateway: OHLCV history returned 401 — attempting session refresh");
    if (!services.sessions) co_return std::nullopt;
    auto stored = services.sessions->load();
    if (!stored) co_return std::nullopt;

    const std::string_view base = platform::net::trim_trailing_slashes(trim_ascii(config.base_url));
    const std::string origin(base.empty() ? std::string_view(services.default_service_origin) : base);

    platform::net::HttpTransportOptions options;
    options.ca_file = services.ca_file;
    platform::net::HttpTransport client(std::move(options));
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = origin + "/api/auth/refresh";
    request.headers = {{"Origin", origin}, {"Referer", origin + "/"}, {"Content-Type", "application/json"}};
    request.body = RefreshRequest{stored->refresh_token}.body();
    request.timeout = services.refresh_timeout;
    request.carries_secret = true;
    auto answer = co_await client.send(std::move(request));
    if (!answer) {
        platform::log::warn(kBridgeLog, "gateway: session refresh request failed: {}", answer.error().message);
        co_return std::nullopt;
    }
    if (answer->status < 200 || answer->status > 299) {
        platform::log::warn(kBridgeLog, "gateway: session refresh returned HTTP {}", platform::net::status_text(answer->status));
        co_return std::nullopt;
    }
    auto auth = AuthResponse::deserialize(answer->body);
    if (!auth) {
        platform::log::warn(kBridgeLog, "gateway: session refresh response parse error: {}", auth.error().to_string());
        co_return std::nullopt;
    }
    if (!auth->success) {
        platform::log::warn(kBridgeLog, "gateway: session refresh rejected: {}", auth->error.value_or("unknown error"));
        co_return std::nullopt;
    }
    std::optional<std::string> token = auth->access_token;
    if (!token && auth->session) token = auth->session->access_token;
    if (!token) co_return std::nullopt;

    AuthSession next = refreshed_session(*auth, *stored, *token);
    if (auto saved = services.sessions->save(next)) {
        platform::log::info(kBridgeLog, "gateway: session refreshed and persisted");
    } else {
        platform::log::warn(kBridgeLog, "gateway: refreshed session could not be persisted: {}", saved.error());
    }
    co_return token;
}

// The bar a fresh request is sent in, on the clock the charts' candle lists roll to. A chart asks
// for the page again the settle delay after its list rolls into a new bar, so the charts of one
// market that saw the bar open all ask within it, each once it has settled. A window of seconds
// instead would let a request sent just before the bar opened answer a reload just after; and a
// request sent in the bar's first moments (a bridge that reconnected as it opened) may answer
// with the closed bar before the service settled it, which a reload must not take.
BarMoment bar_moment(const BridgeConfig& config, const GatewayServices& services, HistoryFreshness freshness) {
    const std::int64_t now = services.wall_clock_ms ? services.wall_clock_ms() : platform::time::unix_now_ms();
    const std::int64_t bar = bucket_start(now, candle_timeframe_ms(config.timeframe), config.timeframe);
    return {bar, freshness == HistoryFreshness::settled || now - bar >= kBarSettleDelay.count()};
}

// The request itself: one GET, and on a 401 one session refresh and the GET again. The answer is
// cached under the key of the token that got it.
boost::asio::awaitable<HistoryReply> request_history(BridgeConfig config, std::string url, std::optional<std::string> token,
                                                     GatewayServices services) {
    const auto failed = [](std::string text) { return HistoryReply{tl::unexpected(std::move(text)), {}}; };
    platform::log::debug(kBridgeLog, "gateway: GET {}", std::string_view(url).substr(0, url.find('?')));
    auto response = co_await gateway_get(url, token, config.base_url, services);
    if (!response) co_return failed(response.error().message);
    if (response->status == 401) {
        if (auto refreshed = co_await refresh_session(config, services)) {
            token = std::move(refreshed);
            response = co_await gateway_get(url, token, config.base_url, services);
            if (!response) co_return failed(response.error().message);
        }
    }
    if (response->status < 200 || response->status > 299) {
        co_return failed(fmt::format("OHLCV history fetch failed: HTTP {}: {}", platform::net::status_text(response->status),
                                     failure_message(*response)));
    }
    auto body = json::parse(response->body);
    if (!body) co_return failed(fmt::format("error decoding response body: {}", body.error().to_string()));
    co_return HistoryReply{read_history_candles(*body), user_key(token) + ":" + url};
}

// Keeps the answer of the request sent as `sent`, unless the cache holds one of a request of its
// key sent later: an answer that comes late (a slow service) is older than that one, and the
// closed bar in it may not yet have had its final values. Gives that newer entry, whose page the
// late request's waiters get instead of their own; null when the answer was kept.
const HistoryCacheEntry* store_history(HistoryCache& entries, const std::string& key, const std::vector<OhlcvCandle>& candles,
                                       std::optional<std::int64_t> until, std::uint64_t sent) {
    if (auto newer = entries.find(key); newer != entries.end() && newer->second.sent > sent) return &newer->second;
    if (entries.size() >= kHistoryCacheLimit) {
        auto earliest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second.expires_at < b.second.expires_at;
        });
        entries.erase(earliest);
    }
    entries.insert_or_assign(key, HistoryCacheEntry{candles, Clock::now() + (until ? kHistoryTtlWithEnd : kHistoryTtl), sent});
    return nullptr;
}

// Ends a flight. A list is cached and the flight leaves the map in one step under the lock, so a
// caller finds one or the other; then every waiter is sent the answer, or the newer page the
// cache holds when a later request of the key answered first. A flight whose request throws
// never lands: the landing's destructor, run as the task unwinds, takes it out of the map too,
// and its waiters see their channels close. (The http runtime is never torn down, and at
// exit its tasks are left as they are, so this is the only way the destructor finds a flight.)
// Waiters are woken after the lock is let go.
class FlightLanding {
public:
    using Waiters = std::vector<rt::mpsc::Sender<SharedHistoryAnswer>>;

    FlightLanding(std::string key, std::shared_ptr<HistoryFlight> flight) : key_(std::move(key)), flight_(std::move(flight)) {}
    FlightLanding(const FlightLanding&) = delete;
    FlightLanding& operator=(const FlightLanding&) = delete;
    ~FlightLanding() {
        if (!flight_) return;
        auto& cache = history_cache();
        Waiters dropped;  // released after the lock
        std::lock_guard lock(cache.mutex);
        dropped = leave(cache);
    }

    void land(HistoryReply reply, std::optional<std::int64_t> until) {
        SharedHistoryAnswer answer;
        Waiters waiters;
        {
            auto& cache = history_cache();
            std::lock_guard lock(cache.mutex);
            const HistoryCacheEntry* newer =
                reply.answer ? store_history(cache.entries, reply.key, *reply.answer, until, flight_->serial) : nullptr;
            HistoryAnswer page = newer          ? HistoryAnswer(HistoryPage{newer->candles, newer->sent})
                                 : reply.answer ? HistoryAnswer(HistoryPage{std::move(*reply.answer), flight_->serial})
                                                : HistoryAnswer(tl::unexpected(std::move(reply.answer.error())));
            answer = std::make_shared<const HistoryAnswer>(std::move(page));
            waiters = leave(cache);
        }
        for (const auto& waiter : waiters) (void)waiter.try_send(answer);
    }

private:
    // The caller holds the cache's lock.
    Waiters leave(SharedHistoryCache& cache) {
        if (auto it = cache.flights.find(key_); it != cache.flights.end()) {
            std::erase(it->second, flight_);
            if (it->second.empty()) cache.flights.erase(it);
        }
        Waiters waiters = std::move(flight_->waiters);
        flight_.reset();
        return waiters;
    }

    std::string key_;
    std::shared_ptr<HistoryFlight> flight_;
};

// The flight's request as a task of its own: the caller that started it may go away (a closed
// pane drops its task) while others wait for its answer.
rt::Awaitable<void> answer_flight(std::string key, std::shared_ptr<HistoryFlight> flight, BridgeConfig config,
                                  std::optional<std::int64_t> until, GatewayServices services, std::string url,
                                  std::optional<std::string> token) {
    FlightLanding landing(std::move(key), std::move(flight));
    HistoryReply reply = co_await request_history(std::move(config), std::move(url), std::move(token), std::move(services));
    landing.land(std::move(reply), until);
}

}  // namespace

std::int64_t timeframe_millis(std::string_view timeframe) {
    constexpr std::int64_t fallback = 60'000;
    // The unit is the first letter; anything after it makes the text unreadable.
    std::size_t unit_at = 0;
    while (unit_at < timeframe.size()) {
        const unsigned char c = static_cast<unsigned char>(timeframe[unit_at]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80) break;
        ++unit_at;
    }
    if (unit_at == timeframe.size()) return fallback;
    const unsigned char lead = static_cast<unsigned char>(timeframe[unit_at]);
    // A character beyond ASCII is alphabetic as a whole: it is the unit and must end the text.
    std::size_t unit_len = 1;
    if (lead >= 0x80) {
        unit_len = platform::rope::utf8::char_offset(timeframe.substr(unit_at), 1);
    }
    if (unit_at + unit_len != timeframe.size()) return fallback;

    std::string_view count_text = timeframe.substr(0, unit_at);
    std::int64_t count = 1;
    if (!count_text.empty()) {
        std::string_view digits = count_text;
        if (digits.front() == '+') digits.remove_prefix(1);
        std::int64_t parsed = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
        const bool whole = !digits.empty() && !(digits.front() == '-' && count_text.front() == '+');
        if (whole && ec == std::errc() && end == digits.data() + digits.size()) count = parsed;
    }
    std::int64_t unit = 0;
    switch (lead) {
        case 's': unit = 1'000; break;
        case 'm': unit = 60'000; break;
        case 'h': unit = 3'600'000; break;
        case 'd': unit = 86'400'000; break;
        case 'w': unit = 604'800'000; break;
        case 'M': unit = 2'592'000'000; break;
        default: return fallback;
    }
    std::int64_t out = 0;
    if (__builtin_mul_overflow(count, unit, &out)) {
        return count > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}

std::string BridgeConfig::history_url(std::optional<std::int64_t> until) const {
    const std::string module = fmt::format("Chart \u00b7 {} ({})", symbol, timeframe);
    std::string url = fmt::format("{}/api/v1/ohlcv?exchange={}&symbol={}&timeframe={}&limit={}&module={}&source=native", base_url,
                                  platform::net::percent_encode(exchange), platform::net::percent_encode(symbol),
                                  platform::net::percent_encode(timeframe), lookback, platform::net::percent_encode(module));
    if (until) url += fmt::format("&until={}", *until);
    return url;
}

std::string gateway_ws_url(const BridgeConfig& config, const GatewayServices& services) {
    if (services.ws_url_variable) {
        if (auto variable = services.ws_url_variable()) return *variable;
    }
    const std::string_view base = platform::net::trim_trailing_slashes(trim_ascii(config.base_url));
    if (base.empty()) return {};
    if (base.starts_with("https://")) return fmt::format("wss://{}/ws", base.substr(8));
    if (base.starts_with("http://")) return fmt::format("ws://{}/ws", base.substr(7));
    if (base.find("://") != std::string_view::npos) return fmt::format("{}/ws", base);
    return fmt::format("wss://{}/ws", base);
}

boost::asio::awaitable<tl::expected<platform::net::HttpResponse, platform::net::HttpError>> gateway_get(
    std::string url, std::optional<std::string> token, std::string base_url, GatewayServices services) {
    platform::net::HttpTransportOptions options;
    options.ca_file = services.ca_file;
    platform::net::HttpTransport client(std::move(options));
    platform::net::HttpRequest request;
    request.url = std::move(url);
    request.headers = {{"User-Agent", std::string(kBrowserUserAgent)}, {"Origin", base_url}, {"Referer", base_url + "/"}};
    if (token) request.headers.push_back({"Authorization", "Bearer " + *token});
    request.timeout = services.history_timeout;
    co_return co_await client.send(std::move(request));
}

std::vector<OhlcvCandle> read_history_candles(const json::Value& answer) {
    std::vector<OhlcvCandle> out;
    const json::Object* object = answer.as_object();
    if (object) {
        if (const json::Value* klines = object->find("klines"); klines && klines->is_array()) {
            for (const json::Value& element : *klines->as_array()) {
                const json::Object* k = element.as_object();
                if (!k) continue;
                const json::Value* t = k->find("t");
                const json::Value* fields[5] = {k->find("o"), k->find("h"), k->find("l"), k->find("c"), k->find("v")};
                if (!t) continue;
                double values[5];
                bool usable = true;
                for (int i = 0; i < 5 && usable; ++i) {
                    auto v = fields[i] ? lenient_price(*fields[i]) : std::nullopt;
                    usable = v.has_value();
                    if (usable) values[i] = *v;
                }
                if (!usable) continue;
                std::int64_t ts = 0;
                if (lenient_open_time(*t)) {
                    auto in_calendar = lenient_candle_time(*t);
                    if (!in_calendar) continue;
                    ts = *in_calendar;
                }
                out.push_back({ts, values[0], values[1], values[2], values[3], values[4]});
            }
            return out;
        }
    }
    const json::Value* candidate = &answer;
    if (object) {
        if (const json::Value* data = object->find("data")) candidate = data;
        else if (const json::Value* candles = object->find("candles")) candidate = candles;
    }
    if (const json::Array* rows = candidate->as_array()) {
        for (const json::Value& row : *rows) {
            if (auto candle = candle_from_kline_row(row)) out.push_back(*candle);
        }
        if (!out.empty()) return out;
    }
    if (auto strict = read_candles(*candidate)) return std::move(*strict);
    return {};
}

void prune_expired_history_cache(HistoryCache& cache, Clock::time_point now) {
    std::erase_if(cache, [now](const auto& entry) { return entry.second.expires_at <= now; });
}

void clear_history_cache() {
    auto& cache = history_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

std::size_t history_waiters() {
    auto& cache = history_cache();
    std::lock_guard lock(cache.mutex);
    std::size_t n = 0;
    for (const auto& [key, flights] : cache.flights)
        for (const auto& flight : flights) n += flight->waiters.size();
    return n;
}

boost::asio::awaitable<tl::expected<std::vector<OhlcvCandle>, std::string>> GatewayBridge::fetch_history(
    BridgeConfig config, std::optional<std::int64_t> until, GatewayServices services, HistoryFreshness freshness) {
    auto page = co_await fetch_history_page(std::move(config), until, std::move(services), freshness);
    if (!page) co_return tl::unexpected(std::move(page.error()));
    co_return std::move(page->candles);
}

boost::asio::awaitable<tl::expected<HistoryPage, std::string>> GatewayBridge::fetch_history_page(
    BridgeConfig config, std::optional<std::int64_t> until, GatewayServices services, HistoryFreshness freshness) {
    if (trim_ascii(config.base_url).empty()) co_return tl::unexpected(std::string("No API service URL configured"));
    std::string url = config.history_url(until);
    std::optional<std::string> token = stored_access_token(services);
    if (!token) token = config.access_token;
    std::string key = user_key(token) + ":" + url;
    const bool fresh = freshness != HistoryFreshness::cached;
    const BarMoment moment = fresh ? bar_moment(config, services, freshness) : BarMoment{};

    auto [tx, rx] = rt::mpsc::channel<SharedHistoryAnswer>(1);
    std::shared_ptr<HistoryFlight> sent;
    {
        auto& cache = history_cache();
        std::lock_guard lock(cache.mutex);
        prune_expired_history_cache(cache.entries, Clock::now());
        if (auto hit = cache.entries.find(key); hit != cache.entries.end() && !fresh) {
            co_return HistoryPage{hit->second.candles, hit->second.sent};
        }
        auto& flights = cache.flights[key];
        if (flights.empty() || !flights.back()->answers(fresh, moment)) {
            sent = std::make_shared<HistoryFlight>();
            sent->serial = ++cache.flights_sent;
            sent->fresh = fresh;
            sent->sent = moment;
            flights.push_back(sent);
        }
        flights.back()->waiters.push_back(std::move(tx));
    }
    if (sent) {
        rt::http_runtime()
            .spawn(answer_flight(std::move(key), std::move(sent), std::move(config), until, std::move(services), std::move(url),
                                 std::move(token)))
            .detach();
    }
    auto answer = co_await rx.recv();
    if (!answer) co_return tl::unexpected(std::string(kFlightDropped));
    co_return **answer;
}

}  // namespace orvane::data
