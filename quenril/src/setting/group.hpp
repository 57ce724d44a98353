// A titled box of setting items on a setting page, drawn as a group box ("group-{index}") whose
// title block carries the group's title and, under it, its description. A value built every frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/setting/item.hpp"

namespace quenril {

class SettingGroup : public platform::ui::StyleMethods<SettingGroup> {
public:
    SettingGroup() = default;

    SettingGroup title(std::string title) &&;
    // Shown under the title; a group without a title shows neither.
    SettingGroup description(std::string description) &&;
    SettingGroup item(SettingItem item) &&;
    platform::ui::StyleRefinement& style() { return style_; }

    const std::optional<std::string>& title_text() const { return title_; }
    const std::vector<SettingItem>& items() const { return items_; }
    // A copy holding only the items that match `lowered_query`, in their order.
    SettingGroup matching(std::string_view lowered_query) const;

    // The group at position `group_index` of its page's shown groups; its items are numbered in
    // the order they are held.
    platform::ui::AnyElement render(std::size_t group_index, SettingRenderOptions options, platform::ui::Window& window,
                                    platform::ui::App& app) const;

private:
    platform::ui::StyleRefinement style_;
    std::optional<std::string> title_;
    std::optional<std::string> description_;
    std::vector<SettingItem> items_;
};

}  // namespace quenril
