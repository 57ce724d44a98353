// The user's known folders. The program keeps its files in an "orvane" folder inside them; the
// callers add that component themselves.
#pragma once

#include <filesystem>
#include <optional>

namespace platform::os {

// $HOME, else the home folder of the password database.
std::optional<std::filesystem::path> home_dir();

// The configuration directory: $APPDATA when set (non-empty), else $XDG_CONFIG_HOME when it is
// an absolute path, else ~/.config. None when no home folder is known.
std::optional<std::filesystem::path> config_dir();

// The local data directory: $LOCALAPPDATA when set, else $XDG_DATA_HOME when absolute, else
// ~/.local/share.
std::optional<std::filesystem::path> data_local_dir();

// The folder of files kept only to save work (a lost one is made again): $LOCALAPPDATA when
// set, else $XDG_CACHE_HOME when absolute, else ~/.cache.
std::optional<std::filesystem::path> cache_dir();

}  // namespace platform::os
