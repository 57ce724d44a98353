/*
 * Feeds a news pane: one coroutine fetches a first page of articles over HTTP, then holds a
 * WebSocket open and passes new articles on through the pane's channel sender. Endpoints come from
 * environment variables first and otherwise from the REST base address; the access key and host
 * name come from process-wide settings behind a mutex, so these should be set before a fetch
 * starts. A failed send means the pane is gone and ends the coroutine. The remaining functions are
 * text and list helpers that clean, shorten, order and label articles for display.
 */
#include "src/data/newsfeed.hpp"

#include "platform/log/log.hpp"
#include "platform/net/http_transport.hpp"
#include "platform/net/url.hpp"
#include "platform/net/websocket.hpp"
#include "platform/os/environment.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/runtime/mpsc_await.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/time.hpp"
#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"
#include "platform/time/time.hpp"
#include "src/data/settings/service_address.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

// g++ 12 misreads the frame of a coroutine that awaits a channel send as freed by the wrong
// operator (a false positive of its inliner).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace orvane::data {

namespace {

namespace json = platform::json;
constexpr std::string_view kNewsfeedLog = "orvane::components::ui::newsfeed_panel";

// Guards settings_value. The accessors copy the whole value in or out under the lock, so no
// reference to it leaves this file.
std::mutex settings_mutex;
NewsServiceSettings settings_value;

using platform::net::form_encode;
using platform::net::join_url;
using platform::net::trim_trailing_slashes;
using platform::text::is_ascii_space;

// The search resumes after the inserted text, so a replacement is not scanned again: "&amp;amp;"
// becomes "&amp;" in one call. The text searched for must not be empty, since an empty one matches
// everywhere and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// The offset written at the end of an RFC 3339 timestamp, in seconds.
std::optional<std::int64_t> written_offset_seconds(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.back() == 'Z' || text.back() == 'z') return 0;
    if (text.size() < 6) return std::nullopt;
    // The last six characters have the form "+05:30", with the sign at index 0 and the colon at
    // index 3.
    const auto tail = text.substr(text.size() - 6);
    if ((tail[0] != '+' && tail[0] != '-') || tail[3] != ':') return std::nullopt;
    // The digits are taken as they stand; format_article_time calls this only after parse_rfc3339
    // has accepted the text.
    const int hours = (tail[1] - '0') * 10 + (tail[2] - '0');
    const int minutes = (tail[4] - '0') * 10 + (tail[5] - '0');
    // "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-05:30" gives -19800.
    const std::int64_t seconds = hours * 3600 + minutes * 60;
    return tail[0] == '-' ? -seconds : seconds;
}


// One stream connection, from the subscription to its end; false once the pane is gone.
boost::asio::awaitable<bool> read_news_session(platform::net::WebSocket& socket, const std::string& subscription,
                                               const NewsfeedSender& sender) {
    // The pane hears of the connection before the subscription is sent, so this update precedes
    // the session's first article.
    NewsfeedUpdate opened{NewsfeedUpdate::Connection{true}};
    if (!(co_await sender.send(std::move(opened)))) co_return false;
    (void)co_await socket.send_text(subscription);
    for (;;) {
        auto message = co_await socket.read();
        // A read error and a close message end the session alike; true tells the caller to report
        // the loss and reconnect.
        if (!message || message->kind == platform::net::WsMessage::Kind::close) co_return true;
        if (message->kind != platform::net::WsMessage::Kind::text) continue;
        auto event = json::from_text<NewsEvent>(message->data);
        // A message that does not parse is skipped, so one malformed event does not cost the
        // connection.
        if (!event) continue;
        // This ping is a text message of the news service, apart from the WebSocket protocol's own
        // ping frames, and needs a text answer.
        if (event->event == "ping") {
            (void)co_await socket.send_text(R"({"action":"pong"})");
        } else if (event->event == "article.created" && event->article) {
            NewsfeedUpdate created{NewsfeedUpdate::ArticleCreated{std::move(*event->article)}};
            if (!(co_await sender.send(std::move(created)))) co_return false;
        }
    }
}

}  // namespace

NewsServiceSettings news_service_settings() {
    std::lock_guard lock(settings_mutex);
    return settings_value;
}

void set_news_service_settings(NewsServiceSettings settings) {
    std::lock_guard lock(settings_mutex);
    settings_value = std::move(settings);
}

std::string news_api_url() {
    if (const auto value = platform::os::env_text("ORVANE_NEWS_API_URL")) {
        // A variable holding only slashes counts as unset and falls through to the REST base
        // address.
        const auto base = trim_trailing_slashes(*value);
        if (!base.empty()) {
            const auto host = news_service_settings().host_name;
            // The empty check matters: searching for an empty text succeeds at position 0, so
            // without a configured host every address would count as dedicated and get the shorter
            // path.
            const bool dedicated = !host.empty() && base.find(host) != std::string_view::npos;
            return join_url(base, dedicated ? "/api/articles?limit=50" : "/api/newsfeed/articles?limit=50");
        }
    }
    const std::string base = resolve_rest_base_url();
    if (platform::text::trim(base).empty()) return {};
    // The query string is already begun here, which is why fetch_newsfeed adds its parameters with
    // "&".
    return join_url(base, "/api/newsfeed/articles?limit=50");
}

std::string news_ws_url() {
    // The variable is trimmed only to see whether it is blank; otherwise it is returned exactly as
    // written, with no path added.
    if (auto value = platform::os::env_text("ORVANE_NEWS_WS_URL"); value && !platform::text::trim(*value).empty()) return *value;
    const std::string rest = resolve_rest_base_url();
    const auto base = trim_trailing_slashes(rest);
    if (base.empty()) return {};
    // The stream keeps the security of the REST address: https becomes wss, http becomes ws, and
    // an address without a scheme gets wss. The 8 and 7 are the lengths of the two prefixes.
    if (base.starts_with("https://")) return fmt::format("wss://{}/ws", base.substr(8));
    if (base.starts_with("http://")) return fmt::format("ws://{}/ws", base.substr(7));
    return fmt::format("wss://{}/ws", base);
}

// Splits at commas, trims each part and drops empty ones: "btc, eth," gives "btc" and "eth". The
// results are views into the query, so its text must outlive them.
std::vector<std::string_view> news_keywords(std::string_view query) {
    std::vector<std::string_view> keywords;
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto comma = query.find(',', start);
        const auto end = comma == std::string_view::npos ? query.size() : comma;
        const auto part = platform::text::trim(query.substr(start, end - start));
        if (!part.empty()) keywords.push_back(part);
        // At the last part end equals the query size, so start moves one past it and the loop
        // stops.
        start = end + 1;
    }
    return keywords;
}

std::string newsfeed_subscription(std::string_view category, std::string_view query) {
    json::Array categories;
    // "latest" is no category of its own: it sends an empty list, just as fetch_newsfeed leaves
    // the category out of the URL.
    if (category != "latest") categories.emplace_back(std::string(category));
    json::Array keywords;
    for (const auto keyword : news_keywords(query)) keywords.emplace_back(std::string(keyword));
    json::Object message;
    message.insert("action", json::Value(std::string("subscribe")));
    message.insert("categories", json::Value(std::move(categories)));
    message.insert("keywords", json::Value(std::move(keywords)));
    return json::to_text(json::Value(std::move(message)));
}

// The texts and the sender are taken by value because the coroutine's frame must own them across
// its suspensions. It ends when no REST address or stream address exists, or when a send fails;
// lost connections are retried without limit.
boost::asio::awaitable<void> fetch_newsfeed(std::string category, std::string query, NewsfeedSender sender,
                                            NewsfeedOptions options) {
    const std::string rest = news_api_url();
    if (rest.empty()) {
        NewsfeedUpdate unavailable{NewsfeedUpdate::Unavailable{}};
        (void)co_await sender.send(std::move(unavailable));
        co_return;
    }

    std::string url = rest;
    if (category != "latest") url += "&category=" + form_encode(category);
    if (!query.empty()) url += "&query=" + form_encode(query);
    platform::net::HttpTransportOptions client_options;
    client_options.user_agent = "Orvane Native";
    client_options.timeout = options.rest_timeout;
    client_options.ca_file = options.ca_file;
    const platform::net::HttpTransport client(std::move(client_options));
    platform::net::HttpRequest request;
    request.url = std::move(url);
    request.headers.push_back({"X-API-Key", news_service_settings().access_key});
    request.carries_secret = true;  // the key goes only over TLS or to this machine

    // Starts as Unavailable and becomes a Snapshot only if the request, the status and the parsing
    // all succeed, so exactly one first update is sent whichever step fails.
    NewsfeedUpdate first{NewsfeedUpdate::Unavailable{}};
    auto answer = co_await client.send(std::move(request));
    if (!answer) {
        platform::log::warn(kNewsfeedLog, "Failed to connect to newsfeed endpoint: {}", answer.error().message);
    } else if (answer->status >= 400 && answer->status <= 599) {
        platform::log::warn(kNewsfeedLog, "Failed to fetch newsfeed from endpoint: {}", answer->status);
    } else if (auto read = json::from_text<ArticlesResponse>(answer->body); !read) {
        platform::log::warn(kNewsfeedLog, "Failed to parse newsfeed articles JSON: {}", read.error().to_string());
    } else {
        first.value = NewsfeedUpdate::Snapshot{std::move(read->articles)};
    }
    // A failed first page does not end the feed; the stream below is still tried.
    if (!(co_await sender.send(std::move(first)))) co_return;

    const std::string stream = news_ws_url();
    if (stream.empty()) co_return;
    const std::string subscription = newsfeed_subscription(category, query);
    platform::net::WsOptions ws_options;
    ws_options.read_timeout = options.read_timeout;
    ws_options.ca_file = options.ca_file;

    for (;;) {
        auto socket = co_await platform::net::WebSocket::connect(stream, ws_options);
        if (socket) {
            if (!co_await read_news_session(*socket, subscription, sender)) co_return;
        }
        // Sent after a failed connect as well as after a lost session, so the pane may get several
        // of these in a row.
        NewsfeedUpdate closed{NewsfeedUpdate::Connection{false}};
        if (!(co_await sender.send(std::move(closed)))) co_return;
        // The wait comes after failed and ended connections alike, so a server that closes at once
        // is not called in a tight loop.
        co_await platform::runtime::sleep(options.reconnect_delay);
    }
}

boost::asio::awaitable<void> fetch_newsfeed(std::string category, std::string query, NewsfeedSender sender) {
    return fetch_newsfeed(std::move(category), std::move(query), std::move(sender), NewsfeedOptions{});
}

// Turns markup into one line of text: "<b>Rates</b>&nbsp;up" becomes "Rates up". Everything after
// a "<" that is never closed is dropped.
std::string clean_html_text(std::string_view text) {
    std::string stripped;
    stripped.reserve(text.size());
    bool in_tag = false;
    for (const char c : text) {
        if (in_tag) {
            if (c == '>') {
                // Each tag leaves a space, so words separated only by tags don't run together; the
                // last loop folds the extra spaces.
                stripped += ' ';
                in_tag = false;
            } else if (c == '<') {
                stripped += ' ';
            }
            continue;
        }
        if (c == '<') {
            stripped += ' ';
            in_tag = true;
        } else if (c == '>') {
            stripped += ' ';
        } else {
            stripped += c;
        }
    }
    // Entities are decoded after the tags are removed, and before the whitespace pass so that the
    // spaces from "&nbsp;" are folded too.
    stripped = replace_all(std::move(stripped), "&nbsp;", " ");
    stripped = replace_all(std::move(stripped), "&amp;", "&");
    stripped = replace_all(std::move(stripped), "&quot;", "\"");
    stripped = replace_all(std::move(stripped), "&#39;", "'");

    std::string out;
    std::size_t at = 0;
    while (at < stripped.size()) {
        while (at < stripped.size() && is_ascii_space(stripped[at])) ++at;
        const auto start = at;
        while (at < stripped.size() && !is_ascii_space(stripped[at])) ++at;
        if (at > start) {
            if (!out.empty()) out += ' ';
            out.append(stripped, start, at - start);
        }
    }
    return out;
}

// The limit counts characters, not bytes, and includes the ellipsis: "abcdefg" with max 5 gives
// "abcd" plus the ellipsis.
std::string truncate_with_ellipsis(std::string_view text, std::size_t max) {
    namespace utf8 = platform::rope::utf8;
    if (utf8::char_count(text) <= max) return std::string(text);
    // The test for zero keeps max - 1 from wrapping around in the unsigned type.
    return std::string(text.substr(0, max == 0 ? 0 : utf8::char_offset(text, max - 1))) + "\u2026";
}

void dedup_and_sort_articles(std::vector<Article>& articles) {
    std::unordered_set<std::string> seen;
    // insert reports false for an id already seen, so the first article with each id stays. This
    // must run before the sort, or the survivor would be picked by priority and not by arrival.
    std::erase_if(articles, [&](const Article& a) { return !seen.insert(a.id).second; });
    // Highest priority first; the stable sort keeps arrival order among equals.
    std::stable_sort(articles.begin(), articles.end(),
                     [](const Article& a, const Article& b) { return a.priority > b.priority; });
}

// Removes a leading label that would repeat what is shown beside it: source "Wire | Markets" with
// label "wire" gives "MARKETS". Both sides are put in upper case first, so case does not matter;
// without a match the whole source is returned in upper case.
std::string format_source_label(std::string_view source, std::string_view label) {
    std::string upper = platform::text::to_upper(clean_html_text(source));
    const std::string upper_label = platform::text::to_upper(label);
    for (const std::string_view separator : {" | ", " - "}) {
        const std::string prefix = upper_label + std::string(separator);
        if (upper.starts_with(prefix)) return std::string(platform::text::trim(std::string_view(upper).substr(prefix.size())));
    }
    return upper;
}

std::string format_article_time(const std::optional<std::string>& published_at, std::string_view zone) {
    if (!published_at) return "--:--";
    const auto instant = platform::time::parse_rfc3339(*published_at);
    if (!instant) return "--:--";
    // An unknown zone name is no error: the time is then shown in the offset the article itself
    // was written with.
    if (auto named = platform::time::Zone::by_name(zone)) return named->format(*instant, "%H:%M");
    const auto offset = written_offset_seconds(*published_at).value_or(0);
    // Adding the offset to the instant and formatting as UTC restores the written clock time:
    // 10:00 at +02:00 is the instant 08:00 UTC, and 7200 * 1000 milliseconds more gives 10:00.
    return platform::time::format_utc(*instant + offset * 1000, "%H:%M");
}

json::Value article_to_json(const Article& article) { return json::to_value(article); }

json::Value articles_to_json(const std::vector<Article>& articles) { return json::to_value(articles); }

platform::runtime::JoinHandle<void> spawn_fetch_newsfeed(std::string category, std::string query, NewsfeedSender sender) {
    return platform::runtime::http_runtime().spawn(fetch_newsfeed(std::move(category), std::move(query), std::move(sender)));
}

}  // namespace orvane::data
