// The clock pane: the date and time of one time zone to the second, with the zone's city and UTC
// offset, in one row on low or wide panes and in three rows otherwise. Its refresh task redraws
// it at every whole second of the App's wall clock and ends with the panel. The pane grid makes
// one per "time" or "clock" pane and passes it the pane's zone and size. UI thread only.
#pragma once

#include "platform/ui/ui.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::ui {

class PaneModuleRegistry;

// What a clock shows at one instant.
struct ClockTexts {
    std::string date;     // "07 Mar 2026"
    std::string time;     // "14:05:09"
    std::string offset;   // "UTC+05:30"; "UTC" for a zone the database lacks
    std::string weekday;  // "SATURDAY"
    std::string city;     // "New York"
};

// The texts at `unix_ms` in `timezone`, or at UTC when the database lacks the name.
ClockTexts clock_texts(std::string_view timezone, std::int64_t unix_ms);
// One row when low, or low and wider than three times its height.
bool clock_is_compact(float width, float height);

struct ClockPanel {
    ClockPanel(std::string timezone, platform::ui::Context<ClockPanel>& cx);

    std::string timezone;
    float width = 300;
    float height = 200;

    // Neither setter redraws: the next tick or layout does.
    void set_timezone(std::string name);
    // Ignores changes below half a pixel.
    void set_size(float new_width, float new_height);

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<ClockPanel>& cx);

private:
    platform::ui::Task<void> refresh_;
};

platform::ui::Entity<ClockPanel> create_clock_panel(platform::ui::App& app, std::string timezone, float width, float height);

// The "clock" kind, for the "time" and "clock" module types.
void register_clock_pane(PaneModuleRegistry& registry);

}  // namespace orvane::ui
