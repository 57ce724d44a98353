// One page of the settings component: a header (title, optional description, the "reset" button
// while an item of the page is modified) over a scrolling list of its setting groups. The list's
// scroll position lives in the window under "list-state:{page index}". A value built every frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "quenril/src/setting/group.hpp"

namespace quenril {

struct SettingsState;

class SettingPage {
public:
    explicit SettingPage(std::string title) : title_(std::move(title)) {}

    SettingPage description(std::string description) &&;
    SettingPage resettable(bool on) &&;
    // The page's sidebar entry shows its group entries from the start.
    SettingPage default_open(bool on) &&;
    SettingPage group(SettingGroup group) &&;

    const std::string& title() const { return title_; }
    bool is_default_open() const { return default_open_; }
    const std::vector<SettingGroup>& groups() const { return groups_; }
    // A copy keeping the groups with an item matching `lowered_query`, each with those items only;
    // none when no group is left.
    std::optional<SettingPage> matching(std::string_view lowered_query) const;

    // The page at `options.page_index` of the shown pages; consumes the state's scroll request.
    platform::ui::AnyElement render(const platform::ui::Entity<SettingsState>& state, const SettingRenderOptions& options,
                                    platform::ui::Window& window, platform::ui::App& app) const;

private:
    bool any_modified(platform::ui::App& app) const;
    // Resets the field of every ordinary item of the page.
    void reset_all(platform::ui::App& app) const;
    platform::ui::AnyElement header(platform::ui::App& app) const;

    std::string title_;
    std::optional<std::string> description_;
    std::vector<SettingGroup> groups_;
    bool resettable_ = true;
    bool default_open_ = false;
};

}  // namespace quenril
