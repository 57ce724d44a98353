// The process-wide catalogue of the exchanges the service offers and of each exchange's symbols,
// read by every exchange and symbol picker.
//
//   auto registry = GatewayRegistry::global();        // the first use starts the exchanges fetch
//   for (auto& id : registry->exchanges()) ...         // never waits: defaults until loaded
//   auto pairs = registry->symbols_for_picker("okx");  // starts the symbols fetch on a miss
//
// Reads answer at once from what is loaded, else from built-in defaults, and start the missing
// fetch in the background on the process-wide runtime. A fetch that failed for an exchange is
// not started again before a back-off (5 s, doubling to 60 s), so pickers that read on every
// frame cannot turn a refusing service into a request storm.
//
// Threads: every member may be called from any thread; one mutex guards the state, never held
// while a fetch runs or a task is spawned. Log target: orvane::data::gateway_registry.
#pragma once

#include "platform/runtime/fwd.hpp"
#include "src/data/bridge/gateway_services.hpp"
#include "src/data/market_records.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::data {

class GatewayRegistry : public std::enable_shared_from_this<GatewayRegistry> {
public:
    static const std::vector<std::string>& default_exchange_ids();
    static const std::vector<std::string>& default_symbol_pairs();

    // The program's registry, created (and its exchanges fetch started) on first use.
    static std::shared_ptr<GatewayRegistry> global();
    // A registry of its own with the given services; its exchanges fetch starts at once.
    static std::shared_ptr<GatewayRegistry> create(GatewayServices services);

    std::vector<std::string> exchanges() const;
    std::optional<std::vector<std::string>> loaded_exchanges() const;
    std::vector<ExchangeInfo> exchange_infos() const;
    std::vector<ExchangeInfo> default_exchange_infos() const { return exchange_infos(); }
    std::vector<SymbolInfo> symbols(std::string_view exchange);
    std::vector<std::string> symbols_for_picker(std::string_view exchange);
    bool has_symbols(std::string_view exchange) const;
    bool catalog_unavailable() const;
    // Moves on each time an exchange list or an exchange's symbols arrive: a reader that walks
    // the catalogue walks it again when this moved, and asks for nothing.
    std::uint64_t catalog_revision() const;
    // Whether the last fetch of the exchange catalogue failed (the same state).
    bool fetch_failed() const { return catalog_unavailable(); }

    // Calls `done` once when the exchanges fetch under way ends, loaded or failed, on the thread
    // that ends it; at once, on this thread, when none is under way.
    void when_exchanges_settled(std::function<void()> done);

    void ensure_symbols(std::string_view exchange, std::optional<std::string> token);
    void prefetch_all_symbols();
    // After the session restore and each sign-in: the exchanges again unless loaded from the
    // address in force, and every fetched exchange's symbols again.
    void reload(std::optional<std::string> token);
    void start_exchanges_fetch(std::optional<std::string> token);
    void refetch_symbols(std::string_view exchange, std::optional<std::string> token);

    static platform::runtime::Awaitable<void> fetch_exchanges(std::shared_ptr<GatewayRegistry> self,
                                                              std::optional<std::string> token);
    static platform::runtime::Awaitable<void> fetch_symbols(std::shared_ptr<GatewayRegistry> self, std::string exchange,
                                                            std::optional<std::string> token);

    explicit GatewayRegistry(GatewayServices services);

private:
    // Whether a read should start a symbols fetch now; the lock is held.
    bool may_fetch_locked(const std::string& given, const std::string& key) const;
    void symbols_failed(const std::string& given, const std::string& key);
    void spawn_symbols_fetch(std::string exchange, std::optional<std::string> token);
    void spawn_exchanges_fetch(std::optional<std::string> token);
    // Ends the exchanges fetch from `base`: stores what it found (none: it failed) and tells the
    // waiters, unless another address was asked for meanwhile: that is fetched first.
    void exchanges_settled(std::optional<std::pair<std::vector<std::string>, std::vector<ExchangeInfo>>> found,
                           std::string base);

    GatewayServices services_;
    mutable std::mutex mutex_;
    std::vector<std::string> exchange_ids_;
    std::vector<ExchangeInfo> exchange_entries_;
    std::map<std::string, std::vector<std::string>, std::less<>> symbol_names_by_exchange_;
    std::map<std::string, std::vector<SymbolInfo>, std::less<>> symbols_by_exchange_;
    std::set<std::string, std::less<>> symbols_in_flight_;
    std::map<std::string, RetryBackoff, std::less<>> symbols_backoff_;
    std::string exchanges_base_;          // the address the loaded exchanges came from
    std::string exchanges_loading_base_;  // the address the fetch under way asks
    // A reload of another address asked for while a fetch ran: started when the fetch settles.
    struct Pending {
        std::string base;
        std::optional<std::string> token;
    };
    std::optional<Pending> exchanges_again_;
    std::uint64_t catalog_revision_ = 0;
    bool exchanges_loaded_ = false;
    bool exchanges_loading_ = false;
    bool exchanges_failed_ = false;
    std::vector<std::function<void()>> exchanges_waiters_;
};

// The timeframes of the chart pane header.
inline constexpr std::string_view kHeaderTimeframes[] = {"1s", "1m", "3m", "5m",  "15m", "30m", "1h", "2h",
                                                         "4h", "6h", "8h", "12h", "1d",  "1w",  "1M"};
inline constexpr std::string_view kQuickTimeframes[] = {"1m", "5m", "15m", "1h", "4h", "1d"};

// The full list without the quick ones, in full-list order.
std::vector<std::string_view> extra_timeframes(std::span<const std::string_view> full, std::span<const std::string_view> quick);
// The pieces of a symbol split at every "-", "/" and "_" (empty pieces included).
std::vector<std::string> split_symbol_parts(std::string_view symbol);
// The symbol texts of an exchange's catalogue, in catalogue order.
std::vector<std::string> symbol_picker_items(GatewayRegistry& registry, std::string_view exchange);
// (id, label) of every exchange of the catalogue, in order.
std::vector<std::pair<std::string, std::string>> exchange_picker_items(const GatewayRegistry& registry);

}  // namespace orvane::data
