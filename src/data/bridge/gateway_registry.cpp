/*
 * Keeps the exchange and symbol catalogues fetched over HTTP and answers with built-in defaults
 * until they are there. Getters copy state out under mutex_, while fetches run as detached
 * coroutines that hold a shared_ptr to the registry. Exchanges have one fetch under way at a time:
 * start_exchanges_fetch marks it and exchanges_settled ends it, starts a pending one or releases
 * the waiters. Symbols are kept per exchange under both the given and the normalised name, with
 * in-flight marks and a back-off after failures. Requests and callbacks run with the lock
 * released.
 */
#include "src/data/bridge/gateway_registry.hpp"

#include "platform/log/log.hpp"
#include "platform/net/http_transport.hpp"
#include "platform/net/status.hpp"
#include "platform/net/url.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/ascii.hpp"
#include "src/data/bridge/bridge.hpp"

#include <algorithm>
#include <utility>

// g++ 12 misreads the frame of a coroutine that awaits a request as freed by the wrong operator
// (a false positive of its inliner).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace orvane::data {

namespace {

constexpr std::string_view kGatewayRegistryLog = "orvane::data::gateway_registry";

// " Binance " and "binance" give the same key, so spellings share one back-off and, once loaded,
// one list.
std::string exchange_key(std::string_view exchange) { return platform::text::ascii_lower(platform::text::trim_ascii(exchange)); }

// Looks under the caller's spelling first, then under the normalised key. The iterator points into
// the map, so the caller must hold the lock while using it.
template <typename Map>
auto find_either(const Map& map, const std::string& given, const std::string& key) {
    auto it = map.find(given);
    return it != map.end() ? it : map.find(key);
}

std::vector<SymbolInfo> default_symbol_infos() {
    std::vector<SymbolInfo> out;
    for (const auto& pair : GatewayRegistry::default_symbol_pairs()) out.push_back(split_symbol_pair(pair));
    return out;
}

// Tells the failures apart for the log messages of the two fetches; all of them are handled alike
// otherwise.
enum class CatalogueStep { send, status, body };
struct CatalogueFailure {
    CatalogueStep step;
    std::string detail;
};

// One catalogue GET: the body of a 2xx answer, or which step failed and why.
boost::asio::awaitable<tl::expected<std::string, CatalogueFailure>> catalogue_get(GatewayServices services, std::string base,
                                                                                  std::string url,
                                                                                  std::optional<std::string> token) {
    // A token passed in wins over the stored session's. With neither, the request goes out without
    // an Authorization header.
    if (!token && services.sessions) {
        if (auto session = services.sessions->load(); session && !session->access_token.empty()) {
            token = session->access_token;
        }
    }
    platform::net::HttpTransportOptions options;
    options.ca_file = services.ca_file;
    platform::net::HttpTransport client(std::move(options));
    platform::net::HttpRequest request;
    request.url = std::move(url);
    request.headers = {{"Accept", "application/json"}, {"Origin", base}, {"Referer", base + "/"}};
    if (token) request.headers.push_back({"Authorization", "Bearer " + *token});
    // No answer may pin the loading flags for ever.
    request.timeout = services.catalogue_timeout;
    auto answer = co_await client.send(std::move(request));
    if (!answer) {
        // A body error means that the answer began but could not be read to its end; any other
        // transport error counts as a failure to send.
        const bool body_failed = answer.error().kind == platform::net::HttpError::Kind::body;
        co_return tl::unexpected(
            CatalogueFailure{body_failed ? CatalogueStep::body : CatalogueStep::send, std::move(answer.error().message)});
    }
    if (answer->status < 200 || answer->status > 299) {
        co_return tl::unexpected(CatalogueFailure{CatalogueStep::status, platform::net::status_text(answer->status)});
    }
    co_return std::move(answer->body);
}

}  // namespace

const std::vector<std::string>& GatewayRegistry::default_exchange_ids() {
    static const std::vector<std::string> ids = {"binance", "binanceusdm",   "binancecoinm",     "bybit",  "okx",
                                                 "kraken",  "krakenfutures", "coinbaseexchange", "kucoin", "kucoinfutures",
                                                 "mexc",    "htx",           "bitfinex",         "gemini"};
    return ids;
}

const std::vector<std::string>& GatewayRegistry::default_symbol_pairs() {
    static const std::vector<std::string> pairs = {"BTC/USDT", "ETH/USDT", "SOL/USDT",  "BNB/USDT",
                                                   "XRP/USDT", "ADA/USDT", "DOGE/USDT", "MATIC/USDT"};
    return pairs;
}

GatewayRegistry::GatewayRegistry(GatewayServices services) : services_(std::move(services)) {}

// The first fetch starts here and not in the constructor, because shared_from_this works only once
// a shared_ptr owns the registry.
std::shared_ptr<GatewayRegistry> GatewayRegistry::create(GatewayServices services) {
    auto registry = std::make_shared<GatewayRegistry>(std::move(services));
    registry->start_exchanges_fetch(std::nullopt);
    return registry;
}

// Built on first use, which C++ guarantees to happen once even when several threads arrive
// together. That first call also starts the exchanges fetch.
std::shared_ptr<GatewayRegistry> GatewayRegistry::global() {
    static const std::shared_ptr<GatewayRegistry> registry = create(GatewayServices::system());
    return registry;
}

std::vector<std::string> GatewayRegistry::exchanges() const {
    std::lock_guard lock(mutex_);
    return exchange_ids_.empty() ? default_exchange_ids() : exchange_ids_;
}

// Unlike exchanges(), never falls back to the defaults, so a caller can tell a fetched list from a
// built-in one. A fetched but empty list counts as not loaded.
std::optional<std::vector<std::string>> GatewayRegistry::loaded_exchanges() const {
    std::lock_guard lock(mutex_);
    if (!exchanges_loaded_ || exchange_ids_.empty()) return std::nullopt;
    return exchange_ids_;
}

std::vector<ExchangeInfo> GatewayRegistry::exchange_infos() const {
    {
        std::lock_guard lock(mutex_);
        if (!exchange_entries_.empty()) return exchange_entries_;
    }
    std::vector<ExchangeInfo> out;
    for (const auto& id : default_exchange_ids()) out.push_back(ExchangeInfo::from_id(id));
    return out;
}

// The caller must hold mutex_. Says no while a fetch runs under either name or while the back-off
// after a failure isn't due; an exchange that has never failed has no back-off entry and may be
// fetched.
bool GatewayRegistry::may_fetch_locked(const std::string& given, const std::string& key) const {
    if (symbols_in_flight_.contains(given) || symbols_in_flight_.contains(key)) return false;
    auto backoff = symbols_backoff_.find(key);
    return backoff == symbols_backoff_.end() || backoff->second.due();
}

// Never waits for the network: returns the fetched list when there is one, else the defaults, and
// may start a fetch whose result a later call will see. A fetched list that is empty also gives
// the defaults, but starts no new fetch, as ensure_symbols finds its entry.
std::vector<SymbolInfo> GatewayRegistry::symbols(std::string_view exchange) {
    const std::string given(exchange);
    const std::string key = exchange_key(exchange);
    {
        std::lock_guard lock(mutex_);
        auto found = find_either(symbols_by_exchange_, given, key);
        if (found != symbols_by_exchange_.end() && !found->second.empty()) return found->second;
        if (!may_fetch_locked(given, key)) return default_symbol_infos();
    }
    // Called with the lock released, since ensure_symbols takes it again and repeats the checks;
    // another thread may have started the fetch in between.
    ensure_symbols(exchange, std::nullopt);
    return default_symbol_infos();
}

std::vector<std::string> GatewayRegistry::symbols_for_picker(std::string_view exchange) {
    const std::string given(exchange);
    const std::string key = exchange_key(exchange);
    {
        std::lock_guard lock(mutex_);
        auto found = find_either(symbol_names_by_exchange_, given, key);
        if (found != symbol_names_by_exchange_.end() && !found->second.empty()) return found->second;
        if (!may_fetch_locked(given, key)) return default_symbol_pairs();
    }
    ensure_symbols(exchange, std::nullopt);
    return default_symbol_pairs();
}

// True also for a fetched list that is empty: it tells whether the answer has come, not whether it
// holds anything.
bool GatewayRegistry::has_symbols(std::string_view exchange) const {
    const std::string given(exchange);
    std::lock_guard lock(mutex_);
    return find_either(symbol_names_by_exchange_, given, exchange_key(exchange)) != symbol_names_by_exchange_.end();
}

bool GatewayRegistry::catalog_unavailable() const {
    std::lock_guard lock(mutex_);
    return exchanges_failed_;
}

// Grows by one whenever a fetched exchange list or symbol list is stored, so a caller can compare
// it with the last value seen to notice new data. Failed fetches don't change it.
std::uint64_t GatewayRegistry::catalog_revision() const {
    std::lock_guard lock(mutex_);
    return catalog_revision_;
}

void GatewayRegistry::ensure_symbols(std::string_view exchange, std::optional<std::string> token) {
    const std::string given(exchange);
    const std::string key = exchange_key(exchange);
    {
        std::lock_guard lock(mutex_);
        if (find_either(symbol_names_by_exchange_, given, key) != symbol_names_by_exchange_.end()) return;
        if (!may_fetch_locked(given, key)) return;
        // Both names are marked under the same lock as the check, so two callers can't both start
        // a fetch for one exchange. Each way out of fetch_symbols removes both marks.
        symbols_in_flight_.insert(given);
        symbols_in_flight_.insert(key);
    }
    spawn_symbols_fetch(given, std::move(token));
}

void GatewayRegistry::prefetch_all_symbols() {
    std::vector<std::string> ids;
    {
        std::lock_guard lock(mutex_);
        // Only fetched exchanges are covered: before the first list arrives this is empty and
        // nothing is started. The copy is needed because ensure_symbols locks for itself.
        ids = exchange_ids_;
    }
    for (const auto& id : ids) ensure_symbols(id, std::nullopt);
}

// Asks again for the symbols of each name held, even those already loaded, while the exchanges are
// fetched only if the address has changed or they were never loaded. The old lists stay in place
// until new ones replace them.
void GatewayRegistry::reload(std::optional<std::string> token) {
    std::vector<std::string> keys;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, names] : symbol_names_by_exchange_) keys.push_back(key);
    }
    start_exchanges_fetch(token);
    for (const auto& key : keys) refetch_symbols(key, token);
}

void GatewayRegistry::start_exchanges_fetch(std::optional<std::string> token) {
    // Exchanges loaded from another address than the one in force are not that service's.
    const std::string base = services_.rest_base_url ? services_.rest_base_url() : std::string();
    {
        std::lock_guard lock(mutex_);
        if (exchanges_loading_) {
            // A fetch from another address is under way: this one is asked once it has settled
            // (none, when the address is back at the one under way).
            if (base != exchanges_loading_base_) exchanges_again_ = Pending{base, std::move(token)};
            else exchanges_again_.reset();
            return;
        }
        // Already loaded from this address, so there is nothing to do. A failed first fetch leaves
        // exchanges_loaded_ false, and the next call tries again.
        if (exchanges_loaded_ && exchanges_base_ == base) return;
        exchanges_loading_ = true;
        exchanges_loading_base_ = base;
    }
    // Outside the lock, but exchanges_loading_ is already set, so a second caller arriving now
    // takes the branch above and starts nothing.
    spawn_exchanges_fetch(std::move(token));
}

void GatewayRegistry::spawn_exchanges_fetch(std::optional<std::string> token) {
    platform::runtime::http_runtime()
        .spawn([self = shared_from_this(), token = std::move(token)]() mutable {
            return fetch_exchanges(std::move(self), std::move(token));
        })
        .detach();
}

// Goes past the in-flight and back-off checks of ensure_symbols, so that a reload also reaches
// names that already have a list.
void GatewayRegistry::refetch_symbols(std::string_view exchange, std::optional<std::string> token) {
    spawn_symbols_fetch(std::string(exchange), std::move(token));
}

void GatewayRegistry::spawn_symbols_fetch(std::string exchange, std::optional<std::string> token) {
    platform::runtime::http_runtime()
        .spawn([self = shared_from_this(), exchange = std::move(exchange), token = std::move(token)]() mutable {
            return fetch_symbols(std::move(self), std::move(exchange), std::move(token));
        })
        .detach();
}

// Lifts the marks and records the failure under one lock; between the two, another caller would
// otherwise find the exchange free to fetch at once. The back-off is kept under the normalised key
// alone, where may_fetch_locked looks.
void GatewayRegistry::symbols_failed(const std::string& given, const std::string& key) {
    std::lock_guard lock(mutex_);
    symbols_in_flight_.erase(given);
    symbols_in_flight_.erase(key);
    symbols_backoff_[key].failed(services_.catalogue_retry_initial, services_.catalogue_retry_max);
}

// Runs `done` at once on the calling thread when no exchanges fetch is under way, else later on
// the thread that settles it. Checking and queueing under one lock keeps a fetch from settling in
// between and leaving the callback behind.
void GatewayRegistry::when_exchanges_settled(std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        if (exchanges_loading_) {
            exchanges_waiters_.push_back(std::move(done));
            return;
        }
    }
    done();
}

// Ends an exchanges fetch; `found` is empty when it failed and `base` is the address it really
// asked. Depending on the pending request, the answer is stored, dropped in favour of another
// fetch, or dropped because the held list is already the wanted one.
void GatewayRegistry::exchanges_settled(std::optional<std::pair<std::vector<std::string>, std::vector<ExchangeInfo>>> found,
                                        std::string base) {
    std::vector<std::function<void()>> waiters;
    std::optional<Pending> again;
    {
        std::lock_guard lock(mutex_);
        again = std::exchange(exchanges_again_, std::nullopt);
        // The coroutine reads the address itself when it starts, so it may already have asked the
        // pending one; a second fetch would then be a repeat.
        if (again && again->base == base) again.reset();
        // The exchanges held came from the pending address already: they stay, this answer is
        // another address's.
        const bool held_are_pending = again && exchanges_loaded_ && exchanges_base_ == again->base;
        if (held_are_pending) again.reset();
        if (again) {
            // The address moved while this fetch ran: the answer of the one in force is the one
            // kept and waited for.
            exchanges_loading_base_ = again->base;
        } else if (held_are_pending) {
            exchanges_loading_ = false;
            waiters.swap(exchanges_waiters_);
        } else {
            if (found) {
                exchange_ids_ = std::move(found->first);
                exchange_entries_ = std::move(found->second);
                exchanges_loaded_ = true;
                exchanges_base_ = std::move(base);
                ++catalog_revision_;
            }
            // A failure sets the flag but leaves an earlier list in place, so exchanges() can
            // still give real entries while catalog_unavailable() is true.
            exchanges_failed_ = !found;
            exchanges_loading_ = false;
            waiters.swap(exchanges_waiters_);
        }
    }
    if (again) spawn_exchanges_fetch(std::move(again->token));
    // Run from a local list with the lock released, so a callback may call back into the registry
    // or register itself again.
    for (auto& done : waiters) done();
}

boost::asio::awaitable<void> GatewayRegistry::fetch_exchanges(std::shared_ptr<GatewayRegistry> self,
                                                              std::optional<std::string> token) {
    const std::string base = self->services_.rest_base_url ? self->services_.rest_base_url() : std::string();
    if (platform::text::trim_ascii(base).empty()) {
        // No address is configured: settled as a failure at once, so that the loading flag is
        // cleared and the waiters are called. Each way out of this coroutine must settle for the
        // same reason.
        self->exchanges_settled(std::nullopt, base);
        co_return;
    }
    const std::string url = base + "/api/v1/exchanges";
    platform::log::info(kGatewayRegistryLog, "GatewayRegistry: fetching exchanges from API: {}", url);
    auto answer = co_await catalogue_get(self->services_, base, url, std::move(token));
    if (!answer) {
        const auto& [step, detail] = answer.error();
        if (step == CatalogueStep::send)
            platform::log::error(kGatewayRegistryLog, "GatewayRegistry: exchanges fetch error: {}", detail);
        else if (step == CatalogueStep::status)
            platform::log::error(kGatewayRegistryLog, "GatewayRegistry: exchanges HTTP {}", detail);
        else platform::log::error(kGatewayRegistryLog, "GatewayRegistry: failed to read exchanges response: {}", detail);
        self->exchanges_settled(std::nullopt, base);
        co_return;
    }
    auto entries = parse_exchanges_response(*answer);
    if (!entries) {
        platform::log::error(kGatewayRegistryLog, "GatewayRegistry: exchanges parse error: {}", entries.error().to_string());
        self->exchanges_settled(std::nullopt, base);
        co_return;
    }
    std::vector<std::string> ids;
    // The ids are copied out first, since the entries themselves are moved into the call below.
    for (const auto& entry : *entries) ids.push_back(entry.id);
    platform::log::info(kGatewayRegistryLog, "GatewayRegistry: {} exchanges loaded from Vandrel API", ids.size());
    self->exchanges_settled(std::make_pair(std::move(ids), std::move(*entries)), base);
}

boost::asio::awaitable<void> GatewayRegistry::fetch_symbols(std::shared_ptr<GatewayRegistry> self, std::string exchange,
                                                            std::optional<std::string> token) {
    const std::string base = self->services_.rest_base_url ? self->services_.rest_base_url() : std::string();
    const std::string key = exchange_key(exchange);
    if (platform::text::trim_ascii(base).empty()) {
        std::lock_guard lock(self->mutex_);
        // With no address nothing was asked, so the marks go without a back-off and the next call
        // may try again right away.
        self->symbols_in_flight_.erase(exchange);
        self->symbols_in_flight_.erase(key);
        co_return;
    }
    // The service is asked by the normalised key, percent-encoded because it comes from the
    // caller's text; the given spelling is used only for the log and the maps.
    const std::string url = base + "/api/v1/symbols?exchange=" + platform::net::percent_encode(key);
    platform::log::info(kGatewayRegistryLog, "GatewayRegistry: fetching symbols for {} from API: {}", exchange, url);
    auto answer = co_await catalogue_get(self->services_, base, url, std::move(token));
    if (!answer) {
        const auto& [step, detail] = answer.error();
        if (step == CatalogueStep::send)
            platform::log::error(kGatewayRegistryLog, "GatewayRegistry: symbols fetch error for {}: {}", exchange, detail);
        else if (step == CatalogueStep::status)
            platform::log::error(kGatewayRegistryLog, "GatewayRegistry: symbols HTTP {} for {}", detail, exchange);
        else
            platform::log::error(kGatewayRegistryLog, "GatewayRegistry: failed to read symbols response for {}: {}", exchange,
                                 detail);
        self->symbols_failed(exchange, key);
        co_return;
    }
    auto entries = parse_symbols_response(*answer);
    if (!entries) {
        platform::log::error(kGatewayRegistryLog, "GatewayRegistry: symbols parse error for {}: {}", exchange,
                             entries.error().to_string());
        self->symbols_failed(exchange, key);
        co_return;
    }
    std::vector<std::string> names;
    for (const auto& entry : *entries) names.push_back(entry.symbol);
    platform::log::info(kGatewayRegistryLog, "GatewayRegistry: {} symbols loaded for {}", names.size(), exchange);
    // Taken after the last co_await, so the coroutine never suspends while holding the mutex.
    std::lock_guard lock(self->mutex_);
    // Lists are stored and marks lifted under one lock, so no caller can see the exchange as
    // neither loaded nor in flight. When both names are equal, the second round just repeats the
    // first.
    for (const std::string& k : {exchange, key}) {
        self->symbol_names_by_exchange_.insert_or_assign(k, names);
        self->symbols_by_exchange_.insert_or_assign(k, *entries);
        self->symbols_in_flight_.erase(k);
    }
    // A success forgets earlier failures, so a later one starts again from no back-off entry.
    self->symbols_backoff_.erase(key);
    ++self->catalog_revision_;
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string_view> extra_timeframes(std::span<const std::string_view> full, std::span<const std::string_view> quick) {
    std::vector<std::string_view> out;
    for (auto tf : full) {
        if (std::find(quick.begin(), quick.end(), tf) == quick.end()) out.push_back(tf);
    }
    return out;
}

std::vector<std::string> split_symbol_parts(std::string_view symbol) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= symbol.size(); ++i) {
        // The end counts as a separator, which adds the last part, and is tested first so that no
        // character past the end is read. "BTC/USDT" is cut at 3 and 8 into "BTC" and "USDT";
        // "A--B" gives an empty middle part, and an empty symbol gives one empty part.
        if (i == symbol.size() || symbol[i] == '-' || symbol[i] == '/' || symbol[i] == '_') {
            parts.emplace_back(symbol.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::vector<std::string> symbol_picker_items(GatewayRegistry& registry, std::string_view exchange) {
    std::vector<std::string> out;
    // symbols() returns a list of its own, so its texts can be moved out without touching the
    // registry. The call may also start a fetch, and until that is done the picker shows the
    // defaults.
    for (auto& info : registry.symbols(exchange)) out.push_back(std::move(info.symbol));
    return out;
}

std::vector<std::pair<std::string, std::string>> exchange_picker_items(const GatewayRegistry& registry) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& info : registry.default_exchange_infos()) out.emplace_back(std::move(info.id), std::move(info.label));
    return out;
}

}  // namespace orvane::data
