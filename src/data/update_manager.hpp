// The self-update state of the running program: the status the update banner shows, the
// progress of a running download, and a generation counter through which a channel change
// makes every check or download still running drop its result. Also installing a staged
// executable with a backup of the old one, restarting, and the crash marker of an unfinished
// update. Log target: orvane::data::update_manager.
//
// Threads: `status`, `switch_channel`, `reset_check_state`, `dismiss`, `set_error` and
// `mark_installed` are quick and may run on the UI thread; `check_for_updates`, `check_if_due`,
// `download` and `install_update` block and run as blocking jobs. Copies share one state.
#pragma once

#include "platform/runtime/join_handle.hpp"
#include "src/data/app_error.hpp"
#include "src/data/update_checker.hpp"
#include "src/data/update_downloader.hpp"
#include "src/data/version.hpp"


#include <tl/expected.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane::data {

struct UpdateStatus {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct Available {
        VersionInfo info;
        bool operator==(const Available&) const = default;
    };
    struct Downloading {
        std::string version;
        double progress = 0;
        bool operator==(const Downloading&) const = default;
    };
    struct ReadyToInstall {
        std::string version;
        std::string path;
        bool operator==(const ReadyToInstall&) const = default;
    };
    struct Installed {
        std::string version;
        bool operator==(const Installed&) const = default;
    };
    struct Error {
        std::string message;
        bool operator==(const Error&) const = default;
    };

    std::variant<Idle, Checking, Available, Downloading, ReadyToInstall, Installed, Error> value;

    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <typename T>
    const T* get() const {
        return std::get_if<T>(&value);
    }
    bool operator==(const UpdateStatus&) const = default;
};

class UpdateManager {
public:
    UpdateManager();

    // A copy; while downloading, with the download's current fraction.
    UpdateStatus status() const;

    // Runs one check (forced: any other version is offered) and returns the offer, if any.
    std::optional<VersionInfo> check_for_updates(bool forced);
    // A check only when the throttle allows one.
    std::optional<VersionInfo> check_if_due();

    // Makes `channel` the channel in force and clears the check state; false when it already was.
    bool switch_channel(UpdateChannel channel);
    void reset_check_state();
    void dismiss();
    void set_error(std::string message);
    void mark_installed(std::string version);

    // Downloads and verifies the executable of `info`; returns the staged path.
    tl::expected<std::filesystem::path, AppError> download(const VersionInfo& info);

    // Puts the verified staged executable in place of the running one, keeping a backup.
    static tl::expected<void, AppError> install_update(const std::string& staged_path);
    // Starts the installed (or else the running) executable with this process's arguments. On
    // success the caller ends the current process.
    static tl::expected<void, AppError> restart_application();
    // The version text of an update that did not finish, reported once: the marker is deleted.
    static std::optional<std::string> check_crash_marker();

    std::uint64_t generation() const;

private:
    void set_status(UpdateStatus status);
    void advance_and_clear();

    struct State {
        mutable std::mutex status_mutex;
        UpdateStatus status;
        std::shared_ptr<SharedProgress> progress = std::make_shared<SharedProgress>();
        std::atomic<std::uint64_t> generation{0};
    };
    std::shared_ptr<State> state_;
};

// The pieces of installing and restarting, for an executable at a given path.

// Verifies `staged` against its sidecar, backs up `executable` and replaces it with `staged`;
// on a failed replacement the backup is copied back. With no file at `executable` (deleted while
// the program runs) there is nothing to back up: the install goes on without one, and says so.
tl::expected<void, AppError> install_update_at(const std::filesystem::path& staged, const std::filesystem::path& executable);
// Copies the running executable, at `executable`, to backup_dir()/v<APP_VERSION>/<its file name>;
// returns that path.
tl::expected<std::filesystem::path, AppError> backup_current_executable(const std::filesystem::path& executable);
// The executable recorded by a successful install of this process, if any.
std::optional<std::filesystem::path> installed_executable_path();
// The same record with the SHA-256 (lower-case hexadecimal) the installed file was verified
// against.
struct InstalledExecutable {
    std::filesystem::path path;
    std::string sha256;
    bool operator==(const InstalledExecutable&) const = default;
};
std::optional<InstalledExecutable> installed_executable();
void reset_installed_executable_for_tests();

// How long a restart's start check waits for the program to answer.
inline constexpr std::chrono::milliseconds kRestartCheckLimit{10'000};

// Whether `program` can be started, asked before anything closes for the restart: it must be a
// file, one this process may run, match `verified_sha256` when given (a downloaded executable
// that no longer matches is never run), and, started with "--print-update-url" (which opens no
// window and touches nothing), end with status 0 within `limit`.
tl::expected<void, AppError> check_restart_target(const std::filesystem::path& program,
                                                  const std::optional<std::string>& verified_sha256,
                                                  std::chrono::milliseconds limit = kRestartCheckLimit);

struct RestartCommand {
    std::string program;
    std::vector<std::string> args;  // without the program itself
};
// What a restart runs: `target` with `command_line` minus its first entry (the program path).
RestartCommand restart_command(const std::filesystem::path& target, const std::vector<std::string>& command_line);

std::filesystem::path crash_marker_path();

// The blocking jobs through which the program runs the manager's long operations away from the
// UI thread, on the blocking pool of the process-wide runtime. The check and download jobs hold
// the manager for their duration.

// A throttled check (the first frame).
platform::runtime::JoinHandle<std::optional<VersionInfo>> due_check_job(std::shared_ptr<UpdateManager> manager);
// A forced check (a channel picked on the settings page).
platform::runtime::JoinHandle<std::optional<VersionInfo>> forced_check_job(std::shared_ptr<UpdateManager> manager);
// A check, forced when the channel in force is not the one the address points at (Retry, or a
// channel changed by settings from the account).
platform::runtime::JoinHandle<std::optional<VersionInfo>> check_job(std::shared_ptr<UpdateManager> manager);
platform::runtime::JoinHandle<tl::expected<std::filesystem::path, AppError>> download_job(std::shared_ptr<UpdateManager> manager,
                                                                                          VersionInfo info);
platform::runtime::JoinHandle<tl::expected<void, AppError>> install_job(std::string staged_path);
// Restart Now's check, before the window closes: the installed executable (or else the running
// one) passed through `check_restart_target`; the program to start.
platform::runtime::JoinHandle<tl::expected<std::filesystem::path, AppError>> restart_check_job();

}  // namespace orvane::data
