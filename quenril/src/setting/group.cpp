/*
 * Collects a group's title, description and items, and draws them as one group box. The builder
 * methods consume the group and hand it back, so calls chain on a temporary. For a search,
 * matching() makes a reduced copy, and render() then works on that copy just as on a full group.
 */
#include "quenril/src/setting/group.hpp"

#include "platform/ui/div.hpp"
#include "platform/ui/text.hpp"
#include "quenril/src/label.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::rems;

SettingGroup SettingGroup::title(std::string title) && {
    title_ = std::move(title);
    return std::move(*this);
}
SettingGroup SettingGroup::description(std::string description) && {
    description_ = std::move(description);
    return std::move(*this);
}
SettingGroup SettingGroup::item(SettingItem item) && {
    items_.push_back(std::move(item));
    return std::move(*this);
}

// The result may hold no items at all; SettingPage::matching drops such a group. Copied items
// share their fields through shared pointers, so the fields are not duplicated.
SettingGroup SettingGroup::matching(std::string_view lowered_query) const {
    SettingGroup copy;
    copy.style_ = style_;
    copy.title_ = title_;
    copy.description_ = description_;
    for (const auto& item : items_)
        if (item.matches(lowered_query)) copy.items_.push_back(item);
    return copy;
}

pui::AnyElement SettingGroup::render(std::size_t group_index, SettingRenderOptions options, pui::Window& window,
                                     pui::App& app) const {
    // The group's own top and bottom padding gives way to the page's rhythm.
    pui::StyleRefinement style = style_;
    // Set on a copy of `style_` after its own values, so a top or bottom padding given through
    // style() is overridden while its other properties stay.
    style.padding_top = pui::Length(rems(1.0f));
    style.padding_bottom = pui::Length(rems(1.0f));

    GroupBox box = GroupBox().id(fmt::format("group-{}", group_index)).variant(options.group_variant);
    if (title_) {
        auto title = pui::div().flex().flex_col().gap(rems(0.25f)).child(pui::text(*title_));
        if (description_)
            title.child(Label(*description_).text_size(rems(0.875f)).text_color(Theme::global(app).colors.muted_foreground));
        std::move(box).title(std::move(title));  // in place: the builder hands back the box itself
    }
    box.gap(rems(1.0f));  // NOLINT(bugprone-use-after-move): title() above works in place
    box.refine_style(style);
    options.group_index = group_index;
    for (std::size_t j = 0; j < items_.size(); ++j) {
        // `options` is this call's own copy, so the indexes written here do not reach the caller.
        options.item_index = j;
        std::move(box).child(items_[j].render(options, window, app));  // NOLINT(bugprone-use-after-move): in place
    }
    return std::move(box).render(window, app);
}

}  // namespace quenril
