/*
 * Sleeps in a single poll on two descriptors: the X connection, and an eventfd that another thread
 * writes to end the sleep. has_events has to be asked before wait, because Xlib may already have
 * read events into its own queue, where poll cannot see them.
 */
#include "platform/ui/sdl/x11_event_wait.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::ui {

std::unique_ptr<X11EventWait> X11EventWait::open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return nullptr;
    const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) return nullptr;
    ::Display* display = info.info.x11.display;
    return std::unique_ptr<X11EventWait>(new X11EventWait(display, ConnectionNumber(display), wake_fd));
}

X11EventWait::~X11EventWait() { ::close(wake_fd_); }

bool X11EventWait::has_events() { return XEventsQueued(static_cast<::Display*>(display_), QueuedAfterFlush) > 0; }

bool X11EventWait::wait(int timeout_ms) {
    pollfd fds[2] = {{connection_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout_ms);
    // SDL turns some signals into events (an interrupt into a quit): it is asked after one.
    if (n < 0) return errno == EINTR;
    if (n == 0) return false;
    if (fds[1].revents & POLLIN) {
        // Reading an eventfd sets its count back to zero: several wakes end one wait, and the next
        // poll does not return at once for an old one.
        std::uint64_t count = 0;
        (void)!::read(wake_fd_, &count, sizeof count);
    }
    // A wake alone gives false.
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void X11EventWait::wake() {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}

}  // namespace platform::ui
