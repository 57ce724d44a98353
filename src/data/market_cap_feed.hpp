// The market-capitalisation feed of one pane: the asset records of the service, the state
// shared between the pane and its task, the task that loads the list once and then follows the
// service's stream, and the treemap layout of the largest assets.
//
// Log target: orvane::components::ui::market_cap_panel (the pane's, whose task this is).
//
// Threads: the task runs on the runtime and only writes the shared feed, under its lock,
// counting every change in `version`; the pane reads on the UI thread. `cancel` stops the task
// at its next wait.
#pragma once

#include "platform/json/json.hpp"
#include "platform/runtime/cancellation.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data {

// Figures stay text as the service sends them; `figure_value` reads them.
struct MarketCapAsset {
    std::string id;
    std::string rank;
    std::string symbol;
    std::string name;
    std::string market_cap_usd;
    std::string price_usd;
    std::string volume_usd_24hr;
    std::optional<std::string> change_percent_24hr;

    bool operator==(const MarketCapAsset&) const = default;
};

struct MarketCapWsMessage {
    std::string type;  // "snapshot" for a whole list; anything else is an update
    std::vector<MarketCapAsset> data;
};

inline auto json_schema(platform::json::tag<MarketCapAsset>) {
    namespace json = platform::json;
    return json::record<MarketCapAsset>(
        "MarketCapAsset", json::defaulted("id", &MarketCapAsset::id), json::defaulted("rank", &MarketCapAsset::rank),
        json::defaulted("symbol", &MarketCapAsset::symbol), json::defaulted("name", &MarketCapAsset::name),
        json::defaulted("marketCapUsd", &MarketCapAsset::market_cap_usd), json::defaulted("priceUsd", &MarketCapAsset::price_usd),
        json::defaulted("volumeUsd24Hr", &MarketCapAsset::volume_usd_24hr),
        json::optional("changePercent24Hr", &MarketCapAsset::change_percent_24hr));
}

inline auto json_schema(platform::json::tag<MarketCapWsMessage>) {
    namespace json = platform::json;
    return json::record<MarketCapWsMessage>("MarketCapWsMessage", json::defaulted("type", &MarketCapWsMessage::type),
                                            json::defaulted("data", &MarketCapWsMessage::data));
}

// A figure as a number: the decimal text read as a double; 0 when it does not read or is not
// finite.
double figure_value(std::string_view text);

// The order of the list the pane is given: the rank read as an unsigned decimal ("+" allowed),
// 9999 for any other text.
std::uint64_t market_cap_rank_key(const MarketCapAsset& asset);
// The treemap's size: the market cap as a number, 0 when it does not read as one.
double market_cap_size_key(const MarketCapAsset& asset);

// How the pane shows its assets.
enum class MarketCapMode : std::uint8_t { Treemap, Table };
inline constexpr std::size_t kMarketCapTableRows = 50;

// The assets whose symbol or name contains `query` (both lower-cased; empty matches all), in list
// order; at most 50 in table mode.
std::vector<MarketCapAsset> filter_market_cap_assets(const std::vector<MarketCapAsset>& assets, std::string_view query,
                                                     MarketCapMode mode);

// Shared by one pane and its task.
struct MarketCapFeed {
    std::mutex mutex;  // guards `assets`
    std::vector<MarketCapAsset> assets;
    std::atomic<std::uint64_t> version{0};  // advanced after every change of `assets`
    platform::runtime::CancellationToken cancel;

    std::vector<MarketCapAsset> copy_assets() {
        std::lock_guard lock(mutex);
        return assets;
    }
};

// ORVANE_CAP_URL when set and not blank (verbatim), else "<base>/api/market-caps?limit=50" from
// the REST base address; none without one.
std::optional<std::string> market_cap_rest_url();
// ORVANE_CAP_WS_URL likewise, else the REST base with ws/wss and "/ws/market-caps"; none when
// the base is empty.
std::optional<std::string> market_cap_ws_url();

// Applies one stream message: a snapshot replaces the list, an update merges by id and orders
// by rank.
void apply_market_cap_message(MarketCapFeed& feed, MarketCapWsMessage message);

struct MarketCapStreamOptions {
    std::chrono::milliseconds reconnect_delay{3000};
    std::chrono::milliseconds rest_timeout{5000};
    // Longest silence on the stream before it counts as lost.
    std::chrono::milliseconds read_timeout{120'000};
    std::string ca_file;  // PEM roots to trust instead of the system's (tests)
};

// The feed task: one REST load, then the stream, reconnecting after a pause, until `cancel`.
platform::runtime::Awaitable<void> run_market_cap_stream(std::shared_ptr<MarketCapFeed> feed, MarketCapStreamOptions options);
// (Not a default argument: g++ 12 destroys a coroutine's default arguments twice.)
platform::runtime::Awaitable<void> run_market_cap_stream(std::shared_ptr<MarketCapFeed> feed);
// The feed task on the process-wide runtime.
platform::runtime::JoinHandle<void> spawn_market_cap_stream(std::shared_ptr<MarketCapFeed> feed);

// "$1.50T", "$2.35B", "$2.5M", else "$" and the whole value.
std::string format_usd_compact(double value);

// One tile of the treemap, in pixels from the area's top-left corner.
struct TreemapTile {
    MarketCapAsset asset;
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

// The squarified treemap of the 20 largest assets by market cap (those above 0) in an area of
// `width` by `height` pixels; no tiles when either is 4 or less.
std::vector<TreemapTile> squarify_treemap(const std::vector<MarketCapAsset>& assets, float width, float height);

}  // namespace orvane::data
