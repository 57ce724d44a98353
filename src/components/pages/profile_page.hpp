// The profile page: who is using the terminal and what the workspace holds. For a signed-in
// trader the e-mail, display name, security flag and saved items as the last account summary
// reported them; for a guest the local workspace. It holds no state and starts no work: the main
// view renders it from its own fields on every frame the page is current, and the account summary
// (account_summary.hpp) keeps those fields fresh. UI thread.
#pragma once

#include "platform/json/json.hpp"
#include "platform/ui/ui.hpp"
#include "src/data/auth_records.hpp"
#include "src/data/settings/settings_data.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::ui {

// The value at `key` then `subkey` as the page writes it: "—" for null, a missing key or an empty
// text, "Yes"/"No" for a flag, a text as it is, anything else as compact JSON.
std::string json_text_at(const platform::json::Value& value, std::string_view key, std::string_view subkey);

struct ProfileTexts {
    std::string display_name;
    std::string email_line;
    std::string theme_name;
    std::string status;
    std::string security;
    std::string dashboards;
    std::string indicators;
    bool operator==(const ProfileTexts&) const = default;
};

struct ProfileInputs {
    const std::optional<data::AuthSession>& session;
    const std::optional<data::SettingsData>& local_settings;
    const std::optional<platform::json::Value>& account_snapshot;  // none reads as JSON null
    bool loading = false;
    bool signed_in = false;
};

ProfileTexts profile_texts(const ProfileInputs& inputs);

platform::ui::AnyElement render_profile_page(const ProfileInputs& inputs, platform::ui::Window& window, platform::ui::App& app);

// One label/value row; every row but a card's last has a divider below it.
platform::ui::AnyElement profile_row(std::string label, std::string value, bool last, platform::ui::App& app);

}  // namespace orvane::ui
