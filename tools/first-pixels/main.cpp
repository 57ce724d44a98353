// When a program's window first shows pixels on the X server, measured from outside:
//   first-pixels [--log FILE] [--timeout SECONDS] -- PROGRAM [ARGUMENTS...]
// starts PROGRAM (its output into FILE, else onto the standard error), prints its pid on the
// first line and, on the second, the milliseconds from its start to the first poll that finds
// its window's pixels changed, or "none" when no window of it changed within the timeout (30 s).
// The program keeps running.
//
// The window is the top-level window whose _NET_WM_PID is the program's, once viewable. Its
// pixels are read from the screen (a row and a column through its middle) every millisecond
// and compared with what the screen showed there before the program started: a window that is
// mapped but not drawn yet shows what lay beneath it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned long> pixels;  // row by row
};

int ignore_errors(Display*, XErrorEvent*) { return 0; }

Snapshot read_screen(Display* display, ::Window root) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    Snapshot screen{attributes.width, attributes.height, {}};
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(screen.width), static_cast<unsigned>(screen.height),
                              AllPlanes, ZPixmap);
    if (!image) return screen;
    screen.pixels.resize(static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height));
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            screen.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.width) + static_cast<std::size_t>(x)] =
                XGetPixel(image, x, y);
    XDestroyImage(image);
    return screen;
}

std::optional<pid_t> window_pid(Display* display, ::Window window, Atom net_wm_pid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
        Success)
        return std::nullopt;
    std::optional<pid_t> pid;
    if (data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

// The program's viewable top-level window, in screen coordinates clipped to the screen.
struct Area {
    int x, y, width, height;
};

std::optional<Area> program_window(Display* display, ::Window root, Atom net_wm_pid, pid_t pid, const Snapshot& screen) {
    ::Window root_back = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root_back, &parent, &children, &count)) return std::nullopt;
    std::optional<Area> found;
    for (unsigned i = count; i-- > 0 && !found;) {  // topmost first
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput) continue;
        if (window_pid(display, children[i], net_wm_pid) != pid) continue;
        int x0 = std::max(0, a.x), y0 = std::max(0, a.y);
        int x1 = std::min(screen.width, a.x + a.width), y1 = std::min(screen.height, a.y + a.height);
        if (x1 > x0 && y1 > y0) found = Area{x0, y0, x1 - x0, y1 - y0};
    }
    if (children) XFree(children);
    return found;
}

// Whether the screen shows anything else than `before` on the window's middle row and column.
bool changed(Display* display, ::Window root, const Area& area, const Snapshot& before) {
    const int row = area.y + area.height / 2, column = area.x + area.width / 2;
    if (XImage* image = XGetImage(display, root, area.x, row, static_cast<unsigned>(area.width), 1, AllPlanes, ZPixmap)) {
        bool differs = false;
        for (int x = 0; x < area.width && !differs; ++x)
            differs =
                XGetPixel(image, x, 0) != before.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(before.width) +
                                                        static_cast<std::size_t>(area.x + x)];
        XDestroyImage(image);
        if (differs) return true;
    }
    if (XImage* image = XGetImage(display, root, column, area.y, 1, static_cast<unsigned>(area.height), AllPlanes, ZPixmap)) {
        bool differs = false;
        for (int y = 0; y < area.height && !differs; ++y)
            differs = XGetPixel(image, 0, y) !=
                      before.pixels[static_cast<std::size_t>(area.y + y) * static_cast<std::size_t>(before.width) +
                                    static_cast<std::size_t>(column)];
        XDestroyImage(image);
        if (differs) return true;
    }
    return false;
}

int usage() {
    std::fprintf(stderr, "usage: first-pixels [--log FILE] [--timeout SECONDS] -- PROGRAM [ARGUMENTS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* log = nullptr;
    double timeout_seconds = 30;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--log" && i + 1 < argc) log = argv[++i];
        else if (arg == "--timeout" && i + 1 < argc) timeout_seconds = std::atof(argv[++i]);
        else return usage();
    }
    if (i >= argc || !(timeout_seconds > 0)) return usage();

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first-pixels: no X display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);  // windows come and go while they are looked at
    const ::Window root = DefaultRootWindow(display);
    const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    const Snapshot before = read_screen(display, root);
    if (before.pixels.empty()) {
        std::fprintf(stderr, "first-pixels: the screen could not be read\n");
        return 1;
    }

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("first-pixels: fork");
        return 1;
    }
    if (pid == 0) {
        // The program's output never goes where the two lines go: whoever reads them waits
        // for their end, not for the program's.
        const int fd = log ? open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        } else {
            dup2(STDERR_FILENO, STDOUT_FILENO);
        }
        execvp(argv[i], argv + i);
        std::perror("first-pixels: exec");
        _exit(127);
    }
    std::printf("%d\n", static_cast<int>(pid));
    std::fflush(stdout);

    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_seconds));
    std::optional<double> first_pixels_ms;
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // gone before it drew
        if (auto area = program_window(display, root, net_wm_pid, pid, before); area && changed(display, root, *area, before)) {
            first_pixels_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XCloseDisplay(display);
    if (first_pixels_ms) std::printf("%.0f\n", *first_pixels_ms);
    else std::printf("none\n");
    // Written out before anything at exit (a leak check) can end the process.
    std::fflush(stdout);
    return 0;
}
