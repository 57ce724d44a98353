// A local double of the Vandrel service's account and settings API, for tests and for running
// the terminal without the real service.
//
// Serves on 127.0.0.1: password sign-in, token refresh (rotating both tokens), sign-out, the
// settings of each user, their alert rules and trigger logs (the rules evaluated against a market
// double's live prices once it is named), the account summary, and the web
// sign-in page "/auth/native", which completes a browser sign-in by calling the terminal's
// loopback callback with the `state` it was given. Requests that need a user check the bearer
// token. Faults can be injected per path: a status with a body (plain text or an HTML error
// page) for the next request; answers can be held back, so that a test sees a waiting state.
#pragma once

#include "platform/net/loopback_server.hpp"
#include "tools/account-sim/alerts_book.hpp"
#include "tools/account-sim/price_watch.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::tools {

struct SimUser {
    std::string user_id;
    std::string email;
    std::string password;
    std::string name;
};

class AccountSim {
public:
    AccountSim();
    ~AccountSim();
    AccountSim(const AccountSim&) = delete;
    AccountSim& operator=(const AccountSim&) = delete;

    // Listens on 127.0.0.1 at `port`, or at a free port for 0; returns the port.
    tl::expected<int, std::string> start(int port = 0);
    void stop();
    std::string base_url() const;

    void add_user(SimUser user);
    // Tokens the double accepts for a user, as if issued earlier (a stored session).
    void issue_tokens(const std::string& user_id, const std::string& access_token, const std::string& refresh_token);
    // Every token issued so far is refused from now on, as after a restart of the service with a
    // fresh signing key (or a revocation): a stored session's calls answer 401 and its refresh
    // answers 401 "expired".
    void revoke_tokens();
    // Only the access tokens are refused: a refresh still succeeds (an access token that ran out).
    void revoke_access_tokens();
    // Lifetime of issued access tokens, reported as "expires_at" (Unix seconds from now).
    void set_token_lifetime(long seconds);
    // Refresh answers carry their tokens in the nested "session" shape instead of at the top.
    void set_nested_refresh_answers(bool nested);
    // The user the web sign-in page signs in (by e-mail); none: the page only says so.
    void set_browser_user(std::optional<std::string> email);
    // The settings record (its JSON text) stored for a user.
    void set_settings(const std::string& user_id, std::string settings_json);
    std::optional<std::string> settings_of(const std::string& user_id) const;
    // The account summary answers 404 (no such endpoint on this server).
    void set_account_summary_missing(bool missing);

    // Each user's alert rules and trigger log ("/api/alerts", "/api/alerts/logs").
    AlertsBook& alerts() { return alerts_; }
    // From now on the rules are evaluated against the live prices of the market-data service
    // at this REST base address (see PriceWatch), until `stop`; a second call moves to another.
    void watch_prices(std::string market_base_url);

    // The next request for `path` (the next `times` requests) gets this answer instead.
    void fail_next(const std::string& path, int status, std::string body, std::string content_type = "text/plain",
                   int times = 1);
    // While held, every request is seen but its answer waits; lifting the hold (or stopping)
    // sends them. A test sees a waiting state for as long as it needs.
    void hold_answers(bool held);
    // Every answer but those of the "/sim/" controls goes out this long after its request was
    // carried out, as from a slow service that stores a change and answers late; 0: at once.
    void delay_answers(std::chrono::milliseconds delay);

    struct Seen {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    std::vector<Seen> requests() const;
    int count(const std::string& method, const std::string& path) const;

    // What the terminal's callback answered when the web sign-in page called it.
    struct CallbackReply {
        int status = 0;
        std::string body;
    };
    std::optional<CallbackReply> last_callback_reply() const;

private:
    struct Fault {
        int status;
        std::string body;
        std::string content_type;
        int times = 1;
    };

    platform::net::ServerResponse handle(const platform::net::ServerRequest& request);
    platform::net::ServerResponse answer(const platform::net::ServerRequest& request);
    platform::net::ServerResponse login(const platform::net::ServerRequest& request);
    platform::net::ServerResponse refresh(const platform::net::ServerRequest& request);
    platform::net::ServerResponse settings_get(const platform::net::ServerRequest& request);
    platform::net::ServerResponse settings_post(const platform::net::ServerRequest& request);
    platform::net::ServerResponse account_summary(const platform::net::ServerRequest& request);
    platform::net::ServerResponse web_sign_in(const platform::net::ServerRequest& request);
    platform::net::ServerResponse alerts_route(const platform::net::ServerRequest& request);
    // Issues fresh tokens for a user; the answer's fields as JSON members (without braces).
    std::string issue_locked(const SimUser& user, bool nested);
    const SimUser* user_for_bearer_locked(const platform::net::ServerRequest& request) const;

    AlertsBook alerts_;
    std::unique_ptr<PriceWatch> prices_;  // after `alerts_`, which it reads until it is gone
    std::unique_ptr<platform::net::LoopbackServer> server_;

    mutable std::mutex mutex_;
    std::vector<SimUser> users_;
    std::map<std::string, std::string> access_tokens_;   // token -> user id
    std::map<std::string, std::string> refresh_tokens_;  // token -> user id
    std::map<std::string, std::string> settings_;        // user id -> settings JSON
    std::map<std::string, Fault> faults_;
    std::vector<Seen> seen_;
    std::optional<std::string> browser_user_;
    std::optional<CallbackReply> callback_reply_;
    bool held_ = false;
    std::chrono::milliseconds answer_delay_{0};
    std::condition_variable held_cv_;  // with `mutex_`: wakes the answers held back
    long token_lifetime_ = 3600;
    bool nested_refresh_ = false;
    bool summary_missing_ = false;
    int serial_ = 0;
};

}  // namespace orvane::tools
