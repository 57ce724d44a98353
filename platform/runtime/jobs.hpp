// Starting work on a runtime from code that holds it by name only: a blocking job on its pool, or
// a plain step repeated on a period by one of its tasks. Neither needs Boost.Asio's headers, so
// the data layer's functions that start such work, and the views that ask them, stay light.
//
//   auto job = spawn_blocking(http_runtime(), [path] { return read_file(path); });  // JoinHandle
//   post_blocking(http_runtime(), [] { flush(); });                                   // no result
//   task_ = spawn_every(http_runtime(), 100ms, token, [state] { state->step(); });
//
// Dropping the handle cancels as `Runtime::spawn` and `Runtime::spawn_blocking` do (they are the
// same: the member forms call these).
#pragma once

#include "platform/runtime/cancellation.hpp"
#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>

namespace platform::runtime {

void log_detached_failure(const JoinError& error);

// Queues `job` on the runtime's blocking pool.
void post_blocking(Runtime& runtime, std::function<void()> job);

// Runs `job()` on the blocking pool, never on a worker thread.
template <typename F>
JoinHandle<std::invoke_result_t<F&>> spawn_blocking(Runtime& runtime, F job) {
    using R = std::invoke_result_t<F&>;
    auto state = std::make_shared<detail::TaskState<R>>();
    auto aborted = std::make_shared<std::atomic<bool>>(false);
    state->set_abort([state_weak = std::weak_ptr(state), aborted] {
        aborted->store(true);
        // Not yet started: report the cancellation now rather than when the pool gets to it.
        if (auto s = state_weak.lock()) s->finish(tl::unexpected(JoinError{JoinError::Kind::cancelled, "task was cancelled"}));
    });
    post_blocking(runtime, [job = std::move(job), state, aborted]() mutable {
        if (aborted->load()) return;
        try {
            if constexpr (std::is_void_v<R>) {
                job();
                state->finish({});
            } else {
                state->finish(job());
            }
        } catch (...) {
            auto error = join_error_from(std::current_exception());
            if (state->detached) log_detached_failure(error);
            state->finish(tl::unexpected(std::move(error)));
        }
    });
    return JoinHandle<R>(std::move(state));
}

// A task that calls `step()` at once and again `period` after each call ends, until `cancel` is
// cancelled (checked before each call and during each pause) or the handle is dropped. `step` is
// destroyed on the task's thread when it ends, with whatever it owns.
JoinHandle<void> spawn_every(Runtime& runtime, std::chrono::steady_clock::duration period, CancellationToken cancel,
                             std::function<void()> step);

}  // namespace platform::runtime
