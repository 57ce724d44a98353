/*
 * Answers the HTTP calls of the account API from data held in memory. Each request enters through
 * `handle`, which records it, waits out a hold, serves an injected fault if one is set for the
 * path, and otherwise lets `answer` pick the route by method and path. Sign-in, refresh and the
 * browser page put tokens into two maps, and the routes that need a user look the bearer token up
 * there. `mutex_` guards this state and is not recursive: functions ending in `_locked` expect the
 * caller to hold it, while `answer` must be entered with it released.
 */
#include "tools/account-sim/account_sim.hpp"

#include "platform/expected/try.hpp"
#include "platform/json/json.hpp"
#include "platform/net/http_transport.hpp"
#include "platform/net/url.hpp"
#include "platform/time/time.hpp"
#include "tools/common/json_answer.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <thread>


namespace orvane::tools {

namespace json = platform::json;
using platform::net::ServerRequest;
using platform::net::ServerResponse;

namespace {

// Whole seconds, the fraction cut off: 1999 ms gives 1.
long unix_now() { return static_cast<long>(platform::time::now_ms() / 1000); }

// A missing member and one that is not a string both give nullopt, so callers treat them alike.
// The text is copied out, so it does not depend on the parsed document.
std::optional<std::string> string_member(const json::Value& value, std::string_view key) {
    const json::Value* member = value.find(key);
    if (member == nullptr || !member->is_string()) return std::nullopt;
    return *member->as_string();
}

}  // namespace

AccountSim::AccountSim() = default;
// The server's handler holds a bare `this`, so the server is stopped before the members it uses
// are destroyed.
AccountSim::~AccountSim() { stop(); }

tl::expected<int, std::string> AccountSim::start(int port) {
    platform::net::LoopbackServerOptions options;
    options.port = static_cast<std::uint16_t>(port);
    // Handlers run on this object through the captured `this`, which therefore has to stay at one
    // address; the class is not copyable.
    ORVANE_TRY_BIND(auto server,
                    platform::net::LoopbackServer::start([this](const ServerRequest& r) { return handle(r); }, options));
    server_ = std::move(server);
    // The port is asked of the server, since `port` may have been 0 and then says nothing about
    // where it listens.
    return server_->port();
}

// May be called again, or without a start: each step accepts that there is nothing to stop. Users,
// tokens and settings stay as they are.
void AccountSim::stop() {
    prices_.reset();
    // Lifted before the server stops: a handler still waiting in `handle` would otherwise never
    // return.
    hold_answers(false);
    if (server_) server_->stop();
    server_.reset();
}

void AccountSim::watch_prices(std::string market_base_url) {
    // The old watch goes first; assigning alone would build the new one while the old still worked
    // on the same `alerts_`.
    prices_.reset();
    prices_ = std::make_unique<PriceWatch>(alerts_, std::move(market_base_url));
}

std::string AccountSim::base_url() const { return server_ ? server_->base_url() : std::string(); }

void AccountSim::add_user(SimUser user) {
    std::lock_guard lock(mutex_);
    users_.push_back(std::move(user));
}

// The user id is not checked against `users_`, so tokens may be set up before the user is added.
// Until then a bearer lookup finds nobody and a refresh answers "Unknown user".
void AccountSim::issue_tokens(const std::string& user_id, const std::string& access_token, const std::string& refresh_token) {
    std::lock_guard lock(mutex_);
    access_tokens_[access_token] = user_id;
    refresh_tokens_[refresh_token] = user_id;
}

void AccountSim::revoke_tokens() {
    std::lock_guard lock(mutex_);
    access_tokens_.clear();
    refresh_tokens_.clear();
}

// `refresh_tokens_` is left alone, which is what lets a client recover by refreshing.
void AccountSim::revoke_access_tokens() {
    std::lock_guard lock(mutex_);
    access_tokens_.clear();
}

// Read when a token is issued, so earlier answers keep their "expires_at". A negative value
// reports a time already past: -60 gives one minute ago. The bearer check looks only at whether
// the token is in the map, not at this time.
void AccountSim::set_token_lifetime(long seconds) {
    std::lock_guard lock(mutex_);
    token_lifetime_ = seconds;
}

void AccountSim::set_nested_refresh_answers(bool nested) {
    std::lock_guard lock(mutex_);
    nested_refresh_ = nested;
}

// Only the address is stored; the page looks it up among the users on each visit, so the user may
// be added later.
void AccountSim::set_browser_user(std::optional<std::string> email) {
    std::lock_guard lock(mutex_);
    browser_user_ = std::move(email);
}

// The text is not parsed here and is pasted unquoted into the answer of `settings_get`, so it has
// to be valid JSON.
void AccountSim::set_settings(const std::string& user_id, std::string settings_json) {
    std::lock_guard lock(mutex_);
    settings_[user_id] = std::move(settings_json);
}

std::optional<std::string> AccountSim::settings_of(const std::string& user_id) const {
    std::lock_guard lock(mutex_);
    auto it = settings_.find(user_id);
    if (it == settings_.end()) return std::nullopt;
    return it->second;
}

void AccountSim::set_account_summary_missing(bool missing) {
    std::lock_guard lock(mutex_);
    summary_missing_ = missing;
}

// One fault is kept per path: a second call replaces the first, along with its remaining count.
// The path is compared without a query and for any method.
void AccountSim::fail_next(const std::string& path, int status, std::string body, std::string content_type, int times) {
    std::lock_guard lock(mutex_);
    faults_[path] = Fault{status, std::move(body), std::move(content_type), times};
}

void AccountSim::hold_answers(bool held) {
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    // Notified after the lock is released, so the woken handlers do not run straight into a mutex
    // still held here.
    held_cv_.notify_all();
}

void AccountSim::delay_answers(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    answer_delay_ = delay;
}

// A copy, because handlers may go on appending while the caller reads.
std::vector<AccountSim::Seen> AccountSim::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

int AccountSim::count(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& seen : seen_) {
        // Drops the query before comparing: "/api/settings?user_id=u1" counts as "/api/settings".
        // Without a '?', `find` gives npos and the whole target is kept.
        const std::string seen_path = seen.target.substr(0, seen.target.find('?'));
        if (seen.method == method && seen_path == path) ++n;
    }
    return n;
}

std::optional<AccountSim::CallbackReply> AccountSim::last_callback_reply() const {
    std::lock_guard lock(mutex_);
    return callback_reply_;
}

ServerResponse AccountSim::handle(const ServerRequest& request) {
    {
        std::unique_lock lock(mutex_);
        Seen seen{request.method, request.target, {}, request.body};
        for (const auto& header : request.headers) seen.headers[header.name] = header.value;
        // Recorded before the wait, so a test can see that a held request has arrived.
        seen_.push_back(std::move(seen));
        // The wait releases `mutex_`, so other requests can be recorded and the setters still work
        // during a hold. The "/sim/" controls are held too, as the wait comes before any routing.
        held_cv_.wait(lock, [&] { return !held_; });
        // Looked up after the wait, so a fault set during a hold still applies to the held
        // request. It returns before `answer`, so the request changes no stored state and gets no
        // delay.
        if (auto fault = faults_.find(request.path); fault != faults_.end()) {
            ServerResponse response;
            response.status = static_cast<std::uint16_t>(fault->second.status);
            response.headers.push_back({"Content-Type", fault->second.content_type});
            response.body = fault->second.body;
            // With `times` 2, the first answer leaves 1 and the second reaches 0 and removes the
            // fault; the third request is answered normally. The body was copied above, before the
            // entry goes.
            if (--fault->second.times <= 0) faults_.erase(fault);
            return response;
        }
    }
    // Called with the lock released, since the routes take `mutex_` themselves.
    auto response = answer(request);
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard lock(mutex_);
        if (!request.path.starts_with("/sim/")) delay = answer_delay_;
    }
    // Sleeps without the lock, so one slow answer does not block other requests. The change is
    // already stored by now: a client that gives up early has still had its request carried out.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    return response;
}

ServerResponse AccountSim::answer(const ServerRequest& request) {
    const std::string& path = request.path;
    if (request.method == "POST" && path == "/api/auth/login") return login(request);
    if (request.method == "POST" && path == "/api/auth/refresh") return refresh(request);
    if (request.method == "POST" && path == "/api/auth/logout") return json_answer(200, R"({"success":true})");
    if (request.method == "GET" && path == "/api/settings") return settings_get(request);
    if (request.method == "POST" && path == "/api/settings") return settings_post(request);
    if (request.method == "GET" && path == "/api/account-summary") return account_summary(request);
    if (request.method == "GET" && path == "/auth/native") return web_sign_in(request);
    // Controls for a walk through by hand (curl -X POST): no such route on the real service.
    if (request.method == "POST" && path == "/sim/revoke-access-tokens") {
        revoke_access_tokens();
        return json_answer(200, R"({"success":true})");
    }
    if (request.method == "POST" && path == "/sim/revoke-tokens") {
        revoke_tokens();
        return json_answer(200, R"({"success":true})");
    }
    if (request.method == "POST" && path == "/sim/answer-delay") {
        // A missing `ms` counts as "0", and `atol` also gives 0 for text that is no number, so
        // either one turns the delay off.
        delay_answers(std::chrono::milliseconds(std::atol(request.query_param("ms").value_or("0").c_str())));
        return json_answer(200, R"({"success":true})");
    }
    // The slash in the prefix keeps a path such as "/api/alertsfoo" out. The method is not checked
    // here but left to the alerts book.
    if (path == "/api/alerts" || path.starts_with("/api/alerts/")) return alerts_route(request);
    return json_answer(404, R"({"success":false,"error":"Not found"})");
}

ServerResponse AccountSim::alerts_route(const ServerRequest& request) {
    std::string user_id;
    {
        std::lock_guard lock(mutex_);
        const SimUser* user = user_for_bearer_locked(request);
        if (user == nullptr) return json_answer(401, R"({"success":false,"error":"Unauthorized"})");
        // The id is copied because the user pointer is good only under the lock, and the alerts
        // book is called without it.
        user_id = user->user_id;
    }
    if (auto answer = alerts_.answer(request, user_id)) return std::move(*answer);
    return json_answer(404, R"({"success":false,"error":"Not found"})");
}

// The caller holds `mutex_`. The pair shares one serial, so the first for user "u1" is
// "access-u1-1" and "refresh-u1-1". The serial is not reset on revocation, so a revoked token is
// not handed out again. Earlier tokens of the user stay accepted.
std::string AccountSim::issue_locked(const SimUser& user, bool nested) {
    ++serial_;
    const std::string access = fmt::format("access-{}-{}", user.user_id, serial_);
    const std::string refresh = fmt::format("refresh-{}-{}", user.user_id, serial_);
    access_tokens_[access] = user.user_id;
    refresh_tokens_[refresh] = user.user_id;
    const long expires_at = unix_now() + token_lifetime_;
    if (nested) {
        return fmt::format(
            R"("session":{{"access_token":{},"refresh_token":{},"expires_at":{},"user":{{"id":{},"email":{},"user_metadata":{{"full_name":{}}}}}}})",
            json_quoted(access), json_quoted(refresh), expires_at, json_quoted(user.user_id), json_quoted(user.email),
            json_quoted(user.name));
    }
    return fmt::format(R"("user_id":{},"email":{},"access_token":{},"refresh_token":{},"expires_at":{},"name":{})",
                       json_quoted(user.user_id), json_quoted(user.email), json_quoted(access), json_quoted(refresh), expires_at,
                       json_quoted(user.name));
}

// A body that does not parse answers 400, while a missing e-mail or password answers 401 like a
// wrong one.
ServerResponse AccountSim::login(const ServerRequest& request) {
    auto body = json::parse(request.body);
    if (!body) return json_answer(400, R"({"success":false,"error":"Malformed request"})");
    auto email = string_member(*body, "email");
    auto password = string_member(*body, "password");
    std::lock_guard lock(mutex_);
    for (const auto& user : users_) {
        if (email && password && user.email == *email && user.password == *password) {
            // `issue_locked` returns bare members, so the braces and the leading "success" member
            // are added here.
            return json_answer(200, "{\"success\":true," + issue_locked(user, false) + "}");
        }
    }
    return json_answer(401, R"({"success":false,"error":"Invalid email or password"})");
}

ServerResponse AccountSim::refresh(const ServerRequest& request) {
    auto body = json::parse(request.body);
    // An unreadable body, a missing token and an unknown one all end in the same 401 with
    // "expired".
    auto token = body ? string_member(*body, "refresh_token") : std::nullopt;
    std::lock_guard lock(mutex_);
    auto known = token ? refresh_tokens_.find(*token) : refresh_tokens_.end();
    if (known == refresh_tokens_.end()) {
        return json_answer(401, R"({"success":false,"error":"Refresh token expired","expired":true})");
    }
    // Copied before the erase, which invalidates `known`.
    const std::string user_id = known->second;
    refresh_tokens_.erase(known);  // rotated: a refresh token works once
    for (const auto& user : users_) {
        if (user.user_id == user_id) return json_answer(200, "{\"success\":true," + issue_locked(user, nested_refresh_) + "}");
    }
    return json_answer(401, R"({"success":false,"error":"Unknown user","expired":true})");
}

// The pointer leads into `users_`, where a later `add_user` may move the elements, so it must not
// be used after `mutex_` is released. Null covers a missing header, another scheme, an unknown
// token and a token whose user does not exist.
const SimUser* AccountSim::user_for_bearer_locked(const ServerRequest& request) const {
    auto header = request.header("Authorization");
    if (!header || !header->starts_with("Bearer ")) return nullptr;
    // 7 is the length of "Bearer " with its space.
    auto token = access_tokens_.find(std::string(header->substr(7)));
    if (token == access_tokens_.end()) return nullptr;
    for (const auto& user : users_) {
        if (user.user_id == token->second) return &user;
    }
    return nullptr;
}

ServerResponse AccountSim::settings_get(const ServerRequest& request) {
    std::lock_guard lock(mutex_);
    const SimUser* user = user_for_bearer_locked(request);
    if (user == nullptr) return json_answer(401, R"({"success":false,"error":"Unauthorized"})");
    auto asked = request.query_param("user_id");
    // The token settles who is asking; the `user_id` in the query must name the same user, or the
    // answer is 403.
    if (!asked || *asked != user->user_id) return json_answer(403, R"({"success":false,"error":"Forbidden"})");
    auto stored = settings_.find(user->user_id);
    // A user without a record gets 200 with a JSON null, not an error.
    if (stored == settings_.end()) return json_answer(200, "null");
    return json_answer(200, fmt::format(R"({{"id":{},"user_id":{},"settings":{}}})", json_quoted("settings-" + user->user_id),
                                        json_quoted(user->user_id), stored->second));
}

ServerResponse AccountSim::settings_post(const ServerRequest& request) {
    auto body = json::parse(request.body);
    std::lock_guard lock(mutex_);
    const SimUser* user = user_for_bearer_locked(request);
    if (user == nullptr) return json_answer(401, R"({"success":false,"error":"Unauthorized"})");
    // An absent `user_id` is nullopt, which differs from any id, so it is refused like a foreign
    // one. Authorization comes first: a bad token answers 401 even when the body is malformed.
    if (!body || string_member(*body, "user_id") != user->user_id || body->find("settings") == nullptr ||
        !body->find("settings")->is_object()) {
        return json_answer(400, R"({"success":false,"error":"Invalid settings body"})");
    }
    const std::string settings = json::to_text(*body->find("settings"));
    // Replaces the whole record; nothing is merged with the earlier settings.
    settings_[user->user_id] = settings;
    return json_answer(200, fmt::format(R"({{"success":true,"data":{{"id":{},"user_id":{},"settings":{}}}}})",
                                        json_quoted("settings-" + user->user_id), json_quoted(user->user_id), settings));
}

ServerResponse AccountSim::account_summary(const ServerRequest& request) {
    std::lock_guard lock(mutex_);
    // Checked before the token, so even an unauthorized call gets this 404, as an HTML page rather
    // than JSON.
    if (summary_missing_) {
        ServerResponse response;
        response.status = 404;
        response.headers.push_back({"Content-Type", "text/html"});
        response.body = "<!doctype html><title>404</title><p>Not Found</p>";
        return response;
    }
    const SimUser* user = user_for_bearer_locked(request);
    if (user == nullptr) return json_answer(401, R"({"error":"Unauthorized"})");
    // Depends only on whether a settings record exists; the theme inside the record is not read.
    const std::string theme = settings_.count(user->user_id) ? "winter" : "gruvbox";
    return json_answer(200, fmt::format(R"({{"user":{{"id":{},"name":{}}},"security":{{"mfa_enabled":false}},)"
                                        R"("stats":{{"modules":3,"indicators":0}},"settings":{{"theme":{}}}}})",
                                        json_quoted(user->user_id), json_quoted(user->name), json_quoted(theme)));
}

// Works in two parts: under the lock it issues the tokens and builds the query, then it calls the
// terminal without the lock. The terminal may call this server while it handles the callback, and
// that request needs `mutex_` too.
ServerResponse AccountSim::web_sign_in(const ServerRequest& request) {
    auto port = request.query_param("port");
    auto state = request.query_param("state");
    std::string query;
    {
        std::lock_guard lock(mutex_);
        const SimUser* chosen = nullptr;
        for (const auto& user : users_) {
            if (browser_user_ && user.email == *browser_user_) chosen = &user;
        }
        // Without a matching user or a port to call, the page is shown, no token is issued and the
        // last callback reply stays as it was.
        if (chosen == nullptr || !port) {
            ServerResponse response;
            response.headers.push_back({"Content-Type", "text/html"});
            response.body = "<!doctype html><p>Sign in to continue.</p>";
            return response;
        }
        ++serial_;
        const std::string access = fmt::format("access-{}-{}", chosen->user_id, serial_);
        const std::string refresh = fmt::format("refresh-{}-{}", chosen->user_id, serial_);
        access_tokens_[access] = chosen->user_id;
        refresh_tokens_[refresh] = chosen->user_id;
        using platform::net::percent_encode;
        // Values are percent-encoded so that a '&' or '=' in a name or e-mail does not split the
        // query; the expiry is a plain number and needs none.
        query = fmt::format("access_token={}&refresh_token={}&user_id={}&email={}&expires_at={}&name={}", percent_encode(access),
                            percent_encode(refresh), percent_encode(chosen->user_id), percent_encode(chosen->email),
                            unix_now() + token_lifetime_, percent_encode(chosen->name));
        // The page hands back whatever `state` it was given, so the terminal can match it.
        if (state) query += "&state=" + percent_encode(*state);
    }
    // The browser's page calls the terminal's loopback server.
    platform::net::HttpTransport client;
    auto reply = client.send_blocking({.method = "GET", .url = fmt::format("http://127.0.0.1:{}/callback?{}", *port, query)});
    CallbackReply seen;
    if (reply) {
        seen = {reply->status, reply->body};
    } else {
        // Status 0 marks a callback that got no HTTP answer; the body then holds the transport's
        // error message.
        seen = {0, reply.error().message};
    }
    {
        std::lock_guard lock(mutex_);
        callback_reply_ = seen;
    }
    ServerResponse response;
    response.headers.push_back({"Content-Type", "text/plain"});
    response.body = fmt::format("callback answered {}", seen.status);
    return response;
}

}  // namespace orvane::tools
