// The event loop's sleep on X11, in place of SDL's: SDL reads the connection again and again
// before and after every wait, and the loop wakes many times a second for its timers alone. Here
// a wake-up that finds nothing to read costs one check of the connection and one poll. Kept apart:
// X11's headers define macros that clash with ordinary names.
//
// Threads: `wake` from any thread; everything else on the thread that runs SDL's event loop.
#pragma once

#include <memory>

struct SDL_Window;

namespace platform::ui {

class X11EventWait {
public:
    // None when `window` is not on X11 or no wake-up descriptor can be made.
    static std::unique_ptr<X11EventWait> open(SDL_Window* window);
    ~X11EventWait();
    X11EventWait(const X11EventWait&) = delete;
    X11EventWait& operator=(const X11EventWait&) = delete;

    // Whether the connection has events for SDL to pump: sends what is buffered, then reads what
    // arrived.
    bool has_events();
    // Sleeps until the connection has something to read, `wake` is called, a signal arrives or
    // `timeout_ms` passed (negative: no limit). Returns whether SDL has something to pump: the
    // connection can be read, or a signal came (SDL turns some into events).
    bool wait(int timeout_ms);
    // Ends the current or the next wait.
    void wake();

private:
    X11EventWait(void* display, int connection_fd, int wake_fd)
        : display_(display), connection_fd_(connection_fd), wake_fd_(wake_fd) {}
    void* display_;  // the connection SDL opened (Display*), SDL's to close
    int connection_fd_;
    int wake_fd_;  // an eventfd
};

}  // namespace platform::ui
