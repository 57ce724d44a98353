// Settings: the library's settings screen. A searchable sidebar lists the pages (and, for a page of
// two or more titled groups, an entry per group) beside the selected page, in a resizable panel
// group whose sidebar drags between 260 and 360 px. The search keeps only the items whose title or
// description holds its text, and the groups and pages left with any. The owner rebuilds the value
// on every render; the selection and the search box live in a `SettingsState` entity the window
// keeps under the component's id. UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/group_box.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/setting/page.hpp"

namespace quenril {

// Both indices count positions in the lists as the current search leaves them; typing does not
// adjust them.
struct SettingsState {
    std::optional<std::size_t> selected_group;
    std::size_t selected_page = 0;
    // Set by a group entry's click, consumed by the next render of the page.
    std::optional<std::size_t> scroll_to_group;
    platform::ui::Entity<input::InputState> search_input;
};

class Settings : public platform::ui::StyleMethods<Settings> {
public:
    explicit Settings(platform::ui::ElementId id) : id_(std::move(id)) {}

    Settings page(SettingPage page) &&;
    Settings size(ComponentSize size) &&;
    Settings sidebar_width(platform::ui::Pixels width) &&;
    Settings group_variant(GroupBoxVariant variant) &&;
    // Laid over the sidebar's own width and minimum width.
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::AnyElement sidebar(const std::vector<SettingPage>& pages, const platform::ui::Entity<SettingsState>& state,
                                     platform::ui::App& app) const;

    platform::ui::StyleRefinement style_;
    std::vector<SettingPage> pages_;
    ComponentSize size_ = ComponentSize::medium();
    platform::ui::ElementId id_;
    platform::ui::Pixels sidebar_width_ = platform::ui::px(260);
    GroupBoxVariant group_variant_ = GroupBoxVariant::Normal;
};

}  // namespace quenril
