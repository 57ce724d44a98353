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

namespace platform::runtime {

boost::asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration);

// A periodic timer whose first tick completes at once. When a tick is late by more than a whole
// period (the task was busy), the missed ticks are not replayed: the next one is due a period
// after the late one. A tick that loses a `select` is not used up. Owned by one task.
class Interval {
public:
    Interval(boost::asio::any_io_executor executor, std::chrono::steady_clock::duration period);

    boost::asio::awaitable<void> tick();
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
