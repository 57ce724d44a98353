// The handle of a task spawned on the runtime (a coroutine or a blocking job).
//
// Ownership: dropping a `JoinHandle` cancels its task, the way owners of long-running work stop
// it. Call `detach()` to let the task run to its end on its own instead. A coroutine task is
// cancelled at its current or next wait (a timer, a socket, a channel); a blocking job that has
// already started runs to its end and only its result is discarded.
//
// Threads: a handle may be moved to and dropped on any thread. `join()` may be awaited by one
// task at a time; it is defined in join_handle_await.hpp (which runtime.hpp includes), so that
// holding a handle costs no Boost.Asio.
#pragma once

#include "platform/runtime/fwd.hpp"
#include "platform/runtime/wait_list.hpp"

#include <tl/expected.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace platform::runtime {

// Why a task gave no result.
struct JoinError {
    enum class Kind { cancelled, panicked };
    Kind kind = Kind::cancelled;
    std::string message;  // "task was cancelled" or "task panicked: <what>"

    bool is_cancelled() const { return kind == Kind::cancelled; }
};

JoinError join_error_from(std::exception_ptr error);

namespace detail {

// Shared between the handle and the running task.
template <typename T>
class TaskState {
public:
    using Result = tl::expected<T, JoinError>;

    void set_abort(std::function<void()> abort) { abort_ = std::move(abort); }
    void abort() {
        if (abort_) abort_();
    }

    void finish(Result result) {
        WaitList::Woken woken;
        std::function<void(Result)> taker;
        {
            std::lock_guard lock(mutex_);
            if (result_) return;
            result_ = std::move(result);
            woken = waiters_.take_all();
            taker = std::move(taker_);
        }
        WaitList::wake(std::move(woken));
        if (taker) taker(std::move(*result_));
    }

    // `take(result)` once the task has ended: at once on this thread if it has, else on the
    // thread that ends it. The result is taken: a later join gets what is left of it.
    void take_when_finished(std::function<void(Result)> take) {
        {
            std::lock_guard lock(mutex_);
            if (!result_) {
                taker_ = std::move(take);
                return;
            }
        }
        take(std::move(*result_));
    }

    bool finished() const {
        std::lock_guard lock(mutex_);
        return result_.has_value();
    }

    // The result can be taken once.
    static Awaitable<Result> join(std::shared_ptr<TaskState> self);

    std::atomic<bool> detached{false};

private:
    mutable std::mutex mutex_;
    std::optional<Result> result_;
    WaitList waiters_;
    std::function<void()> abort_;
    std::function<void(Result)> taker_;
};

}  // namespace detail

template <typename T>
class [[nodiscard]] JoinHandle {
public:
    JoinHandle() = default;
    explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
    JoinHandle(JoinHandle&&) noexcept = default;
    JoinHandle& operator=(JoinHandle&& other) noexcept {
        if (this != &other) {
            abort();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    JoinHandle(const JoinHandle&) = delete;
    JoinHandle& operator=(const JoinHandle&) = delete;
    ~JoinHandle() { abort(); }

    // Asks the task to stop; returns at once. Joining afterwards gives its result, or
    // `JoinError::Kind::cancelled` if it stopped before finishing.
    void abort() {
        if (state_ && !state_->finished()) state_->abort();
    }

    // Lets the task run to its end; the handle becomes empty.
    void detach() {
        if (state_) state_->detached = true;
        state_.reset();
    }

    bool is_finished() const { return state_ && state_->finished(); }
    bool valid() const { return state_ != nullptr; }

    // Waits for the task's result, which can be taken once. Dropping the handle while this is
    // awaited cancels the task, and the join then gives `cancelled`.
    Awaitable<tl::expected<T, JoinError>> join() { return detail::TaskState<T>::join(state_); }

    // Hands the result to `take` once the task has ended, on the thread that ends it (at once if
    // it has): the way other executors wait for a task without a coroutine on the runtime. The
    // handle still owns the task: dropping it cancels, and `take` then gets `cancelled`.
    void take_when_finished(std::function<void(tl::expected<T, JoinError>)> take) {
        if (state_) state_->take_when_finished(std::move(take));
    }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

}  // namespace platform::runtime
