// Starting other programs, always with an argument list and never through a shell, and handing
// files and addresses to the desktop.
#pragma once

#include <sys/types.h>
#include <tl/expected.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

// A started process. Dropping it without `wait` leaves the reaping to a background thread, so no
// zombie stays behind.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // Blocks until the process ends: its exit code, or 128 + the signal that ended it.
    tl::expected<int, std::string> wait();

private:
    void reap_in_background();

    pid_t pid_;
};

enum class StandardStreams { inherit, none };

// Starts `program` with `args` (argv[0] is `program`). A program name without a slash is looked
// up in PATH. The child inherits the environment, and the standard streams unless `none` puts
// them on /dev/null.
tl::expected<ChildProcess, std::string> start_process(const std::string& program, std::span<const std::string> args,
                                                      StandardStreams streams = StandardStreams::inherit);

// What a program that ran to its end left behind.
struct ProcessOutput {
    int exit_code = 0;       // 128 + the signal when a signal ended it
    bool killed = false;     // a signal ended it
    bool timed_out = false;  // it outstayed its time limit and was killed (SIGKILL)
    std::string output;      // its standard output
};

// Runs `program` with `args` (as `start_process`) to its end, with standard input and error on
// /dev/null, reading its standard output. With a `limit`, a program still running when it has
// passed is killed and reaped, and the output says so. Blocks: keep it off the UI thread.
tl::expected<ProcessOutput, std::string> run_for_output(const std::string& program, std::span<const std::string> args,
                                                        std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Opens an http or https address in the user's browser (xdg-open). Any other scheme is refused
// with `kOnlyWebAddresses`.
tl::expected<void, std::string> open_url(std::string_view url);
bool is_web_address(std::string_view url);
inline constexpr std::string_view kOnlyWebAddresses = "only http and https addresses can be opened";

// Shows `path` in the file manager: its folder opened with the entry selected through the file
// manager on the session bus (waiting up to 2 s for it), else the folder itself opened by the
// desktop's opener (a folder, or a file's parent). Fails for a path that does not exist.
tl::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& path);

// The running program's own file: its path even once another file has replaced it there.
tl::expected<std::filesystem::path, std::string> current_executable_path();
// The same for the process `pid`.
tl::expected<std::filesystem::path, std::string> executable_path_of(pid_t pid);

// Puts a copy of `new_executable` in place of the running program's file (copy beside it, mark
// it executable, rename over it). The running process keeps its old image until it restarts.
tl::expected<void, std::string> replace_running_executable(const std::filesystem::path& new_executable);
// The same for any executable file at `target`.
tl::expected<void, std::string> replace_executable_at(const std::filesystem::path& target,
                                                      const std::filesystem::path& new_executable);

// The running program's command line, its own path first (empty when it cannot be read).
std::vector<std::string> current_command_line();

// How long this process has run, from the kernel's record of its start (exec and loading
// included); none where the system does not say.
std::optional<double> milliseconds_since_process_start();

// For a program that serves until it is told to stop. Call `block_termination_signals` first in
// main, before any thread starts: threads inherit the mask, so SIGINT and SIGTERM cannot end the
// process from a thread that does not wait for them. `wait_for_termination_signal` then blocks
// until one arrives and returns it, and the program can shut down in order.
void block_termination_signals();
int wait_for_termination_signal();

}  // namespace platform::os
