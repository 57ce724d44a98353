/*
 * Signs the trader in through the system browser: a loopback server waits for the web page to call
 * back with the tokens, while the calling thread blocks until an outcome, a cancel or the
 * deadline. A random state string goes both into the page's URL and into the callback handler, and
 * ties the callback to this attempt. Handler and waiting thread meet in one shared Exchange, whose
 * mutex guards the outcome. The server is started before the browser opens, since the URL needs
 * its port, and is stopped on every path after that.
 */
#include "src/data/auth/browser_sign_in.hpp"

#include "platform/crypto/crypto.hpp"
#include "platform/log/log.hpp"
#include "platform/net/loopback_server.hpp"
#include "platform/net/url.hpp"
#include "platform/runtime/jobs.hpp"
#include "src/data/auth/callback_page.hpp"
#include "src/data/auth/session_service.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

namespace orvane::data {

namespace {

constexpr std::string_view kBrowserSignInLog = "orvane::data::auth";

// application/x-www-form-urlencoded pairs; a key given twice keeps its last value.
std::map<std::string, std::string, std::less<>> decode_query(std::string_view query) {
    std::map<std::string, std::string, std::less<>> pairs;
    while (!query.empty()) {
        // Splits before decoding, so an encoded "%26" or "%3D" inside a value stays data instead
        // of ending the pair.
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        std::string key = platform::net::form_decode(pair.substr(0, eq));
        // Only the first "=" separates: "a=b=c" gives "b=c" for "a". Without any "=", the whole
        // piece is the key and its value is empty.
        std::string value = eq == std::string_view::npos ? std::string() : platform::net::form_decode(pair.substr(eq + 1));
        pairs.insert_or_assign(std::move(key), std::move(value));
    }
    return pairs;
}

// A signed 64-bit decimal with one optional sign and nothing else.
std::optional<std::int64_t> parse_expiry(std::string_view text) {
    // The plus sign is removed by hand because from_chars accepts only a minus: "+1700" is read as
    // 1700.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;  // "+-5" has two signs
    }
    if (text.empty() || (text.size() == 1 && text.front() == '-')) return std::nullopt;
    if (text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number that overflows sets the error, and "12x" stops before the "x", so the end check
    // refuses it.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool same_secret(std::string_view given, std::string_view expected) {
    // An empty expected value matches nothing, so a bare "state=" could not pass even if no state
    // had been set.
    if (given.size() != expected.size() || expected.empty()) return false;
    // Looks at every byte whatever the first difference, so timing says nothing about `state`.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

std::string optional_for_log(const std::optional<std::string>& value) {
    return value ? fmt::format("Some(\"{}\")", *value) : std::string("None");
}

platform::net::ServerResponse text_answer(std::uint16_t status, std::string body, const platform::net::HttpHeaders& cors) {
    platform::net::ServerResponse response;
    response.status = status;
    response.headers.push_back({"Content-Type", "text/plain; charset=utf-8"});
    // Refusals carry the CORS headers as well, because a browser hides an answer without them from
    // a page of another origin.
    response.headers.insert(response.headers.end(), cors.begin(), cors.end());
    response.body = std::move(body);
    return response;
}

platform::net::ServerResponse page_answer(std::uint16_t status, std::string page, const platform::net::HttpHeaders& cors) {
    platform::net::ServerResponse response;
    response.status = status;
    response.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
    response.headers.insert(response.headers.end(), cors.begin(), cors.end());
    response.body = std::move(page);
    return response;
}

// What the server's threads and the waiting thread share.
struct Exchange {
    // Guards the outcome. The handler holds it for a whole request, so the waiting thread sees an
    // outcome only after that request has been handled.
    std::mutex mutex;
    std::condition_variable done_signal;
    std::optional<tl::expected<AuthSession, AppError>> outcome;  // set once, by the first callback
};

class CallbackHandler {
public:
    // The CORS headers are computed from the member web_origin_, not from the parameter, which has
    // been moved from by then. This relies on web_origin_ being declared before cors_, as members
    // are initialised in declaration order.
    CallbackHandler(ApiClient& client, std::string web_origin, std::string state, std::shared_ptr<Exchange> exchange)
        : client_(client),
          web_origin_(std::move(web_origin)),
          cors_(callback_cors_headers(origin_of(web_origin_))),
          state_(std::move(state)),
          exchange_(std::move(exchange)) {}

    platform::net::ServerResponse operator()(const platform::net::ServerRequest& request) {
        // One request at a time, so only one callback can ever be accepted.
        std::lock_guard lock(exchange_->mutex);
        // A preflight is answered before the target, path and outcome are examined, and changes
        // nothing in the exchange.
        if (request.method == "OPTIONS") {
            platform::net::ServerResponse response;
            response.status = 204;
            response.headers = cors_;
            return response;
        }
        // The leading slash is required because the target is appended to a host:
        // ".example/callback" would otherwise lengthen the host name and still parse as a URL.
        if (request.target.empty() || request.target.front() != '/' ||
            !platform::net::parse_url("http://127.0.0.1" + request.target)) {
            return text_answer(400, "Bad request", cors_);
        }
        // Once an outcome exists, a further callback, such as a reload of the page, gets 404 and
        // cannot replace the session.
        if (request.method != "GET" || request.path != "/callback" || exchange_->outcome) {
            return text_answer(404, "Not found", cors_);
        }
        return handle_callback(request);
    }

private:
    // Leaves the outcome unset, so the sign-in goes on waiting after this answer.
    platform::net::ServerResponse refuse(std::uint16_t status, std::string_view message) {
        const AppError error = AppError::auth(std::string(message));
        return page_answer(status, render_callback_page(web_origin_, CallbackOutcome::failure, "", error.to_string()), cors_);
    }

    platform::net::ServerResponse handle_callback(const platform::net::ServerRequest& request) {
        auto query = decode_query(request.query);
        auto state = query.find("state");
        if (state == query.end() || !same_secret(state->second, state_)) {
            // Not from the sign-in this terminal started: answer it and keep waiting.
            platform::log::warn(kBrowserSignInLog, "OAuth callback refused: missing or wrong state");
            return refuse(403, "Sign-in request did not match; start the sign-in again from Orvane");
        }
        auto take = [&](std::string_view key) -> std::optional<std::string> {
            auto it = query.find(key);
            if (it == query.end()) return std::nullopt;
            return it->second;
        };
        auto access_token = take("access_token");
        auto refresh_token = take("refresh_token");
        auto user_id = take("user_id");
        auto email = take("email");
        // The state has matched by now, so a missing parameter ends the sign-in with an error
        // instead of being ignored. The browser still gets status 200, with the failure told on
        // the page.
        if (!access_token || !refresh_token || !user_id || !email) {
            AppError error = AppError::auth("Missing required OAuth parameters");
            // Rendered first, because the error is moved into the outcome on the next line.
            const std::string page = render_callback_page(web_origin_, CallbackOutcome::failure, "", error.to_string());
            finish(std::move(error));
            return page_answer(200, page, cors_);
        }
        std::optional<std::int64_t> expires_at;
        // An unreadable expiry counts as an absent one: "expires_at=soon" leaves it empty and the
        // sign-in continues.
        if (auto text = take("expires_at")) expires_at = parse_expiry(*text);
        auto name = take("name");
        if (name && name->empty()) name.reset();
        auto avatar_url = take("avatar_url");
        if (avatar_url && avatar_url->empty()) avatar_url.reset();
        platform::log::info(kBrowserSignInLog, "OAuth callback received - name: {}, avatar_url: {}", optional_for_log(name),
                            optional_for_log(avatar_url));
        // The values are matched to fields by position, and several are plain strings, so a
        // swapped pair would still compile.
        AuthSession session{std::move(*user_id), std::move(*email), std::move(*access_token), std::move(*refresh_token),
                            expires_at,          std::move(name),   std::move(avatar_url)};
        // Storing comes before the outcome is published, so the waiting thread never returns a
        // session that the client has not yet been given. A failed store is only logged, and the
        // sign-in still succeeds.
        if (auto stored = client_.store_session(session); !stored) log_persistence_failure(stored.error());
        const std::string page = render_callback_page(web_origin_, CallbackOutcome::success, session.email, "");
        finish(std::move(session));
        return page_answer(200, page, cors_);
    }

    // Both forms of finish expect the exchange's mutex to be held, which the call operator has
    // done before it reaches the callback.
    void finish(AuthSession session) {
        exchange_->outcome.emplace(std::move(session));
        exchange_->done_signal.notify_all();
    }
    void finish(AppError error) {
        exchange_->outcome.emplace(tl::unexpect, std::move(error));
        exchange_->done_signal.notify_all();
    }

    // Held by reference: the client must outlive the server that owns this handler.
    ApiClient& client_;
    std::string web_origin_;
    platform::net::HttpHeaders cors_;
    std::string state_;
    std::shared_ptr<Exchange> exchange_;
};

tl::unexpected<AppError> failure(std::string text) { return tl::unexpected(AppError::auth(std::move(text))); }

}  // namespace

tl::expected<AuthSession, AppError> sign_in_with_browser(ApiClient& client, CancelFlag cancel,
                                                         const BrowserSignInOptions& options) {
    auth_base_url(client);

    std::array<std::uint8_t, 16> nonce{};
    if (auto filled = platform::crypto::random_bytes(nonce); !filled) {
        return failure(fmt::format("Failed to create sign-in state: {}", filled.error().message));
    }
    // Sixteen random bytes become 32 hex characters, which need no escaping in the URL below.
    const std::string state = platform::crypto::to_hex(nonce);

    const std::string web_origin = auth_web_origin(client.base_url());
    const std::string page_url = web_origin + "/auth/native";
    // The parsed result is used only as a check, so a bad base URL fails before a port is taken or
    // a browser opened.
    if (auto parsed = platform::net::parse_url(page_url); !parsed) {
        return failure(fmt::format("Invalid URL: {}", parsed.error()));
    }

    auto exchange = std::make_shared<Exchange>();
    // Listening (127.0.0.1, a free port) before the browser is opened keeps the port ours for the
    // whole exchange; an early callback waits in the listener's queue.
    // Any program on this machine can reach the callback: a callback is small and quick, and
    // a few connections at once are enough for a browser. One deadline per request, not per
    // byte, so clients that trickle bytes give their place up to the connections queued behind.
    platform::net::LoopbackServerOptions limits;
    limits.body_limit = 64 * 1024;
    limits.request_timeout = options.request_timeout;
    limits.max_connections = 8;
    auto server = platform::net::LoopbackServer::start(CallbackHandler(client, web_origin, state, exchange), std::move(limits));
    if (!server) return failure(fmt::format("Failed to bind local server: {}", server.error()));
    const std::uint16_t port = (*server)->port();
    platform::log::info(kBrowserSignInLog, "OAuth callback server listening on port {}", port);

    const std::string url = fmt::format("{}?port={}&state={}", page_url, port, state);
    // Logs the address without the state, which would let a reader of the log answer the callback.
    platform::log::info(kBrowserSignInLog, "Opening browser to: {}?port={}", page_url, port);
    if (auto opened = options.opener(url); !opened) {
        (*server)->stop();
        return failure(fmt::format("Failed to open browser: {}", opened.error()));
    }

    // The steady clock keeps the waiting time right when the system clock is changed.
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    std::unique_lock lock(exchange->mutex);
    while (std::chrono::steady_clock::now() < deadline) {
        // Looked at before the cancel flag, so a sign-in that has already finished wins over a
        // cancel made at the same moment.
        if (exchange->outcome) break;
        if (cancel && cancel->load()) {
            // Released before stopping, because a handler thread may be blocked on this mutex and
            // could not finish while it is held.
            lock.unlock();
            (*server)->stop();
            return failure("Sign in cancelled");
        }
        // Waiting releases the mutex, which lets a callback in. Setting the cancel flag does not
        // signal, so the poll interval bounds how late it is noticed: about 100 ms with a poll of
        // 100 ms. Spurious wake-ups are harmless, as the loop tests everything again.
        exchange->done_signal.wait_for(lock, options.poll);
    }
    // Taken after the loop, so an outcome that arrives during the last wait counts even if the
    // deadline has passed. A moved-from optional still holds a value, so later callbacks continue
    // to get 404.
    std::optional<tl::expected<AuthSession, AppError>> outcome = std::move(exchange->outcome);
    lock.unlock();
    (*server)->stop();
    if (!outcome) return tl::unexpected(sign_in_timeout_error());
    return std::move(*outcome);
}

// Blocks its caller until the sign-in ends. Taking the client by value keeps the object alive that
// the handler refers to.
tl::expected<AuthSession, AppError> browser_sign_in_future(ApiClient client, CancelFlag cancel) {
    return sign_in_with_browser(client, std::move(cancel));
}

platform::runtime::JoinHandle<tl::expected<AuthSession, AppError>> spawn_browser_sign_in(BrowserSignIn sign_in, ApiClient client,
                                                                                         CancelFlag cancel) {
    // The sign-in occupies one thread of the blocking pool for its whole wait, and the job owns
    // the function, the client and the flag, so the caller may go away first.
    return platform::runtime::spawn_blocking(platform::runtime::http_runtime(),
                                             [sign_in = std::move(sign_in), client = std::move(client),
                                              cancel = std::move(cancel)] { return sign_in(client, cancel); });
}

}  // namespace orvane::data
