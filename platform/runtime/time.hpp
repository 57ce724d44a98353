// Timers for tasks on the runtime.
//
//   co_await platform::runtime::sleep(3s);
//   auto heartbeat = co_await platform::runtime::interval(15s);
//   co_await heartbeat.tick();   // completes at once
//   co_await heartbeat.tick();   // 15 s later
//
// Both wait on the awaiting task's executor and end with the task's cancellation.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <utility>

namespace platform::runtime {

boost::asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration);

// A periodic timer whose first tick completes at once. When a tick is late by more than a whole
// period (the task was busy), the missed ticks are not replayed: the next one is due a period
// after the late one. A tick that loses a `select` is not used up. Owned by one task.
class Interval {
public:
    Interval(boost::asio::any_io_executor executor, std::chrono::steady_clock::duration period);

    boost::asio::awaitable<void> tick();
    // The wait of `tick` without using the tick up, completing with an error code: raced through
    // a parallel group, a wait that loses ends with operation_aborted and throws nothing. The
    // winner calls `advance`.
    template <typename CompletionToken>
    auto async_wait(CompletionToken&& token) {
        timer_.expires_at(next_);
        return timer_.async_wait(std::forward<CompletionToken>(token));
    }
    // Uses up the tick that is due.
    void advance();
    // The next tick is due one period from now.
    void reset();
    std::chrono::steady_clock::duration period() const { return period_; }

private:
    boost::asio::steady_timer timer_;
    std::chrono::steady_clock::duration period_;
    std::chrono::steady_clock::time_point next_;
};

// An interval on the awaiting task's executor.
boost::asio::awaitable<Interval> interval(std::chrono::steady_clock::duration period);

}  // namespace platform::runtime
