// The asynchronous runtime: two worker threads that drive every coroutine task, socket and
// timer, and a separate pool for blocking jobs.
//
//   auto& rt = platform::runtime::http_runtime();
//   rt.spawn(fetch_catalogue()).detach();                 // fire and forget
//   feed_task_ = rt.spawn([cfg] { return run_feed(cfg); });  // dropping feed_task_ cancels it
//   auto job = rt.spawn_blocking([path] { return read_file(path); });
//   auto bytes = co_await job.join();                     // one co_await per statement (g++ 12)
//   auto result = rt.block_on(load_settings());           // from a thread outside the runtime
//
// Tasks are `boost::asio::awaitable<T>` coroutines. Each task runs on its own strand: its steps
// never run at the same time as each other, but two tasks may run in parallel on the two workers.
// Tasks that only feed each other share one (`spawn_on`, shared_strand.hpp): the values one
// sends then wake the other on the sending thread, with no second worker woken for them.
//
// Hand-out: each worker has a context of its own (its queue, its socket poller, its timers), and
// a strand lives on one worker's context for its whole life, chosen when it is made: the worker
// with the fewest live tasks, in turn among equals. A worker runs the steps of its strands and the
// completions of its sockets and timers itself, in the order they became ready: the worker that
// polled a ready socket runs the reading task's step at once, and nothing wakes the other worker
// for it. So a connection and the tasks it feeds stay in one thread and its cache, and a task
// that keeps a socket busy cannot starve a timer or another strand of its worker (each turn of
// the poller queues behind what is ready). The other worker meanwhile runs its own strands: a
// long step holds up the tasks of its worker only. Sockets and timers a task makes
// (`this_coro::executor`) belong to its worker; a task may still use one made by a task of the
// other worker (the completion comes back to the task's strand).
//
// Cancellation: dropping or aborting a task's `JoinHandle` cancels it. The task's current wait
// (timer, socket, channel, token) ends with `operation_aborted`, thrown as an exception that
// unwinds the coroutine and is caught here, so a task must not swallow exceptions it does not
// know (`catch (...)` without rethrowing) around its waits. For waits that must end on a
// trader's action instead, use a `CancellationToken` (cancellation.hpp); to wait for the first of
// several things, use `select` (select.hpp).
//
// Threads: every member may be called from any thread, except `block_on`, which must never be
// called on a worker thread (it would wait for the thread it blocks) and aborts if it is.
// Lifetime: the process-wide runtime is built on the first call of `http_runtime()` and lives
// until the process ends; at exit its workers stop before static objects are destroyed.
// Runtimes built directly (tests, benchmarks) stop in their destructor: pending tasks are
// destroyed without running further.
#pragma once

#include "platform/runtime/blocking_pool.hpp"
#include "platform/runtime/jobs.hpp"
#include "platform/runtime/join_handle.hpp"
#include "platform/runtime/join_handle_await.hpp"
#include "platform/runtime/shared_strand.hpp"
#include "platform/runtime/task_executor.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform::runtime {

namespace asio = boost::asio;

struct RuntimeOptions {
    // At most this many, and never more than the CPUs the process may run on: on one CPU a second
    // worker only turns every wake-up into a switch between threads.
    std::size_t worker_threads = 2;
    std::size_t max_blocking_threads = 64;
    std::chrono::milliseconds blocking_keep_alive{10'000};
    std::string name = "orvane-rt";
};

namespace detail {
template <typename A>
struct awaitable_value;
template <typename T>
struct awaitable_value<asio::awaitable<T>> {
    using type = T;
};
template <typename F>
using task_value_t = typename awaitable_value<std::invoke_result_t<F&>>::type;
}  // namespace detail

class Runtime {
public:
    using executor_type = asio::io_context::executor_type;
    // What each task's strand runs on (`task_executor`), and the strand.
    using TaskExecutor = runtime::TaskExecutor;
    using TaskStrand = runtime::TaskStrand;

    explicit Runtime(RuntimeOptions options = {});
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    // The executor of one worker's context, chosen as a new task's would be. Sockets and timers
    // created on it are served by that worker.
    executor_type executor() { return place().io.get_executor(); }

    // Starts a coroutine task on a strand of its own.
    template <typename T>
    JoinHandle<T> spawn(asio::awaitable<T> task);

    // A new strand for tasks that share one (shared_strand.hpp).
    SharedStrand make_shared_strand();

    // Starts a coroutine task on `strand`, beside the other tasks spawned there; on a strand of
    // its own when the handle is empty.
    template <typename T>
    JoinHandle<T> spawn_on(const SharedStrand& strand, asio::awaitable<T> task);
    template <typename F>
        requires std::is_invocable_v<F&>
    JoinHandle<detail::task_value_t<F>> spawn_on(const SharedStrand& strand, F make_task);

    // Starts the coroutine that `make_task()` returns. Prefer this form for lambdas: the callable
    // lives in the task's frame, so its captures outlive every suspension.
    template <typename F>
        requires std::is_invocable_v<F&>
    JoinHandle<detail::task_value_t<F>> spawn(F make_task);

    // Runs `job()` on the blocking pool, never on a worker thread.
    template <typename F>
    JoinHandle<std::invoke_result_t<F&>> spawn_blocking(F job);

    // Runs a task to completion, blocking the calling thread (which must not be a worker).
    template <typename T>
    tl::expected<T, JoinError> block_on(asio::awaitable<T> task);
    template <typename F>
        requires std::is_invocable_v<F&>
    tl::expected<detail::task_value_t<F>, JoinError> block_on(F make_task);

    // Queues a plain job on the blocking pool (for executors layered on this runtime).
    void post_blocking(std::function<void()> job) { blocking_.submit(std::move(job)); }

    // True on one of this runtime's worker threads.
    bool is_worker_thread() const;

    // Stops the workers: no task step runs after this returns (called from a worker, it only
    // asks them to stop). The process-wide runtime does this at exit, before the objects its tasks
    // use are destroyed. Blocking jobs already running run to their end.
    void stop();

private:
    template <typename T>
    static asio::awaitable<void> run_task(asio::awaitable<T> task, std::shared_ptr<detail::TaskState<T>> state);
    template <typename F>
    static asio::awaitable<detail::task_value_t<F>> call(F make_task);
    void assert_not_worker() const;
    struct Context : asio::io_context {
        using asio::io_context::io_context;
        // Lets the services go of the work they hold (queued handlers, pending operations), as
        // the destructor first does, while the context itself stays.
        void shut_down() { shutdown(); }
    };
    // One worker: a thread running a context of its own, which no other thread runs. `tasks`
    // counts the live tasks placed on it.
    struct Worker {
        explicit Worker(int hint) : io(hint), work(asio::make_work_guard(io)) {}
        Context io;
        asio::executor_work_guard<executor_type> work;
        std::atomic<std::size_t> tasks{0};
        std::thread thread;
    };
    // Where a new strand goes: the worker with the fewest live tasks, in turn among equals.
    Worker& place();
    Worker& worker_of(const TaskStrand& strand);
    // The executor under each task's strand. A strand that has more to run when a step ends
    // queues itself again as a continuation of that step, on its worker.
    static TaskExecutor task_executor(Worker& worker) {
        return asio::prefer(worker.io.get_executor(), asio::execution::relationship.continuation);
    }
    template <typename T>
    JoinHandle<T> spawn_on_strand(TaskStrand strand, asio::awaitable<T> task);

    std::vector<std::unique_ptr<Worker>> workers_;
    std::atomic<std::size_t> next_{0};
    BlockingPool blocking_;
    std::mutex stop_mutex_;  // one joiner at a time
};

// ---------------------------------------------------------------------------------------------
// Template definitions

template <typename T>
asio::awaitable<void> Runtime::run_task(asio::awaitable<T> task, std::shared_ptr<detail::TaskState<T>> state) {
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        state->finish({});
    } else {
        T value = co_await std::move(task);
        state->finish(std::move(value));
    }
}

template <typename F>
asio::awaitable<detail::task_value_t<F>> Runtime::call(F make_task) {
    if constexpr (std::is_void_v<detail::task_value_t<F>>) {
        co_await make_task();
    } else {
        auto value = co_await make_task();
        co_return value;
    }
}

struct SharedStrand::Impl {
    Runtime::TaskStrand strand;
};

inline SharedStrand Runtime::make_shared_strand() {
    return SharedStrand(std::make_shared<SharedStrand::Impl>(SharedStrand::Impl{asio::make_strand(task_executor(place()))}));
}

template <typename T>
JoinHandle<T> Runtime::spawn(asio::awaitable<T> task) {
    return spawn_on_strand(asio::make_strand(task_executor(place())), std::move(task));
}

template <typename T>
JoinHandle<T> Runtime::spawn_on(const SharedStrand& strand, asio::awaitable<T> task) {
    return spawn_on_strand(strand ? strand.impl_->strand : asio::make_strand(task_executor(place())), std::move(task));
}

template <typename F>
    requires std::is_invocable_v<F&>
JoinHandle<detail::task_value_t<F>> Runtime::spawn_on(const SharedStrand& strand, F make_task) {
    return spawn_on(strand, call(std::move(make_task)));
}

template <typename T>
JoinHandle<T> Runtime::spawn_on_strand(TaskStrand strand, asio::awaitable<T> task) {
    auto state = std::make_shared<detail::TaskState<T>>();
    auto signal = std::make_shared<asio::cancellation_signal>();
    Worker& worker = worker_of(strand);
    worker.tasks.fetch_add(1, std::memory_order_relaxed);
    // The signal may only be emitted on the task's strand.
    state->set_abort([strand, signal] { asio::post(strand, [signal] { signal->emit(asio::cancellation_type::terminal); }); });
    asio::co_spawn(strand, run_task(std::move(task), state),
                   asio::bind_cancellation_slot(signal->slot(), [state, signal, &worker](std::exception_ptr error) {
                       worker.tasks.fetch_sub(1, std::memory_order_relaxed);
                       if (!error) return;
                       auto join_error = join_error_from(error);
                       if (state->detached && !join_error.is_cancelled()) log_detached_failure(join_error);
                       state->finish(tl::unexpected(std::move(join_error)));
                   }));
    return JoinHandle<T>(std::move(state));
}

template <typename F>
    requires std::is_invocable_v<F&>
JoinHandle<detail::task_value_t<F>> Runtime::spawn(F make_task) {
    return spawn(call(std::move(make_task)));
}

template <typename F>
JoinHandle<std::invoke_result_t<F&>> Runtime::spawn_blocking(F job) {
    return platform::runtime::spawn_blocking(*this, std::move(job));
}

template <typename T>
tl::expected<T, JoinError> Runtime::block_on(asio::awaitable<T> task) {
    assert_not_worker();
    using Result = tl::expected<T, JoinError>;
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    auto body = [](asio::awaitable<T> task, std::shared_ptr<std::promise<Result>> promise) -> asio::awaitable<void> {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            promise->set_value(Result{});
        } else {
            T value = co_await std::move(task);
            promise->set_value(Result(std::move(value)));
        }
    };
    asio::co_spawn(asio::make_strand(task_executor(place())), body(std::move(task), promise), [promise](std::exception_ptr error) {
        if (error) promise->set_value(tl::unexpected(join_error_from(error)));
    });
    return future.get();
}

template <typename F>
    requires std::is_invocable_v<F&>
tl::expected<detail::task_value_t<F>, JoinError> Runtime::block_on(F make_task) {
    return block_on(call(std::move(make_task)));
}

}  // namespace platform::runtime
