#include "platform/runtime/cancellation.hpp"
#include "platform/runtime/wait_list_await.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace platform::runtime {

namespace {

// Stops a sleeping task's timer when the token is cancelled. The stop runs on the task's own
// executor, where the timer lives; a sleep that ended first completes the waiter itself, so a
// later cancellation does nothing.
class TimerStop final : public detail::Waiter {
public:
    TimerStop(boost::asio::any_io_executor executor, std::shared_ptr<boost::asio::steady_timer> timer)
        : executor_(std::move(executor)), timer_(std::move(timer)) {}

private:
    void deliver(boost::system::error_code ec) override {
        if (ec) return;
        boost::asio::post(executor_, [timer = timer_] { timer->cancel(); });
    }

    boost::asio::any_io_executor executor_;
    std::shared_ptr<boost::asio::steady_timer> timer_;
};

}  // namespace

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
    co_await detail::async_wait_until(
        state->mutex, state->waiters, [&] { return state->cancelled; }, boost::asio::use_awaitable);
}


boost::asio::awaitable<bool> CancellationToken::sleep(std::chrono::steady_clock::duration duration) const {
    auto state = state_;  // the token may be dropped while this waits
    auto executor = co_await boost::asio::this_coro::executor;
    auto timer = std::make_shared<boost::asio::steady_timer>(executor, duration);
    auto stop = std::make_shared<TimerStop>(executor, timer);
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) co_return false;
        state->waiters.add(stop);
    }
    auto [ec] = co_await timer->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    // Done either way: the list drops it at its next pruning, and a cancellation after this
    // point no longer touches the timer.
    stop->complete(boost::asio::error::operation_aborted);
    if (!ec) co_return true;
    co_await detail::throw_if_cancelled();
    co_return false;
}

}  // namespace platform::runtime
