#include "src/http_client.hpp"

#include "platform/runtime/runtime.hpp"

#include <fmt/format.h>

#include <coroutine>

namespace orvane {

namespace ui = platform::ui;
namespace net = platform::net;
namespace rt = platform::runtime;

namespace {

constexpr const char* kUserAgent = "Orvane/0.1.4";

// Resumes the awaiting task once the runtime task has delivered its result: through the UI
// executor when there is one, else on the thread that delivered it. A task dropped meanwhile is
// never resumed; the result is then discarded.
struct RuntimeResult {
    struct Slot {
        std::mutex mutex;
        std::optional<ui::HttpResult> result;
        std::coroutine_handle<> waiter;
        std::shared_ptr<bool> waiter_alive;
    };

    std::shared_ptr<Slot> slot;
    std::optional<ui::ForegroundExecutor> foreground;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    RuntimeResult(std::shared_ptr<Slot> s, std::optional<ui::ForegroundExecutor> f) : slot(std::move(s)), foreground(std::move(f)) {}
    RuntimeResult(RuntimeResult&&) = default;
    ~RuntimeResult() {
        if (alive) *alive = false;
    }

    bool await_ready() {
        std::lock_guard lock(slot->mutex);
        return slot->result.has_value();
    }
    bool await_suspend(std::coroutine_handle<> h) {
        std::lock_guard lock(slot->mutex);
        if (slot->result) return false;
        slot->waiter = h;
        slot->waiter_alive = alive;
        return true;
    }
    ui::HttpResult await_resume() {
        std::lock_guard lock(slot->mutex);
        return std::move(*slot->result);
    }

    static void deliver(const std::shared_ptr<Slot>& slot, ui::HttpResult result,
                        const std::optional<ui::ForegroundExecutor>& foreground) {
        std::coroutine_handle<> waiter;
        std::shared_ptr<bool> alive;
        {
            std::lock_guard lock(slot->mutex);
            slot->result = std::move(result);
            waiter = std::exchange(slot->waiter, nullptr);
            alive = std::move(slot->waiter_alive);
        }
        if (!waiter || !alive || !*alive) return;
        if (foreground) {
            auto state = foreground->state();
            state->dispatcher->dispatch([state, waiter, alive = std::move(alive)]() mutable {
                state->resume_on_main(waiter, std::move(alive));
            });
        } else {
            waiter.resume();
        }
    }
};

std::string failure_text(const rt::JoinError& error) { return fmt::format("runtime task failed: {}", error.message); }

}  // namespace

AppHttpClient::AppHttpClient(std::shared_ptr<const net::HttpTransport> client) : client_(std::move(client)) {}

void AppHttpClient::set_foreground_executor(ui::ForegroundExecutor executor) {
    std::lock_guard lock(mutex_);
    foreground_ = std::move(executor);
}

std::optional<ui::ForegroundExecutor> AppHttpClient::foreground() const {
    std::lock_guard lock(mutex_);
    return foreground_;
}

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
    if (answer->status < 100 || answer->status > 999) {
        co_return tl::unexpected(ui::HttpError{fmt::format("Failed to build response: invalid status code {}", answer->status)});
    }
    ui::HttpResponse response;
    response.status = answer->status;
    response.version = "HTTP/1.1";
    response.headers.reserve(answer->headers.size());
    for (auto& h : answer->headers) response.headers.push_back({std::move(h.name), std::move(h.value)});
    response.body = std::move(answer->body);
    co_return response;
}

ui::Task<ui::HttpResult> AppHttpClient::send(ui::HttpRequest request) {
    // Lazy: everything below runs on the first await. The adapter, the runtime and the request
    // live in this frame until it ends.
    auto self = shared_from_this();
    auto& runtime = rt::http_runtime();
    auto slot = std::make_shared<RuntimeResult::Slot>();
    auto foreground = self->foreground();
    runtime
        .spawn([client = self->client_, request = std::move(request), slot, foreground]() mutable
               -> boost::asio::awaitable<void> {
            auto task = rt::http_runtime().spawn(perform_request(client, std::move(request)));
            auto joined = co_await task.join();
            ui::HttpResult result = joined ? std::move(*joined) : tl::unexpected(ui::HttpError{failure_text(joined.error())});
            RuntimeResult::deliver(slot, std::move(result), foreground);
        })
        .detach();
    RuntimeResult waiting(slot, foreground);
    auto result = co_await waiting;
    co_return result;
}

std::shared_ptr<AppHttpClient> create_http_client() {
    net::HttpTransportOptions options;
    options.user_agent = kUserAgent;
    options.connect_timeout = std::chrono::seconds(10);
    options.timeout = std::chrono::seconds(60);
    options.max_redirects = 10;
    return std::make_shared<AppHttpClient>(std::make_shared<const net::HttpTransport>(std::move(options)));
}

}  // namespace orvane
