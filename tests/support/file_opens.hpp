// Which files under a folder were opened, and how often: the kernel's own account of every open
// (inotify), so that a test or bench sees each reading of a file whichever code path made it. The
// folders are watched as they stand when the counter is made; a folder made later is not. Closes
// are watched too, though not counted: the kernel merges an event into an identical one still
// unread, so two opens of a file one after the other would otherwise count once. A count that may
// be short (a folder it could not watch, events the kernel dropped for want of room) is told by
// `ok()`.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace orvane::testing {

class FileOpens {
public:
    explicit FileOpens(const std::filesystem::path& root) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watch(root, "");
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            std::error_code kind_error;
            if (it->is_directory(kind_error) && !it->is_symlink(kind_error))
                watch(it->path(), it->path().lexically_relative(root).generic_string());
            if (kind_error) complete_ = false;
        }
        if (error) complete_ = false;  // the walk stopped short
    }
    ~FileOpens() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // Whether every folder is watched and no event was dropped so far.
    bool ok() const { return fd_ >= 0 && complete_; }

    // The files opened since the last call, by path relative to the root, with their counts.
    std::map<std::string, std::uint64_t> take() {
        std::map<std::string, std::uint64_t> opened;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return opened;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) complete_ = false;
                if (!(event->mask & IN_OPEN) || (event->mask & IN_ISDIR) || event->len == 0) continue;
                const std::string& folder = folders_[event->wd];
                const std::string name(event->name);
                ++opened[folder.empty() ? name : folder + "/" + name];
            }
        }
    }
    // How many files were opened since the last call, counting each open.
    std::uint64_t take_total() {
        std::uint64_t total = 0;
        for (const auto& [path, count] : take()) total += count;
        return total;
    }

private:
    void watch(const std::filesystem::path& folder, std::string rel) {
        const int wd = fd_ >= 0 ? ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE) : -1;
        if (wd >= 0) folders_[wd] = std::move(rel);
        else complete_ = false;
    }

    int fd_;
    bool complete_ = true;
    std::map<int, std::string> folders_;
};

}  // namespace orvane::testing
