// Sign-in through the trader's browser: the service's web sign-in page hands the session back to
// a small HTTP server on 127.0.0.1 that lives only as long as the sign-in.
//
// The server listens on a free port before the browser is opened. The sign-in address carries
// the port and a fresh random `state`; a callback without that exact `state` is refused (and the
// wait goes on), so no other page or process can sign the terminal into another account. Only
// the first accepted callback counts; the port is closed when the call returns. Slow or silent
// local clients cannot keep the browser's callback from its answer: each connection has one
// deadline for its whole request, and a connection past the cap waits for a free one.
//
// Threads: `sign_in_with_browser` blocks its thread for up to five minutes; run it on a
// background thread, never the UI thread. The server answers requests on its own threads, one at
// a time. The cancel flag is read every poll (250 ms).
// Log target: orvane::data::auth.
#pragma once

#include "platform/runtime/join_handle.hpp"
#include "src/data/app_error.hpp"
#include "src/data/auth_records.hpp"
#include "src/data/client.hpp"

#include <tl/expected.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace orvane::data {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct BrowserSignInOptions {
    UrlOpener opener = default_url_opener();
    std::chrono::milliseconds timeout{300'000};
    std::chrono::milliseconds poll{250};
    // Each connection to the callback server gets this long for one whole request (and as long
    // again for its answer); connections past the eight served at once wait their turn.
    std::chrono::milliseconds request_timeout{10'000};
};

// On success the session is already stored in the client.
tl::expected<AuthSession, AppError> sign_in_with_browser(ApiClient& client, CancelFlag cancel,
                                                         const BrowserSignInOptions& options = {});

// The body of the login page's background work: owns its copy of the client until it ends.
tl::expected<AuthSession, AppError> browser_sign_in_future(ApiClient client, CancelFlag cancel);

// A browser sign-in (`browser_sign_in_future` or a stand-in) as a job on the process-wide
// runtime's blocking pool; `cancel` ends it early.
using BrowserSignIn = std::function<tl::expected<AuthSession, AppError>(ApiClient, CancelFlag)>;
platform::runtime::JoinHandle<tl::expected<AuthSession, AppError>> spawn_browser_sign_in(BrowserSignIn sign_in, ApiClient client,
                                                                                         CancelFlag cancel);

}  // namespace orvane::data
