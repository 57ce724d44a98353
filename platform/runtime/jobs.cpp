/*
 * Forwards blocking jobs to the runtime's pool and builds the repeating task as a coroutine that
 * alternates a step with a pause.
 */
#include "platform/runtime/jobs.hpp"

#include "platform/runtime/runtime.hpp"

namespace platform::runtime {

void post_blocking(Runtime& runtime, std::function<void()> job) { runtime.post_blocking(std::move(job)); }

JoinHandle<void> spawn_every(Runtime& runtime, std::chrono::steady_clock::duration period, CancellationToken cancel,
                             std::function<void()> step) {
    return runtime.spawn([period, cancel = std::move(cancel), step = std::move(step)]() -> Awaitable<void> {
        while (!cancel.is_cancelled()) {
            step();
            // False means cancelled mid-pause, so no further step runs.
            if (!co_await cancel.sleep(period)) break;
        }
    });
}

}  // namespace platform::runtime
