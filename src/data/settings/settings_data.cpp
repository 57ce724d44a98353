/*
 * Converts the settings records to and from JSON through the schemas in the header, and sorts a
 * settings answer into no settings, a record or an error.
 */
#include "src/data/settings/settings_data.hpp"

#include "src/data/api_response.hpp"

namespace orvane::data {

std::string SettingsData::serialize() const { return json::to_text(*this); }

json::Result<SettingsData> SettingsData::deserialize(std::string_view text) { return json::from_text<SettingsData>(text); }

json::Value SettingsData::to_json_value() const { return json::to_value(*this); }

std::string UserSettings::body() const {
    UserSettings sent = *this;
    // Cleared on a copy, so the caller keeps its id; the schema omits an absent id instead of
    // writing null.
    sent.id.reset();
    return json::to_text(sent);
}

tl::expected<std::optional<UserSettings>, AppError> interpret_settings_answer(std::uint16_t status, std::string_view body_bytes) {
    const std::string body = lossy_utf8(body_bytes);
    std::string_view trimmed = body;
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!trimmed.empty() && is_space(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && is_space(trimmed.back())) trimmed.remove_suffix(1);
    // Comes before the status is looked at, so an empty 404 answer means no settings, not an
    // error.
    if (trimmed.empty() || trimmed == "null") return std::optional<UserSettings>();
    auto settings = json::from_bytes<std::optional<UserSettings>>(body);
    if (settings) return std::move(*settings);
    if (status < 400) return tl::unexpected(AppError::deserialization(settings.error().to_string()));
    return tl::unexpected(AppError::api(status, body));
}

}  // namespace orvane::data
