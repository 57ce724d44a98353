// The awaiting side of the broadcast channel: `Receiver<T>::recv` and `Receiver<T>::recv_all`.
#pragma once

#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/wait_list_await.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <mutex>
#include <utility>
#include <vector>

namespace platform::runtime::broadcast {

// Waits until a value is waiting, then takes all of them as `try_recv_all` does.
template <typename T>
boost::asio::awaitable<tl::expected<std::size_t, RecvError>> Receiver<T>::recv_all(std::vector<T>& out) {
    auto shared = shared_;
    for (;;) {
        const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
        // Checked on each pass before anything is taken, so a cancelled task ends here with the
        // waiting values still untaken.
        runtime::detail::throw_if_cancelled(cancellation);
        {
            // The lock covers only this block: a mutex held across the wait below would stay
            // locked while the task is suspended, and it might be resumed on another thread.
            std::lock_guard lock(shared->mutex);
            auto taken = take_all_locked(out);
            if (taken) co_return *taken;
            // Only `empty` leads to the wait; another kind ends the call with its error.
            if (taken.error().kind != TryRecvError::Kind::empty) co_return tl::unexpected(to_recv_error(taken.error()));
        }
        // Being woken hands over no values, so the loop goes back to take them. With `next_` at 5
        // and `tail` at 5 there is nothing to read; `tail` at 6 ends the wait, and so does
        // closing, after which no value may come.
        co_await runtime::detail::async_wait_until(
            shared->mutex, shared->waiters, [&] { return next_ < shared->tail || shared->closed(); }, boost::asio::use_awaitable);
    }
}

// Waits for the next value.
template <typename T>
boost::asio::awaitable<tl::expected<T, RecvError>> Receiver<T>::recv() {
    auto shared = shared_;
    for (;;) {
        const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
        runtime::detail::throw_if_cancelled(cancellation);
        {
            std::lock_guard lock(shared->mutex);
            auto taken = take_locked();
            if (taken) co_return std::move(*taken);
            if (taken.error().kind != TryRecvError::Kind::empty) co_return tl::unexpected(to_recv_error(taken.error()));
        }
        // The same condition as in `recv_all`, but the next pass takes one value.
        co_await runtime::detail::async_wait_until(
            shared->mutex, shared->waiters, [&] { return next_ < shared->tail || shared->closed(); }, boost::asio::use_awaitable);
    }
}

}  // namespace platform::runtime::broadcast
