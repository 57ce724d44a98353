/*
 * Blinking is a chain of one-shot timers: each step flips the phase, raises the epoch and
 * schedules the next step under the new number. A pause takes a number too: started at 0, the
 * blink timer holds 1, a pause makes the epoch 2, and `resume(2)` carries the chain on.
 */
#include "quenril/src/input/blink_cursor.hpp"

namespace quenril::input {

namespace pui = platform::ui;

void BlinkCursor::start(pui::Context<BlinkCursor>& cx) { blink(epoch_, cx); }

void BlinkCursor::blink(std::uint64_t epoch, pui::Context<BlinkCursor>& cx) {
    if (paused_ || epoch != epoch_) {
        visible_ = true;
        return;
    }
    next_phase(epoch, cx);
}

void BlinkCursor::next_phase(std::uint64_t epoch, pui::Context<BlinkCursor>& cx) {
    visible_ = !visible_;
    cx.notify();
    epoch_ = epoch + 1;
    schedule(kInterval, epoch_, false, cx);
}

void BlinkCursor::pause(pui::Context<BlinkCursor>& cx) {
    paused_ = true;
    visible_ = true;
    cx.notify();
    ++epoch_;
    schedule(kPauseDelay, epoch_, true, cx);
}

void BlinkCursor::resume(std::uint64_t epoch, pui::Context<BlinkCursor>& cx) {
    paused_ = false;
    if (epoch != epoch_) {
        visible_ = true;
        return;
    }
    next_phase(epoch, cx);
}

void BlinkCursor::stop(pui::Context<BlinkCursor>& cx) {
    epoch_ = 0;
    cx.notify();
}

void BlinkCursor::schedule(std::chrono::milliseconds delay, std::uint64_t epoch, bool resumes, pui::Context<BlinkCursor>& cx) {
    // The task holds the cursor weakly, so a waiting timer does not keep it alive, and the result
    // of an update on a cursor already gone is ignored.
    pending_ = cx.spawn([delay, epoch, resumes](pui::WeakEntity<BlinkCursor> self, pui::AsyncApp cx) -> pui::Task<void> {
        co_await cx.foreground_executor().timer(delay);
        (void)self.update(cx, [epoch, resumes](BlinkCursor& b, pui::Context<BlinkCursor>& cx) {
            if (resumes) b.resume(epoch, cx);
            else b.blink(epoch, cx);
        });
    });
}

}  // namespace quenril::input
