// The awaiting side of the multi-producer channel: `Sender<T>::send` and `Receiver<T>::recv`.
#pragma once

#include "platform/runtime/mpsc.hpp"
#include "platform/runtime/wait_list_await.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <utility>

namespace platform::runtime::mpsc {

// Queues the value, waiting while the channel is full.
template <typename T>
boost::asio::awaitable<tl::expected<void, SendError<T>>> Sender<T>::send(T value) const {
    auto shared = shared_;
    for (;;) {
        const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
        runtime::detail::throw_if_cancelled(cancellation);
        // `try_send` takes the lock and wakes the receiver itself, so no lock is held here.
        auto attempt = try_send(std::move(value));
        if (attempt) co_return tl::expected<void, SendError<T>>{};
        if (attempt.error().kind == TrySendError<T>::Kind::closed) {
            co_return tl::unexpected(SendError<T>{std::move(attempt.error().value)});
        }
        // The failed attempt moved the value into its error; without taking it back the next pass
        // would queue a moved-from one.
        value = std::move(attempt.error().value);
        // With a capacity of 8, `try_recv` wakes waiting senders once 4 values are left. It wakes
        // them all, so one that finds the channel full again simply waits again.
        co_await runtime::detail::async_wait_until(
            shared->mutex, shared->sender_waiters,
            [&] { return !shared->receiver_alive || shared->queue.size() < shared->capacity; }, boost::asio::use_awaitable);
    }
}

// Waits for the next value; none once every sender is gone and nothing is left.
template <typename T>
boost::asio::awaitable<std::optional<T>> Receiver<T>::recv() {
    auto shared = shared_;
    for (;;) {
        const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
        runtime::detail::throw_if_cancelled(cancellation);
        auto taken = try_recv();
        if (taken) co_return std::optional<T>(std::move(*taken));
        // `closed` comes only with nothing left to take: the last sender went and the queue is
        // drained, or `close()` dropped the queue.
        if (taken.error() == TryRecvError::closed) co_return std::nullopt;
        // The last sender leaving and `close()` must end the wait too, or a receiver on an empty
        // queue would never return.
        co_await runtime::detail::async_wait_until(
            shared->mutex, shared->receiver_waiters,
            [&] { return !shared->queue.empty() || shared->senders == 0 || !shared->receiver_alive; },
            boost::asio::use_awaitable);
    }
}

}  // namespace platform::runtime::mpsc
