/*
 * Builds a box's element tree from its variant, title, children and style refinements. The setters
 * fill in the box and hand the same object on; render then moves the id, title and children out of
 * it, so a box can be rendered only once. Colours and the corner radius are read from the global
 * theme at that moment.
 */
#include "quenril/src/group_box.hpp"

#include "platform/ui/div.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

GroupBox&& GroupBox::id(pui::ElementId id) && {
    id_ = std::move(id);
    return std::move(*this);
}
GroupBox&& GroupBox::variant(GroupBoxVariant variant) && {
    variant_ = variant;
    return std::move(*this);
}
GroupBox&& GroupBox::title_style(pui::StyleRefinement style) && {
    title_style_ = std::move(style);
    return std::move(*this);
}
GroupBox&& GroupBox::content_style(pui::StyleRefinement style) && {
    content_style_ = std::move(style);
    return std::move(*this);
}

pui::AnyElement GroupBox::render(pui::Window&, pui::App& app) && {
    const Theme& theme = Theme::global(app);
    const auto& colors = theme.colors;
    const bool padded = variant_ != GroupBoxVariant::Normal;

    // Fill and Outline leave 0.75 rem between title and content and pad the content by 1 rem;
    // Normal leaves 1 rem and adds no padding.
    auto outer = pui::div()
                     .id(id_ ? std::move(*id_) : pui::ElementId("group-box"))
                     .flex()
                     .flex_col()
                     .w_full()
                     .gap(rems(padded ? 0.75f : 1.0f))
                     .refine_style(style_);
    if (title_) {
        outer.child(pui::div()
                        .text_color(colors.muted_foreground)
                        .line_height(pui::relative(1.0f))
                        .refine_style(title_style_)
                        .child(std::move(*title_)));
    }

    auto content =
        pui::div().flex().flex_col().w_full().text_color(colors.group_box_foreground).gap(rems(1.0f)).rounded(px(theme.radius));
    if (variant_ == GroupBoxVariant::Fill) content.bg(colors.group_box);
    if (variant_ == GroupBoxVariant::Outline) content.border_1().border_color(colors.border);
    if (padded) content.p(rems(1.0f));
    // Has to stay after the variant's background, border and padding, or those would override what
    // the caller set.
    content.refine_style(content_style_);
    for (auto& child : children_) content.child(std::move(child));
    return pui::into_any_element(std::move(outer).child(std::move(content)));
}

}  // namespace quenril
