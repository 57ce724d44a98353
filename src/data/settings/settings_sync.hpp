// A signed-in trader's settings in the service: fetching the stored record, uploading the
// settings after a save, and applying a fetched record to the running terminal.
//
// `fetch_user_settings` and `save_user_settings` block their thread for one request: run them as
// blocking jobs of the runtime (`spawn_fetch_user_settings`, `spawn_save_user_settings`), which
// own a copy of the client for their length. Guests never call the service.
// Log target: orvane::data::settings.
#pragma once

#include "platform/runtime/fwd.hpp"
#include "platform/runtime/join_handle.hpp"
#include "src/data/app_error.hpp"
#include "src/data/client.hpp"
#include "src/data/settings/settings_data.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orvane::data {

// An error, nothing stored for the trader, or the stored record.
using SettingsFetchResult = tl::expected<std::optional<UserSettings>, AppError>;

SettingsFetchResult fetch_user_settings(const ApiClient& client);
// The service's record after the upload.
tl::expected<UserSettings, AppError> save_user_settings(const ApiClient& client, SettingsData settings);

platform::runtime::JoinHandle<SettingsFetchResult> spawn_fetch_user_settings(platform::runtime::Runtime& runtime,
                                                                             ApiClient client);
platform::runtime::JoinHandle<tl::expected<UserSettings, AppError>> spawn_save_user_settings(platform::runtime::Runtime& runtime,
                                                                                             ApiClient client,
                                                                                             SettingsData settings);

// A fetch whose job ended abnormally reads as `AppError::Io` "Task failed".
SettingsFetchResult settings_fetch_outcome(tl::expected<SettingsFetchResult, platform::runtime::JoinError> joined);

// What applying a fetched record asks of the main view; every call comes on the UI thread.
class SettingsApplyTarget {
public:
    virtual ~SettingsApplyTarget() = default;
    virtual void apply_theme_preset(std::string_view preset, bool dark) = 0;
    virtual void replace_settings_cache(SettingsData settings) = 0;
    // The record's update channel text, as stored (the main view ignores an unknown one).
    virtual void apply_update_channel_setting(const std::optional<std::string>& channel) = 0;
    // Only when a home view exists.
    virtual void apply_settings_to_home_view(const SettingsData& settings) = 0;
    virtual void load_layout_workspace() = 0;
    // Clears the loading flag and asks for a redraw.
    virtual void finish_settings_load() = 0;
};

// Applies the outcome of a fetch. `previous_address` is the normalised `serverUrl` the main view
// had when the fetch started: a record whose address is unusable keeps that one instead.
void apply_loaded_user_settings(SettingsApplyTarget& target, ApiClient& client, SettingsFetchResult result,
                                const std::optional<std::string>& previous_address);

}  // namespace orvane::data
