/*
 * Lays out a column of header, scrolling menus and footer, where just the menus give up height
 * when space runs short. The setters store the parts, and `render` moves them into the tree, so a
 * sidebar is rendered once. The collapsed flag set here is handed down to each menu, which hands
 * it to its items.
 */
#include "quenril/src/sidebar/sidebar.hpp"

#include <utility>

#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

// `header` and `footer` replace an earlier value, while `child` appends, so menus appear in call
// order.
QUENRIL_BUILDER_SETTER(Sidebar, side, Side, side_ = value)
QUENRIL_BUILDER_SETTER(Sidebar, header, pui::AnyElement, header_ = std::move(value))
QUENRIL_BUILDER_SETTER(Sidebar, footer, pui::AnyElement, footer_ = std::move(value))
QUENRIL_BUILDER_SETTER(Sidebar, child, SidebarMenu, content_.push_back(std::move(value)))
QUENRIL_BUILDER_SETTER(Sidebar, collapsed, bool, collapsed_ = value)

pui::AnyElement Sidebar::render(pui::Window&, pui::App& app) && {
    const auto& c = Theme::global(app).colors;
    // Shared by the header, content and footer so their edges line up. At a 16 px rem the
    // collapsed form spends 8 px a side, 16 of its 48 px.
    const pui::Length edge = rems(collapsed_ ? 0.5f : 0.75f);

    auto root = pui::div()
                    .id("sidebar")
                    .flex()
                    .flex_col()
                    .w(px(255))
                    .flex_shrink_0()
                    .h_full()
                    .overflow_hidden()
                    .relative()
                    .bg(c.sidebar)
                    .text_color(c.sidebar_foreground)
                    .border_color(c.sidebar_border);
    if (side_ == Side::Left) root.border_r(px(1));
    else root.border_l(px(1));
    // Comes after the defaults above, so a caller's width replaces the 255 px; the settings screen
    // relies on this to fill its panel.
    root.refine_style(style_);
    // After the caller's style: a collapsed sidebar is always this narrow.
    if (collapsed_) root.w(px(48)).gap(rems(0.5f));

    if (header_) {
        root.child(pui::div()
                       .id("header")
                       .flex()
                       .flex_row()
                       .items_center()
                       .w_full()
                       .min_w(px(0))
                       .pt(edge)
                       .p_x(edge)
                       .gap(rems(0.5f))
                       .child(std::move(*header_)));
    }

    auto inner = pui::div().id("inner").flex().flex_col().p(edge);
    // Each menu numbers its items from 0, so the position used as id here keeps the first item of
    // one menu apart from the first of another. The sidebar's collapsed flag overrides one set on
    // the menu.
    for (std::size_t i = 0; i < content_.size(); ++i) {
        inner.child(pui::div().id(i).mt(rems(0.75f)).child(std::move(content_[i]).collapsed(collapsed_)));
    }
    // The zero minimum height lets this part shrink below the height of its menus, so they scroll
    // instead of pushing the footer out.
    root.child(pui::div().id("content").flex().flex_col().flex_1().min_h(px(0)).child(
        Scrollable(std::move(inner), ScrollAxes::Vertical)));

    if (footer_) {
        auto footer = pui::div().id("footer").flex().flex_row().items_center().pb(rems(0.75f)).p_x(edge).gap(rems(0.5f));
        // Only the collapsed footer gets padding on top; the expanded one has just the bottom
        // padding.
        if (collapsed_) footer.pt(edge);
        root.child(std::move(footer).child(std::move(*footer_)));
    }
    return pui::into_any_element(std::move(root));
}

}  // namespace quenril
