#include "src/data/unreadable_files.hpp"

#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/rope/utf8.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace orvane::data {

namespace {

struct UnreadableList {
    std::mutex mutex;  // guards every member; never held while a wake-up runs
    std::vector<UnreadableFile> files;
    std::vector<std::function<void()>> waiting;
    // Files that could not be moved, with why, told once each: every later reading or save finds
    // them so again (a start that seeds its folder scans it twice) until one is moved or written.
    std::set<std::pair<std::filesystem::path, std::string>> unmoved;
    // The same, logged once each at ERROR level: the refusals after it go to the debug log.
    std::set<std::pair<std::filesystem::path, std::string>> logged;
    // Files found unreadable that could not be moved, with why they do not read: no store may
    // replace them until one is moved or written.
    std::map<std::filesystem::path, std::string> left_in_place;

    // Never destroyed: a store on a runtime thread may set a file aside while the process exits.
    static UnreadableList& global() {
        static auto* list = new UnreadableList;
        return *list;
    }

    void add(UnreadableFile file) {
        std::vector<std::function<void()>> wake;
        {
            std::lock_guard lock(mutex);
            if (file.kept) forget(file.path);
            files.push_back(std::move(file));
            wake.swap(waiting);
        }
        for (auto& f : wake) f();
    }

    void forget(const std::filesystem::path& path) {
        std::erase_if(unmoved, [&](const auto& told) { return told.first == path; });
        std::erase_if(logged, [&](const auto& told) { return told.first == path; });
        left_in_place.erase(path);
    }
};

}  // namespace

tl::expected<std::filesystem::path, std::string> set_aside_unreadable(const std::filesystem::path& path, std::string_view reason,
                                                                      std::string_view log_target, UnkeptFile unkept) {
    auto kept = platform::os::set_aside_corrupt(path);
    if (!kept && kept.error() == ENOENT) {
        platform::log::debug(log_target, "{} could not be read ({}) and is already gone", path.string(), reason);
        return tl::unexpected(platform::os::error_text(ENOENT));
    }
    if (!kept) {
        const std::string error = platform::os::error_text(kept.error());
        bool first = false;
        {
            auto& list = UnreadableList::global();
            std::lock_guard lock(list.mutex);
            list.left_in_place.insert_or_assign(path, std::string(reason));
            first = list.logged.emplace(path, error).second;
        }
        const auto level = first ? platform::log::Level::error : platform::log::Level::debug;
        platform::log::log(log_target, level, "{} could not be read ({}) and could not be kept aside: {}", path.string(),
                           reason, error);
        UnreadableFile file{path, std::nullopt, error};
        if (unkept == UnkeptFile::listed && tell_unkept_once(file)) UnreadableList::global().add(std::move(file));
        return tl::unexpected(error);
    }
    platform::log::warn(log_target, "{} could not be read ({}) and was kept as {}", path.string(), reason, kept->string());
    UnreadableList::global().add({path, *kept});
    return *kept;
}

tl::expected<void, UnreadableFile> keep_aside_before_replacing(const std::filesystem::path& path, std::string_view reason,
                                                               std::string_view log_target, UnkeptFile unkept) {
    auto kept = set_aside_unreadable(path, reason, log_target, unkept);
    std::error_code ignored;
    if (kept || !std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) return {};
    return tl::unexpected(UnreadableFile{path, std::nullopt, std::move(kept).error()});
}

tl::expected<void, UnreadableFile> may_replace(const std::filesystem::path& path, const ReadProblem& problem,
                                               std::string_view log_target, UnkeptFile unkept) {
    std::string reason;
    {
        auto& list = UnreadableList::global();
        std::lock_guard lock(list.mutex);
        const auto left = list.left_in_place.find(path);
        if (left == list.left_in_place.end()) return {};
        reason = left->second;
    }
    // Looked at again: the trader may have mended or removed it since it was read. One that cannot
    // be read at all is taken to be as it was found.
    auto text = platform::os::read_file(path);
    if (!text && text.error() == ENOENT) {
        forget_unkept_file(path);
        return {};
    }
    if (text) {
        auto still = problem(*text);
        if (!still) {
            platform::log::info(log_target, "{} reads again and is replaced", path.string());
            forget_unkept_file(path);
            return {};
        }
        reason = std::move(*still);
    }
    return keep_aside_before_replacing(path, reason, log_target, unkept);
}

std::string not_kept_aside_text(const UnreadableFile& file) {
    return fmt::format("keep aside {}: {}", file.path.string(), file.not_moved);
}

bool tell_unkept_once(const UnreadableFile& file) {
    auto& list = UnreadableList::global();
    std::lock_guard lock(list.mutex);
    return list.unmoved.emplace(file.path, file.not_moved).second;
}

void forget_unkept_file(const std::filesystem::path& path) {
    auto& list = UnreadableList::global();
    std::lock_guard lock(list.mutex);
    list.forget(path);
}

std::string unreadable_file_message(const UnreadableFile& file, const std::optional<std::filesystem::path>& folder) {
    const std::string shown = platform::rope::utf8::sanitize(folder ? relative_to_root(*folder, file.path) : file.path.string());
    if (!file.kept) {
        if (file.not_moved.empty()) return fmt::format("{} could not be read and could not be kept aside", shown);
        return fmt::format("{} could not be read and could not be kept aside ({})", shown, file.not_moved);
    }
    return fmt::format("{} could not be read and was kept as {}", shown, platform::rope::utf8::sanitize(file.kept->filename().native()));
}

std::vector<UnreadableFile> take_unreadable_files() {
    auto& list = UnreadableList::global();
    std::lock_guard lock(list.mutex);
    return std::exchange(list.files, {});
}

void when_unreadable_file(std::function<void()> wake) {
    auto& list = UnreadableList::global();
    {
        std::lock_guard lock(list.mutex);
        if (list.files.empty()) {
            list.waiting.push_back(std::move(wake));
            return;
        }
    }
    wake();
}

}  // namespace orvane::data
