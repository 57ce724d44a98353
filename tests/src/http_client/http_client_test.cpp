/*
 * Runs the HTTP client against a real loopback server, with a hand-pumped queue playing the UI
 * thread. The fixture points a shared executor state at the dispatcher and gives the client an
 * executor built on that state, so the client can resume work there. A test builds a request task,
 * await_on_ui wraps it in a UI task and pumps the queue until that task is ready, and the server's
 * handler logs the request and picks a reply by path. The log is shared between handler and test,
 * so both reach it under the fixture's mutex.
 */
#include "src/http_client.hpp"

#include "platform/net/loopback_server.hpp"
#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

namespace {

namespace ui = platform::ui;
namespace net = platform::net;
using namespace std::chrono_literals;

// A UI thread stand-in: runnables queue from any thread and run when the test pumps.
class PumpedDispatcher final : public ui::Dispatcher {
public:
    void dispatch(ui::Runnable runnable) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(runnable));
        ready_.notify_all();
    }
    void dispatch_background(ui::Runnable runnable) override { dispatch(std::move(runnable)); }
    // The delay is dropped: a timer's runnable joins the queue at once and runs at its turn in the
    // next pump. The id can be a constant because cancel_timer ignores it.
    ui::TimerId dispatch_after(ui::Duration, ui::Runnable runnable) override {
        dispatch(std::move(runnable));
        return 1;
    }
    // Cancelling removes nothing, so a runnable passed to dispatch_after still runs once pumped.
    void cancel_timer(ui::TimerId) override {}
    ui::TimePoint now() const override { return std::chrono::steady_clock::now(); }
    bool is_main_thread() const override { return std::this_thread::get_id() == main_; }

    // Runs queued work one item at a time and tests done() before each, so work still queued when
    // done() turns true stays there. Gives false if the queue is empty at the deadline. The limit
    // bounds the waiting and not the work: a runnable found in the queue after the deadline is
    // still run.
    template <typename Done>
    bool pump_until(Done done, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return false;
            auto next = std::move(queue_.front());
            queue_.pop_front();
            // Released before the call because a runnable may dispatch another one, which takes
            // this same non-recursive mutex.
            lock.unlock();
            next();
        }
        return true;
    }

private:
    // Taken at construction, so the thread that builds the fixture, and later pumps, counts as the
    // main one.
    std::thread::id main_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<ui::Runnable> queue_;
};

// Records what reached it; answers by path.
class AppHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = net::LoopbackServer::start([this](const net::ServerRequest& r) { return answer(r); });
        // A fatal failure here makes the framework skip the test body, so url() is not reached
        // with a null server_.
        ASSERT_TRUE(started) << started.error();
        server_ = std::move(*started);
        // A plain pointer: dispatcher_ is declared before state_ and client_ and is therefore
        // destroyed after both members.
        state_->dispatcher = &dispatcher_;
        client_->set_foreground_executor(ui::ForegroundExecutor(state_));
    }

    net::ServerResponse answer(const net::ServerRequest& r) {
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(r);
        }
        if (r.path == "/missing") return {.status = 404, .body = "not here"};
        if (r.path == "/moved") return {.status = 302, .headers = {{"Location", "/picture"}}};
        // The body is 500 bytes but is cut at 5, so the status arrives intact and the failure
        // shows up only while the body is read.
        if (r.path == "/broken") return {.status = 200, .body = std::string(500, 'x'), .truncate_body_at = 5};
        // Other paths echo the method and body, as in "POST:{}", which lets a test check what was
        // sent from the reply alone. The repeated header name shows whether duplicates survive.
        return {.status = 200, .headers = {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}, .body = r.method + ":" + r.body};
    }

    // Awaits `send` in a UI task and gives its result, checking it resumed on the UI thread.
    ui::HttpResult await_on_ui(ui::Task<ui::HttpResult> request) {
        bool on_ui_thread = false;
        auto task = ui::ForegroundExecutor(state_).spawn([&, request = std::move(request)]() mutable -> ui::Task<ui::HttpResult> {
            auto result = co_await request;
            // Read after the co_await, so it tells which thread the coroutine resumed on, not
            // where it started.
            on_ui_thread = dispatcher_.is_main_thread();
            co_return result;
        });
        EXPECT_TRUE(dispatcher_.pump_until([&] { return task.is_ready(); }));
        EXPECT_TRUE(on_ui_thread);
        return task.take_result();
    }

    std::vector<net::ServerRequest> seen() {
        // The copy is made under the lock, so a test can inspect it while the handler goes on
        // appending.
        std::lock_guard lock(mutex_);
        return seen_;
    }

    std::string url(std::string_view path) const { return server_->base_url() + std::string(path); }

    PumpedDispatcher dispatcher_;
    std::shared_ptr<ui::detail::ExecutorState> state_ = std::make_shared<ui::detail::ExecutorState>();
    std::shared_ptr<orvane::AppHttpClient> client_ = orvane::create_http_client();
    std::unique_ptr<net::LoopbackServer> server_;
    std::mutex mutex_;
    std::vector<net::ServerRequest> seen_;
};

TEST_F(AppHttpClientTest, DescribesItself) {
    EXPECT_EQ(client_->type_name(), "AppHttpClient");
    EXPECT_EQ(client_->user_agent(), std::nullopt);
    EXPECT_EQ(client_->proxy(), std::nullopt);
    // The form call must end in an error without contacting the server, which would have answered
    // 200 for this path.
    auto multipart = await_on_ui(client_->send_multipart_form(url("/form"), {{"field", "value"}}));
    ASSERT_FALSE(multipart);
    EXPECT_TRUE(seen().empty());
}

TEST_F(AppHttpClientTest, SendsHeadersInOrderWithTheDefaults) {
    auto r = await_on_ui(client_->send({.url = url("/picture"), .headers = {{"X-Id", "1"}, {"X-Id", "2"}}}));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->version, "HTTP/1.1");
    // Only the first two headers are compared, so extra ones after them do no harm. With fewer
    // than two, an empty list stands in and the check fails cleanly instead of forming an iterator
    // past the end.
    EXPECT_EQ(r->headers.size() >= 2 ? std::vector<ui::HttpHeader>(r->headers.begin(), r->headers.begin() + 2)
                                     : std::vector<ui::HttpHeader>{},
              (std::vector<ui::HttpHeader>{{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}));
    auto got = seen();
    ASSERT_EQ(got.size(), 1u);
    std::vector<std::string> ids;
    for (const auto& h : got[0].headers) {
        if (h.name == "X-Id") ids.push_back(h.value);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(got[0].header("User-Agent"), "Orvane/0.1.4");
    EXPECT_EQ(got[0].header("Accept"), "*/*");

    auto own_accept = await_on_ui(client_->send({.url = url("/picture"), .headers = {{"Accept", "image/png"}}}));
    ASSERT_TRUE(own_accept);
    EXPECT_EQ(seen().back().header("Accept"), "image/png");
}

TEST_F(AppHttpClientTest, ForwardsTheBodyAndTheRedirectChoice) {
    auto posted = await_on_ui(client_->post_json(url("/save"), R"({"x":1})"));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->body, R"(POST:{"x":1})");
    EXPECT_EQ(seen().back().header("Content-Type"), "application/json");

    // The last argument decides on redirects: false hands back the 302 itself, true goes on to
    // /picture and its 200.
    auto kept = await_on_ui(client_->get(url("/moved"), "", false));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 302);
    auto followed = await_on_ui(client_->get(url("/moved"), "", true));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status, 200);
}

TEST_F(AppHttpClientTest, StatusesAreResponsesAndFailuresAreWorded) {
    auto missing = await_on_ui(client_->get(url("/missing"), "", true));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "not here");

    // The space in the host makes the URL invalid, so this covers a failure before any response,
    // while /broken covers one after the status.
    auto unparsable = await_on_ui(client_->get("http://exa mple.com/", "", true));
    ASSERT_FALSE(unparsable);
    EXPECT_TRUE(unparsable.error().message.starts_with("HTTP request failed: ")) << unparsable.error().message;

    auto broken = await_on_ui(client_->get(url("/broken"), "", true));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with("Failed to read response body: ")) << broken.error().message;
}

TEST_F(AppHttpClientTest, NothingIsSentUntilTheTaskIsAwaited) {
    { auto never_awaited = client_->send({.url = url("/picture")}); }
    // Leaves time for a request sent too early to arrive; without the pause the empty log could
    // pass by mere speed.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(seen().empty());
}

}  // namespace
