/*
 * Adapts the network layer's transport to the UI layer's client interface. Sending spawns the
 * request as a job on the HTTP runtime and awaits its result through a join that can resume on the
 * UI thread. The job itself converts the request, performs the transfer and converts the answer or
 * error back. The transport is shared and const, while the foreground executor can be set later
 * and is therefore guarded by a mutex.
 */
#include "src/http_client.hpp"

#include "platform/runtime/runtime.hpp"
#include "platform/ui/runtime_join.hpp"

#include <fmt/format.h>

// g++ 12 misreads the frame of a coroutine that awaits a request as freed by the wrong operator
// (a false positive of its inliner).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace orvane {

namespace ui = platform::ui;
namespace net = platform::net;
namespace rt = platform::runtime;

namespace {

constexpr const char* kUserAgent = "Orvane/0.1.4";

// Covers a job that ended without delivering a result; errors of the request itself arrive inside
// the result with their own texts.
std::string failure_text(const rt::JoinError& error) { return fmt::format("runtime task failed: {}", error.message); }

}  // namespace

AppHttpClient::AppHttpClient(std::shared_ptr<const net::HttpTransport> client) : client_(std::move(client)) {}

void AppHttpClient::set_foreground_executor(ui::ForegroundExecutor executor) {
    std::lock_guard lock(mutex_);
    foreground_ = std::move(executor);
}

std::optional<ui::ForegroundExecutor> AppHttpClient::foreground() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so send holds no mutex while it is suspended. A later
    // change of executor does not affect a request already started.
    return foreground_;
}

// The transport pointer and the request are taken by value, so the coroutine frame owns them
// across the suspension and the job needs nothing from the adapter.
boost::asio::awaitable<ui::HttpResult> AppHttpClient::perform_request(std::shared_ptr<const net::HttpTransport> client,
                                                                      ui::HttpRequest request) {
    net::HttpRequest outgoing{.method = request.method,
                              .url = request.url,
                              .body = std::move(request.body),
                              .follow_redirects = request.follow_redirects};
    outgoing.headers.reserve(request.headers.size());
    for (auto& h : request.headers) outgoing.headers.push_back({std::move(h.name), std::move(h.value)});

    auto answer = co_await client->send(std::move(outgoing));
    if (!answer) {
        const auto& error = answer.error();
        if (error.kind == net::HttpError::Kind::body) {
            co_return tl::unexpected(ui::HttpError{fmt::format("Failed to read response body: {}", error.message)});
        }
        co_return tl::unexpected(ui::HttpError{fmt::format("HTTP request failed: {}", error.message)});
    }
    // Only the range is checked: 404 passes through as an ordinary response, while 99 or 1000
    // becomes an error.
    if (answer->status < 100 || answer->status > 999) {
        co_return tl::unexpected(ui::HttpError{fmt::format("Failed to build response: invalid status code {}", answer->status)});
    }
    ui::HttpResponse response;
    response.status = answer->status;
    // A fixed text, not read from the answer.
    response.version = "HTTP/1.1";
    response.headers.reserve(answer->headers.size());
    for (auto& h : answer->headers) response.headers.push_back({std::move(h.name), std::move(h.value)});
    response.body = std::move(answer->body);
    co_return response;
}

ui::Task<ui::HttpResult> AppHttpClient::send(ui::HttpRequest request) {
    // Lazy: everything below runs on the first await. The adapter, the runtime and the request
    // live in this frame until it ends; a request once started runs to its end even when the
    // awaiting task is dropped.
    auto self = shared_from_this();
    auto foreground = self->foreground();
    auto job = rt::http_runtime().spawn(perform_request(self->client_, std::move(request)));
    auto waiting =
        ui::RuntimeJoin<ui::HttpResult>(foreground ? foreground->state() : nullptr, std::move(job)).keep_running_when_dropped();
    auto joined = co_await waiting;
    // Two layers of failure are unwrapped here: the join can fail, and a successful join still
    // carries a result that may hold an HTTP error.
    if (!joined) co_return tl::unexpected(ui::HttpError{failure_text(joined.error())});
    co_return std::move(*joined);
}

std::shared_ptr<AppHttpClient> create_http_client() {
    net::HttpTransportOptions options;
    options.user_agent = kUserAgent;
    options.connect_timeout = std::chrono::seconds(10);
    options.timeout = std::chrono::seconds(60);
    options.max_redirects = 10;
    // The client must be created through a shared_ptr, because send calls shared_from_this.
    return std::make_shared<AppHttpClient>(std::make_shared<const net::HttpTransport>(std::move(options)));
}

}  // namespace orvane
