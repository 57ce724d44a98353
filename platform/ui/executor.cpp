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
    const Duration into = dispatcher().now().time_since_epoch() % period;
    return timer(period - into);
}

}  // namespace platform::ui
