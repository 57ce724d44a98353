// The one suspension primitive behind the runtime's channels, tokens and task handles: a list of
// coroutines waiting for some shared state to change, woken all at once.
//
// A waiter completes exactly once, either woken (success) or cancelled (operation_aborted, when
// the awaiting task is cancelled or loses a race in `||`). Waking never moves a value: the woken
// coroutine looks at the shared state again under its lock, so a waiter that is cancelled at the
// same moment it is woken loses nothing. That is what makes every wait built on this safe to
// race against timers and other waits.
//
// Thread rules: the wait runs on the awaiting coroutine's executor; `take_all` and the wake-up
// may run on any thread. The list itself is guarded by the caller's mutex.
//
// This header holds the list and the waiters' base, which the states of channels and handles
// keep; the coroutine side (the waiter for a completion handler, the wait itself, the
// cancellation checks) is in wait_list_await.hpp, which only code that suspends includes.
#pragma once

#include <boost/container/small_vector.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::runtime::detail {

class Waiter {
public:
    virtual ~Waiter() = default;

    // Completes the waiter unless it already completed; returns whether this call did it.
    bool complete(boost::system::error_code ec) {
        if (done_.exchange(true, std::memory_order_acq_rel)) return false;
        deliver(ec);
        return true;
    }
    bool done() const { return done_.load(std::memory_order_acquire); }

private:
    virtual void deliver(boost::system::error_code ec) = 0;
    std::atomic<bool> done_{false};
};

class WaitList {
public:
    // Nearly always one waiter (the task reading a channel): held inline, so a wait and its
    // wake-up allocate no list.
    using Woken = boost::container::small_vector<std::shared_ptr<Waiter>, 2>;

    WaitList() = default;
    WaitList(const WaitList&) = delete;
    WaitList& operator=(const WaitList&) = delete;
    ~WaitList() { wake(take_all()); }

    // Caller holds the guarding mutex.
    void add(std::shared_ptr<Waiter> waiter) {
        // Cancelled waiters stay in the list until the next wake; prune them here so a wait that
        // keeps losing races against a timer does not grow the list.
        if (waiters_.size() >= 8 && waiters_.size() == waiters_.capacity()) {
            waiters_.erase(std::remove_if(waiters_.begin(), waiters_.end(), [](const auto& w) { return w->done(); }),
                           waiters_.end());
        }
        waiters_.push_back(std::move(waiter));
    }

    // Caller holds the guarding mutex; wake the result after releasing it.
    Woken take_all() {
        Woken taken;
        taken.swap(waiters_);
        return taken;
    }

    // Taken by reference: the list is not moved again on its way here (it holds its waiters
    // inline, so each move copies them), and the caller's copy lets go of them.
    static void wake(Woken&& waiters) {
        for (auto& w : waiters) w->complete({});
    }

    bool empty() const { return waiters_.empty(); }

private:
    Woken waiters_;
};

// Drops a channel sender's hold on its shared state (`mutex`, `senders`): the last sender to go
// wakes `waiters`, the receivers, which then see the channel end. A moved-from sender holds none.
template <typename Shared>
void release_sender(std::shared_ptr<Shared>& shared, WaitList Shared::*waiters) {
    if (!shared) return;
    WaitList::Woken woken;
    {
        std::lock_guard lock(shared->mutex);
        if (--shared->senders == 0) woken = ((*shared).*waiters).take_all();
    }
    WaitList::wake(std::move(woken));
    shared.reset();
}

}  // namespace platform::runtime::detail
