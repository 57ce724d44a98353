// The coroutine side of the wait list: a waiter for an Asio completion handler, the wait that
// suspends a task until the list is woken, and the cancellation checks every consuming operation
// makes. Included by the code that suspends (the channels' and handles' `*_await.hpp` headers).
#pragma once

#include "platform/runtime/task_executor.hpp"
#include "platform/runtime/wait_list.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::runtime::detail {

// The wakes under way from threads outside a runtime, counted in the runtime's own context: handing
// the work over still signals the context's queue after the work is in it, so the task may have
// run and its runtime be going while the waking thread is still in that call. The runtime waits
// for the count to reach zero before its context goes.
class ForeignWakes final : public boost::asio::execution_context::service {
public:
    static inline boost::asio::execution_context::id id;
    explicit ForeignWakes(boost::asio::execution_context& context) : service(context) {}

    void begin() { in_flight_.fetch_add(1, std::memory_order_relaxed); }
    // The waking thread's last touch of the runtime.
    void end() { in_flight_.fetch_sub(1, std::memory_order_release); }
    void wait_until_none() const {
        while (in_flight_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }

private:
    void shutdown() override {}
    std::atomic<int> in_flight_{0};
};

template <typename Handler>
class HandlerWaiter final : public Waiter, public std::enable_shared_from_this<HandlerWaiter<Handler>> {
public:
    explicit HandlerWaiter(Handler handler)
        : handler_(std::move(handler)), slot_(boost::asio::get_associated_cancellation_slot(handler_)) {}

    // Must run before the waiter becomes visible to other threads.
    void watch_cancellation() {
        if (!slot_.is_connected()) return;
        slot_.template emplace<CancelHandler>(CancelHandler{this->shared_from_this()});
    }

private:
    struct CancelHandler {
        std::shared_ptr<HandlerWaiter> waiter;
        void operator()(boost::asio::cancellation_type type) {
            if ((type & boost::asio::cancellation_type::all) != boost::asio::cancellation_type::none) {
                waiter->complete(boost::asio::error::operation_aborted);
            }
        }
    };

    void deliver(boost::system::error_code ec) override {
        // The handler always runs on its own executor (the task's strand), never inline on the
        // waking thread, and the cancellation slot is cleared there, where it is safe to touch.
        // Deferred, not posted: woken from a worker thread, it runs on that thread as soon as the
        // waking step ends, instead of signalling another worker for every value sent (from any
        // other thread, defer queues and signals exactly like post).
        auto executor = boost::asio::get_associated_executor(handler_, boost::asio::system_executor());
        auto resume = [handler = std::move(handler_), slot = slot_, ec]() mutable {
            slot.clear();
            std::move(handler)(ec);
        };
        if constexpr (requires { task_strand_of(executor); }) {
            const TaskStrand* strand = task_strand_of(executor);
            if (strand && !strand->get_inner_executor().running_in_this_thread()) {
                // Woken from outside the task's runtime (a blocking job, another runtime): once
                // the task has resumed, its runtime may be destroyed at any moment, and a strand
                // released after that reaches into it. Queueing onto a strand keeps copies of it
                // on this thread until the call returns, so the strand goes with the work through
                // the runtime's own queue instead, and its last copy is released there; the
                // runtime waits for the queueing call itself to return (ForeignWakes).
                auto& wakes = boost::asio::use_service<ForeignWakes>(strand->get_inner_executor().context());
                wakes.begin();
                {
                    TaskStrand target = *strand;
                    executor = nullptr;
                    const auto runtime = target.get_inner_executor();
                    boost::asio::post(runtime, [target = std::move(target), resume = std::move(resume)]() mutable {
                        boost::asio::dispatch(target, std::move(resume));
                    });
                }
                wakes.end();
                return;
            }
        }
        boost::asio::defer(executor, std::move(resume));
    }

    Handler handler_;
    boost::asio::cancellation_slot slot_;
};

// Suspends until woken through `list`, unless `ready()` (called under `mutex`) is already true.
// Completes with operation_aborted when the awaiting task is cancelled.
template <typename Ready, typename CompletionToken>
auto async_wait_until(std::mutex& mutex, WaitList& list, Ready ready, CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(boost::system::error_code)>(
        [&mutex, &list, ready = std::move(ready)](auto handler) mutable {
            using H = std::decay_t<decltype(handler)>;
            auto waiter = std::make_shared<HandlerWaiter<H>>(std::move(handler));
            waiter->watch_cancellation();
            std::unique_lock lock(mutex);
            if (ready()) {
                lock.unlock();
                waiter->complete({});
                return;
            }
            list.add(waiter);
        },
        token);
}

// Every consuming operation (a receive, a send that takes room) checks this right before it
// takes anything: a task cancelled meanwhile (for instance, the loser of a `select`) takes
// nothing. Together with `select`, which makes each branch complete at once on its strand after
// taking, a consuming operation that loses a race never loses a value.
//
// Loops that check on every turn take the task's state in a statement of its own and check it
// here, which costs no coroutine frame:
//     const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
//     throw_if_cancelled(cancellation);
// The state must be taken afresh on every turn: a task's state can be replaced while it waits.
inline void throw_if_cancelled(const boost::asio::cancellation_state& state) {
    if (state.cancelled() != boost::asio::cancellation_type::none) {
        throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
}

inline boost::asio::awaitable<void> throw_if_cancelled() {
    const auto state = co_await boost::asio::this_coro::cancellation_state;
    throw_if_cancelled(state);
}

}  // namespace platform::runtime::detail
