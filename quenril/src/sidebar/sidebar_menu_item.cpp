/*
 * Draws one menu entry as a row, with its child items in an indented submenu below while it is
 * open. The open flag is kept outside the item, under its id, because the item itself is rebuilt
 * each frame; the caret and the row both write that flag and then ask for a redraw. Children are
 * items of the same type, so menus nest to any depth through the same `render`.
 */
#include "quenril/src/sidebar/sidebar_menu_item.hpp"

#include <numbers>
#include <utility>

#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/toggle_state.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

SidebarMenuItem::SidebarMenuItem(std::string label) : label_(std::move(label)) {}

// `child` appends, and the click handler goes into a shared pointer that stays null when no
// handler is set.
QUENRIL_BUILDER_SETTER(SidebarMenuItem, id, pui::ElementId, id_ = std::move(value))
QUENRIL_BUILDER_SETTER(SidebarMenuItem, icon, Icon, icon_ = std::move(value))
QUENRIL_BUILDER_SETTER(SidebarMenuItem, suffix, pui::AnyElement, suffix_ = std::move(value))
QUENRIL_BUILDER_SETTER(SidebarMenuItem, on_click, ClickHandler,
                       on_click_ = std::make_shared<const ClickHandler>(std::move(value)))
QUENRIL_BUILDER_SETTER(SidebarMenuItem, active, bool, active_ = value)
QUENRIL_BUILDER_SETTER(SidebarMenuItem, default_open, bool, default_open_ = value)
QUENRIL_BUILDER_SETTER(SidebarMenuItem, click_to_open, bool, click_to_open_ = value)
QUENRIL_BUILDER_SETTER(SidebarMenuItem, collapsed, bool, collapsed_ = value)
QUENRIL_BUILDER_SETTER(SidebarMenuItem, disabled, bool, disabled_ = value)
QUENRIL_BUILDER_SETTER(SidebarMenuItem, child, SidebarMenuItem, children_.push_back(std::move(value)))

namespace {

// Redraws the view that drew the item (the whole window when none did).
void redraw(std::optional<pui::EntityId> view, pui::Window& window, pui::App& app) {
    if (view) app.notify(*view);
    else window.refresh();
}

}  // namespace

pui::AnyElement SidebarMenuItem::render(pui::Window& window, pui::App& app) && {
    const Theme& theme = Theme::global(app);
    const auto& c = theme.colors;
    // Looks the state up by `id_`, so it must run before `id_` is moved into the outer div below.
    auto open_state = use_toggle_state(window, id_, default_open_);
    const bool has_children = !children_.empty();
    // Collapsing hides the submenu without touching the stored flag, so an open item shows its
    // children again once the sidebar expands.
    const bool open = has_children && !collapsed_ && open_state->value;
    // Read while the item is being drawn, because the click handlers that need it run later.
    const std::optional<pui::EntityId> view = window.current_view();

    auto row = pui::div()
                   .id("item")
                   .flex()
                   .flex_row()
                   .items_center()
                   .size_full()
                   .min_w(px(0))
                   .overflow_x_hidden()
                   .flex_shrink_0()
                   .p(rems(0.5f))
                   .gap_x(rems(0.5f))
                   .rounded(px(theme.radius))
                   .text_size(rems(0.875f));
    // Active and disabled rows get no hover style; an active one already has the accent
    // background.
    if (!active_ && !disabled_)
        row.hover(pui::StyleRefinement{}.bg(c.sidebar_accent.opacity(0.8f)).text_color(c.sidebar_accent_foreground));
    if (active_) row.font_weight(500).bg(c.sidebar_accent).text_color(c.sidebar_accent_foreground);
    if (icon_) row.child(std::move(*icon_));

    // Collapsed rows show only the icon, centred; the label, suffix and caret are left out.
    if (collapsed_) {
        row.justify_center();
    } else {
        // The zero minimum widths let a long label shrink and be cut off instead of pushing the
        // suffix and caret out of the row.
        auto label = pui::div().flex().flex_row().items_center().flex_1().min_w(px(0)).overflow_x_hidden().child(
            pui::div().flex_1().min_w(px(0)).overflow_hidden().truncate().child(std::move(label_)));
        auto content = pui::div()
                           .flex()
                           .flex_row()
                           .items_center()
                           .flex_1()
                           .gap_x(rems(0.5f))
                           .justify_between()
                           .overflow_x_hidden()
                           .child(std::move(label));
        if (suffix_) content.child(std::move(*suffix_));
        row.h(rems(1.75f)).child(std::move(content));
        if (has_children) {
            // A quarter turn, about 1.571 radians, marks the open state; a closed item keeps the
            // angle at 0.
            Icon chevron = Icon::from_name(IconName::ChevronRight)
                               .with_transformation(pui::Transformation{open ? std::numbers::pi_v<float> / 2.0f : 0.0f});
            row.child(Button("caret")
                          .size(ComponentSize::xsmall())
                          .variant(ButtonVariant::Kind::Ghost)
                          .icon(std::move(chevron))
                          .on_click([open_state, view](const pui::ClickEvent&, pui::Window& w, pui::App& a) {
                              // The row's own click must not follow.
                              a.stop_propagation();
                              // Flips the value as it stands at the click, not the `open` computed
                              // while drawing. The redraw makes the change visible.
                              open_state->value = !open_state->value;
                              redraw(view, w, a);
                          }));
        }
    }

    if (disabled_) {
        // Set after the active style, so a row that is both active and disabled gets the muted
        // text colour.
        row.text_color(c.muted_foreground);
    } else {
        row.on_click([open_state, view, opens = click_to_open_, handler = std::move(on_click_)](const pui::ClickEvent& e,
                                                                                                pui::Window& w, pui::App& a) {
            // A row click only ever opens; closing is left to the caret. The flag is set before
            // the handler runs, and setting it on an item without children shows nothing, since
            // `open` also requires children.
            if (opens) {
                open_state->value = true;
                redraw(view, w, a);
            }
            if (handler) (*handler)(e, w, a);
        });
    }

    // The item's id goes on the outer box, which puts the fixed ids "item" and "submenu" beneath
    // it and lets sibling items reuse them.
    auto outer = pui::div().id(std::move(id_)).w_full().min_w(px(0)).child(std::move(row));
    if (open) {
        // Each level indents by 0.875 rem, a 1 px line and 0.625 rem: 14 + 1 + 10 = 25 px at a 16
        // px rem.
        auto submenu = pui::div()
                           .id("submenu")
                           .flex()
                           .flex_col()
                           .border_l(px(1))
                           .border_color(c.sidebar_border)
                           .gap(rems(0.25f))
                           .ml(rems(0.875f))
                           .pl(rems(0.625f))
                           .p_y(rems(0.125f));
        // Child ids restart at 0 in each submenu and are told apart by the parents' ids. The
        // collapsed flag is not passed on, because a submenu is built only when the parent is
        // expanded.
        for (std::size_t i = 0; i < children_.size(); ++i) submenu.child(std::move(children_[i]).id(i));
        outer.child(std::move(submenu));
    }
    return pui::into_any_element(std::move(outer));
}

}  // namespace quenril
