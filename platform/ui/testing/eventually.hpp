// Polls a condition until it holds or the time limit passes; true when it held. For tests and
// sample renders that wait for work other threads do (a feed the runtime fills), which running
// the App until it is parked does not cover.
#pragma once

#include <chrono>
#include <thread>

namespace platform::ui {

template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace platform::ui
