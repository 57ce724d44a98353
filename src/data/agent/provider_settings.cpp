/*
 * Loads and saves the agent's address, key and model. The key is kept apart from the rest: saving
 * puts it in the credential manager or, failing that, an owner-only file, and writes the
 * configuration without it, while loading joins the two again. When no configuration file reads,
 * the values come from AgentEnvironment, which is guarded by a mutex and shared across the
 * process. The partial saves load everything, change their field and go through save_agent_config,
 * so its order of steps holds for them too.
 */
#include "src/data/agent/provider_settings.hpp"

#include "platform/expected/try.hpp"
#include "platform/json/error_without_values.hpp"
#include "platform/log/log.hpp"
#include "platform/os/environment.hpp"
#include "platform/os/files.hpp"
#include "platform/os/folders.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/unreadable_files.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace orvane::data::agent {

namespace {

constexpr std::string_view kProviderSettingsLog = "orvane::data::agent";
constexpr std::string_view kKeyService = "orvane";
constexpr std::string_view kKeyAccount = "agent-api-key";
constexpr std::string_view kConfigFile = "agent_config.json";
constexpr std::string_view kKeyFallbackFile = "agent_api_key";

// A missing file, a failed read and text that is not UTF-8 all give none; callers cannot tell them
// apart.
std::optional<std::string> read_text(const std::filesystem::path& path) {
    auto text = platform::os::read_file(path);
    if (!text || !platform::text::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

// An address that is set but empty is kept; only an unset one takes the default. A blank model
// counts as unset.
LocalConfig from_environment(const AgentEnvironment::Values& values) {
    LocalConfig config;
    config.base_url = values.base_url ? *values.base_url : std::string(kDefaultAgentBaseUrl);
    config.api_key = values.api_key.value_or("");
    if (values.model && !platform::text::trim(*values.model).empty()) config.model = values.model;
    return config;
}

}  // namespace

AgentEnvironment& AgentEnvironment::global() {
    // Never destroyed: a chat job still running while the process exits may read it.
    static auto* const environment = new AgentEnvironment(from_process_environment());
    return *environment;
}

AgentEnvironment::Values AgentEnvironment::from_process_environment() {
    return {platform::os::env_text("ORVANE_AI_BASE_URL"), platform::os::env_text("ORVANE_AI_API_KEY"),
            platform::os::env_text("ORVANE_AI_MODEL")};
}

// Returns a copy made under the lock, so the caller sees one consistent set even while another
// thread replaces it.
AgentEnvironment::Values AgentEnvironment::values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void AgentEnvironment::set_values(Values values) {
    std::lock_guard lock(mutex_);
    values_ = std::move(values);
}

// Both change under one lock, so no reader can pair the new address with the old key. The model is
// untouched.
void AgentEnvironment::set_base_url_and_key(std::string base_url, std::string api_key) {
    std::lock_guard lock(mutex_);
    values_.base_url = std::move(base_url);
    values_.api_key = std::move(api_key);
}

// Only a pointer to the environment is kept, so it must outlive these settings.
AgentProviderSettings::AgentProviderSettings(std::optional<std::filesystem::path> config_root,
                                             std::shared_ptr<platform::credentials::Keyring> keyring,
                                             AgentEnvironment& environment)
    : config_root_(std::move(config_root)), keyring_(std::move(keyring)), environment_(&environment) {}

AgentProviderSettings AgentProviderSettings::system() {
    return AgentProviderSettings(platform::os::config_dir(), platform::credentials::system_keyring(), AgentEnvironment::global());
}

std::optional<std::filesystem::path> AgentProviderSettings::folder() const {
    if (!config_root_) return std::nullopt;
    return *config_root_ / "orvane";
}

std::string AgentProviderSettings::stored_key() const {
    if (keyring_) {
        auto key = keyring_->get_password(kKeyService, kKeyAccount);
        if (key) return std::move(*key);
        // The manager answered and holds no key, which is final: the fallback file is not
        // consulted. Other errors go on to the file.
        if (key.error().kind == platform::credentials::ErrorKind::no_entry) return {};
    }
    // No credential manager answered: the owner-only file, when there is one.
    if (auto dir = folder()) {
        if (auto text = read_text(*dir / kKeyFallbackFile)) return *text;
    }
    return {};
}

// An empty key means removal. The credential manager is tried first, and the file is used only
// when there is no manager or it reports itself unavailable.
tl::expected<void, std::string> AgentProviderSettings::store_key(const std::filesystem::path& dir, std::string_view key) const {
    const std::filesystem::path fallback = dir / kKeyFallbackFile;
    std::error_code ignored;
    if (keyring_) {
        auto stored = key.empty() ? keyring_->delete_password(kKeyService, kKeyAccount)
                                  : keyring_->set_password(kKeyService, kKeyAccount, key);
        // Deleting a key that was never there counts as success. The fallback file goes too;
        // otherwise an old key in it could come back the next time the manager does not answer.
        if (stored || stored.error().kind == platform::credentials::ErrorKind::no_entry) {
            std::filesystem::remove(fallback, ignored);
            return {};
        }
        // A manager that is present but refused the change is reported, rather than quietly
        // putting the key in a file.
        if (stored.error().kind != platform::credentials::ErrorKind::unavailable) {
            return tl::unexpected(stored.error().message);
        }
    }
    if (key.empty()) {
        std::filesystem::remove(fallback, ignored);
        return {};
    }
    return platform::os::write_file_atomically(fallback, key, platform::os::FileMode::owner_only);
}

namespace {
// Why the text does not read as the agent's configuration, leaving out what was read (it may hold
// the key); none when it reads.
std::optional<std::string> agent_config_problem(std::string_view text) {
    auto config = json::from_text<LocalConfig>(text);
    if (config) return std::nullopt;
    return json::to_string_without_values(config.error());
}
}  // namespace

LocalConfig AgentProviderSettings::load_agent_config() const {
    if (auto dir = folder()) {
        // Read whole: the reader refuses text that is not UTF-8, and such a file does not read either.
        if (auto text = platform::os::read_file(*dir / kConfigFile)) {
            if (auto config = json::from_text<LocalConfig>(*text)) {
                // A key written in the file itself wins; the stored one is looked up only when the
                // file has none.
                if (config->api_key.empty()) config->api_key = stored_key();
                return std::move(*config);
            } else {
                // Moved aside, so the next save cannot overwrite the trader's address and model; the
                // reason leaves out what was read, which may be the key.
                (void)set_aside_unreadable(*dir / kConfigFile, json::to_string_without_values(config.error()),
                                           kProviderSettingsLog);
            }
        }
    }
    // Reached when there is no folder, no readable file or a file that does not parse. A file that
    // parses is never mixed with environment values.
    return from_environment(environment_->values());
}

namespace {
// Saves through any settings object of the process, for `revision`.
std::atomic<std::uint64_t> g_saves{0};
}  // namespace

// The counter shows saves made in this process, even two that fall within one tick of the file's
// clock; the modification time shows changes made by others. With no file the time stays unset.
AgentProviderSettings::Revision AgentProviderSettings::revision() const {
    Revision revision{g_saves.load()};
    if (const auto dir = folder()) {
        std::error_code error;
        const auto modified = std::filesystem::last_write_time(*dir / kConfigFile, error);
        if (!error) revision.modified = modified;
    }
    return revision;
}

tl::expected<void, std::string> AgentProviderSettings::save_agent_config(const LocalConfig& config) const {
    // Counted before anything can fail, because a save that stops halfway may already have changed
    // the stored key.
    g_saves.fetch_add(1);
    const auto dir = folder();
    if (!dir) return tl::unexpected(std::string("Local configuration directory unavailable"));
    // The folder may receive the key's fallback file: owner only, whichever secret comes first.
    if (auto created = platform::os::create_private_folder(*dir); !created) return created;
    // The key goes first: if it cannot be stored, the configuration file stays as it was and the
    // caller gets the error.
    if (auto stored = store_key(*dir, config.api_key); !stored) return stored;
    LocalConfig written = config;
    // The key is cleared in a copy, so it never reaches the configuration file; loading sees it
    // empty and asks the store.
    written.api_key.clear();
    const std::filesystem::path path = *dir / kConfigFile;
    // A refusal here leaves the existing file in place, though the key above has already been
    // stored.
    if (auto kept = may_replace(path, agent_config_problem, kProviderSettingsLog); !kept) return tl::unexpected(not_kept_aside_text(kept.error()));
    ORVANE_TRY(platform::os::write_file_atomically(path, json::to_pretty(written)));
    forget_unkept_file(path);
    return {};
}

// Saves the whole loaded configuration, not just the model. If loading fell back to the
// environment, its address and key are stored as well.
tl::expected<void, std::string> AgentProviderSettings::save_agent_model(std::string model) const {
    LocalConfig config = load_agent_config();
    config.model = std::move(model);
    return save_agent_config(config);
}

void AgentProviderSettings::save_agent_settings(std::string base_url, std::optional<std::string> api_key) const {
    LocalConfig config = load_agent_config();
    config.base_url = base_url;
    // None keeps the key that was loaded, while an empty string removes it from the store.
    if (api_key) config.api_key = *api_key;
    if (auto saved = save_agent_config(config); !saved) {
        platform::log::error("orvane::components::settings", "Failed to save local Agent settings: error={}", saved.error());
    }
    // Runs even when the save failed, so this process uses the new address and key until it exits.
    // `config` was passed by const reference, so its key is still there to move.
    environment_->set_base_url_and_key(std::move(base_url), std::move(config.api_key));
}

// Built-in presets that are available come first, then the available "auto/" ids, without
// duplicates and without the current model.
std::vector<std::string> agent_model_presets(const std::vector<std::string>& available, std::string_view current) {
    std::vector<std::string> presets;
    const auto add = [&](std::string_view id) {
        if (id == current || std::find(presets.begin(), presets.end(), id) != presets.end()) return;
        presets.emplace_back(id);
    };
    for (std::string_view preset : kAgentModelPresets) {
        if (std::find(available.begin(), available.end(), preset) != available.end()) add(preset);
    }
    for (const std::string& id : available) {
        if (id.starts_with("auto/")) add(id);
    }
    // With nothing available both loops above add nothing, so two fixed ids stand in. If the
    // current model is "auto/best-fast", only "auto/best-coding" is left.
    if (available.empty()) {
        add("auto/best-fast");
        add("auto/best-coding");
    }
    // Cuts from the end, so built-in presets are kept ahead of the "auto/" ids.
    if (presets.size() > 4) presets.resize(4);
    return presets;
}

}  // namespace orvane::data::agent
