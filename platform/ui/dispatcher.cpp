/*
 * Keeps queued work and timers in memory and runs them on the caller's thread, against a clock
 * that moves only when told to. Foreground and background work wait in two queues that
 * run_until_parked drains; timers sit in a map ordered by due time, with a second map from id to
 * due time that must change with it. Only the foreground queue is locked.
 */
#include "platform/ui/dispatcher.hpp"

#include <algorithm>

namespace platform::ui {

TestDispatcher::TestDispatcher() : now_(TimePoint{} + std::chrono::hours(1)) {}
TestDispatcher::~TestDispatcher() { clear(); }

void TestDispatcher::dispatch(Runnable runnable) {
    std::lock_guard lock(foreground_mutex_);
    foreground_.push_back(std::move(runnable));
}
void TestDispatcher::dispatch_background(Runnable runnable) { background_.push_back(std::move(runnable)); }

TimerId TestDispatcher::dispatch_after(Duration delay, Runnable runnable) {
    TimerId id = next_timer_++;
    TimePoint due = now_ + (delay < Duration::zero() ? Duration::zero() : delay);
    // Ids rise, so timers with equal due times sort in the order they were set.
    timers_.emplace(std::make_pair(due, id), std::move(runnable));
    timer_due_.emplace(id, due);
    return id;
}

// An id that has already fired or been cancelled is no longer in timer_due_, so it is ignored.
void TestDispatcher::cancel_timer(TimerId id) {
    auto it = timer_due_.find(id);
    if (it == timer_due_.end()) return;
    auto node = timers_.extract(std::make_pair(it->second, id));
    timer_due_.erase(it);
    // `node` (and the runnable's captures) is destroyed here, after the maps are consistent.
}

bool TestDispatcher::run_until_parked() {
    bool ran = false;
    while (true) {
        Runnable next;
        bool foreground = false;
        // Foreground is checked again before each background item, so work that item dispatches
        // runs ahead of the next one.
        if (auto queued = take_foreground()) {
            next = std::move(*queued);
            foreground = true;
        } else if (!background_.empty()) {
            next = std::move(background_.front());
            background_.pop_front();
        } else {
            break;
        }
        ran = true;
        const auto start = std::chrono::steady_clock::now();
        next();
        if (foreground) longest_foreground_ = std::max(longest_foreground_, std::chrono::steady_clock::now() - start);
    }
    return ran;
}

bool TestDispatcher::advance_to_next_timer() {
    run_until_parked();
    if (timers_.empty()) return false;
    auto node = timers_.extract(timers_.begin());
    // Both maps forget the timer before it runs, so its runnable can set or cancel timers freely.
    timer_due_.erase(node.key().second);
    if (node.key().first > now_) now_ = node.key().first;
    node.mapped()();
    run_until_parked();
    return true;
}

// A timer that re-arms itself every 10 ms runs at 10, 20 and 30 on an advance of 35, leaving the
// next due at 40.
void TestDispatcher::advance_clock(Duration by) {
    TimePoint target = now_ + by;
    run_until_parked();
    while (!timers_.empty() && timers_.begin()->first.first <= target) advance_to_next_timer();
    now_ = target;
    run_until_parked();
}

std::optional<Runnable> TestDispatcher::take_foreground() {
    // The lock ends with this call, before the runnable runs, so the runnable can itself dispatch.
    std::lock_guard lock(foreground_mutex_);
    if (foreground_.empty()) return std::nullopt;
    Runnable next = std::move(foreground_.front());
    foreground_.pop_front();
    return next;
}

void TestDispatcher::clear() {
    // Move out first: destroying a runnable may queue or cancel others.
    while (true) {
        std::deque<Runnable> fg;
        {
            std::lock_guard lock(foreground_mutex_);
            fg.swap(foreground_);
        }
        if (fg.empty() && background_.empty() && timers_.empty()) break;
        auto bg = std::move(background_);
        auto timers = std::move(timers_);
        background_.clear();
        timers_.clear();
        timer_due_.clear();
    }
}

}  // namespace platform::ui
