/*
 * Keeps secrets in an ordered map keyed by the service and account pair, and imitates the failures
 * of a real credential manager through switches. One mutex guards the map, the switches and the
 * call counter, so a switch changed from another thread takes effect between calls and never in
 * the middle of one.
 */
#include "platform/credentials/credentials.hpp"

namespace platform::credentials {

namespace {
Error unavailable_error() { return Error{ErrorKind::unavailable, "no credential manager is running"}; }
}  // namespace

tl::expected<std::string, Error> MemoryKeyring::get_password(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    // Counted before the switches are looked at, so failed calls count too.
    ++calls_;
    // Unavailability is tested before the read switch, so with both set the caller sees
    // `unavailable`.
    if (unavailable_) return tl::unexpected(unavailable_error());
    if (read_fails_) return tl::unexpected(Error{ErrorKind::failure, "the credential manager refused the read"});
    auto found = entries_.find(std::pair{std::string(service), std::string(account)});
    if (found == entries_.end()) return tl::unexpected(Error{ErrorKind::no_entry, "no matching entry found"});
    return found->second;
}

tl::expected<void, Error> MemoryKeyring::set_password(std::string_view service, std::string_view account,
                                                      std::string_view secret) {
    std::lock_guard lock(mutex_);
    ++calls_;
    if (unavailable_) return tl::unexpected(unavailable_error());
    if (write_fails_) return tl::unexpected(Error{ErrorKind::failure, "the credential manager refused the write"});
    // Indexing creates the entry or overwrites the secret of an existing one, so storing twice is
    // no error.
    entries_[std::pair{std::string(service), std::string(account)}] = std::string(secret);
    return {};
}

tl::expected<void, Error> MemoryKeyring::delete_password(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    ++calls_;
    if (unavailable_) return tl::unexpected(unavailable_error());
    // Keys are unique, so erase returns 1 or 0, and 0 means there was nothing to delete.
    if (entries_.erase(std::pair{std::string(service), std::string(account)}) == 0) {
        return tl::unexpected(Error{ErrorKind::no_entry, "no matching entry found"});
    }
    return {};
}

void MemoryKeyring::set_unavailable(bool value) {
    std::lock_guard lock(mutex_);
    unavailable_ = value;
}

void MemoryKeyring::set_read_fails(bool value) {
    std::lock_guard lock(mutex_);
    read_fails_ = value;
}

void MemoryKeyring::set_write_fails(bool value) {
    std::lock_guard lock(mutex_);
    write_fails_ = value;
}

int MemoryKeyring::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace platform::credentials
