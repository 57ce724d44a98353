// The one-line strip that shows where the self-update stands: an offered version with its
// changelog summary, a running download with its progress, a staged executable waiting to be
// installed, an installed version waiting for a restart, or the last failure. Idle and checking
// show nothing. It reads the shared `UpdateManager`'s status each time it is drawn and keeps no
// other state; its buttons only emit `UpdateBannerEvent`, which the main view carries out.
// UI thread only.
#pragma once

#include "platform/ui/ui.hpp"
#include "src/data/update_manager.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace orvane::ui {

struct UpdateBannerEvent {
    struct Download {};
    struct Install {
        std::string path;  // the staged executable, as the status held it when drawn
    };
    struct Restart {};
    struct Dismiss {};
    struct Retry {};
    std::variant<Download, Install, Restart, Dismiss, Retry> value;
};

// No changelog: "Bug fixes and improvements"; else its first two lines joined by one space.
std::string changelog_summary(const std::optional<std::string>& changelog);
// The progress as a whole percentage, truncated, never below 0.
int progress_percent(double progress);

struct UpdateBanner : platform::ui::EventEmitter<UpdateBannerEvent> {
    explicit UpdateBanner(std::shared_ptr<data::UpdateManager> manager_) : manager(std::move(manager_)) {}

    std::shared_ptr<data::UpdateManager> manager;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<UpdateBanner>& cx);
};

// Whether the banner takes any room for this status: not while idle or checking.
bool update_banner_shown(const data::UpdateStatus& status);

// The strip for one status; each button calls `emit` with its event.
using UpdateBannerEmit = std::function<void(UpdateBannerEvent, platform::ui::App&)>;
platform::ui::AnyElement render_update_banner(const data::UpdateStatus& status, UpdateBannerEmit emit);

}  // namespace orvane::ui
