/*
 * Drives an update from check to restart and keeps the status that the interface reads. Checks and
 * downloads note the generation before their slow work and compare it afterwards;
 * advance_and_clear raises it, so results begun under earlier settings are dropped. Installing
 * verifies the staged file again, backs up the program, replaces it and records path and digest in
 * process-wide variables, from which the restart functions pick their target. The job functions at
 * the end wrap the blocking calls for the runtime's blocking pool.
 */
#include "src/data/update_manager.hpp"

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/os/process.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/ascii.hpp"

#include <fmt/format.h>

#include <system_error>

#include <unistd.h>

namespace orvane::data {

namespace {

constexpr std::string_view kUpdateManagerLog = "orvane::data::update_manager";

using platform::text::trim_ascii;

// Guards installed_record. Both belong to the process and not to a manager, because installing and
// restarting are static functions that have no instance to keep them in.
std::mutex installed_mutex;
std::optional<InstalledExecutable> installed_record;

// Turns the read error into its text, ready to be put into a message by the caller.
tl::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
    auto text = platform::os::read_file(path);
    if (!text) return tl::unexpected(platform::os::error_text(text.error()));
    return std::move(*text);
}

}  // namespace

UpdateManager::UpdateManager() : state_(std::make_shared<State>()) {}

std::uint64_t UpdateManager::generation() const { return state_->generation.load(); }

// The two locks are taken one after the other and never together, so no lock order has to be kept
// between status and progress.
UpdateStatus UpdateManager::status() const {
    UpdateStatus copy;
    {
        std::lock_guard lock(state_->status_mutex);
        copy = state_->status;
    }
    // The stored status keeps the 0.0 it was given at the start of the download. The live fraction
    // is filled into the copy only, so the sink never has to touch the status.
    if (auto* downloading = std::get_if<UpdateStatus::Downloading>(&copy.value)) {
        downloading->progress = state_->progress->read().fraction;
    }
    return copy;
}

// Takes status_mutex itself, so a caller must not already hold it.
void UpdateManager::set_status(UpdateStatus status) {
    std::lock_guard lock(state_->status_mutex);
    state_->status = std::move(status);
}

std::optional<VersionInfo> UpdateManager::check_for_updates(bool forced) {
    // Noted before the request. If it reads 3 here and a channel switch makes it 4 meanwhile, the
    // comparison below fails and the answer is dropped without touching the status the switch has
    // set.
    const auto generation = state_->generation.load();
    set_status({UpdateStatus::Checking{}});
    auto result = check_remote_version(forced);
    if (state_->generation.load() != generation) return std::nullopt;
    if (!result) {
        const std::string text = result.error().to_string();
        platform::log::warn(kUpdateManagerLog, "update_manager: check failed: {}", text);
        set_status({UpdateStatus::Error{text}});
        return std::nullopt;
    }
    // Reached only when the check got an answer that still counts; a failed or outdated check
    // records no time.
    record_check_time();
    if (!*result) {
        set_status({UpdateStatus::Idle{}});
        return std::nullopt;
    }
    // The offer is copied into the status here and moved out only in the return below, because the
    // log line still reads it.
    set_status({UpdateStatus::Available{**result}});
    platform::log::info(kUpdateManagerLog, "update_manager: update available: {} -> {}", APP_VERSION, (*result)->version);
    return std::move(*result);
}

std::optional<VersionInfo> UpdateManager::check_if_due() {
    // Passes the same forced argument as check_job, but only after should_check has agreed.
    if (should_check()) return check_for_updates(current_update_channel() != channel_from_url());
    platform::log::debug(kUpdateManagerLog, "update_manager: skipping check (too recent)");
    return std::nullopt;
}

// The one place that raises the generation. It does so first, so a job that compares from now on
// finds itself outdated and leaves the cleared status and progress alone.
void UpdateManager::advance_and_clear() {
    state_->generation.fetch_add(1);
    clear_last_check();
    set_status({UpdateStatus::Idle{}});
    state_->progress->reset();
}

bool UpdateManager::switch_channel(UpdateChannel channel) {
    // Picking the channel already in force must not disturb a running check or download, so it
    // ends before the generation is raised.
    if (current_update_channel() == channel) return false;
    // Set before the generation is raised. The other way round, a job starting in between could
    // read the old channel and still carry the new generation, and its result would be accepted.
    set_update_channel(channel);
    advance_and_clear();
    platform::log::info(kUpdateManagerLog, "update_manager: switched update channel to {}", channel.name());
    return true;
}

void UpdateManager::reset_check_state() { advance_and_clear(); }

// Changes only what is shown. The generation stays as it is, so a check or download still running
// sets its own status when it ends.
void UpdateManager::dismiss() { set_status({UpdateStatus::Idle{}}); }

void UpdateManager::set_error(std::string message) { set_status({UpdateStatus::Error{std::move(message)}}); }

void UpdateManager::mark_installed(std::string version) { set_status({UpdateStatus::Installed{std::move(version)}}); }

tl::expected<std::filesystem::path, AppError> UpdateManager::download(const VersionInfo& info) {
    const auto generation = state_->generation.load();
    set_status({UpdateStatus::Downloading{info.version, 0.0}});
    state_->progress->reset();
    auto result = download_update(info, state_->progress);
    // Compared once after the download, so the failure and success paths act on the same answer.
    const bool stale = state_->generation.load() != generation;
    if (!result) {
        // An outdated failure is still returned to the caller but not shown, as the status now
        // belongs to whatever followed the switch.
        if (!stale) set_status({UpdateStatus::Error{result.error().to_string()}});
        return result;
    }
    // The download itself succeeded here, but for a channel no longer in force, so it is returned
    // as an error and its path is not offered for installing.
    if (stale) {
        platform::log::info(kUpdateManagerLog, "update_manager: discarding download from a previous update channel");
        return tl::unexpected(AppError::update_download("Update channel changed during download"));
    }
    set_status({UpdateStatus::ReadyToInstall{info.version, result->string()}});
    platform::log::info(kUpdateManagerLog, "update_manager: download complete, ready to install v{}", info.version);
    // Two entries are the executable and its sidecar, so the pair just staged survives as long as
    // it is the newest in the folder. This runs only after a successful download, so a failed one
    // does not cost an earlier staged file.
    cleanup_old_updates(2);
    return result;
}

// With APP_VERSION 1.4.0 and a program at /opt/orvane/orvane, the copy lands in
// backup_dir()/v1.4.0/orvane. A second backup by the same version writes to that same path. The
// whole program is held in memory during the copy.
tl::expected<std::filesystem::path, AppError> backup_current_executable(const std::filesystem::path& executable) {
    const auto folder = backup_dir() / fmt::format("v{}", APP_VERSION);
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, error);
    if (error) return tl::unexpected(AppError::io(fmt::format("Cannot create backup dir: {}", error.message())));
    // A path that ends in a slash has an empty last component, and the target would then name the
    // folder itself.
    const auto name = executable.filename().empty() ? std::filesystem::path("orvane") : executable.filename();
    const auto target = folder / name;
    // Through a temporary file: an interrupted backup never replaces a whole one with a part.
    auto bytes = platform::os::read_file(executable);
    if (!bytes) return tl::unexpected(AppError::io(fmt::format("Backup failed: {}", platform::os::error_text(bytes.error()))));
    if (auto written = platform::os::save_file(target, *bytes, 0755, 0755); !written) {
        return tl::unexpected(AppError::io(fmt::format("Backup failed: {}", platform::os::error_text(written.error().code))));
    }
    platform::log::info(kUpdateManagerLog, "update_manager: backed up current binary to {}", target.string());
    return target;
}

// The order carries the guarantees: nothing is touched before the staged file has been verified,
// and an existing program is replaced only once its copy is stored.
tl::expected<void, AppError> install_update_at(const std::filesystem::path& staged, const std::filesystem::path& executable) {
    const auto sidecar = read_text(checksum_sidecar_path(staged));
    // download_task writes the sidecar last, so a staged file without one did not finish staging
    // and is refused.
    if (!sidecar) {
        return tl::unexpected(AppError::update_download(fmt::format("Missing verified checksum: {}", sidecar.error())));
    }
    // Normalised once, because the same text is compared now and recorded for the restart check
    // later.
    const std::string verified = platform::text::ascii_lower(trim_ascii(*sidecar));
    // The file may have lain on disk for a while since its download, so its present contents are
    // hashed again.
    ORVANE_TRY(verify_file_sha256(staged, verified));
    // A program file deleted since the program started leaves nothing to keep: the install puts
    // the verified one in its place without a backup.
    std::optional<std::filesystem::path> backup;
    std::error_code ignored;
    // symlink_status looks at the entry itself, so a dangling link does not count as missing. Nor
    // does a path that cannot be examined: both go on to the backup, and its failure ends the
    // install before anything is replaced.
    if (std::filesystem::symlink_status(executable, ignored).type() == std::filesystem::file_type::not_found) {
        platform::log::warn(kUpdateManagerLog, "update_manager: no program file at {} to back up, installing without a backup",
                            executable.string());
    } else {
        ORVANE_TRY_BIND(auto kept, backup_current_executable(executable));
        backup = std::move(kept);
    }
    if (auto replaced = platform::os::replace_executable_at(executable, staged); !replaced) {
        if (!backup) return tl::unexpected(AppError::io(fmt::format("Executable replacement failed: {}", replaced.error())));
        std::filesystem::copy_file(*backup, executable, std::filesystem::copy_options::overwrite_existing, ignored);
        return tl::unexpected(AppError::io(fmt::format("Executable replacement failed; backup restored: {}", replaced.error())));
    }
    // Recorded only after the replacement succeeded, so a failed install leaves the restart target
    // as it was.
    std::lock_guard lock(installed_mutex);
    installed_record = InstalledExecutable{executable, verified};
    return {};
}

tl::expected<void, AppError> UpdateManager::install_update(const std::string& staged_path) {
    const auto executable = platform::os::current_executable_path();
    if (!executable) {
        return tl::unexpected(AppError::io(fmt::format("Cannot find current executable: {}", executable.error())));
    }
    return install_update_at(staged_path, *executable);
}

// Hands out a copy made under the lock, so the caller can use it while another install changes the
// record.
std::optional<std::filesystem::path> installed_executable_path() {
    std::lock_guard lock(installed_mutex);
    if (!installed_record) return std::nullopt;
    return installed_record->path;
}

std::optional<InstalledExecutable> installed_executable() {
    std::lock_guard lock(installed_mutex);
    return installed_record;
}

void reset_installed_executable_for_tests() {
    std::lock_guard lock(installed_mutex);
    installed_record.reset();
}

// The tests run from cheap to costly, and the program is started last, after its digest has
// matched if one was given. Each test has its own message, so the user learns which one failed.
tl::expected<void, AppError> check_restart_target(const std::filesystem::path& program,
                                                  const std::optional<std::string>& verified_sha256,
                                                  std::chrono::milliseconds limit) {
    const std::string shown = program.string();
    std::error_code error;
    // Follows symbolic links, so a link to a program passes while a directory does not. A failed
    // lookup counts as not found.
    if (!std::filesystem::is_regular_file(program, error)) {
        return tl::unexpected(AppError::io(fmt::format("Cannot restart: executable not found at {}", shown)));
    }
    if (::access(program.c_str(), X_OK) != 0) {
        return tl::unexpected(AppError::io(fmt::format("Cannot restart: no permission to run the executable at {}", shown)));
    }
    if (verified_sha256) {
        if (auto verified = verify_file_sha256(program, *verified_sha256); !verified) {
            platform::log::error(kUpdateManagerLog, "update_manager: {} fails its verification: {}", shown,
                                 verified.error().to_string());
            return tl::unexpected(
                AppError::io(fmt::format("Cannot restart: executable does not match the verified update at {}", shown)));
        }
    }
    const std::string args[] = {"--print-update-url"};
    auto ran = platform::os::run_for_output(shown, args, limit);
    // The start itself failed: the reason already names the program.
    if (!ran) return tl::unexpected(AppError::io(fmt::format("Cannot restart: {}", ran.error())));
    // Stays empty when the program answered properly. The timeout is tested first, so a run that
    // was ended for taking too long is reported as slow and not by its signal.
    std::string failure;
    if (ran->timed_out) failure = fmt::format("no answer within {:g} s", std::chrono::duration<double>(limit).count());
    else if (ran->killed) failure = fmt::format("ended by signal {}", ran->exit_code - 128);
    else if (ran->exit_code != 0) failure = fmt::format("exit status {}", ran->exit_code);
    if (!failure.empty()) {
        return tl::unexpected(AppError::io(fmt::format("Cannot restart: executable does not start ({}) at {}", failure, shown)));
    }
    return {};
}

RestartCommand restart_command(const std::filesystem::path& target, const std::vector<std::string>& command_line) {
    RestartCommand command{target.string(), {}};
    // The size test keeps begin() + 1 valid for an empty command line. A line of "orvane" and
    // "--flag" leaves just "--flag", and a single entry leaves no arguments.
    if (command_line.size() > 1) command.args.assign(command_line.begin() + 1, command_line.end());
    return command;
}

// Prefers the path recorded by an install in this process and falls back to the running program.
// Only existence is tested here; the thorough test is restart_check_job, which has to run
// beforehand.
tl::expected<void, AppError> UpdateManager::restart_application() {
    auto target = installed_executable_path();
    if (!target) {
        auto running = platform::os::current_executable_path();
        if (!running) return tl::unexpected(AppError::io("Cannot find executable to restart"));
        target = std::move(*running);
    }
    std::error_code error;
    if (!std::filesystem::exists(*target, error)) {
        return tl::unexpected(AppError::io(fmt::format("Cannot restart: executable not found at {}", target->string())));
    }
    const auto command = restart_command(*target, platform::os::current_command_line());
    auto child = platform::os::start_process(command.program, command.args, platform::os::StandardStreams::none);
    if (!child) {
        return tl::unexpected(
            AppError::io(fmt::format("Failed to restart application from {}: {}", target->string(), child.error())));
    }
    return {};  // the child is reaped in the background when dropped
}

std::filesystem::path crash_marker_path() { return update_folder() / "update_in_progress"; }

std::optional<std::string> UpdateManager::check_crash_marker() {
    const auto path = crash_marker_path();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    platform::log::warn(kUpdateManagerLog, "update_manager: crash marker detected, previous update may have failed");
    auto text = read_text(path);
    // Read before it is removed, so the text is in hand when the marker goes. A marker that cannot
    // be read stays in place and is found again by the next call.
    if (!text) return std::nullopt;
    std::filesystem::remove(path, error);
    return std::move(*text);
}

platform::runtime::JoinHandle<std::optional<VersionInfo>> due_check_job(std::shared_ptr<UpdateManager> manager) {
    return platform::runtime::http_runtime().spawn_blocking([manager] { return manager->check_if_due(); });
}

platform::runtime::JoinHandle<std::optional<VersionInfo>> forced_check_job(std::shared_ptr<UpdateManager> manager) {
    return platform::runtime::http_runtime().spawn_blocking([manager] { return manager->check_for_updates(true); });
}

// Skips the throttle that due_check_job obeys. The channels are compared when the job runs, not
// when it is queued, so a switch made in between is taken into account.
platform::runtime::JoinHandle<std::optional<VersionInfo>> check_job(std::shared_ptr<UpdateManager> manager) {
    return platform::runtime::http_runtime().spawn_blocking(
        [manager] { return manager->check_for_updates(current_update_channel() != channel_from_url()); });
}

platform::runtime::JoinHandle<tl::expected<std::filesystem::path, AppError>> download_job(std::shared_ptr<UpdateManager> manager,
                                                                                          VersionInfo info) {
    // The job owns its copy of the offer, so the caller's object may be gone by the time the
    // download starts.
    return platform::runtime::http_runtime().spawn_blocking(
        [manager, info = std::move(info)] { return manager->download(info); });
}

// Needs no manager, since the install is static. The outcome reaches the status only if the caller
// passes it on, through mark_installed or set_error.
platform::runtime::JoinHandle<tl::expected<void, AppError>> install_job(std::string staged_path) {
    return platform::runtime::http_runtime().spawn_blocking(
        [staged_path = std::move(staged_path)] { return UpdateManager::install_update(staged_path); });
}

platform::runtime::JoinHandle<tl::expected<std::filesystem::path, AppError>> restart_check_job() {
    return platform::runtime::http_runtime().spawn_blocking([]() -> tl::expected<std::filesystem::path, AppError> {
        std::filesystem::path program;
        // Stays empty when nothing was installed in this process. check_restart_target then skips
        // the digest comparison, as there is no known value for the running program.
        std::optional<std::string> verified;
        if (auto installed = installed_executable()) {
            program = std::move(installed->path);
            verified = std::move(installed->sha256);
        } else {
            auto running = platform::os::current_executable_path();
            if (!running) return tl::unexpected(AppError::io("Cannot find executable to restart"));
            program = std::move(*running);
        }
        ORVANE_TRY(check_restart_target(program, verified));
        return program;
    });
}

}  // namespace orvane::data
