// Where the signed-in session outlives the process: the credential manager (service "orvane",
// user "session"), and only when that cannot take it, the owner-only file "session.json" in the
// owner-only "orvane" configuration folder.
//
// The store keeps no state of its own: every call goes to the credential manager and the file
// again. Reading prefers the credential manager and falls back to the file when it has no entry
// or fails. A successful save to the credential manager removes a file left by an earlier
// fallback, so tokens do not linger on disk once the credential manager works.
//
// Threads: every member may be called from any thread; concurrent saves write the same entry and
// file and the last one wins (the file is replaced whole, never half-written).
// Log target: orvane::data::session_store.
#pragma once

#include "platform/credentials/credentials.hpp"
#include "src/data/app_error.hpp"
#include "src/data/auth_records.hpp"

#include <tl/expected.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvane::data {

class SessionStore {
public:
    struct Options {
        // The configuration directory; the file lives in its "orvane" folder. None when the
        // system names no such directory.
        std::optional<std::filesystem::path> config_dir;
        std::shared_ptr<platform::credentials::Keyring> keyring;
    };

    explicit SessionStore(Options options);

    // The process's store: the user's configuration directory and credential manager.
    static std::shared_ptr<SessionStore> system();

    tl::expected<std::optional<AuthSession>, AppError> load() const;
    tl::expected<void, AppError> save(const AuthSession& session) const;
    // Clears both places; a missing entry or file counts as cleared.
    tl::expected<void, AppError> remove() const;

    // "<config>/orvane/session.json", or a text saying why there is none.
    tl::expected<std::filesystem::path, std::string> file_path() const;
    tl::expected<std::optional<AuthSession>, std::string> load_file() const;

private:
    tl::expected<void, std::string> save_file(const AuthSession& session) const;

    std::optional<std::filesystem::path> config_dir_;
    std::shared_ptr<platform::credentials::Keyring> keyring_;
};

}  // namespace orvane::data
