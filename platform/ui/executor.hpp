// Executors: the foreground executor runs tasks on the UI thread, the background executor runs
// plain jobs on the pool and hands their results back to the UI thread.
//
// Every task step on the UI thread runs as one outermost step of the App, so the effects it
// raises are flushed when the step returns. Results from the pool and timers reach the UI thread
// through the dispatcher and are dropped when the awaiting task is gone.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "platform/ui/dispatcher.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/unique_function.hpp"

namespace platform::ui {

namespace detail {

// Shared by both executors and every pending resumption; outlives the App if need be.
struct ExecutorState {
    Dispatcher* dispatcher = nullptr;
    // Runs one step of UI work (a task resumption) as an outermost App step; cleared at shutdown.
    UniqueFunction<void(UniqueFunction<void()>&)> run_step;
    TaskRegistry detached;
    bool shut_down = false;
    // The wall clock as the time since the Unix epoch (the platform's), on which
    // `ForegroundExecutor::tick` lays its grid; none: the grid is the dispatcher's clock. Cleared
    // at shutdown.
    UniqueFunction<Duration()> wall_clock;

    // The time since the wall clock's epoch as the dispatcher's clock reads it now, never ahead
    // of the wall clock (UI thread).
    Duration wall_time();

    void resume_on_main(std::coroutine_handle<> h, std::shared_ptr<bool> alive);
    void step(UniqueFunction<void()> work);

    // From any thread, also one that outlives the App (a runtime worker): queues the resumption
    // on the UI thread unless the App has shut down. The App's teardown goes through
    // `shut_down_now`, so the dispatcher is never reached once it may be gone.
    static void resume_from_any_thread(const std::shared_ptr<ExecutorState>& state, std::coroutine_handle<> h,
                                       std::shared_ptr<bool> alive);
    void shut_down_now();

private:
    std::mutex remote_mutex_;  // orders remote resumptions against the shut-down
    // Where the wall clock's epoch lies on the dispatcher's clock, as judged so far.
    std::optional<Duration> wall_epoch_;
};

}  // namespace detail

// Awaits a duration on the dispatcher's clock, resuming on the UI thread. Dropping the awaiting
// task deregisters the timer.
class Timer {
public:
    Timer(std::shared_ptr<detail::ExecutorState> state, Duration delay) : state_(std::move(state)), delay_(delay) {}
    Timer(Timer&& o) noexcept
        : state_(std::move(o.state_)), delay_(o.delay_), alive_(std::move(o.alive_)), id_(std::exchange(o.id_, 0)) {}
    Timer(const Timer&) = delete;
    ~Timer();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() noexcept { id_ = 0; }

private:
    std::shared_ptr<detail::ExecutorState> state_;
    Duration delay_;
    std::shared_ptr<bool> alive_;
    TimerId id_ = 0;
};

class ForegroundExecutor {
public:
    explicit ForegroundExecutor(std::shared_ptr<detail::ExecutorState> state) : state_(std::move(state)) {}

    // Schedules the first step of `task` on the UI thread and returns its handle. Detached, the
    // task is kept in this executor's registry until it ends.
    template <typename T>
    Task<T> spawn(Task<T> task) {
        auto h = task.handle();
        if (!h) return task;
        h.promise().started = true;
        h.promise().spawned_by = &state_->detached;
        auto alive = h.promise().alive;
        state_->dispatcher->dispatch([state = state_, h, alive]() mutable { state->resume_on_main(h, std::move(alive)); });
        return task;
    }
    // Calls `f()` (a coroutine function) in a frame that keeps `f` alive, and spawns it.
    template <typename F>
        requires std::is_invocable_v<F&>
    auto spawn(F f) {
        return spawn(own_and_call(std::move(f)));
    }
    // Runs `task` to its end with nobody holding it.
    template <typename T>
    void spawn_detached(Task<T> task) {
        spawn(std::move(task)).detach();
    }
    template <typename F>
        requires std::is_invocable_v<F&>
    void spawn_detached(F f) {
        spawn_detached(own_and_call(std::move(f)));
    }
    Timer timer(Duration delay) const { return Timer(state_, delay); }
    // Awaits the next instant that is a whole multiple of `period` on the wall clock (one whole
    // period when it is one now), never before it. Periodic work waiting so wakes at the same
    // instants whenever it started, at common multiples of different periods together, and on
    // the wall clock's second for every period that divides one: a clock's second and a
    // countdown's change in one frame, instead of each drawing one of its own.
    Timer tick(Duration period) const;
    Dispatcher& dispatcher() const { return *state_->dispatcher; }
    const std::shared_ptr<detail::ExecutorState>& state() const { return state_; }

    template <typename F, typename... Args>
    static auto own_and_call(F f, Args... args) -> std::invoke_result_t<F&, Args...> {
        using TaskType = std::invoke_result_t<F&, Args...>;
        if constexpr (std::is_void_v<decltype(std::declval<TaskType&>().take_result())>) {
            auto inner = f(std::move(args)...);
            co_await inner;
        } else {
            auto inner = f(std::move(args)...);
            auto result = co_await inner;
            co_return result;
        }
    }

private:
    std::shared_ptr<detail::ExecutorState> state_;
};

namespace detail {
template <typename R>
struct PoolSlot {
    std::optional<R> result;
};
template <>
struct PoolSlot<void> {
    bool done = false;
};

template <typename R, typename F>
struct PoolJob {
    std::shared_ptr<ExecutorState> state;
    F job;
    std::shared_ptr<PoolSlot<R>> slot = std::make_shared<PoolSlot<R>>();
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    PoolJob(std::shared_ptr<ExecutorState> s, F f) : state(std::move(s)), job(std::move(f)) {}
    PoolJob(PoolJob&&) = default;
    ~PoolJob() {
        if (alive) *alive = false;
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        state->dispatcher->dispatch_background([state = state, job = std::move(job), slot = slot, alive = alive, h]() mutable {
            if constexpr (std::is_void_v<R>) {
                job();
                slot->done = true;
            } else {
                slot->result.emplace(job());
            }
            Dispatcher* d = state->dispatcher;
            d->dispatch([state = std::move(state), alive = std::move(alive), h]() mutable {
                state->resume_on_main(h, std::move(alive));
            });
        });
    }
    R await_resume() {
        if constexpr (!std::is_void_v<R>) return std::move(*slot->result);
    }
};

template <typename R, typename F>
Task<R> run_on_pool(std::shared_ptr<ExecutorState> state, F f) {
    if constexpr (std::is_void_v<R>) {
        co_await PoolJob<R, F>(std::move(state), std::move(f));
    } else {
        R result = co_await PoolJob<R, F>(std::move(state), std::move(f));
        co_return result;
    }
}
}  // namespace detail

class BackgroundExecutor {
public:
    explicit BackgroundExecutor(std::shared_ptr<detail::ExecutorState> state) : state_(std::move(state)) {}

    // Runs `job()` on the pool now; awaiting the task gives its result on the UI thread. Dropping
    // the task discards the result (a job already running runs on).
    template <typename F>
    auto spawn(F&& job) -> Task<std::invoke_result_t<std::decay_t<F>&>> {
        using R = std::invoke_result_t<std::decay_t<F>&>;
        Task<R> task = detail::run_on_pool<R>(state_, std::decay_t<F>(std::forward<F>(job)));
        // Start at once: the first step only hands the job to the pool.
        task.handle().resume();
        return task;
    }
    Timer timer(Duration delay) const { return Timer(state_, delay); }
    Dispatcher& dispatcher() const { return *state_->dispatcher; }

private:
    std::shared_ptr<detail::ExecutorState> state_;
};

// A one-shot channel from any thread to a task on the UI thread. Awaiting the receiver gives the
// value, or `OneshotCanceled` when the sender was dropped without sending. A channel made without
// an executor resumes its receiver on the sending thread.
struct OneshotCanceled {
    static constexpr const char* message = "oneshot canceled";
};

namespace detail {
template <typename T>
struct OneshotShared {
    std::mutex mutex;
    std::optional<T> value;
    bool closed = false;  // sent or dropped
    std::coroutine_handle<> waiter;
    std::shared_ptr<bool> waiter_alive;
    std::shared_ptr<ExecutorState> state;
};
}  // namespace detail

template <typename T>
class OneshotSender {
public:
    explicit OneshotSender(std::shared_ptr<detail::OneshotShared<T>> s) : shared_(std::move(s)) {}
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&& o) noexcept {
        close();
        shared_ = std::move(o.shared_);
        return *this;
    }
    ~OneshotSender() { close(); }

    void send(T value) {
        if (!shared_) return;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->value.emplace(std::move(value));
        }
        close();
    }

private:
    void close() {
        if (!shared_) return;
        auto s = std::move(shared_);
        std::coroutine_handle<> waiter;
        std::shared_ptr<bool> alive;
        {
            std::lock_guard lock(s->mutex);
            s->closed = true;
            waiter = std::exchange(s->waiter, nullptr);
            alive = std::move(s->waiter_alive);
        }
        if (!waiter) return;
        if (s->state) detail::ExecutorState::resume_from_any_thread(s->state, waiter, std::move(alive));
        else if (alive && *alive) waiter.resume();  // no UI: on this thread
    }
    std::shared_ptr<detail::OneshotShared<T>> shared_;
};

template <typename T>
class OneshotReceiver {
public:
    explicit OneshotReceiver(std::shared_ptr<detail::OneshotShared<T>> s) : shared_(std::move(s)) {}
    OneshotReceiver(OneshotReceiver&&) noexcept = default;
    ~OneshotReceiver() {
        if (alive_) *alive_ = false;
    }

    bool await_ready() {
        std::lock_guard lock(shared_->mutex);
        return shared_->closed;
    }
    bool await_suspend(std::coroutine_handle<> h) {
        std::lock_guard lock(shared_->mutex);
        if (shared_->closed) return false;
        alive_ = std::make_shared<bool>(true);
        shared_->waiter = h;
        shared_->waiter_alive = alive_;
        return true;
    }
    tl::expected<T, OneshotCanceled> await_resume() {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->value) return tl::unexpected(OneshotCanceled{});
        return std::move(*shared_->value);
    }

private:
    std::shared_ptr<detail::OneshotShared<T>> shared_;
    std::shared_ptr<bool> alive_;
};

template <typename T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot(const ForegroundExecutor& executor) {
    auto shared = std::make_shared<detail::OneshotShared<T>>();
    shared->state = executor.state();
    return {OneshotSender<T>(shared), OneshotReceiver<T>(shared)};
}

}  // namespace platform::ui
