// The agent's provider settings: base URL, API key and model of the OpenAI-compatible chat
// service, kept in "agent_config.json" of the configuration folder with the key itself in the
// credential manager (service "orvane", account "agent-api-key"; an owner-only file
// "agent_api_key" beside the config when no credential manager answers).
//
// The environment variables ORVANE_AI_BASE_URL, ORVANE_AI_API_KEY and ORVANE_AI_MODEL stand in
// when there is no readable file. They are read once into `AgentEnvironment`; saving the
// settings page updates that object instead of the process environment, which worker threads
// may be reading and which child processes would inherit.
//
// Nothing is cached: every load reads the file (and the credential manager) again.
// Threads: any thread; `AgentEnvironment` is guarded by its own lock.
#pragma once

#include "platform/credentials/credentials.hpp"
#include "platform/json/json.hpp"

#include <tl/expected.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data::agent {

namespace json = platform::json;

// The base URL used when nothing else names one. A build setting.
#ifndef ORVANE_AI_DEFAULT_BASE_URL
#define ORVANE_AI_DEFAULT_BASE_URL "https://ai.orvane.app/v1"
#endif
inline constexpr std::string_view kDefaultAgentBaseUrl = ORVANE_AI_DEFAULT_BASE_URL;

inline constexpr std::array<std::string_view, 6> kAgentModelPresets = {
    "auto/best-fast", "auto/best-coding", "auto/best-free", "auto/best-chat", "auto/deepseek", "auto/best-reasoning"};

struct LocalConfig {
    std::string base_url;
    std::string api_key;  // empty: none
    std::optional<std::string> model;

    bool operator==(const LocalConfig&) const = default;
};

inline auto json_schema(json::tag<LocalConfig>) {
    return json::record<LocalConfig>("LocalConfig", json::required("base_url", &LocalConfig::base_url),
                                     json::required("api_key", &LocalConfig::api_key),
                                     json::optional("model", &LocalConfig::model));
}

// The three variables as the process started with them (a value that is not valid UTF-8
// counts as unset), and the values the settings page has entered since.
class AgentEnvironment {
public:
    struct Values {
        std::optional<std::string> base_url;
        std::optional<std::string> api_key;
        std::optional<std::string> model;
    };

    AgentEnvironment() = default;
    explicit AgentEnvironment(Values values) : values_(std::move(values)) {}

    // The process-wide values, read from the environment on first use.
    static AgentEnvironment& global();
    static Values from_process_environment();

    Values values() const;
    void set_values(Values values);
    // What saving the settings page's "Base URL" and "API Key" sets for the rest of the run.
    void set_base_url_and_key(std::string base_url, std::string api_key);

private:
    mutable std::mutex mutex_;
    Values values_;
};

class AgentProviderSettings {
public:
    // `config_root` is the folder that holds "orvane" (none: no configuration folder).
    AgentProviderSettings(std::optional<std::filesystem::path> config_root,
                          std::shared_ptr<platform::credentials::Keyring> keyring, AgentEnvironment& environment);

    // The settings of the system's configuration folder, credential manager and environment.
    static AgentProviderSettings system();

    // The file's values (with the stored key when the file's is empty), or, without a readable
    // file, the environment's. Never fails.
    LocalConfig load_agent_config() const;
    // Stores the key in the credential manager and writes the file (key left empty) through a
    // temporary file. Errors: "Local configuration directory unavailable", or the system's or
    // credential manager's text.
    tl::expected<void, std::string> save_agent_config(const LocalConfig& config) const;
    tl::expected<void, std::string> save_agent_model(std::string model) const;
    // The settings page's save: the base URL as typed and, when the trader edited it, the key.
    // A failed save is logged; the environment stand-ins take the values either way.
    void save_agent_settings(std::string base_url, std::optional<std::string> api_key) const;

    AgentEnvironment& environment() const { return *environment_; }

    // What moves when the settings may have changed: the saves made in this process and the
    // file's modification time. One stat, so a view may ask on every frame and load only when
    // it moved.
    struct Revision {
        std::uint64_t saves = 0;
        std::optional<std::filesystem::file_time_type> modified;
        bool operator==(const Revision&) const = default;
    };
    Revision revision() const;

private:
    std::optional<std::filesystem::path> folder() const;
    std::string stored_key() const;
    tl::expected<void, std::string> store_key(const std::filesystem::path& folder, std::string_view key) const;

    std::optional<std::filesystem::path> config_root_;
    std::shared_ptr<platform::credentials::Keyring> keyring_;
    AgentEnvironment* environment_;
};

// At most four alternative models for a request: the presets that were discovered, in preset
// order, then the other discovered "auto/" models; never `current`. With nothing discovered,
// "auto/best-fast" and "auto/best-coding".
std::vector<std::string> agent_model_presets(const std::vector<std::string>& available, std::string_view current);

}  // namespace orvane::data::agent
