#include "platform/os/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace platform::os {

namespace {

std::atomic<unsigned> g_temp_counter{0};

}  // namespace

std::string error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

tl::expected<std::string, int> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(errno);
    auto fail = [fd](int code) -> tl::expected<std::string, int> {
        ::close(fd);
        return tl::unexpected(code);
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) return fail(errno);
    // A folder opens like a file but cannot be read as one.
    if (S_ISDIR(status.st_mode)) return fail(EISDIR);
    std::string bytes;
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
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

tl::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                      FileMode mode) {
    const mode_t permissions = mode == FileMode::owner_only ? 0600 : 0666;
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = target;
        temp.replace_filename(fmt::format(".{}.tmp-{}-{}", target.filename().string(), getpid(),
                                          g_temp_counter.fetch_add(1, std::memory_order_relaxed)));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, permissions);
        if (fd < 0 && errno != EEXIST) return tl::unexpected(error_text(errno));
    }
    if (fd < 0) return tl::unexpected(error_text(EEXIST));

    auto fail = [&](int code) -> tl::expected<void, std::string> {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return tl::unexpected(error_text(code));
    };
    if (auto written = write_all(fd, bytes); !written) return fail(written.error());
    if (::fsync(fd) != 0) return fail(errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
}

tl::expected<std::filesystem::path, std::string> set_aside_corrupt(const std::filesystem::path& path) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::filesystem::path aside = path;
    aside += fmt::format(".corrupt-{}", seconds);
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    if (error) return tl::unexpected(error.message());
    return aside;
}

}  // namespace platform::os
