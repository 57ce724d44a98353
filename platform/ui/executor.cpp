#include "platform/ui/executor.hpp"

namespace platform::ui {

namespace detail {

void ExecutorState::resume_on_main(std::coroutine_handle<> h, std::shared_ptr<bool> alive) {
    if (shut_down || !alive || !*alive) return;
    step([h, alive = std::move(alive)] {
        if (*alive) h.resume();
    });
}

void ExecutorState::resume_from_any_thread(const std::shared_ptr<ExecutorState>& state, std::coroutine_handle<> h,
                                           std::shared_ptr<bool> alive) {
    std::lock_guard lock(state->remote_mutex_);
    if (state->shut_down) return;
    state->dispatcher->dispatch([state, h, alive = std::move(alive)]() mutable { state->resume_on_main(h, std::move(alive)); });
}

// The epoch is judged from a reading of both clocks, the wall clock first: the judgement then
// lies at the epoch or the moment between the two reads after it, so a grid laid from it is
// crossed at the wall clock's instant or just after, never before (a clock woken on its second
// shows that second). It is kept while readings agree with it, so that every tick aimed at one
// instant gets the same one and they all run in one wake-up. A later reading replaces it: the
// wall clock was set back or slowed, and the judgement could be early. So does one more than
// 1 ms earlier: the wall clock was set forward.
Duration ExecutorState::wall_time() {
    if (!wall_clock) return dispatcher->now().time_since_epoch();
    const Duration wall = wall_clock();
    const Duration since = dispatcher->now().time_since_epoch();
    const Duration epoch = since - wall;
    if (!wall_epoch_ || epoch > *wall_epoch_ || epoch < *wall_epoch_ - std::chrono::milliseconds(1)) wall_epoch_ = epoch;
    return since - *wall_epoch_;
}

void ExecutorState::shut_down_now() {
    std::lock_guard lock(remote_mutex_);
    shut_down = true;
}

void ExecutorState::step(UniqueFunction<void()> work) {
    if (run_step) run_step(work);
    else work();
}

}  // namespace detail

Timer::~Timer() {
    if (alive_) *alive_ = false;
    if (id_ != 0 && state_ && !state_->shut_down) state_->dispatcher->cancel_timer(id_);
}

void Timer::await_suspend(std::coroutine_handle<> h) {
    alive_ = std::make_shared<bool>(true);
    id_ = state_->dispatcher->dispatch_after(
        delay_, [state = state_, h, alive = alive_]() mutable { state->resume_on_main(h, std::move(alive)); });
}

Timer ForegroundExecutor::tick(Duration period) const {
    if (period <= Duration::zero()) return timer(Duration::zero());
    Duration into = state_->wall_time() % period;
    if (into < Duration::zero()) into += period;
    return timer(period - into);
}

}  // namespace platform::ui
