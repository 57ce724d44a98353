// The dispatcher: where runnables go. One interface, two implementations: the real one (the
// event loop plus the runtime's pool) and `TestDispatcher`, deterministic and single-threaded
// with a virtual clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "platform/ui/unique_function.hpp"

namespace platform::ui {

using Runnable = UniqueFunction<void()>;
using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;
using TimerId = std::uint64_t;

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Runs on the UI thread, in order.
    virtual void dispatch(Runnable runnable) = 0;
    // Runs on the background pool; may block its thread.
    virtual void dispatch_background(Runnable runnable) = 0;
    // Runs on the UI thread once `delay` has passed; cancel with `cancel_timer`.
    virtual TimerId dispatch_after(Duration delay, Runnable runnable) = 0;
    virtual void cancel_timer(TimerId id) = 0;
    virtual TimePoint now() const = 0;
    virtual bool is_main_thread() const = 0;
};

// Everything runs on the calling thread, only when the test asks. Time stands still until
// `advance_clock`; timers due at the same instant run in the order they were set. `dispatch`
// alone may be called from another thread (a runtime task handing its result back).
class TestDispatcher final : public Dispatcher {
public:
    TestDispatcher();
    ~TestDispatcher() override;

    void dispatch(Runnable runnable) override;
    void dispatch_background(Runnable runnable) override;
    TimerId dispatch_after(Duration delay, Runnable runnable) override;
    void cancel_timer(TimerId id) override;
    TimePoint now() const override { return now_; }
    bool is_main_thread() const override { return true; }

    // Runs queued foreground and background work until none is left; returns whether any ran.
    bool run_until_parked();
    // Moves the clock forward by `by`, running every timer that falls due, in order of time.
    void advance_clock(Duration by);
    // Moves the clock to the next timer and runs it; false when no timer is pending.
    bool advance_to_next_timer();
    bool has_pending_timers() const { return !timers_.empty(); }
    std::size_t pending_timer_count() const { return timers_.size(); }
    // Drops every queued runnable and timer (at shutdown).
    void clear();
    // The longest a foreground runnable (the UI thread's work between frames) took on the real
    // clock since the dispatcher was made or this was last reset; for benchmarks.
    std::chrono::steady_clock::duration longest_foreground_run() const { return longest_foreground_; }
    void reset_longest_foreground_run() { longest_foreground_ = {}; }

private:
    std::optional<Runnable> take_foreground();

    TimePoint now_;
    std::mutex foreground_mutex_;
    std::deque<Runnable> foreground_;
    std::deque<Runnable> background_;
    std::map<std::pair<TimePoint, TimerId>, Runnable> timers_;
    std::map<TimerId, TimePoint> timer_due_;
    TimerId next_timer_ = 1;
    std::chrono::steady_clock::duration longest_foreground_{};
};

}  // namespace platform::ui
