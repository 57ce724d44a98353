// The fear and greed pane: the index's latest value, its class, a five-band gauge with a marker
// at the value and the time of the value, in a row on low panes and a column otherwise. It loads
// the index once, when made, through the runtime, and gives its state to the agent snapshot. The
// pane grid makes one per "feargreed" pane. UI thread only.
#pragma once

#include "platform/json/json.hpp"
#include "platform/ui/ui.hpp"
#include "src/data/fear_greed.hpp"

#include <tl/expected.hpp>

#include <string>

namespace orvane::ui {

class PaneModuleRegistry;

// The colour of the value's band (below 25, 45, 55, 75, and from 75).
platform::ui::Hsla fear_greed_band_color(float value);
// A row when lower than 140 px, or lower than 190 px and at least 320 px wide.
bool fear_greed_is_compact(float width, float height);
// "May 1, 10:00 AM" in the machine's zone.
std::string fear_greed_updated_text(std::int64_t unix_ms);

struct FearGreedPanel {
    data::FearGreedState state;

    // Starts the one load of the index (`create_fear_greed_panel` does).
    void load(platform::ui::Context<FearGreedPanel>& cx);

    // Takes the load's answer or error and redraws.
    void apply_result(const tl::expected<data::FngResponse, std::string>& result, platform::ui::Context<FearGreedPanel>& cx);
    // Ignores changes below half a pixel.
    void set_size(float width, float height);
    platform::json::Value snapshot_json() const { return data::fear_greed_snapshot_json(state); }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<FearGreedPanel>& cx);

private:
    platform::ui::AnyElement value_view(const platform::ui::App& app) const;

    platform::ui::Task<void> load_;
};

platform::ui::Entity<FearGreedPanel> create_fear_greed_panel(platform::ui::App& app, float width, float height);

// The "fear_greed" kind, for "feargreed" panes, with its agent snapshot.
void register_fear_greed_pane(PaneModuleRegistry& registry);

}  // namespace orvane::ui
