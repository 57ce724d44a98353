// A cancellation token: a flag that one side sets and any number of tasks watch, for work that
// must stop on a decision of its owner (a bridge that is dropped, a sign-in that is abandoned)
// rather than by dropping its task handle.
//
//   auto done = co_await token.run_until_cancelled(runtime::sleep(3s));
//   if (!done) co_return;   // cancelled during the pause
//   if (!co_await token.sleep(100ms)) break;   // the same for a pause alone, at a timer's cost
//
// Copies share one flag. Every member may be called from any thread. `run_until_cancelled` is
// defined in cancellation_await.hpp, which the code that calls it includes, so that holding a
// token costs no Boost.Asio.
#pragma once

#include "platform/runtime/fwd.hpp"
#include "platform/runtime/wait_list.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace platform::runtime {

class CancellationToken {
public:
    CancellationToken() : state_(std::make_shared<State>()) {}

    // Sets the flag and wakes every waiter; later calls do nothing.
    void cancel() const;
    bool is_cancelled() const;

    // Completes once the token is cancelled (at once if it already is).
    Awaitable<void> cancelled() const;

    // Waits `duration` unless the token is cancelled first; gives true when the whole time passed.
    // One timer that the token stops: unlike `run_until_cancelled(runtime::sleep(d))` it races
    // nothing, so a loop pausing every few milliseconds costs no task and no exception per pause.
    // The awaiting task's own cancellation ends it at this wait, as any wait does.
    Awaitable<bool> sleep(std::chrono::steady_clock::duration duration) const;

    // Runs `task` until it ends or the token is cancelled, whichever comes first; a task that
    // loses is cancelled at its current wait. Gives the task's value, or none when cancelled.
    // For a task without a value the result is true when it ran to its end.
    template <typename T>
    auto run_until_cancelled(Awaitable<T> task) const -> Awaitable<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>>;

private:
    struct State {
        std::mutex mutex;
        bool cancelled = false;
        detail::WaitList waiters;
    };
    std::shared_ptr<State> state_;
};

}  // namespace platform::runtime
