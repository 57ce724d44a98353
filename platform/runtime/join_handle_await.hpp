// The awaiting side of a task handle: `JoinHandle<T>::join()`.
#pragma once

#include "platform/runtime/join_handle.hpp"
#include "platform/runtime/wait_list_await.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <mutex>
#include <utility>

namespace platform::runtime::detail {

// Waits on the state's own waiter list until `finish` has stored a result, then moves it out under
// the mutex.
template <typename T>
boost::asio::awaitable<typename TaskState<T>::Result> TaskState<T>::join(std::shared_ptr<TaskState> self) {
    co_await throw_if_cancelled();
    co_await async_wait_until(
        self->mutex_, self->waiters_, [&] { return self->result_.has_value(); }, boost::asio::use_awaitable);
    co_await throw_if_cancelled();
    std::lock_guard lock(self->mutex_);
    // The optional stays engaged after the move, so `finished()` remains true and a later join
    // returns without waiting.
    Result result = std::move(*self->result_);
    co_return result;
}

}  // namespace platform::runtime::detail
