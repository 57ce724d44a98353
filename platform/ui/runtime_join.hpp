// Awaiting a task of `platform::runtime` from a UI task. The runtime's workers never touch the UI:
// the result comes back through the UI thread's queue and the awaiting task resumes there.
//
//   auto job = platform::runtime::spawn_blocking(platform::runtime::http_runtime(), [path] { return read_file(path); });
//   auto joined = join_on_ui(cx.foreground_executor(), std::move(job));
//   auto bytes = co_await joined;  // expected<T, JoinError>, on the UI thread
//
// The awaiter owns the runtime task: dropping the UI task cancels it (a blocking job already
// started runs to its end, its result discarded), unless `keep_running_when_dropped()` was asked
// for. A result that arrives after the UI task, its window or the App has gone is dropped.
#pragma once

#include <coroutine>
#include <memory>
#include <utility>

#include <tl/expected.hpp>

#include "platform/runtime/join_handle.hpp"
#include "platform/ui/executor.hpp"

namespace platform::ui {

template <typename T>
class [[nodiscard]] RuntimeJoin {
public:
    using Result = tl::expected<T, runtime::JoinError>;

    // `state` none: the awaiting task resumes on the runtime thread that ends the task (for
    // callers that may run before any App exists).
    RuntimeJoin(std::shared_ptr<detail::ExecutorState> state, runtime::JoinHandle<T> handle)
        : RuntimeJoin(channel(std::move(state)), std::move(handle)) {}
    RuntimeJoin(RuntimeJoin&&) noexcept = default;
    RuntimeJoin(const RuntimeJoin&) = delete;
    ~RuntimeJoin() {
        if (keep_running_) handle_.detach();
    }

    // Dropping the awaiting task leaves the runtime task running to its end.
    RuntimeJoin&& keep_running_when_dropped() && {
        keep_running_ = true;
        return std::move(*this);
    }

    bool await_ready() { return answer_.await_ready(); }
    bool await_suspend(std::coroutine_handle<> h) { return answer_.await_suspend(h); }
    Result await_resume() {
        auto answer = answer_.await_resume();
        if (!answer) return tl::unexpected(runtime::JoinError{runtime::JoinError::Kind::cancelled, "task was cancelled"});
        return std::move(*answer);
    }

private:
    static std::shared_ptr<detail::OneshotShared<Result>> channel(std::shared_ptr<detail::ExecutorState> state) {
        auto shared = std::make_shared<detail::OneshotShared<Result>>();
        shared->state = std::move(state);
        return shared;
    }
    RuntimeJoin(std::shared_ptr<detail::OneshotShared<Result>> shared, runtime::JoinHandle<T> handle)
        : handle_(std::move(handle)), answer_(shared) {
        // A task that never ends (its runtime stopped first) drops the sender: see await_resume.
        auto sender = std::make_shared<OneshotSender<Result>>(std::move(shared));
        handle_.take_when_finished([sender](Result result) { sender->send(std::move(result)); });
    }

    runtime::JoinHandle<T> handle_;
    OneshotReceiver<Result> answer_;
    bool keep_running_ = false;
};

template <typename T>
RuntimeJoin<T> join_on_ui(const ForegroundExecutor& executor, runtime::JoinHandle<T> handle) {
    return RuntimeJoin<T>(executor.state(), std::move(handle));
}

}  // namespace platform::ui
