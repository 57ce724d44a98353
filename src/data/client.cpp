/*
 * Keeps the service address and the session in one block that copies of the client share, and
 * builds requests from them. Building a request copies the address and token out under short
 * shared locks, so a later change of either does not touch a request already built. Sign-in and
 * sign-out both change memory first and the store second, so other copies see the change even when
 * the store fails. A response with an HTTP error status is still a response to the sender; the
 * account and sign-in readers decide from status and body which error the caller gets.
 */
#include "src/data/client.hpp"

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/net/status.hpp"
#include "platform/net/url.hpp"
#include "platform/os/process.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/runtime/jobs.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/settings/service_address.hpp"

#include <fmt/format.h>

#include <mutex>

namespace orvane::data {

namespace {

constexpr std::string_view kClientLog = "orvane::data::client";

// The first `count` characters (code points) of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
    // The offset is in bytes but falls between code points, so a cut message never ends inside a
    // multi-byte character.
    return text.substr(0, platform::rope::utf8::char_offset(text, count));
}

}  // namespace

UrlOpener default_url_opener() {
    return [](std::string_view url) { return platform::os::open_url(url); };
}

platform::net::HttpTransportOptions api_http_options() {
    platform::net::HttpTransportOptions options;
    options.timeout = std::chrono::seconds(30);
    return options;
}

ApiClient::ApiClient(std::string base_url, Options options)
    : shared_(std::make_shared<Shared>()),
      http_(std::make_shared<const platform::net::HttpTransport>(std::move(options.http))),
      store_(options.store ? std::move(options.store) : SessionStore::system()) {
    // No lock is needed here, since no copy of this client exists yet. The address is only
    // trimmed, not checked, so it may be blank or one that normalize_api_base_url refuses.
    shared_->base_url = std::string(platform::net::trim_trailing_slashes(base_url));
    // The outer test covers a failed load and the inner one an empty store; both leave the client
    // signed out in memory.
    if (auto stored = store_->load(); stored && *stored) shared_->session = std::move(**stored);
}

ApiClient ApiClient::create(std::string_view base_url, Options options) {
    return ApiClient(std::string(base_url), std::move(options));
}

ApiClient ApiClient::from_environment(Options options) {
    std::string base = resolve_api_base_url();
    const bool configured = !platform::text::trim(base).empty();
    if (!configured) {
        // The store is copied, not moved, because the constructor below still takes it out of the
        // options.
        auto store = options.store ? options.store : SessionStore::system();
        if (auto stored = store->load(); stored && *stored) base = std::string(kDefaultServiceOrigin);
    }
    ApiClient client(base, std::move(options));
    // A configured address goes through the setter to be normalized and recorded as the override.
    // The built-in origin chosen above is not recorded, and with neither an address nor a stored
    // session the base stays blank.
    if (configured) client.set_base_url(base);
    return client;
}

std::string ApiClient::base_url() const {
    std::shared_lock lock(shared_->base_mutex);
    return shared_->base_url;
}

void ApiClient::set_base_url(std::string_view origin) {
    auto accepted = normalize_api_base_url(origin);
    if (!accepted) {
        // base_url() takes the shared lock, so this must run before the exclusive lock below; the
        // mutex is not recursive.
        platform::log::warn(kClientLog, "Ignoring invalid or legacy API origin {}; keeping {}", origin, base_url());
        return;
    }
    {
        std::unique_lock lock(shared_->base_mutex);
        // Copied rather than moved, because the same text is handed to the process override once
        // the lock is released.
        shared_->base_url = *accepted;
    }
    set_api_base_override(std::move(*accepted));
}

std::optional<AuthSession> ApiClient::session() const {
    std::shared_lock lock(shared_->session_mutex);
    return shared_->session;
}

std::optional<std::string> ApiClient::access_token() const {
    std::shared_lock lock(shared_->session_mutex);
    if (!shared_->session) return std::nullopt;
    return shared_->session->access_token;
}

std::optional<std::string> ApiClient::user_id() const {
    std::shared_lock lock(shared_->session_mutex);
    if (!shared_->session) return std::nullopt;
    return shared_->session->user_id;
}

tl::expected<void, AppError> ApiClient::store_session(AuthSession session) {
    const std::string email = session.email;
    // Memory gets a copy, since the same session is still needed for the save below.
    set_session_in_memory(session);
    platform::log::info(kClientLog, "Persisting session for user: {}...", email);
    auto saved = store_->save(session);
    if (!saved) {
        platform::log::error(kClientLog,
                             "CRITICAL: failed to persist session for {}. User will need to re-login on next launch. "
                             "Error: {}",
                             email, saved.error().to_string());
        return tl::unexpected(AppError::storage(saved.error().message));
    }
    return {};
}

// The empty optional skips the token comparison, so the store is emptied even when memory holds no
// session.
void ApiClient::clear_session() { (void)clear_session_if({}); }

bool ApiClient::clear_session_if_current(const AuthSession& expected) { return clear_session_if(expected.access_token); }

bool ApiClient::clear_session_if(const std::optional<std::string>& access_token) {
    {
        std::unique_lock lock(shared_->session_mutex);
        // Comparison and reset share one exclusive lock, so no sign-in can slip in between. If the
        // caller expects token A and memory holds B, or nothing, the result is false and the store
        // is left untouched.
        if (access_token && (!shared_->session || shared_->session->access_token != *access_token)) return false;
        shared_->session.reset();
    }
    if (auto removed = store_->remove(); !removed) {
        platform::log::warn(kClientLog, "failed to delete persisted session: {}", removed.error().to_string());
    }
    // True reports that memory was cleared, even if deleting the stored copy failed.
    return true;
}

void ApiClient::set_session_in_memory(AuthSession session) {
    std::unique_lock lock(shared_->session_mutex);
    shared_->session = std::move(session);
}

platform::net::HttpRequest ApiClient::request(std::string method, std::string_view path) const {
    platform::net::HttpRequest request;
    request.method = std::move(method);
    // The path is appended as it stands, so it must bring its own leading slash.
    request.url = base_url() + std::string(path);
    const std::string base = base_url();
    request.headers.push_back({"Accept", "application/json"});
    request.headers.push_back({"Origin", base});
    request.headers.push_back({"Referer", base + "/"});
    std::optional<std::string> token = access_token();
    if (!token) {
        // A guest, or before sign-in: the stored session may hold a token that memory does not.
        if (auto stored = store_->load(); stored && *stored) token = (*stored)->access_token;
    }
    // The HTTP client sends an Authorization header only over TLS or to a loopback host.
    if (token) request.headers.push_back({"Authorization", "Bearer " + *token});
    return request;
}

tl::expected<platform::net::HttpResponse, AppError> ApiClient::send(platform::net::HttpRequest request) const {
    auto response = http_->send_blocking(std::move(request));
    if (!response) return tl::unexpected(AppError::network(response.error().message));
    return std::move(*response);
}

tl::expected<platform::json::Value, AppError> ApiClient::fetch_account_summary() const {
    constexpr std::string_view kPath = "/api/account-summary";
    ORVANE_TRY_BIND(auto response, send(get(kPath)));
    const std::uint16_t status = response.status;
    // Invalid bytes are replaced first, because first_chars below needs valid UTF-8.
    const std::string text = lossy_utf8(response.body);
    if (status >= 200 && status <= 299) {
        auto value = platform::json::parse(text);
        if (!value) return tl::unexpected(AppError::deserialization(value.error().to_string()));
        return std::move(*value);
    }
    if (status == 404) {
        // Only the session in memory counts here; without one, a 404 falls through to the error
        // below.
        if (auto id = user_id()) {
            platform::json::Object user;
            user.insert("id", *id);
            const auto current = session();
            // The id and the session are read under separate locks, so a sign-out in between gives
            // a null email instead of a dereferenced empty optional.
            user.insert("email", current ? platform::json::Value(current->email) : platform::json::Value(nullptr));
            platform::json::Object snapshot;
            snapshot.insert("user", std::move(user));
            return platform::json::Value(std::move(snapshot));
        }
    }
    std::string message;
    const std::string_view start = platform::text::trim_start(text);
    // A body starting with '<' is taken for an HTML page, and its markup is kept out of the
    // message. Otherwise a JSON "error" string is preferred, then the first 240 characters of the
    // raw text.
    if (!start.empty() && start.front() == '<') {
        message =
            fmt::format("Endpoint {}{} not supported on server ({})", base_url(), kPath, platform::net::status_text(status));
    } else if (auto value = platform::json::parse(text);
               value && value->find("error") != nullptr && value->find("error")->is_string()) {
        message = *value->find("error")->as_string();
    } else {
        message = std::string(first_chars(text, 240));
    }
    auto failed =
        AppError::auth(fmt::format("Account summary request failed ({}): {}", platform::net::status_text(status), message));
    // The status goes along, so that a refused token is told apart from the other failures.
    failed.status = status;
    return tl::unexpected(std::move(failed));
}

// The body is tried first whatever the status, so one that reads as an AuthResponse is returned
// even with an error status.
tl::expected<AuthResponse, AppError> parse_auth_response(std::string_view body, std::uint16_t status, std::string_view url) {
    auto answer = AuthResponse::deserialize(body);
    if (answer) return std::move(*answer);
    const std::string text = lossy_utf8(body);
    // This is a view into the local text above, which must outlive its uses below.
    const std::string_view trimmed = platform::text::trim(text);
    // A 2xx answer with other text is reported as a deserialization error. A 200 with "<html>", a
    // 502 or an empty body instead gets the message pointing at the server address.
    if (status >= 200 && status <= 299 && !trimmed.empty() && trimmed.front() != '<') {
        return tl::unexpected(AppError::deserialization(answer.error().to_string()));
    }
    const std::string suffix = trimmed.empty() ? std::string() : fmt::format(" Response: {}", first_chars(trimmed, 160));
    return tl::unexpected(AppError::api(
        status, fmt::format("{} returned a non-JSON response (HTTP {}). Check the API server URL in Settings → Network.{}", url,
                            status, suffix)));
}

void auth_base_url(ApiClient& client) {
    // Only acceptance matters here; an address that passes is kept as it is, and the override is
    // not written.
    if (normalize_api_base_url(client.base_url())) return;
    platform::log::info(kClientLog, "No usable API endpoint configured for authentication; using {}", kDefaultServiceOrigin);
    client.set_base_url(kDefaultServiceOrigin);
}

tl::expected<void, AppError> open_signup_page(const ApiClient& client, const UrlOpener& opener) {
    // The opener runs on the calling thread and must not be empty, as calling an empty
    // std::function throws.
    auto opened = opener(fmt::format("{}/signup", client.base_url()));
    if (!opened) return tl::unexpected(AppError::auth(fmt::format("Failed to open browser: {}", opened.error())));
    return {};
}

platform::runtime::JoinHandle<tl::expected<platform::json::Value, AppError>> spawn_fetch_account_summary(ApiClient client) {
    // The job owns its copy of the client, so the caller's may go away first. Both share state, so
    // a sign-out or address change made before the job starts applies to its request.
    return platform::runtime::spawn_blocking(platform::runtime::http_runtime(),
                                             [client = std::move(client)] { return client.fetch_account_summary(); });
}

}  // namespace orvane::data
