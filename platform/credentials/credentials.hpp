// The operating system's credential manager: one secret text per (service, account) entry.
//
// `system_keyring()` is the Secret Service over D-Bus when a session bus is there to answer;
// `MemoryKeyring` keeps entries in memory, for tests, and can be told to fail like a real
// credential manager does. Every implementation is thread-safe.
#pragma once

#include <tl/expected.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace platform::credentials {

enum class ErrorKind {
    no_entry,     // the entry does not exist
    unavailable,  // no credential manager answers
    failure,      // it answered with an error
};

struct Error {
    ErrorKind kind;
    std::string message;
};

class Keyring {
public:
    virtual ~Keyring() = default;
    // The entry's secret; `no_entry` when it does not exist.
    virtual tl::expected<std::string, Error> get_password(std::string_view service, std::string_view account) = 0;
    virtual tl::expected<void, Error> set_password(std::string_view service, std::string_view account,
                                                   std::string_view secret) = 0;
    // Removing an entry that does not exist is `no_entry`.
    virtual tl::expected<void, Error> delete_password(std::string_view service, std::string_view account) = 0;
};

// The process's credential manager: the Secret Service (libsecret). Without a session bus it
// answers `unavailable` at once rather than trying to start one.
std::shared_ptr<Keyring> system_keyring();

class MemoryKeyring final : public Keyring {
public:
    tl::expected<std::string, Error> get_password(std::string_view service, std::string_view account) override;
    tl::expected<void, Error> set_password(std::string_view service, std::string_view account, std::string_view secret) override;
    tl::expected<void, Error> delete_password(std::string_view service, std::string_view account) override;

    // Fault injection: every call fails as `unavailable`, or reads / writes fail as `failure`.
    void set_unavailable(bool value);
    void set_read_fails(bool value);
    void set_write_fails(bool value);
    // How many calls reached the keyring, failed ones included.
    int calls() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> entries_;
    bool unavailable_ = false;
    bool read_fails_ = false;
    bool write_fails_ = false;
    int calls_ = 0;
};

}  // namespace platform::credentials
