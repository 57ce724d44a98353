/*
 * Reads files whole and replaces them through a temporary file. `save_file` draws a name from
 * `temporary_path_for`, creates it exclusively, writes and flushes the bytes, and only then
 * renames it over the target. `is_save_temporary` recognises the same names, which lets
 * `remove_interrupted_saves` clear what a crash left. Files that cannot be used are moved away by
 * `set_aside_corrupt`, which relies on `rename_without_replacing` to find a free name. Errors
 * travel as errno values, turned into text by the outer functions.
 */
#include "platform/os/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

namespace platform::os {

namespace {

// Used both to build and to recognise temporary names.
constexpr std::string_view kTemporaryMark = ".tmp-";

// After a rename, the folder's entry reaches the disk too.
void sync_folder(const std::filesystem::path& folder) {
    // A target given as a bare file name has an empty parent, which means the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure is not reported: the rename has already taken place.
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

tl::expected<std::string, int> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(errno);
    // `code` is taken by value, so the errno of the failed call is kept even if `close` changes
    // it.
    auto fail = [fd](int code) -> tl::expected<std::string, int> {
        ::close(fd);
        return tl::unexpected(code);
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) return fail(errno);
    // A folder opens like a file but cannot be read as one.
    if (S_ISDIR(status.st_mode)) return fail(EISDIR);
    std::string bytes;
    // Only a hint that saves regrowth. The loop below reads to the end whatever the size was, so a
    // file that grows meanwhile, or a pipe, is still read.
    if (S_ISREG(status.st_mode)) bytes.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

tl::expected<void, int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(errno);
        }
        // After a short write only the rest is sent: if 4 of 10 bytes were taken, the next call
        // starts at the fifth.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
    std::uint64_t noise = 0;
    if (::getrandom(&noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
        // Without the system's randomness the name still differs per call; O_EXCL keeps it safe.
        static std::atomic<std::uint64_t> counter{0};
        noise = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1) ^
                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    std::filesystem::path temp = target;
    // For "a.json" this gives ".a.json.tmp-" and 16 digits, zero-padded so that the length is
    // fixed. Staying in the target's folder lets the later rename work within one file system.
    temp.replace_filename(fmt::format(".{}{}{:016x}", target.filename().string(), kTemporaryMark, noise));
    return temp;
}

bool is_save_temporary(std::string_view file_name, std::string_view target_name) {
    if (!file_name.starts_with('.')) return false;
    // The last mark is the one that counts, so a target whose own name contains ".tmp-" is still
    // split correctly.
    const std::size_t mark = file_name.rfind(kTemporaryMark);
    // At least one character must stand between the leading dot and the mark.
    if (mark == std::string_view::npos || mark < 2) return false;
    const std::string_view noise = file_name.substr(mark + kTemporaryMark.size());
    if (noise.size() != 16 || noise.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
    // In ".a.json.tmp-…" the mark is at 7, so the 6 characters from index 1 are "a.json".
    return target_name.empty() || file_name.substr(1, mark - 1) == target_name;
}

std::size_t remove_interrupted_saves(const std::filesystem::path& folder, std::initializer_list<std::string_view> names) {
    std::size_t removed = 0;
    std::error_code error;
    // A folder that cannot be opened ends the loop before it starts and gives 0; an error while
    // stepping ends it with the count so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        for (std::string_view target : names) {
            if (!is_save_temporary(name, target)) continue;
            // Kept apart from `error`, so one file that cannot be removed does not stop the sweep.
            std::error_code ignored;
            if (std::filesystem::remove(it->path(), ignored)) ++removed;
            break;
        }
    }
    return removed;
}

tl::expected<void, SaveError> save_file(const std::filesystem::path& target, std::string_view bytes, unsigned permissions,
                                        std::optional<unsigned> exact_mode) {
    std::filesystem::path temp;
    int fd = -1;
    // Only a taken name is tried again, each time with a new one; any other error is returned at
    // once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporary_path_for(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(permissions));
        if (fd < 0 && errno != EEXIST) return tl::unexpected(SaveError{SaveError::Step::write, temp, errno});
    }
    if (fd < 0) return tl::unexpected(SaveError{SaveError::Step::write, temp, EEXIST});

    // Closes the descriptor if it is still open and removes the temporary file. The target is
    // untouched on each path that comes here, as the rename is the last step that can fail.
    auto fail = [&](SaveError::Step step, int code) -> tl::expected<void, SaveError> {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return tl::unexpected(SaveError{step, temp, code});
    };
    if (auto written = write_all(fd, bytes); !written) return fail(SaveError::Step::write, written.error());
    // `open` applied the umask, `fchmod` does not. It comes before `fsync` and the rename, so the
    // target never appears under its final name with the earlier mode.
    if (exact_mode) (void)::fchmod(fd, static_cast<mode_t>(*exact_mode));
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on a file whose bytes were never written.
    if (::fsync(fd) != 0) return fail(SaveError::Step::write, errno);
    const int closed = ::close(fd);
    // Cleared before the result is checked, so `fail` does not close the same number twice, by
    // when another thread may have been given it.
    fd = -1;
    if (closed != 0) return fail(SaveError::Step::write, errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(SaveError::Step::rename, errno);
    sync_folder(target.parent_path());
    return {};
}

tl::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                      FileMode mode) {
    auto saved = save_file(target, bytes, mode == FileMode::owner_only ? 0600 : 0666);
    if (!saved) return tl::unexpected(error_text(saved.error().code));
    return {};
}

tl::expected<void, std::string> create_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return tl::unexpected(error.message());
    // `create_directories` leaves an existing folder's mode alone, and a new one's depends on the
    // umask. Only `folder` itself is changed, not its parents.
    if (::chmod(folder.c_str(), 0700) != 0) return tl::unexpected(error_text(errno));
    return {};
}

tl::expected<void, int> rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // These two mean the flag is not supported; anything else, EEXIST included, is the real
    // answer.
    if (errno != EINVAL && errno != ENOSYS) return tl::unexpected(errno);
    // A file system that cannot rename so: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return tl::unexpected(errno);
    // If the old name cannot be removed, the new one is taken away again so that the file does not
    // stay under both. The errno is saved first because the second `unlink` may change it.
    if (::unlink(from.c_str()) != 0) {
        const int code = errno;
        ::unlink(to.c_str());
        return tl::unexpected(code);
    }
    return {};
}

namespace {
// A count and not a flag, so that objects with overlapping lifetimes keep the refusal until the
// last is gone.
std::atomic<int> set_aside_refusals{0};
}  // namespace

SetAsideRefusedInTests::SetAsideRefusedInTests() { set_aside_refusals.fetch_add(1); }
SetAsideRefusedInTests::~SetAsideRefusedInTests() { set_aside_refusals.fetch_sub(1); }

tl::expected<std::filesystem::path, int> set_aside_corrupt(const std::filesystem::path& path) {
    if (set_aside_refusals.load() > 0) return tl::unexpected(::access(path.c_str(), F_OK) == 0 ? EEXIST : errno);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The time is read once, so all attempts share a stem: "a.json.corrupt-1700000000", then the
    // same with "-2", "-3" and so on.
    const std::string first = fmt::format("{}.corrupt-{}", path.filename().string(), seconds);
    // Far more than two breaks of one file can take within a second; the bound only ends the loop.
    constexpr int kMostCopiesPerSecond = 10000;
    for (int copy = 1; copy <= kMostCopiesPerSecond; ++copy) {
        std::filesystem::path aside = path;
        aside.replace_filename(copy == 1 ? first : fmt::format("{}-{}", first, copy));
        auto moved = rename_without_replacing(path, aside);
        if (moved) return aside;
        // Not the macro: one error (the name is taken) is handled here, the others go up.
        if (moved.error() != EEXIST) return tl::unexpected(moved.error());
    }
    return tl::unexpected(EEXIST);
}

}  // namespace platform::os
