/*
 * Finds the user's folders by trying sources in a fixed order. The three public lookups differ
 * only in the names they pass to `known_folder`, which tries an override variable, then the XDG
 * one, and last a path below `home_dir()`. Nothing is created or checked for existence.
 */
#include "platform/os/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform::os {

namespace {

std::optional<std::filesystem::path> env_path(const char* name, bool must_be_absolute) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (must_be_absolute && !path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> known_folder(const char* override_variable, const char* xdg_variable,
                                                  const char* below_home) {
    if (auto path = env_path(override_variable, false)) return path;
    if (auto path = env_path(xdg_variable, true)) return path;
    if (auto home = home_dir()) return *home / below_home;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
    if (auto home = env_path("HOME", false)) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // `sysconf` gives -1 when it knows no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is not an error to `getpwuid_r`: it returns 0 and leaves `found`
    // null.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir || !*found->pw_dir) {
        return std::nullopt;
    }
    // `pw_dir` points into `buffer`, so it is copied into a path before the buffer goes.
    return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> config_dir() { return known_folder("APPDATA", "XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> data_local_dir() { return known_folder("LOCALAPPDATA", "XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> cache_dir() { return known_folder("LOCALAPPDATA", "XDG_CACHE_HOME", ".cache"); }

}  // namespace platform::os
