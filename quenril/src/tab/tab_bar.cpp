/*
 * Lays out the bar as a row: an optional bottom line, the prefix, the scrolling strip of tabs, the
 * "more" button and the suffix. Each tab is moved out of the list, given the bar's settings and
 * put into the strip, so what the menu needs is read from the tabs beforehand. Tabs and menu share
 * one click handler, which receives a tab's index. The render consumes the bar, and the owner has
 * to build a new one to show a changed selection.
 */
#include "quenril/src/tab/tab_bar.hpp"

#include "platform/ui/app.hpp"
#include "quenril/src/builder_setter.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/tab/tab_bar_menu.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;
using SizeKind = ComponentSize::Kind;

// The spacer is made here but is placed only when something follows the strip.
TabBar::TabBar(pui::ElementId id)
    : base_(std::move(pui::div().id(std::move(id)))), spacer_(std::move(pui::div().w(rems(0.75f)))) {}

// `child` and `children` append to the tabs already there, so they can be mixed; the other setters
// replace the earlier value.
QUENRIL_BUILDER_SETTER(TabBar, selected_index, std::size_t, selected_index_ = value)
QUENRIL_BUILDER_SETTER(TabBar, size, ComponentSize, size_ = value)
QUENRIL_BUILDER_SETTER(TabBar, variant, TabVariant, variant_ = value)
QUENRIL_BUILDER_SETTER(TabBar, track_scroll, pui::ScrollHandle, scroll_handle_ = std::move(value))
QUENRIL_BUILDER_SETTER(TabBar, prefix, pui::AnyElement, prefix_ = std::move(value))
QUENRIL_BUILDER_SETTER(TabBar, suffix, pui::AnyElement, suffix_ = std::move(value))
QUENRIL_BUILDER_SETTER(TabBar, child, Tab, tabs_.push_back(std::move(value)))
QUENRIL_BUILDER_SETTER(TabBar, menu, bool, menu_ = value)
QUENRIL_BUILDER_SETTER(TabBar, children, std::vector<Tab>, for (auto& t : value) tabs_.push_back(std::move(t)))
QUENRIL_BUILDER_SETTER(TabBar, on_click, ClickHandler, on_click_ = std::make_shared<const ClickHandler>(std::move(value)))
QUENRIL_BUILDER_SETTER(TabBar, tab_top_margin, float, tab_top_margin_ = value)

namespace {

struct BarLook {
    pui::Hsla background;
    float gap, padding;
};

// Gap is the space between tabs and padding the space at the bar's two ends. Some variants ignore
// the size: Pill has a gap of 4 throughout. Segmented at Large has gap 2 and padding 6; Underline
// at Medium has gap 16 and no padding.
BarLook bar_look(TabVariant variant, ComponentSize size, const Theme& theme) {
    // XSmall, Small, Medium, Large; `Pixels` like Medium.
    auto by_size = [size](float xs, float s, float m, float l) {
        switch (size.kind) {
            case SizeKind::XSmall: return xs;
            case SizeKind::Small: return s;
            case SizeKind::Large: return l;
            case SizeKind::Medium:
            case SizeKind::Pixels: return m;
        }
        return m;
    };
    const auto& c = theme.colors;
    switch (variant.kind) {
        case TabVariant::Classic: return {c.tab_bar, 0, 0};
        case TabVariant::Outline: return {theme.transparent, by_size(8, 8, 12, 16), 0};
        case TabVariant::Pill: return {theme.transparent, 4, 0};
        case TabVariant::Segmented: return {c.tab_bar_segmented, 2, by_size(2, 2, 5, 6)};
        case TabVariant::Underline: return {theme.transparent, by_size(10, 12, 16, 20), 0};
    }
    return {c.tab_bar, 0, 0};
}

}  // namespace

pui::AnyElement TabBar::render(pui::Window&, pui::App& app) && {
    const Theme& theme = Theme::global(app);
    const BarLook look = bar_look(variant_, size_, theme);

    pui::Div bar = std::move(base_);
    bar.group("tab-bar")
        .relative()
        .flex()
        .flex_row()
        .items_center()
        .bg(look.background)
        .text_color(theme.colors.tab_foreground)
        .p_y(px(0))
        .p_x(px(look.padding));
    if (variant_.kind == TabVariant::Pill || variant_.kind == TabVariant::Segmented) bar.rounded(px(theme.radius));
    // The owner's style is merged after the variant's look, so it wins over the background,
    // padding and radius set above.
    bar.refine_style(style_);

    // The line under all tabs, prefix and suffix included; tabs paint over it.
    if (variant_.kind == TabVariant::Classic || variant_.kind == TabVariant::Underline) {
        // Added as the first child and taken out of the flow by its absolute position, so it uses
        // no room in the row and later children are painted over it.
        bar.child(pui::div()
                      .id("border-b")
                      .absolute()
                      .bottom(px(0))
                      .left(px(0))
                      .size_full()
                      .border_b(px(1))
                      .border_color(theme.colors.border));
    }
    if (prefix_) bar.child(std::move(*prefix_));

    // Filled before the loop below moves the tabs away; afterwards their labels could no longer be
    // relied on. Entries keep the order of the tabs, so an entry's position equals its tab's
    // index.
    std::vector<TabBarMenuEntry> entries;
    if (menu_)
        for (const auto& t : tabs_) entries.push_back({t.label_text(), t.is_disabled()});
    auto strip = pui::div().id("tabs").flex().flex_row().items_center().flex_1().overflow_x_scroll().gap(px(look.gap));
    if (scroll_handle_) strip.track_scroll(*scroll_handle_);
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        // The index replaces any id the tab came with, and the bar's variant and size replace the
        // tab's own.
        Tab tab = std::move(tabs_[i]).id(i).variant(variant_).size(size_);
        // With index 1 and three tabs, the second is marked and the flags of the other two are
        // cleared, whatever they were.
        if (selected_index_) tab = std::move(tab).selected(*selected_index_ == i);
        // Goes on the tab's base element, whose margin the tab's own render leaves alone.
        tab.mt(px(tab_top_margin_));
        if (on_click_) {
            // The listener copies the shared pointer and the index, so it needs neither the bar
            // nor the loop once the frame is built. A disabled tab gets it too, but does not
            // attach it when it renders.
            tab = std::move(tab).on_click(
                [handler = on_click_, i](const pui::ClickEvent&, pui::Window& w, pui::App& a) { (*handler)(i, w, a); });
        }
        strip.child(std::move(tab));
    }
    // The spacer sits inside the strip and scrolls along with it, leaving 0.75 rem between the
    // last tab and what follows when scrolled to the end.
    if (suffix_ || menu_) strip.child(std::move(spacer_));
    bar.child(std::move(strip));
    if (menu_) {
        auto more = Button("more").size(ComponentSize::xsmall()).variant(ButtonVariant::Kind::Ghost).icon(IconName::ChevronDown);
        // The menu builder owns its copy of the selection, the entries and the handler. It passes
        // the entries on without moving them, so they are still there if the menu is built again.
        // The handler is null when the bar was given none.
        bar.child(std::move(more).dropdown_menu(pui::Corner::TopRight,
                                                [selected = selected_index_, entries = std::move(entries), handler = on_click_](
                                                    menu::PopupMenu m, pui::Window&, pui::Context<menu::PopupMenu>&) {
                                                    return tab_bar_overflow_menu(std::move(m), selected, entries, handler);
                                                }));
    }
    if (suffix_) bar.child(std::move(*suffix_));
    return pui::into_any_element(std::move(bar));
}

}  // namespace quenril
