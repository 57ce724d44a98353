/*
 * Suspends tasks on steady timers. An interval reuses one timer, and a tick moves the due time on
 * only after its wait ends uncancelled.
 */
#include "platform/runtime/time.hpp"

#include "platform/runtime/wait_list_await.hpp"

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace platform::runtime {

namespace asio = boost::asio;

asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration) {
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer timer(executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

// A period under 1 ms, zero or negative included, becomes 1 ms.
Interval::Interval(asio::any_io_executor executor, std::chrono::steady_clock::duration period)
    : timer_(std::move(executor)),
      period_(std::max(period, std::chrono::steady_clock::duration(std::chrono::milliseconds(1)))),
      next_(std::chrono::steady_clock::now()) {}

asio::awaitable<void> Interval::tick() {
    timer_.expires_at(next_);
    co_await timer_.async_wait(asio::use_awaitable);
    // A tick that lost a `select` after its timer fired is not used up: the next call gives it.
    co_await detail::throw_if_cancelled();
    const auto now = std::chrono::steady_clock::now();
    // With a 15 s period and a tick due at 0 s, resuming at 4 s makes the next due at 15 s,
    // resuming at 20 s at 35 s.
    next_ += period_;
    if (next_ <= now) next_ = now + period_;
}

// Leaves the timer alone: the new due time applies from the next `tick`.
void Interval::reset() { next_ = std::chrono::steady_clock::now() + period_; }

asio::awaitable<Interval> interval(std::chrono::steady_clock::duration period) {
    auto executor = co_await asio::this_coro::executor;
    co_return Interval(executor, period);
}

}  // namespace platform::runtime
