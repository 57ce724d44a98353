#include "src/data/interrupted_saves.hpp"

#include "platform/os/files.hpp"

namespace orvane::data {

std::size_t remove_interrupted_saves(const std::filesystem::path& folder) {
    // The files of the configuration folder that are written through a temporary file; the
    // first three hold secrets.
    return platform::os::remove_interrupted_saves(
        folder, {"session.json", "api_providers.json", "agent_api_key", "agent_config.json", "agent_conversations.json",
                 "cloud_settings.json", "guest_settings.json", "local_settings.json", "workspace.json", "update_channel",
                 "last_update_check"});
}

}  // namespace orvane::data
