/*
 * Loads a list of assets over REST once, then keeps it current from a websocket, and lays the
 * largest ones out as a treemap. The task awaits the REST load before it opens the stream, so the
 * older list can't overwrite newer stream data. Both paths change the shared feed under its mutex
 * and advance `version` before releasing it, so a reader can watch the number and copy the list
 * when it moves. Filtering, formatting and layout work on the values passed in and need no lock.
 */
#include "src/data/market_cap_feed.hpp"

#include "platform/log/log.hpp"
#include "platform/net/http_transport.hpp"
#include "platform/net/url.hpp"
#include "platform/net/websocket.hpp"
#include "platform/os/environment.hpp"
#include "platform/runtime/cancellation_await.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/figure_text.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/settings/service_address.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

// g++ 12 misreads the frame of a coroutine that awaits a cancellable wait as freed by the wrong
// operator (a false positive of its inliner).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace orvane::data {

namespace {

namespace json = platform::json;
constexpr std::string_view kMarketCapFeedLog = "orvane::components::ui::market_cap_panel";

// Trimming serves only to detect a blank value. What is returned is the untrimmed text, and a
// blank variable counts as unset, so the callers fall back to the REST base address.
std::optional<std::string> environment_address(const char* name) {
    auto value = platform::os::env_text(name);
    if (!value || platform::text::trim(*value).empty()) return std::nullopt;
    return value;
}

// The version advances while the lock is still held and after the list is in place, so a reader
// that sees the new number and then locks finds this list or a later one.
void replace_assets(MarketCapFeed& feed, std::vector<MarketCapAsset> assets) {
    std::lock_guard lock(feed.mutex);
    feed.assets = std::move(assets);
    feed.version.fetch_add(1);
}

// The one REST load; a failure of any kind leaves the list as it was.
boost::asio::awaitable<void> fetch_market_caps(const std::string& url, MarketCapFeed& feed,
                                               const MarketCapStreamOptions& options) {
    platform::net::HttpTransportOptions client_options;
    client_options.ca_file = options.ca_file;
    const platform::net::HttpTransport client(std::move(client_options));
    platform::net::HttpRequest request;
    request.url = url;
    request.timeout = options.rest_timeout;
    auto answer = co_await client.send(std::move(request));
    if (!answer) co_return;
    auto body = json::parse(answer->body);
    // An answer that isn't an object with a "data" array ends the load quietly; the stream can
    // still fill the list later.
    if (!body || !body->is_object()) co_return;
    const auto* data = body->as_object()->find("data");
    if (data == nullptr || !data->is_array()) co_return;
    std::vector<MarketCapAsset> assets;
    for (const auto& element : *data->as_array()) {
        // Elements are read one by one, so a malformed asset is dropped alone and the others are
        // kept.
        if (auto asset = json::from_value<MarketCapAsset>(element)) assets.push_back(std::move(*asset));
    }
    // With no readable asset, the list and its version stay untouched.
    if (!assets.empty()) replace_assets(feed, std::move(assets));
}

// Reads one stream connection until it ends; false when cancelled.
boost::asio::awaitable<bool> read_market_cap_stream(platform::net::WebSocket& socket, MarketCapFeed& feed) {
    for (;;) {
        // The result has two layers: the outer one is empty when the token was cancelled, the
        // inner one holds either a message or the read error.
        auto next = co_await feed.cancel.run_until_cancelled(socket.read());
        if (!next) co_return false;
        auto& message = *next;
        // Every read error leaves the connection unusable, so it ends the connection like the
        // end of the stream does.
        if (!message) co_return true;
        if (message->kind != platform::net::WsMessage::Kind::text) continue;
        auto parsed = json::from_text<MarketCapWsMessage>(message->data);
        // A text that doesn't parse is dropped and reading goes on; it doesn't cost the
        // connection.
        if (parsed) apply_market_cap_message(feed, std::move(*parsed));
    }
}

}  // namespace

// The plus sign is removed by hand because from_chars rejects it. The whole text must be consumed,
// so "1e3" gives 1000 but "12 USD" gives 0, and the finite test turns "inf" and "nan" into 0.
double figure_value(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
    return value;
}

// Reading into an unsigned type rejects a minus sign, and an overflowing rank fails as well. Both
// get 9999, which places them behind the ranks below that number.
std::uint64_t market_cap_rank_key(const MarketCapAsset& asset) {
    std::string_view rank = asset.rank;
    if (!rank.empty() && rank.front() == '+') rank.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(rank.data(), rank.data() + rank.size(), value);
    if (rank.empty() || ec != std::errc() || end != rank.data() + rank.size()) return 9999;
    return value;
}

// A result of 0 or less keeps the asset out of the treemap.
double market_cap_size_key(const MarketCapAsset& asset) { return figure_value(asset.market_cap_usd); }

std::vector<MarketCapAsset> filter_market_cap_assets(const std::vector<MarketCapAsset>& assets, std::string_view query,
                                                     MarketCapMode mode) {
    // The limit counts matches, not assets looked at, so in table mode a match far down the list
    // is still found while fewer than 50 came before it.
    const std::size_t limit = mode == MarketCapMode::Table ? kMarketCapTableRows : assets.size();
    const std::string needle = platform::text::to_lower(query);
    std::vector<MarketCapAsset> matches;
    for (const auto& asset : assets) {
        if (matches.size() >= limit) break;
        if (needle.empty() || platform::text::to_lower(asset.symbol).find(needle) != std::string::npos ||
            platform::text::to_lower(asset.name).find(needle) != std::string::npos)
            matches.push_back(asset);
    }
    return matches;
}

std::optional<std::string> market_cap_rest_url() {
    // The override is used whole: no path or query is added to it.
    if (auto value = environment_address("ORVANE_CAP_URL")) return value;
    const std::string base = resolve_rest_base_url();
    if (platform::text::trim(base).empty()) return std::nullopt;
    return platform::net::join_url(base, "/api/market-caps?limit=50");
}

std::optional<std::string> market_cap_ws_url() {
    if (auto value = environment_address("ORVANE_CAP_WS_URL")) return value;
    const std::string rest = resolve_rest_base_url();
    // Trailing slashes go first so that the path appended below doesn't start with a double slash.
    const auto base = platform::net::trim_trailing_slashes(rest);
    if (base.empty()) return std::nullopt;
    // substr drops exactly the scheme, 8 characters here and 7 in the next case, and the websocket
    // scheme keeps the same choice of TLS or plain. A base that starts with neither is taken as a
    // bare host and gets wss.
    if (base.starts_with("https://")) return fmt::format("wss://{}/ws/market-caps", base.substr(8));
    if (base.starts_with("http://")) return fmt::format("ws://{}/ws/market-caps", base.substr(7));
    return fmt::format("wss://{}/ws/market-caps", base);
}

void apply_market_cap_message(MarketCapFeed& feed, MarketCapWsMessage message) {
    // A message without assets changes nothing, so even an empty snapshot can't blank the list.
    if (message.data.empty()) return;
    std::lock_guard lock(feed.mutex);
    if (message.type == "snapshot") {
        // A snapshot keeps the order in which the service sent it; the sort by rank belongs to
        // updates.
        feed.assets = std::move(message.data);
    } else {
        std::map<std::string, MarketCapAsset> by_id;
        // Indexing by id moves the assets out of the old list, which is replaced below under the
        // same lock. If the list held an id twice, the later entry wins.
        for (auto& asset : feed.assets) by_id.insert_or_assign(asset.id, std::move(asset));
        for (auto& incoming : message.data) {
            const auto it = by_id.find(incoming.id);
            // An unknown id is added whole. A second entry for it in the same message then finds
            // it here and is merged like any other update.
            if (it == by_id.end()) {
                by_id.emplace(incoming.id, std::move(incoming));
                continue;
            }
            auto& known = it->second;
            // An empty text means that the message carried no such figure, so the known one stays:
            // a price-only update leaves market cap and volume alone. Rank, symbol and name of a
            // known asset aren't touched.
            if (!incoming.price_usd.empty()) known.price_usd = std::move(incoming.price_usd);
            if (!incoming.market_cap_usd.empty()) known.market_cap_usd = std::move(incoming.market_cap_usd);
            if (!incoming.volume_usd_24hr.empty()) known.volume_usd_24hr = std::move(incoming.volume_usd_24hr);
            if (incoming.change_percent_24hr) known.change_percent_24hr = std::move(incoming.change_percent_24hr);
        }
        std::vector<MarketCapAsset> merged;
        merged.reserve(by_id.size());
        for (auto& [id, asset] : by_id) merged.push_back(std::move(asset));
        // The map yields assets in id order, and the stable sort keeps that order among equal
        // ranks, so unranked assets don't jump about between updates. Ranks compare as numbers:
        // "2" comes before "10".
        std::stable_sort(merged.begin(), merged.end(), [](const MarketCapAsset& a, const MarketCapAsset& b) {
            return market_cap_rank_key(a) < market_cap_rank_key(b);
        });
        feed.assets = std::move(merged);
    }
    feed.version.fetch_add(1);
}

// Taking the shared pointer and the options by value keeps both alive in the coroutine frame,
// which matters because the inner coroutines hold references to them across their waits.
boost::asio::awaitable<void> run_market_cap_stream(std::shared_ptr<MarketCapFeed> feed, MarketCapStreamOptions options) {
    if (const auto rest = market_cap_rest_url()) {
        // False here means cancelled. A load that failed still counts as finished, and the task
        // goes on to the stream.
        if (!co_await feed->cancel.run_until_cancelled(fetch_market_caps(*rest, *feed, options))) co_return;
    }
    // The address is resolved once, before the loop, so reconnects reuse it and a changed setting
    // takes effect with the next task.
    const auto stream = market_cap_ws_url();
    if (!stream) co_return;
    platform::net::WsOptions ws_options;
    ws_options.read_timeout = options.read_timeout;
    ws_options.ca_file = options.ca_file;
    while (!feed->cancel.is_cancelled()) {
        auto connected = co_await feed->cancel.run_until_cancelled(platform::net::WebSocket::connect(*stream, ws_options));
        if (!connected) co_return;
        if (*connected) {
            if (!co_await read_market_cap_stream(**connected, *feed)) co_return;
        } else {
            platform::log::debug(kMarketCapFeedLog, "market cap stream connection failed error={}", connected->error().message);
        }
        // The pause follows a failed connection and an ended stream alike, which keeps a service
        // that accepts and closes at once from being called in a tight loop.
        if (!co_await feed->cancel.sleep(options.reconnect_delay)) co_return;
    }
}

// A plain function, not a coroutine: it passes the default options by value into the other
// overload's frame and returns that awaitable.
boost::asio::awaitable<void> run_market_cap_stream(std::shared_ptr<MarketCapFeed> feed) {
    return run_market_cap_stream(std::move(feed), MarketCapStreamOptions{});
}

// Units are tested from the largest down, so 45,600,000,000 fails the first test, passes the
// second and is shown as 45.60 with "B". Values under a million, negative ones included, reach the
// last line.
std::string format_usd_compact(double value) {
    using platform::text::figure_text;
    if (value >= 1e12) return figure_text("${}T", value / 1e12, 2);
    if (value >= 1e9) return figure_text("${}B", value / 1e9, 2);
    if (value >= 1e6) return figure_text("${}M", value / 1e6, 1);
    return figure_text("${}", value, 0);
}

std::vector<TreemapTile> squarify_treemap(const std::vector<MarketCapAsset>& assets, float width, float height) {
    struct Selected {
        // Points into `assets`, which outlives the call; the asset is copied once, when its tile
        // is made.
        const MarketCapAsset* asset;
        double cap;
    };
    std::vector<Selected> selected;
    for (const auto& asset : assets) {
        const double cap = market_cap_size_key(asset);
        if (cap > 0) selected.push_back({&asset, cap});
    }
    std::stable_sort(selected.begin(), selected.end(), [](const Selected& a, const Selected& b) { return a.cap > b.cap; });
    if (selected.size() > 20) selected.resize(20);
    std::vector<TreemapTile> tiles;
    // The negated comparisons also catch a NaN size, for which `width <= 4` would be false.
    if (!(height > 4) || !(width > 4) || selected.empty()) return tiles;
    double total = 0;
    for (const auto& s : selected) total += s.cap;
    if (!(total > 0)) return tiles;

    struct Item {
        std::size_t index;
        double area;
    };
    // Scales caps to pixel areas that together fill the rectangle: caps 6, 6, 4, 3, 2, 2, 1 in 60
    // by 40 give a factor of 100 and areas from 600 down to 100.
    const double factor = static_cast<double>(width) * static_cast<double>(height) / total;
    std::vector<Item> items;
    for (std::size_t i = 0; i < selected.size(); ++i) items.push_back({i, selected[i].cap * factor});

    struct Rect {
        float x, y, w, h;
    } r{0, 0, width, height};
    // The worst aspect ratio, long side over short, that any tile of the row would have when the
    // row lies along a side whose square is `s2`. 1 is a square; larger is worse. The floor of
    // 1e-9 avoids a division by zero.
    const auto worst = [](const std::vector<Item>& row, double s2) {
        double sum = 0;
        double largest = -std::numeric_limits<double>::infinity();
        double smallest = std::numeric_limits<double>::infinity();
        for (const auto& item : row) {
            sum += item.area;
            largest = std::max(largest, item.area);
            smallest = std::min(smallest, item.area);
        }
        if (!(sum > 0)) return std::numeric_limits<double>::infinity();
        return std::max(sum * sum / (s2 * std::max(smallest, 1e-9)), s2 * largest / (sum * sum));
    };

    std::size_t next = 0;
    while (next < items.size()) {
        const float side = std::min(r.w, r.h);
        const double s2 = static_cast<double>(side) * static_cast<double>(side);
        std::vector<Item> row;
        while (next < items.size()) {
            if (!row.empty() && side > 0) {
                auto grown = row;
                grown.push_back(items[next]);
                // The row grows while its worst ratio doesn't get worse. With side 40, {600}
                // scores 2.67 and {600, 600} scores 1.5, so the second joins; adding 400 scores 4,
                // so the row closes at two. The first item joins untested, so each pass makes
                // progress.
                if (!(worst(grown, s2) <= worst(row, s2))) break;
            }
            row.push_back(items[next++]);
        }
        double sum = 0;
        for (const auto& item : row) sum += item.area;
        if (!(sum > 0)) break;
        const bool remaining = next < items.size();
        // A wide rectangle gets a column at its left with tiles stacked downwards, a tall one a
        // strip along its top. In the example the column is 1200 / 40 = 30 wide and holds two
        // tiles 20 high.
        if (r.w >= r.h) {
            // The last row takes all the width that is left, so rounding leaves no gap at the
            // edge.
            const float column = remaining ? std::min(static_cast<float>(sum / r.h), r.w) : r.w;
            float cursor = r.y;
            for (std::size_t i = 0; i < row.size(); ++i) {
                // The last tile ends exactly on the rectangle's edge instead of at the sum of
                // rounded heights.
                const float end = i + 1 == row.size() ? r.y + r.h : cursor + static_cast<float>(row[i].area / sum * r.h);
                tiles.push_back({*selected[row[i].index].asset, r.x, cursor, column, end - cursor});
                cursor = end;
            }
            r.w = std::max(r.x + r.w - (r.x + column), 0.0f);
            r.x += column;
        } else {
            const float strip = remaining ? std::min(static_cast<float>(sum / r.w), r.h) : r.h;
            float cursor = r.x;
            for (std::size_t i = 0; i < row.size(); ++i) {
                const float end = i + 1 == row.size() ? r.x + r.w : cursor + static_cast<float>(row[i].area / sum * r.w);
                tiles.push_back({*selected[row[i].index].asset, cursor, r.y, end - cursor, strip});
                cursor = end;
            }
            r.h = std::max(r.y + r.h - (r.y + strip), 0.0f);
            r.y += strip;
        }
        // Once rounding has used up the rectangle, the remaining assets get no tile, since they
        // would have no area.
        if (remaining && (!(r.w > 0) || !(r.h > 0))) break;
    }
    return tiles;
}

// The task holds its own share of the feed, so dropping the pane's pointer doesn't stop it; the
// feed's token must be cancelled.
platform::runtime::JoinHandle<void> spawn_market_cap_stream(std::shared_ptr<MarketCapFeed> feed) {
    return platform::runtime::http_runtime().spawn(run_market_cap_stream(std::move(feed)));
}

}  // namespace orvane::data
