/*
 * Checks that a coroutine on the UI thread can await runtime work through join_on_ui, and what
 * happens when either side goes away early. Each test spawns a UI task that starts a runtime job
 * and awaits it, while the test thread drives the UI queue by hand. In the later tests, atomic
 * flags set by the jobs tell the test thread when to go on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/runtime/runtime.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/runtime_join.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/window.hpp"

namespace {

using namespace platform::ui;
namespace rt = platform::runtime;
using namespace std::chrono_literals;

struct Empty {
    AnyElement render(Window&, Context<Empty>&) { return into_any_element(div()); }
};

// Runs the UI queue until `done()`, while runtime workers hand results over from their threads.
template <typename Done>
bool pump_until(TestAppContext& cx, Done done) {
    // The limit makes a handover that never comes fail the caller's assertion after about 10 s
    // instead of hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        cx.run_until_parked();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct RuntimeJoinTest : ::testing::Test {
    // As a fixture member the runtime outlives the test body's locals, so a job that refers to
    // those locals must have ended before the body returns.
    rt::Runtime runtime{rt::RuntimeOptions{.worker_threads = 1, .name = "join-test"}};
};

TEST_F(RuntimeJoinTest, AResultResumesTheTaskOnTheUiThread) {
    TestAppContext cx;
    const auto ui_thread = std::this_thread::get_id();
    std::thread::id ran_on, resumed_on;
    auto task = cx.app().foreground_executor().spawn([&]() -> Task<int> {
        auto job = runtime.spawn_blocking([&] {
            ran_on = std::this_thread::get_id();
            return 42;
        });
        auto joined = join_on_ui(cx.app().foreground_executor(), std::move(job));
        auto result = co_await joined;
        resumed_on = std::this_thread::get_id();
        // A failed join becomes -1, which the check for 42 then reports.
        co_return result.value_or(-1);
    });
    ASSERT_TRUE(pump_until(cx, [&] { return task.is_ready(); }));
    EXPECT_EQ(task.take_result(), 42);
    EXPECT_NE(ran_on, ui_thread);
    EXPECT_EQ(resumed_on, ui_thread);
}

TEST_F(RuntimeJoinTest, DroppingTheTaskCancelsTheRuntimeTask) {
    TestAppContext cx;
    std::atomic<bool> started{false}, ended{false};
    struct SetOnExit {
        std::atomic<bool>& flag;
        // Runs however the coroutine ends, so the flag also shows a cancellation that skips the
        // rest of the body.
        ~SetOnExit() { flag = true; }
    };
    auto task = cx.app().foreground_executor().spawn([&]() -> Task<void> {
        auto job = runtime.spawn([&]() -> boost::asio::awaitable<void> {
            SetOnExit guard{ended};
            started = true;
            auto executor = co_await boost::asio::this_coro::executor;
            // Far longer than the two waits of at most about 10 s below, so the timer running out
            // can't pass for a cancellation.
            boost::asio::steady_timer timer(executor, 60s);
            co_await timer.async_wait(boost::asio::use_awaitable);
        });
        auto joined = join_on_ui(cx.app().foreground_executor(), std::move(job));
        co_await joined;
        ADD_FAILURE() << "a dropped task never resumes";
    });
    // The guard must exist before the drop: a job cancelled before its body ran would never set
    // `ended`.
    ASSERT_TRUE(pump_until(cx, [&] { return started.load(); }));
    task = Task<void>();
    ASSERT_TRUE(pump_until(cx, [&] { return ended.load(); }));
}

TEST_F(RuntimeJoinTest, AJobFinishingAfterItsWindowOrAppIsGoneIsDropped) {
    for (bool drop_app : {false, true}) {
        SCOPED_TRACE(drop_app ? "app dropped" : "window closed");
        auto cx = std::make_unique<TestAppContext>();
        auto [window, view] = cx->open_window<Empty>({px(100), px(100)}, [](Context<Empty>&) { return Empty{}; });
        std::promise<void> release;
        std::atomic<bool> job_started{false};
        std::atomic<bool> job_done{false};
        std::optional<UiError> outcome;
        auto foreground = cx->app().foreground_executor();
        AsyncWindowContext async(cx->app().to_async(), window);
        foreground
            .spawn([&, async, foreground, gate = release.get_future().share()]() mutable -> Task<void> {
                // The job holds its own copy of the gate, since the task's copy can be destroyed
                // while the job still waits on it.
                auto job = runtime.spawn_blocking([gate, &job_started, &job_done] {
                    job_started = true;
                    gate.wait();
                    job_done = true;
                    return 1;
                });
                auto joined = join_on_ui(foreground, std::move(job));
                auto result = co_await joined;
                auto shown = async.update([](Window&, App&) {});
                // A successful update leaves this empty, so the wait for an outcome below would
                // time out and fail.
                outcome = shown ? std::nullopt : std::optional(shown.error());
            })
            .detach();
        cx->run_until_parked();
        // Once started the job runs to its end, whatever becomes of the task awaiting it (the App
        // going destroys that task, and a job not yet started would be cancelled instead).
        while (!job_started) std::this_thread::sleep_for(1ms);
        cx->app().update([&, window = window] { cx->app().remove_window(window); });
        cx->run_until_parked();
        if (drop_app) cx.reset();
        // Opened only after the window or app is gone, so the result always arrives too late.
        release.set_value();
        while (!job_done) std::this_thread::sleep_for(1ms);
        // Without the app no task is left to set `outcome`; this pass only needs the job to
        // finish.
        if (drop_app) continue;
        ASSERT_TRUE(pump_until(*cx, [&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, UiError::WindowNotFound);
    }
}

}  // namespace
