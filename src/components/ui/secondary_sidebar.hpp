// The 256 px panel beside the sidebar: "Layouts" (the layout explorer), "Feeds" (three sample
// activity rows), "Alerts" (the alerts panel) or "Settings" (four section rows). The fixed rows
// are shown exactly as they stand and do nothing when chosen. Rebuilt every frame from the main
// view's choice; the hosted views are passed in. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::ui {

inline constexpr float kSecondarySidebarWidth = 256.0f;

enum class SecondaryPanel : std::uint8_t { Layouts = 0, Feeds = 1, Alerts = 2, Settings = 3 };

std::string_view secondary_panel_title(SecondaryPanel panel);

// `hosted`: the explorer or alerts view for those two panels; their body stays empty without it.
platform::ui::AnyElement render_secondary_sidebar(SecondaryPanel panel, std::optional<platform::ui::AnyElement> hosted,
                                                  platform::ui::App& app);
platform::ui::AnyElement render_feed_activity_row(std::string_view pair, std::string_view message, std::string_view age,
                                                  bool positive, platform::ui::App& app);
platform::ui::AnyElement render_settings_section_row(std::string_view title, std::string_view subtitle, platform::ui::App& app);

}  // namespace orvane::ui
