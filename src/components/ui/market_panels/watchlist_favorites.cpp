#include "src/components/ui/market_panels/watchlist_favorites.hpp"

#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/os/folders.hpp"
#include "platform/runtime/jobs.hpp"
#include "src/data/unreadable_files.hpp"

#include <fmt/format.h>
#include <condition_variable>
#include <deque>

namespace orvane::ui {

namespace {

constexpr std::string_view kWatchlistFavoritesLog = "orvane::components::ui::watchlist";
namespace fs = std::filesystem;

FavoriteKeys default_favorites() { return {std::begin(kDefaultFavorites), std::end(kDefaultFavorites)}; }

// The file's strings, or none when its text is not a JSON array of strings.
std::optional<FavoriteKeys> parse_favorites(std::string_view text) {
    auto value = platform::json::parse(text);
    if (!value || !value->as_array()) return std::nullopt;
    FavoriteKeys keys;
    for (const auto& item : *value->as_array()) {
        const auto* key = item.as_string();
        if (!key) return std::nullopt;
        keys.insert(*key);
    }
    return keys;
}

std::string favorites_text(const FavoriteKeys& keys) {
    platform::json::Array array;
    for (const auto& key : keys) array.push_back(key);
    return platform::json::to_text(platform::json::Value(std::move(array)));
}

// One star press for the file: add `texts`, or remove them. `when_absent` is what the pressing
// panel showed while no file existed: the defaults, or its pane's market alone.
struct FavoriteEdit {
    fs::path file;
    bool add = true;
    std::vector<std::string> texts;
    FavoriteKeys when_absent = default_favorites();
};

// The file's keys as they stand: `when_absent` while it does not exist (what the pressing panel
// showed), none when it does not parse (what a panel that read it shows); `problem` says so then.
struct StoredFavorites {
    FavoriteKeys keys;
    std::optional<std::string> problem;
};

StoredFavorites stored_favorites(const fs::path& file, const FavoriteKeys& when_absent) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return {when_absent, std::nullopt};
    auto text = platform::os::read_file(file);
    if (!text) {
        platform::log::warn(kWatchlistFavoritesLog, "watchlist: favourites file unreadable: {}",
                            platform::os::error_text(text.error()));
        return {};
    }
    if (auto keys = parse_favorites(*text)) return {std::move(*keys), std::nullopt};
    return {{}, "not a JSON array of texts"};
}

// An edit without texts only sets a file that does not parse aside (and leaves the empty list a
// panel that read it shows). The file is written back, unless it does not parse and could not be
// set aside: then it stays as it is.
void apply_edit(const FavoriteEdit& edit) {
    auto [keys, problem] = stored_favorites(edit.file, edit.when_absent);
    if (problem) {
        if (auto kept = data::keep_aside_before_replacing(edit.file, *problem, kWatchlistFavoritesLog); !kept) {
            // The refusal was logged where it was made, once per file and cause.
            platform::log::debug(kWatchlistFavoritesLog, "watchlist: favourites not saved: {}",
                                 data::not_kept_aside_text(kept.error()));
            return;
        }
    }
    for (const auto& text : edit.texts) {
        if (edit.add) keys.insert(text);
        else keys.erase(text);
    }
    std::error_code ec;
    fs::create_directories(edit.file.parent_path(), ec);
    if (auto written = platform::os::write_file_atomically(edit.file, favorites_text(keys)); !written) {
        platform::log::warn(kWatchlistFavoritesLog, "watchlist: favourites not saved: {}", written.error());
        return;
    }
    data::forget_unkept_file(edit.file);
}

// The process-wide writer: edits in the order of the presses, one at a time.
struct FavoriteWriter {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<FavoriteEdit> queue;
    bool draining = false;

    // Never destroyed: a write still running on the pool at exit must find its writer.
    static FavoriteWriter& global() {
        static auto* writer = new FavoriteWriter;
        return *writer;
    }

    void push(FavoriteEdit edit) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(edit));
        if (draining) return;
        draining = true;
        platform::runtime::post_blocking(platform::runtime::http_runtime(), [this] { drain(); });
    }

    void drain() {
        for (;;) {
            FavoriteEdit edit;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) {
                    draining = false;
                    idle.notify_all();
                    return;
                }
                edit = std::move(queue.front());
                queue.pop_front();
            }
            apply_edit(edit);
        }
    }

    void wait() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [&] { return !draining && queue.empty(); });
    }
};

}  // namespace

std::optional<fs::path> watchlist_favorites_path() {
    auto dir = platform::os::config_dir();
    if (!dir) return std::nullopt;
    return *dir / "orvane" / "watchlist_favorites.json";
}

WatchlistFavorites::WatchlistFavorites(FavoriteKeys keys, FavoriteKeys first_start, std::optional<fs::path> file)
    : keys_(std::move(keys)),
      first_start_(std::move(first_start)),
      stream_(std::make_shared<StreamFavorites>()),
      file_(std::move(file)) {
    stream_->keys = keys_;
}

WatchlistFavorites WatchlistFavorites::load(const std::optional<WatchlistMarket>& market, std::optional<fs::path> file) {
    FavoriteKeys first_start = market ? FavoriteKeys{favorite_key(market->first, market->second)} : default_favorites();
    std::error_code ec;
    if (!file || !fs::exists(*file, ec)) return WatchlistFavorites(first_start, first_start, std::move(file));
    // The trader's stars outlive the program in the file: a pane made with a market shows them
    // beside its market.
    auto keys = read_file(file);
    if (market) keys.insert(*first_start.begin());
    return WatchlistFavorites(std::move(keys), std::move(first_start), std::move(file));
}

FavoriteKeys WatchlistFavorites::read_file(const std::optional<fs::path>& file) {
    if (!file) return {};
    auto text = platform::os::read_file(*file);
    if (!text) return {};
    if (auto keys = parse_favorites(*text)) return std::move(*keys);
    // Set aside by the writer, in order with the edits: one queued before this read may have
    // replaced the file already.
    FavoriteWriter::global().push(FavoriteEdit{*file, true, {}});
    return {};
}

bool WatchlistFavorites::contains(std::string_view exchange, std::string_view symbol) const {
    return favorites_contain(keys_, exchange, symbol);
}

void WatchlistFavorites::toggle(std::string_view exchange, std::string_view symbol) {
    FavoriteEdit edit;
    if (contains(exchange, symbol)) {
        edit.add = false;
        edit.texts = {favorite_key(exchange, symbol), fmt::format("{}:{}", exchange, symbol), std::string(symbol)};
        for (const auto& text : edit.texts) keys_.erase(text);
    } else {
        edit.texts = {favorite_key(exchange, symbol)};
        keys_.insert(edit.texts.front());
    }
    {
        std::lock_guard lock(stream_->mutex);
        for (const auto& text : edit.texts) {
            if (edit.add) stream_->keys.insert(text);
            else stream_->keys.erase(text);
        }
    }
    if (!file_) return;
    edit.file = *file_;
    edit.when_absent = first_start_;
    FavoriteWriter::global().push(std::move(edit));
}

void wait_for_favorite_writes() { FavoriteWriter::global().wait(); }

}  // namespace orvane::ui
