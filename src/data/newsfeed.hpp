// The news feed service behind a news pane: the article records of the news protocol, the two
// service addresses, the task that loads the latest articles once and then follows the news
// stream, and the text helpers the pane shows articles with.
//
// Log target: orvane::components::ui::newsfeed_panel (the pane's, whose task this is).
//
// Threads: `fetch_newsfeed` runs as a task on the runtime and talks to its pane only through
// the pane's bounded channel; the rest is pure or reads the settings under their lock.
#pragma once

#include "platform/json/json.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"
#include "platform/runtime/mpsc.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::data {

struct Article {
    std::string id;
    std::string title;  // may hold HTML
    std::string url;
    std::string source;
    std::optional<std::string> published_at;  // RFC 3339
    std::optional<std::string> summary;       // may hold HTML
    std::string category;
    std::int32_t priority = 0;

    bool operator==(const Article&) const = default;
};

struct ArticlesResponse {
    std::vector<Article> articles;
};

struct NewsEvent {
    std::string event;
    std::optional<Article> article;
};

inline auto json_schema(platform::json::tag<Article>) {
    namespace json = platform::json;
    return json::record<Article>("Article", json::required("id", &Article::id), json::required("title", &Article::title),
                                 json::required("url", &Article::url), json::required("source", &Article::source),
                                 json::optional("published_at", &Article::published_at),
                                 json::optional("summary", &Article::summary), json::required("category", &Article::category),
                                 json::required("priority", &Article::priority));
}

inline auto json_schema(platform::json::tag<ArticlesResponse>) {
    namespace json = platform::json;
    return json::record<ArticlesResponse>("ArticlesResponse", json::required("articles", &ArticlesResponse::articles));
}

inline auto json_schema(platform::json::tag<NewsEvent>) {
    namespace json = platform::json;
    return json::record<NewsEvent>("NewsEvent", json::required("event", &NewsEvent::event),
                                   json::optional("article", &NewsEvent::article));
}

// What the news task tells its pane.
struct NewsfeedUpdate {
    struct Snapshot {
        std::vector<Article> articles;  // as received: unsorted, duplicates kept
    };
    struct ArticleCreated {
        Article article;
    };
    struct Connection {
        bool connected = false;
    };
    struct Unavailable {};

    std::variant<Snapshot, ArticleCreated, Connection, Unavailable> value;
};

using NewsfeedSender = platform::runtime::mpsc::Sender<NewsfeedUpdate>;
inline constexpr std::size_t kNewsfeedChannelCapacity = 64;

// The news service's access key and host name: settings with built-in defaults.
struct NewsServiceSettings {
    std::string access_key = "plumed";
    // An ORVANE_NEWS_API_URL containing it selects the dedicated service's shorter path.
    std::string host_name = "news.vandrel.app";
};
NewsServiceSettings news_service_settings();
void set_news_service_settings(NewsServiceSettings settings);

// The REST address of the articles list ("...?limit=50"), or empty text when none is configured.
std::string news_api_url();
// The stream address, or empty text.
std::string news_ws_url();

struct NewsfeedOptions {
    std::chrono::milliseconds reconnect_delay{5000};
    std::chrono::milliseconds rest_timeout{30'000};
    // Longest silence on the stream before it counts as lost.
    std::chrono::milliseconds read_timeout{120'000};
    std::string ca_file;  // PEM roots to trust instead of the system's (tests)
};

// The news task of one pane: `category` ("latest" for every category) and `query` (the pane's
// keyword text). Ends when there is no REST address, when there is no stream address (after the
// REST step), or at the first message the pane no longer receives.
platform::runtime::Awaitable<void> fetch_newsfeed(std::string category, std::string query, NewsfeedSender sender,
                                                  NewsfeedOptions options);
// (Not a default argument: g++ 12 destroys a coroutine's default arguments twice.)
platform::runtime::Awaitable<void> fetch_newsfeed(std::string category, std::string query, NewsfeedSender sender);
// The news task on the process-wide runtime.
platform::runtime::JoinHandle<void> spawn_fetch_newsfeed(std::string category, std::string query, NewsfeedSender sender);

// The keywords of a query: its comma-separated parts, trimmed, empty ones dropped.
std::vector<std::string_view> news_keywords(std::string_view query);
// The subscription message for a category and query.
std::string newsfeed_subscription(std::string_view category, std::string_view query);

// Plain text of an HTML fragment: tags become blanks, five entities are decoded, white space is
// collapsed.
std::string clean_html_text(std::string_view text);
// The text cut to `max` characters, the last one an ellipsis, when it is longer.
std::string truncate_with_ellipsis(std::string_view text, std::size_t max);
// Drops later articles with an id seen before, then orders by priority, highest first (stable).
void dedup_and_sort_articles(std::vector<Article>& articles);
// The upper-case source without a leading "<LABEL> | " or "<LABEL> - ".
std::string format_source_label(std::string_view source, std::string_view label);
// "HH:MM" in `zone` (a zone name of the database), else in the timestamp's own offset; "--:--"
// without a valid timestamp.
std::string format_article_time(const std::optional<std::string>& published_at, std::string_view zone);

platform::json::Value article_to_json(const Article& article);
platform::json::Value articles_to_json(const std::vector<Article>& articles);

}  // namespace orvane::data
