// The client of the Vandrel service's REST API: the service's base address, the signed-in
// session as held in memory, and one HTTP client, shared by every copy.
//
//   ApiClient client = ApiClient::from_environment();
//   auto answer = client.send(client.get("/api/alerts"));       // on a blocking job
//   auto alerts = read_api_envelope<std::vector<Alert>>(*answer);
//
// Copies are cheap and see the same address and session at once: a sign-in through one copy is
// seen by the main view, the gateway, the settings and the alert calls.
//
// Threads: every member may be called from any thread. `send` and `fetch_account_summary` block
// their thread for the length of one request (at most 30 s): call them from the runtime's
// blocking pool or a background executor, never the UI thread. No lock is held while a request,
// a credential-manager call or a file operation runs, and no two locks are ever held together.
// Log target: orvane::data::client.
#pragma once

#include "platform/json/json.hpp"
#include "platform/net/http_transport.hpp"
#include "platform/runtime/join_handle.hpp"
#include "src/data/api_response.hpp"
#include "src/data/app_error.hpp"
#include "src/data/auth_records.hpp"
#include "src/data/session_store.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace orvane::data {

// Opens an address in the trader's browser; an error text when it cannot.
using UrlOpener = std::function<tl::expected<void, std::string>(std::string_view url)>;
UrlOpener default_url_opener();

// 30 s for the whole request, no default headers, no user agent.
platform::net::HttpTransportOptions api_http_options();

struct ApiClientOptions {
    // None: the process's store (credential manager and configuration folder).
    std::shared_ptr<SessionStore> store;
    platform::net::HttpTransportOptions http = api_http_options();
};

class ApiClient {
public:
    using Options = ApiClientOptions;

    // The resolved service address; without one, the built-in origin when a session is stored.
    static ApiClient from_environment(Options options = {});
    // Starts with the stored session in memory (a load error counts as none); trailing slashes of
    // the address are dropped.
    static ApiClient create(std::string_view base_url, Options options = {});

    std::string base_url() const;
    // Takes the address when `normalize_api_base_url` accepts it (and records it as the process's
    // override); otherwise logs a warning and keeps the current one.
    void set_base_url(std::string_view origin);

    std::optional<AuthSession> session() const;
    std::optional<std::string> access_token() const;
    std::optional<std::string> user_id() const;

    // Sets the session in memory, then persists it. A persistence failure is returned, but the
    // session stays in memory so the running terminal stays signed in.
    tl::expected<void, AppError> store_session(AuthSession session);
    // Empties memory, then deletes the stored session (a failure is only logged).
    void clear_session();
    // Clears as `clear_session` does only while the session in memory is still `expected` (same
    // access token): a sign-in that replaced it meanwhile is left alone. Returns whether it cleared.
    bool clear_session_if_current(const AuthSession& expected);
    // Puts a session loaded from storage into memory without saving it again.
    void set_session_in_memory(AuthSession session);

    // A request for the base address followed directly by `path`, with "Accept", "Origin",
    // "Referer" and the bearer token of the session in memory, else of the stored session.
    platform::net::HttpRequest get(std::string_view path) const { return request("GET", path); }
    platform::net::HttpRequest post(std::string_view path) const { return request("POST", path); }
    platform::net::HttpRequest delete_(std::string_view path) const { return request("DELETE", path); }
    platform::net::HttpRequest patch(std::string_view path) const { return request("PATCH", path); }

    // Sends on the calling thread; a transport failure (the body included) is `AppError::Network`.
    tl::expected<platform::net::HttpResponse, AppError> send(platform::net::HttpRequest request) const;

    // The account summary: any JSON value the service sends, a stand-in on 404 while signed in,
    // else the failure.
    tl::expected<platform::json::Value, AppError> fetch_account_summary() const;

    const platform::net::HttpTransport& http() const { return *http_; }
    const SessionStore& session_store() const { return *store_; }

private:
    // Empties memory and the store; given an access token, only while the session in memory has it.
    bool clear_session_if(const std::optional<std::string>& access_token);

    struct Shared {
        mutable std::shared_mutex base_mutex;
        std::string base_url;
        mutable std::shared_mutex session_mutex;
        std::optional<AuthSession> session;
    };

    ApiClient(std::string base_url, Options options);
    platform::net::HttpRequest request(std::string method, std::string_view path) const;

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<const platform::net::HttpTransport> http_;
    std::shared_ptr<SessionStore> store_;
};

// An answer read through the service's envelope (or as the bare record).
template <typename T>
tl::expected<T, AppError> read_api_envelope(const platform::net::HttpResponse& response) {
    return interpret_api_answer<T>(response.status, response.body);
}

// A sign-in or refresh answer, or the error that explains why the body is none.
tl::expected<AuthResponse, AppError> parse_auth_response(std::string_view body, std::uint16_t status, std::string_view url);

// Before an account call: a base address that `normalize_api_base_url` refuses is replaced by the
// built-in service origin.
void auth_base_url(ApiClient& client);

// Opens base address + "/signup" in the browser.
tl::expected<void, AppError> open_signup_page(const ApiClient& client, const UrlOpener& opener = default_url_opener());

// `client.fetch_account_summary()` as a job on the process-wide runtime's blocking pool.
platform::runtime::JoinHandle<tl::expected<platform::json::Value, AppError>> spawn_fetch_account_summary(ApiClient client);

}  // namespace orvane::data
