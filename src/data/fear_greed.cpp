/*
 * Loads an index value over HTTP, folds the outcome into a pane's state and renders that state as
 * JSON. The address comes from the environment or from a mutex-guarded setting. A coroutine makes
 * the request and turns transport, status and parse failures into text; the apply step takes its
 * result, and the snapshot step reads the state left behind. Neither of those two steps locks the
 * state, so both belong on the thread that owns it.
 */
#include "src/data/fear_greed.hpp"

#include "platform/net/http_transport.hpp"
#include "platform/os/environment.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/unicode.hpp"
#include "platform/time/time.hpp"

#include <fmt/format.h>
#include <boost/asio/awaitable.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace orvane::data {

namespace {

namespace json = platform::json;

// Guards url_value, which the getter copies out and the setter replaces.
std::mutex url_mutex;
std::string url_value = "https://index.vandrel.app/fng/?limit=1";

// An optional sign and digits only, within 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A bare sign or a second one is refused, so "-" and "+-5" give no number.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The end check refuses trailing characters: "12a" stops at the "a". A magnitude beyond 64
    // bits sets the error code.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) {
        // The negative side reaches one further than the positive: 9223372036854775808 is accepted
        // only after a minus.
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
        // Negating as unsigned avoids signed overflow for that lowest value, which has no positive
        // counterpart.
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::string fear_greed_index_url() {
    // The environment is read on each call and wins over the setting, so a call of the setter
    // shows no effect while the variable holds text.
    if (auto value = platform::os::env_text("ORVANE_FNG_URL"); value && !platform::text::trim(*value).empty()) return *value;
    std::lock_guard lock(url_mutex);
    return url_value;
}

void set_fear_greed_index_url(std::string url) {
    std::lock_guard lock(url_mutex);
    url_value = std::move(url);
}

boost::asio::awaitable<tl::expected<FngResponse, std::string>> fetch_fear_greed_index(std::string url,
                                                                                      FearGreedFetchOptions options) {
    platform::net::HttpTransportOptions client_options;
    client_options.timeout = options.timeout;
    client_options.ca_file = options.ca_file;
    const platform::net::HttpTransport client(std::move(client_options));
    platform::net::HttpRequest request;
    request.url = std::move(url);
    auto answer = co_await client.send(std::move(request));
    if (!answer) co_return tl::unexpected(answer.error().message);
    // Other statuses go on to the parser, where an unsuitable body gives the parse error. The url
    // parameter was moved into the request, so the message takes the address from the answer.
    if (answer->status >= 400 && answer->status <= 599) {
        co_return tl::unexpected(fmt::format("HTTP status {} for {}", answer->status, answer->url));
    }
    auto read = json::from_text<FngResponse>(answer->body);
    if (!read) co_return tl::unexpected(std::string("Failed to parse JSON"));
    co_return std::move(*read);
}

// A failed or empty load changes only the loading flag and the error; value, classification and
// time stay from before.
void apply_fear_greed_result(FearGreedState& state, const tl::expected<FngResponse, std::string>& result) {
    state.loading = false;
    if (!result) {
        state.error = result.error();
        return;
    }
    if (result->data.empty()) {
        state.error = "No data returned";
        return;
    }
    const auto& first = result->data.front();
    float value = 0;
    const auto& text = first.value;
    // The whole text must be a number: "45" gives 45, while "45%" clears the value.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) {
        state.value = value;
    } else {
        state.value.reset();
    }
    state.classification = first.value_classification;
    if (const auto seconds = parse_integer(first.timestamp)) {
        // Years 1 to 9999: the dates a date-time text can show.
        constexpr std::int64_t first = -62'135'596'800;  // 0001-01-01T00:00:00Z
        constexpr std::int64_t last = 253'402'300'799;   // 9999-12-31T23:59:59Z
        // The range also keeps the multiplication by 1000 far inside 64 bits.
        if (*seconds >= first && *seconds <= last) {
            state.updated_at_ms = *seconds * 1000;
        } else {
            state.updated_at_ms.reset();
        }
    }
    state.error.reset();
}

std::string local_rfc3339(std::int64_t ms) {
    const auto zone = platform::time::Zone::local();
    // The offset is the one in force at this instant, so summer and winter times each get their
    // own.
    const auto offset = zone.offset_seconds(ms);
    const auto magnitude = offset < 0 ? -offset : offset;
    // Shifting the instant by the offset and formatting it as UTC yields the local wall clock. The
    // sign is written apart, because dividing a negative offset would put a minus into both
    // fields: -12600 gives magnitude 12600, hence "-03:30".
    return fmt::format("{}{}{:02}:{:02}", platform::time::format_utc(ms + offset * 1000, "%Y-%m-%dT%H:%M:%S"),
                       offset < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
}

json::Value fear_greed_snapshot_json(const FearGreedState& state) {
    json::Object out;
    // A float text such as "inf" or "nan" parses too, but JSON has no number for it, so it goes
    // out as null.
    if (state.value && std::isfinite(*state.value)) {
        out.insert("value", json::Value(json::Number::from_double(static_cast<double>(*state.value))));
    } else {
        out.insert("value", json::Value());
    }
    out.insert("classification", state.classification ? json::Value(*state.classification) : json::Value());
    out.insert("updated_at", state.updated_at_ms ? json::Value(local_rfc3339(*state.updated_at_ms)) : json::Value());
    out.insert("loading", json::Value(state.loading));
    return json::Value(std::move(out));
}

platform::runtime::JoinHandle<tl::expected<FngResponse, std::string>> spawn_fetch_fear_greed_index(
    std::string url, FearGreedFetchOptions options) {
    return platform::runtime::http_runtime().spawn(fetch_fear_greed_index(std::move(url), std::move(options)));
}

}  // namespace orvane::data
