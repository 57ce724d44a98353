// The main window's left bar, 48 px wide: the product mark (a window drag area), the dashboard,
// alerts and feeds buttons, and at the foot the trader's avatar opening the account menu. A
// stateless value the main view rebuilds every frame from its own state; every click goes back
// to the main view through `SidebarActions`, whose callbacks do nothing once it is gone.
// UI thread only.
#pragma once

#include "platform/ui/ui.hpp"
#include "quenril/src/menu/popup_menu.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::ui {

inline constexpr float kSidebarWidth = 48.0f;

// The values are those the main view stores; "none" is stored as 255.
enum class SidebarItem : std::uint8_t { Dashboard = 0, Feeds = 1, Alerts = 2 };
inline constexpr std::uint8_t kNoSidebarItem = 255;

// What the sidebar's controls run; each callback reaches the main view through a weak handle.
struct SidebarActions {
    std::function<void(SidebarItem, platform::ui::App&)> select_item;
    std::function<void(platform::ui::App&)> show_profile_page;
    std::function<void(platform::ui::App&)> show_login_page;
    std::function<void(platform::ui::App&)> show_settings_page;
    std::function<void(platform::ui::App&)> sign_out;
};

// The avatar's letters: the capitals of the first and last word of the name (one word: its
// first letter), else the e-mail's first letter, else "G"; full Unicode upper-casing.
std::string avatar_initials(const std::optional<std::string>& name, const std::optional<std::string>& email);

// Profile or Sign In, Settings, and for a signed-in trader a separator and Sign Out.
quenril::menu::PopupMenu build_avatar_menu(quenril::menu::PopupMenu menu, const SidebarActions& actions, bool signed_in);

struct SidebarWrapper {
    SidebarActions actions;
    std::optional<SidebarItem> selected;
    std::optional<std::string> email;  // present exactly while a session is held
    std::optional<std::string> name;
    std::optional<std::string> avatar_url;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;
};

}  // namespace orvane::ui
