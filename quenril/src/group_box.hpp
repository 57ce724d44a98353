// GroupBox: a titled frame around a set of children: a column with an optional muted title on top
// and a content column below, plain (Normal), filled (Fill) or outlined (Outline). Boxes without an
// id share the id "group-box": a caller keeping state inside gives each its own. A value built
// every frame; colours come from the theme. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"

namespace quenril {

enum class GroupBoxVariant : std::uint8_t { Normal, Fill, Outline };

class GroupBox : public platform::ui::StyleMethods<GroupBox> {
public:
    GroupBox() = default;

    GroupBox&& id(platform::ui::ElementId id) &&;
    GroupBox&& variant(GroupBoxVariant variant) &&;
    template <platform::ui::IntoElement T>
    GroupBox&& title(T&& title) && {
        title_ = platform::ui::into_any_element(std::forward<T>(title));
        return std::move(*this);
    }
    template <platform::ui::IntoElement C>
    GroupBox&& child(C&& c) && {
        children_.push_back(platform::ui::into_any_element(std::forward<C>(c)));
        return std::move(*this);
    }
    // Laid over the title block and over the content column, after their own looks.
    GroupBox&& title_style(platform::ui::StyleRefinement style) &&;
    GroupBox&& content_style(platform::ui::StyleRefinement style) &&;
    // The whole box's refinement, laid over its defaults.
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    platform::ui::StyleRefinement style_;
    platform::ui::StyleRefinement title_style_;
    platform::ui::StyleRefinement content_style_;
    std::optional<platform::ui::ElementId> id_;
    std::optional<platform::ui::AnyElement> title_;
    std::vector<platform::ui::AnyElement> children_;
    GroupBoxVariant variant_ = GroupBoxVariant::Normal;
};

}  // namespace quenril
