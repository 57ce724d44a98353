/*
 * Keeps one signed-in session between runs, in the system's credential manager when that works and
 * in a JSON file when it does not. Loading asks the keyring first and turns to the file when there
 * is no entry, the keyring fails or its text does not parse. Saving writes to the keyring and then
 * clears the file, or writes the file if the keyring refuses. Removal tries both places, since
 * either may hold a session. A file that does not parse is set aside or left in place rather than
 * overwritten, which is why saves ask `may_replace` first.
 */
#include "src/data/session_store.hpp"

#include "platform/expected/try.hpp"
#include "platform/json/error_without_values.hpp"
#include "platform/log/log.hpp"
#include "platform/os/environment.hpp"
#include "platform/os/files.hpp"
#include "platform/os/folders.hpp"
#include "src/data/unreadable_files.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace orvane::data {

namespace {

constexpr std::string_view kSessionStoreLog = "orvane::data::session_store";
// Service and account together are the key of the keyring entry. Load, save and remove have to use
// the same pair, and changing either would leave sessions already stored out of reach.
constexpr std::string_view kService = "orvane";
constexpr std::string_view kAccount = "session";

std::string describe_variable(const char* name) {
    if (!platform::os::env_is_set(name)) return "absent";
    // The quotes let the error message tell a variable that is set but has no text, shown as "",
    // from one that is absent.
    return fmt::format("\"{}\"", platform::os::env_text(name).value_or(""));
}

std::string error_text(const std::error_code& error) { return error.message(); }

}  // namespace

// A missing config directory is accepted here and fails only when a file path is needed, so a
// working keyring can still load and save without one. The keyring is dereferenced without a check
// and must not be null.
SessionStore::SessionStore(Options options) : config_dir_(std::move(options.config_dir)), keyring_(std::move(options.keyring)) {}

// The first call builds the store, and later callers share that same object. The config directory
// is therefore read once; a change of the environment after that has no effect.
std::shared_ptr<SessionStore> SessionStore::system() {
    // Never destroyed: a runtime thread still streaming while the process exits may ask for it
    // after the exit handlers have run.
    static const auto* const store = new std::shared_ptr<SessionStore>(
        std::make_shared<SessionStore>(Options{platform::os::config_dir(), platform::credentials::system_keyring()}));
    return *store;
}

tl::expected<std::filesystem::path, std::string> SessionStore::file_path() const {
    if (!config_dir_) {
        // The message names both variables with their state, so that a log shows why no directory
        // was found.
        return tl::unexpected(fmt::format("cannot determine config directory (APPDATA: {}, LOCALAPPDATA: {})",
                                          describe_variable("APPDATA"), describe_variable("LOCALAPPDATA")));
    }
    return *config_dir_ / "orvane" / "session.json";
}

namespace {
// Why the text does not read as a session, leaving out what was read (the file holds the session's
// tokens); none when it reads.
std::optional<std::string> session_file_problem(std::string_view text) {
    auto session = AuthSession::deserialize(text);
    if (session) return std::nullopt;
    return fmt::format("deserialize session file: {}", platform::json::to_string_without_values(session.error()));
}
}  // namespace

tl::expected<std::optional<AuthSession>, std::string> SessionStore::load_file() const {
    ORVANE_TRY_BIND(const std::filesystem::path path, file_path());
    std::error_code error;
    // No file is an ordinary answer, an empty optional meaning nobody is signed in, and not an
    // error. The overload with an error code is used because it does not throw.
    if (!std::filesystem::exists(path, error)) return std::optional<AuthSession>();
    auto bytes = platform::os::read_file(path);
    // A file that could not be read at all is reported but not moved aside, since nothing is known
    // about its content.
    if (!bytes) return tl::unexpected(fmt::format("read session file: {}", platform::os::error_text(bytes.error())));
    // The file is protected by its owner-only mode; its content is the session's JSON text.
    auto session = AuthSession::deserialize(*bytes);
    if (!session) {
        // The dereference relies on `session_file_problem` using the same `deserialize` on the
        // same bytes: it failed just above, so there is a text. Should the two checks ever differ,
        // this could read an empty optional.
        std::string failure = *session_file_problem(*bytes);
        // Moved aside before the next save can overwrite what the trader may still need.
        (void)set_aside_unreadable(path, failure, kSessionStoreLog);
        return tl::unexpected(std::move(failure));
    }
    return std::optional<AuthSession>(std::move(*session));
}

tl::expected<std::optional<AuthSession>, AppError> SessionStore::load() const {
    std::string failure;
    auto secret = keyring_->get_password(kService, kAccount);
    if (secret) {
        auto session = AuthSession::deserialize(*secret);
        if (session) {
            platform::log::debug(kSessionStoreLog, "session loaded from keyring");
            return std::optional<AuthSession>(std::move(*session));
        }
        // The keyring answered, but with text that does not parse. Only the cause is noted,
        // without the values, and the file gets its turn below.
        failure = fmt::format("keyring deserialize: {}", platform::json::to_string_without_values(session.error()));
    } else if (secret.error().kind == platform::credentials::ErrorKind::no_entry) {
        // No entry is the expected state before the first sign-in or after a file save, so it is
        // not logged as a failure. The file's answer is final here: an empty optional means
        // neither place has a session.
        platform::log::debug(kSessionStoreLog, "no session in keyring, trying file");
        auto from_file = load_file();
        if (!from_file) return tl::unexpected(AppError::storage(std::move(from_file).error()));
        platform::log::debug(kSessionStoreLog, "session load complete");
        return std::move(*from_file);
    } else {
        failure = fmt::format("keyring get: {}", secret.error().message);
    }
    // Without a credential manager at all (no session bus) this is the normal road, not a fault.
    if (!secret && secret.error().kind == platform::credentials::ErrorKind::unavailable) {
        platform::log::debug(kSessionStoreLog, "keyring load failed: {}, trying file", failure);
    } else {
        platform::log::warn(kSessionStoreLog, "keyring load failed: {}, trying file", failure);
    }
    // From here the file alone decides the result. The keyring's failure has been logged and is
    // not part of what the caller gets, even when the file has no session either.
    auto from_file = load_file();
    if (!from_file) return tl::unexpected(AppError::storage(std::move(from_file).error()));
    return std::move(*from_file);
}

tl::expected<void, std::string> SessionStore::save_file(const AuthSession& session) const {
    ORVANE_TRY_BIND(const std::filesystem::path path, file_path());
    // `file_path` only composes the path, so on a first save the folder may not exist yet.
    if (auto folder = platform::os::create_private_folder(path.parent_path()); !folder) {
        return tl::unexpected(fmt::format("mkdir: {}", folder.error()));
    }
    // Asked before the write, because the write would replace the old content for good. A refusal
    // ends the save with the file as it was.
    if (auto kept = may_replace(path, session_file_problem, kSessionStoreLog); !kept) return tl::unexpected(not_kept_aside_text(kept.error()));
    auto written = platform::os::write_file_atomically(path, session.to_pretty(), platform::os::FileMode::owner_only);
    if (!written) return tl::unexpected(fmt::format("write session file: {}", written.error()));
    // Reached only after a successful write; a failed one has already returned.
    forget_unkept_file(path);
    return {};
}

tl::expected<void, AppError> SessionStore::save(const AuthSession& session) const {
    auto stored = keyring_->set_password(kService, kAccount, session.to_compact());
    if (stored) {
        // A file written while the credential manager was missing would otherwise keep the old
        // tokens on disk. One that does not read and could not be kept aside stays, as it would
        // under any other save.
        if (auto path = file_path(); path && may_replace(*path, session_file_problem, kSessionStoreLog)) {
            std::error_code error;
            // Removing a file that does not exist is no error, so the usual case stays quiet. A
            // real failure is only a warning: the session is already in the keyring, which `load`
            // asks first.
            if (std::filesystem::remove(*path, error); error) {
                platform::log::warn(kSessionStoreLog, "session saved to keyring; stale session file not removed: {}",
                                    error_text(error));
            }
        }
        platform::log::debug(kSessionStoreLog, "session saved to keyring");
        return {};
    }
    const std::string keyring_failure = fmt::format("keyring set: {}", stored.error().message);
    // The second chance after the keyring refused. If the file takes the session the save counts
    // as done, and the keyring's failure appears only in the log.
    auto filed = save_file(session);
    if (filed) {
        platform::log::warn(kSessionStoreLog, "file save succeeded but keyring failed: {}", keyring_failure);
        return {};
    }
    // Both causes go into one text, since either alone would hide why the other place did not
    // help.
    const std::string text =
        fmt::format("both keyring and file storage failed. keyring: {}, file: {}", keyring_failure, filed.error());
    platform::log::error(kSessionStoreLog, "CRITICAL: session persistence failed: {}", text);
    return tl::unexpected(AppError::storage(text));
}

tl::expected<void, AppError> SessionStore::remove() const {
    std::optional<std::string> keyring_failure;
    auto removed = keyring_->delete_password(kService, kAccount);
    // No entry means there was nothing to delete, which is the wanted end state. Other failures
    // are kept for later, so that the file is still deleted first.
    if (!removed && removed.error().kind != platform::credentials::ErrorKind::no_entry) {
        keyring_failure = fmt::format("keyring delete: {}", removed.error().message);
    }
    std::optional<std::string> file_failure;
    auto path = file_path();
    if (!path) {
        file_failure = path.error();
    } else {
        std::error_code error;
        // A file that was never there sets no error, so removing twice succeeds.
        std::filesystem::remove(*path, error);
        if (error) file_failure = fmt::format("delete session file: {}", error_text(error));
    }
    // Both places have been tried by now. When both failed, the caller gets the keyring's failure
    // only.
    if (keyring_failure) return tl::unexpected(AppError::storage(*keyring_failure));
    if (file_failure) return tl::unexpected(AppError::storage(*file_failure));
    return {};
}

}  // namespace orvane::data
