/*
 * Starts child programs through posix_spawn and reaps them, and builds on that to open addresses
 * and folders on the desktop. Both ways of starting a program share one spawn helper and differ in
 * who reaps: start_process hands the pid to a ChildProcess, while run_for_output drains a pipe and
 * waits by itself before returning. The rest works on the program's own process: its file, which
 * can be swapped by copy and rename, its command line, its termination signals and its age.
 */
#include "platform/os/process.hpp"

#include "platform/expected/try.hpp"
#include "platform/os/files.hpp"
#include "platform/os/session_bus.hpp"
#include "platform/text/ascii.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace platform::os {

namespace {

bool ascii_starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && platform::text::equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// Reports only whether xdg-open could be started. Its exit code is not waited for, so an opener
// that fails later goes unnoticed here.
tl::expected<void, std::string> run_desktop_opener(const std::string& target) {
    const std::string args[] = {target};
    ORVANE_TRY(start_process("xdg-open", args));
    return {};
}

}  // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    // Without this check, assigning an object to itself would hand its own child to the background
    // thread and lose the pid.
    if (this != &other) {
        // The child held so far has to be handed over before its pid is overwritten, since nothing
        // else remembers it.
        reap_in_background();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() { reap_in_background(); }

void ChildProcess::reap_in_background() {
    // -1 marks an object that was moved from or already waited for; passing it to waitpid would
    // reap any child of this process.
    if (pid_ <= 0) return;
    // The pid is captured by value because the detached thread can outlive this object.
    std::thread([pid = pid_] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    pid_ = -1;
}

tl::expected<int, std::string> ChildProcess::wait() {
    if (pid_ <= 0) return tl::unexpected(std::string("the process was already waited for"));
    int status = 0;
    pid_t result;
    while ((result = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    // Cleared even when waitpid failed, so neither a second call nor the destructor waits for a
    // pid the kernel may have given to another child.
    pid_ = -1;
    if (result < 0) return tl::unexpected(error_text(errno));
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // SIGKILL is 9 and gives 137; the caller cannot tell this from a program that itself exits
    // with 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return tl::unexpected(std::string("the process ended in an unknown way"));
}

namespace {

// Starts `program` (looked up in PATH when it has no slash) with `args` after it.
tl::expected<pid_t, std::string> spawn(const std::string& program, std::span<const std::string> args,
                                       const posix_spawn_file_actions_t* file_actions) {
    if (program.empty()) return tl::unexpected(std::string("no program to start"));
    // The entries point into `program` and `args` without copying, so both must stay alive until
    // the spawn call returns. Two arguments make four entries: the program, the two, and the null
    // that ends the list.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool search_path = program.find('/') == std::string::npos;
    int result = search_path ? ::posix_spawnp(&pid, program.c_str(), file_actions, nullptr, argv.data(), environ)
                             : ::posix_spawn(&pid, program.c_str(), file_actions, nullptr, argv.data(), environ);
    // The posix_spawn functions return the error number instead of setting errno, so `result` is
    // what gets translated.
    if (result != 0) return tl::unexpected(fmt::format("could not start {}: {}", program, error_text(result)));
    return pid;
}

}  // namespace

tl::expected<ChildProcess, std::string> start_process(const std::string& program, std::span<const std::string> args,
                                                      StandardStreams streams) {
    // Standard streams on /dev/null when asked; the child inherits them otherwise.
    posix_spawn_file_actions_t actions;
    const bool detach_streams = streams == StandardStreams::none;
    if (detach_streams) {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    auto pid = spawn(program, args, detach_streams ? &actions : nullptr);
    if (detach_streams) ::posix_spawn_file_actions_destroy(&actions);
    // Not the macro: the file actions are released between the spawn and its check.
    if (!pid) return tl::unexpected(pid.error());
    return ChildProcess(*pid);
}

tl::expected<ProcessOutput, std::string> run_for_output(const std::string& program, std::span<const std::string> args,
                                                        std::optional<std::chrono::milliseconds> limit) {
    int fds[2];
    // Close-on-exec keeps both ends out of other children started meanwhile; the copy made on
    // descriptor 1 lacks the flag and survives the exec. The parent closes its own write end after
    // the spawn, because the read loop sees the end of the output only once every write end is
    // closed.
    if (::pipe2(fds, O_CLOEXEC) != 0) return tl::unexpected(error_text(errno));
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto pid = spawn(program, args, &actions);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (!pid) {
        // Not the macro: the pipe's read end closes before the error goes up.
        ::close(fds[0]);
        return tl::unexpected(pid.error());
    }
    using Clock = std::chrono::steady_clock;
    // One deadline covers both reading the output and waiting for the exit. The steady clock keeps
    // it in place when the system time is changed.
    const auto deadline = Clock::now() + limit.value_or(std::chrono::milliseconds(0));
    // Milliseconds left before the limit, rounded up; none without a limit.
    auto left_ms = [&]() -> std::optional<int> {
        if (!limit) return std::nullopt;
        // Rounding up turns 0.4 ms into 1, so poll sleeps rather than the limit ending early. A
        // deadline already passed gives 0, not a negative number, which poll would take as no
        // limit at all.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return static_cast<int>(std::max<long long>(left, 0));
    };
    ProcessOutput result;
    char buffer[4096];
    while (true) {
        // Without a limit there is no poll, and the read below blocks for as long as it takes.
        if (auto left = left_ms()) {
            pollfd ready{fds[0], POLLIN, 0};
            // With no time left this counts as a timeout even if output is waiting, so a program
            // that never stops writing cannot outlast its limit.
            const int polled = *left > 0 ? ::poll(&ready, 1, *left) : 0;
            if (polled < 0 && errno == EINTR) continue;
            if (polled == 0) {
                result.timed_out = true;
                break;
            }
        }
        // A return of 0 means that all write ends are closed, including those inherited by the
        // program's own children; a child left running with the pipe open keeps this loop going
        // after the program has ended.
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    // The output ended, the program may still run: with a limit it is waited for until then.
    while (limit && !result.timed_out) {
        // waitpid takes no time limit, so the exit is checked without blocking, with 5 ms of sleep
        // between checks.
        const pid_t ended = ::waitpid(*pid, &status, WNOHANG);
        if (ended == *pid) {
            result.killed = WIFSIGNALED(status);
            result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return result;
        }
        if (ended < 0 && errno != EINTR) return tl::unexpected(error_text(errno));
        if (left_ms() == 0) result.timed_out = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The child has not been reaped yet, so the pid still belongs to it. If it ended just before
    // the signal, `timed_out` stays true while `killed` and `exit_code` tell how it really ended.
    if (result.timed_out) ::kill(*pid, SIGKILL);
    while (::waitpid(*pid, &status, 0) < 0) {
        if (errno != EINTR) return tl::unexpected(error_text(errno));
    }
    result.killed = WIFSIGNALED(status);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool is_web_address(std::string_view url) {
    return ascii_starts_with_nocase(url, "http://") || ascii_starts_with_nocase(url, "https://");
}

tl::expected<void, std::string> open_url(std::string_view url) {
    if (!is_web_address(url)) return tl::unexpected(std::string(kOnlyWebAddresses));
    return run_desktop_opener(std::string(url));
}

tl::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& path) {
    std::error_code error;
    // Absolute, so that the argument can never read as an option.
    auto absolute = std::filesystem::absolute(path, error);
    if (error) return tl::unexpected(error.message());
    // The status follows symbolic links, so a link whose target is gone fails as a missing path.
    auto status = std::filesystem::status(absolute, error);
    if (error) return tl::unexpected(error.message());
    if (!std::filesystem::exists(status)) return tl::unexpected(std::string("No such file or directory"));
    // The file manager on the session bus opens the folder with the entry selected; without one,
    // the desktop's opener opens the folder (a folder itself, a file's parent).
    if (show_item_over_session_bus(absolute, std::chrono::seconds(2)) == ShowItemsOutcome::shown) return {};
    // Reached only when there is no bus or the request was not taken. A request that timed out
    // counts as shown, which avoids opening a second window.
    auto folder = std::filesystem::is_directory(status) ? absolute : absolute.parent_path();
    return run_desktop_opener(folder.string());
}

tl::expected<std::filesystem::path, std::string> executable_path_of(pid_t pid) {
    std::error_code error;
    std::string path = std::filesystem::read_symlink(fmt::format("/proc/{}/exe", pid), error).string();
    if (error) return tl::unexpected(error.message());
    // A file replaced while it runs (an installed update) is marked deleted: the new file at the
    // same path is the program's file now.
    constexpr std::string_view kDeleted = " (deleted)";
    // "/usr/bin/app (deleted)" becomes "/usr/bin/app".
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return std::filesystem::path(std::move(path));
}

tl::expected<std::filesystem::path, std::string> current_executable_path() { return executable_path_of(::getpid()); }

tl::expected<void, std::string> replace_running_executable(const std::filesystem::path& new_executable) {
    // The path comes without the deleted mark, so a second replacement in the same run still lands
    // on the installed file.
    ORVANE_TRY_BIND(auto target, current_executable_path());
    return replace_executable_at(target, new_executable);
}

std::vector<std::string> current_command_line() {
    const std::string all = read_file("/proc/self/cmdline").value_or(std::string());
    std::vector<std::string> args;
    std::size_t start = 0;
    // Each argument ends in a NUL byte: "app", NUL, "-v", NUL is 7 bytes and gives "app" from 0
    // and "-v" from 4, then stops at 7. Two NULs in a row keep an empty argument in its place.
    while (start < all.size()) {
        const auto end = all.find('\0', start);
        const auto stop = end == std::string::npos ? all.size() : end;
        args.emplace_back(all.substr(start, stop - start));
        start = stop + 1;
    }
    return args;
}

tl::expected<void, std::string> replace_executable_at(const std::filesystem::path& target_path,
                                                      const std::filesystem::path& new_executable) {
    const auto* target = &target_path;
    auto temp = *target;
    // The copy sits in the target's folder because a rename cannot cross file systems. For
    // "/opt/app" and process 42 it is "/opt/.app.new-42".
    temp.replace_filename("." + target->filename().string() + ".new-" + std::to_string(::getpid()));
    std::error_code error;
    std::filesystem::copy_file(new_executable, temp, std::filesystem::copy_options::overwrite_existing, error);
    if (!error) {
        std::filesystem::permissions(temp,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec,
                                     error);
    }
    // The rename swaps the directory entry in one step, so anyone starting the program finds the
    // whole old file or the whole new one. Writing into the file of a running program would be
    // refused.
    if (!error) std::filesystem::rename(temp, *target, error);
    if (error) {
        // A separate error code keeps the clean-up from overwriting the reason that is reported.
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return tl::unexpected(error.message());
    }
    return {};
}

namespace {

sigset_t termination_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

}  // namespace

void block_termination_signals() {
    const sigset_t signals = termination_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int wait_for_termination_signal() {
    // sigwait needs the signals blocked in the calling thread; blocking them twice does no harm.
    // One that arrived after an earlier block stays pending and is returned at once.
    block_termination_signals();
    const sigset_t signals = termination_signals();
    int received = 0;
    sigwait(&signals, &received);
    return received;
}

}  // namespace platform::os

namespace platform::os {

std::optional<double> milliseconds_since_process_start() {
    // Field 22 of /proc/self/stat is the start in clock ticks after boot; /proc/uptime is now.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold spaces or ")", so
    // counting starts after the last one.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Reads past fields 3 to 21, which leaves the start time as the next one.
    for (int index = 3; index < 22 && fields >> field; ++index) {
    }
    unsigned long long start_ticks = 0;
    if (!(fields >> start_ticks)) return std::nullopt;
    // The clock the start is counted on (the time since boot), read to the microsecond rather
    // than from /proc/uptime's hundredths.
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    const double uptime_seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    if (ticks_per_second <= 0) return std::nullopt;
    // A start at 12300 ticks with 100 ticks a second is 123 s after boot; at 123.5 s the result is
    // 500. The start is only known to the tick, here 10 ms.
    return (uptime_seconds - static_cast<double>(start_ticks) / static_cast<double>(ticks_per_second)) * 1000.0;
}

}  // namespace platform::os
