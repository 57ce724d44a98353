#include "platform/runtime/cancellation.hpp"

namespace platform::runtime {

void CancellationToken::cancel() const {
    detail::WaitList::Woken woken;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        woken = state_->waiters.take_all();
    }
    detail::WaitList::wake(std::move(woken));
}

bool CancellationToken::is_cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

boost::asio::awaitable<void> CancellationToken::cancelled() const {
    auto state = state_;  // the token may be dropped while this waits
    if (is_cancelled()) co_return;  // without a hop, so it competes fairly in a select
    co_await detail::async_wait_until(state->mutex, state->waiters, [&] { return state->cancelled; },
                                      boost::asio::use_awaitable);
}

}  // namespace platform::runtime
