/*
 * Moves settings between the service and the running terminal: one request reads the stored
 * record, another uploads a new one, and a last step carries a fetched record into the cloud file,
 * the client's base address and the view. The spawn functions wrap the two blocking calls as jobs
 * that own their arguments. `settings_fetch_outcome` folds a job failure into the result type that
 * `apply_loaded_user_settings` takes, and that function finishes the load after a failure too.
 */
#include "src/data/settings/settings_sync.hpp"

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/net/url.hpp"
#include "platform/runtime/runtime.hpp"
#include "src/data/settings/service_address.hpp"
#include "src/data/settings/settings_files.hpp"

#include <fmt/format.h>

namespace orvane::data {

namespace {

constexpr std::string_view kSettingsSyncLog = "orvane::data::settings";

}  // namespace

SettingsFetchResult fetch_user_settings(const ApiClient& client) {
    auto user_id = client.user_id();
    if (!user_id) return tl::unexpected(AppError::auth("Not logged in"));
    // Percent-encoded, so an id can never change the request.
    const std::string path = "/api/settings?user_id=" + platform::net::percent_encode(*user_id);
    // Going through the HTTP client itself leaves the transport error's kind visible, which the
    // test for an unreadable body needs.
    auto response = client.http().send_blocking(client.get(path));
    if (!response) {
        // A body that cannot be read counts as an empty one: nothing stored.
        if (response.error().kind == platform::net::HttpError::Kind::body) return std::optional<UserSettings>();
        return tl::unexpected(AppError::network(response.error().message));
    }
    return interpret_settings_answer(response->status, response->body);
}

tl::expected<UserSettings, AppError> save_user_settings(const ApiClient& client, SettingsData settings) {
    auto user_id = client.user_id();
    if (!user_id) return tl::unexpected(AppError::auth("Not logged in"));
    auto request = client.post("/api/settings");
    request.headers.push_back({"Content-Type", "application/json"});
    // The user id travels in the body here, not in the address as for the fetch. Both values are
    // moved out, so neither may be used below.
    request.body = UserSettings{std::nullopt, std::move(*user_id), std::move(settings)}.body();
    ORVANE_TRY_BIND(auto response, client.send(std::move(request)));
    return read_api_envelope<UserSettings>(response);
}

platform::runtime::JoinHandle<SettingsFetchResult> spawn_fetch_user_settings(platform::runtime::Runtime& runtime,
                                                                             ApiClient client) {
    // The client moves into the job, so the job does not depend on the caller's objects staying
    // alive.
    return runtime.spawn_blocking([client = std::move(client)] { return fetch_user_settings(client); });
}

platform::runtime::JoinHandle<tl::expected<UserSettings, AppError>> spawn_save_user_settings(platform::runtime::Runtime& runtime,
                                                                                             ApiClient client,
                                                                                             SettingsData settings) {
    // `mutable` lets the job move its settings out instead of copying them, so the job may run
    // just once.
    return runtime.spawn_blocking([client = std::move(client), settings = std::move(settings)]() mutable {
        return save_user_settings(client, std::move(settings));
    });
}

SettingsFetchResult settings_fetch_outcome(tl::expected<SettingsFetchResult, platform::runtime::JoinError> joined) {
    // The outer error is the job's own; an error of the request sits inside `*joined` and passes
    // through unchanged.
    if (!joined) return tl::unexpected(AppError::io("Task failed"));
    return std::move(*joined);
}

void apply_loaded_user_settings(SettingsApplyTarget& target, ApiClient& client, SettingsFetchResult result,
                                const std::optional<std::string>& previous_address) {
    if (!result) {
        platform::log::warn(kSettingsSyncLog, "Failed to load settings; keeping local settings: {}", result.error().to_string());
    } else if (!*result) {
        platform::log::warn(kSettingsSyncLog, "No user settings found in database, using defaults");
    } else {
        SettingsData record = std::move((*result)->settings);
        // Empty both when the record has no address and when its address cannot be normalised.
        const std::optional<std::string> accepted = record.serverUrl ? normalize_api_base_url(*record.serverUrl) : std::nullopt;
        // A service that stores an unusable address never takes away a working one.
        record.serverUrl = accepted ? accepted : previous_address;
        (void)save_settings_file(SettingsFile::cloud, record);
        // A kept `previous_address` goes into the record but is not set on the client again.
        if (accepted) client.set_base_url(*accepted);
        // The view is fed from the corrected record, so its cache holds the same address that went
        // to the file.
        const ThemeChoice look = record.theme_choice();
        target.apply_theme_preset(look.preset, look.dark);
        target.replace_settings_cache(record);
        target.apply_update_channel_setting(record.updateChannel);
        target.apply_settings_to_home_view(record);
    }
    // Runs for each outcome, so a failed or empty fetch still loads the layout and ends the
    // loading state.
    target.load_layout_workspace();
    target.finish_settings_load();
}

}  // namespace orvane::data
