// BlinkCursor: whether a text input's cursor is drawn at this instant. It blinks in 500 ms
// phases while the input is focused, is held shown by every key, move and edit (`pause`), and
// resumes 300 ms after the last of them. The input observes it and redraws on each notify.
//
// UI thread only. One timer at a time: storing a new one drops (cancels) the previous, and the
// epoch tells a timer that was already running that it is stale, so it only shows the cursor.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/ui/app.hpp"
#include "platform/ui/task.hpp"

namespace quenril::input {

class BlinkCursor {
public:
    static constexpr std::chrono::milliseconds kInterval{500};
    static constexpr std::chrono::milliseconds kPauseDelay{300};

    // A blink step at the current epoch: toggles the phase unless paused.
    void start(platform::ui::Context<BlinkCursor>& cx);
    // Shows the cursor now and resumes blinking 300 ms later.
    void pause(platform::ui::Context<BlinkCursor>& cx);
    // Ends blinking; the pending timer runs out and only shows the cursor.
    void stop(platform::ui::Context<BlinkCursor>& cx);
    bool visible() const { return paused_ || visible_; }

    // The bodies of the two timers.
    void blink(std::uint64_t epoch, platform::ui::Context<BlinkCursor>& cx);
    void resume(std::uint64_t epoch, platform::ui::Context<BlinkCursor>& cx);

    bool is_paused() const { return paused_; }
    std::uint64_t epoch() const { return epoch_; }
    bool has_pending_timer() const { return pending_.has_value(); }

private:
    // The phase flipped and the next blink 500 ms away, tagged `epoch` + 1.
    void next_phase(std::uint64_t epoch, platform::ui::Context<BlinkCursor>& cx);
    void schedule(std::chrono::milliseconds delay, std::uint64_t epoch, bool resumes, platform::ui::Context<BlinkCursor>& cx);

    bool visible_ = false;
    bool paused_ = false;
    std::uint64_t epoch_ = 0;
    std::optional<platform::ui::Task<void>> pending_;
};

}  // namespace quenril::input
