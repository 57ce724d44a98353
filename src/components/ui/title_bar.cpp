/*
 * Lays out the window's title bar as a flexible content row followed by the minimize, maximize or
 * restore, and close cells. The content row holds the leading elements, the title, the centre
 * element, the trailing elements and a drag area, in that order. Rendering moves these parts out
 * of the title bar object, so one object serves for one render. Window state is read on each call:
 * being maximized swaps the middle control, and fullscreen can change the padding.
 */
#include "src/components/ui/title_bar.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/theme/theme.hpp"

namespace orvane::ui {

namespace pui = platform::ui;

namespace {

// What differs between the controls besides colour: element id, icon and the window area the cell
// stands for.
struct ControlLook {
    const char* id;
    quenril::IconName glyph;
    pui::WindowControlArea area;
};

// Restore and Maximize differ in id and icon but share the Max area, as they are two faces of one
// button. Close leaves the switch for the final return, which also covers a value outside the
// enumerators.
ControlLook look_of(ControlIcon kind) {
    switch (kind) {
        case ControlIcon::Minimize: return {"minimize", quenril::IconName::WindowMinimize, pui::WindowControlArea::Min};
        case ControlIcon::Restore: return {"restore", quenril::IconName::WindowRestore, pui::WindowControlArea::Max};
        case ControlIcon::Maximize: return {"maximize", quenril::IconName::WindowMaximize, pui::WindowControlArea::Max};
        case ControlIcon::Close: break;
    }
    return {"close", quenril::IconName::WindowClose, pui::WindowControlArea::Close};
}

}  // namespace

// Close takes its hover and pressed colours from the danger set and the others from the secondary
// set; at rest all use the plain foreground. No click handler is attached: the cell is tied to its
// window action by the control area alone.
pui::AnyElement render_control_icon(ControlIcon kind, pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    const ControlLook look = look_of(kind);
    const bool close = kind == ControlIcon::Close;
    const pui::Hsla hover_bg = close ? c.danger : c.secondary_hover;
    const pui::Hsla active_bg = close ? c.danger_active : c.secondary_active;
    const pui::Hsla glyph = close ? c.danger_foreground : c.secondary_foreground;
    return pui::into_any_element(pui::div()
                                     .id(look.id)
                                     .flex()
                                     .flex_shrink_0()
                                     .w(pui::px(46))
                                     .h(pui::px(kTitleBarHeight))
                                     .items_center()
                                     .justify_center()
                                     .text_color(c.foreground)
                                     .window_control_area(look.area)
                                     .hover(pui::StyleRefinement{}.bg(hover_bg).text_color(glyph))
                                     .active(pui::StyleRefinement{}.bg(active_bg).text_color(glyph))
                                     .child(quenril::Icon::from_name(look.glyph).size(pui::rems(1)).flex_grow(0).flex_shrink(0)));
}

// The maximized state is asked of the window at each render, so exactly one of Restore and
// Maximize is shown. The group does not shrink, which keeps all three controls at full width in a
// narrow window.
pui::AnyElement render_window_controls(pui::Window& window, pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    return pui::into_any_element(
        pui::div()
            .id("window-controls")
            .flex()
            .flex_row()
            .items_center()
            .flex_shrink_0()
            .h_full()
            .border_b(pui::px(1))
            .border_color(c.title_bar_border)
            .child(render_control_icon(ControlIcon::Minimize, app))
            .child(render_control_icon(window.is_maximized() ? ControlIcon::Restore : ControlIcon::Maximize, app))
            .child(render_control_icon(ControlIcon::Close, app)));
}

// Runs on an rvalue because the title and the element lists are moved into the tree. The tests on
// the title and the centre element are made before those moves, while the values still hold their
// contents.
pui::AnyElement OrvaneTitleBar::render(pui::Window& window, pui::App& app) && {
    const auto& c = quenril::Theme::global(app).colors;
    const bool has_center = center_element.has_value();
    // The bar's left padding: a centre element on its own (the tab strip) starts at the bar's edge;
    // a title, with or without one, stands 12 px clear of the sidebar beside it.
    const bool flush = has_center && title.empty();

    // The zero basis and zero minimum width let this row give way before the window controls do.
    // The gap between its children is dropped when there is a centre element, so that element
    // meets its neighbours directly.
    auto content = pui::div()
                       .id("title-bar-content")
                       .flex()
                       .flex_row()
                       .items_center()
                       .h_full()
                       .flex_grow(1)
                       .flex_shrink(1)
                       .flex_basis(pui::px(0))
                       .min_w(pui::px(0))
                       .border_b(pui::px(1))
                       .border_color(c.title_bar_border)
                       .gap(has_center ? pui::rems(0) : pui::rems(0.75f));
    // Extra padding in fullscreen, on top of the bar's own 12 px, and just when no centre element
    // is present.
    if (!has_center && window.is_fullscreen()) content.pl(pui::rems(0.75f));
    for (auto& element : leading) content.child(std::move(element));
    if (!title.empty()) {
        auto block = pui::div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .gap(pui::rems(0.5f))
                         .h_full()
                         .child(pui::div()
                                    .text_size(pui::rems(0.875f))
                                    .font_weight(600)
                                    .text_color(c.foreground)
                                    .whitespace_nowrap()
                                    .child(std::move(title)));
        // A thin divider between the title and the centre element; a title on its own gets none.
        if (has_center) block.child(pui::div().w(pui::px(1)).h(pui::px(16)).bg(c.title_bar_border));
        content.child(std::move(block));
    }
    if (center_element) content.child(std::move(*center_element));
    for (auto& element : trailing) content.child(std::move(element));
    // Takes the width the other elements leave, so there is something to drag the window by. As it
    // comes last, the trailing elements stand directly after the centre element and not at the
    // right-hand end.
    content.child(pui::div()
                      .id("title-bar-drag-spacer")
                      .flex_grow(1)
                      .flex_shrink(1)
                      .flex_basis(pui::px(0))
                      .h_full()
                      .window_control_area(pui::WindowControlArea::Drag));

    auto bar = pui::div()
                   .id("orvane-title-bar")
                   .flex()
                   .flex_row()
                   .justify_between()
                   .h(pui::px(kTitleBarHeight))
                   .pl(pui::px(flush ? 0 : 12))
                   .pr(pui::px(0))
                   .bg(c.title_bar);
    // Applied after the defaults above, so values the caller set win over the bar's own height,
    // padding and background.
    bar.style().refine(style_refinement);
    // The controls are added beside the content row and not inside it, so the content's gap and
    // shrinking do not touch them. The outer div keeps the bar from being squeezed in a column
    // layout.
    return pui::into_any_element(
        pui::div().flex_shrink_0().child(std::move(bar).child(std::move(content)).child(render_window_controls(window, app))));
}

}  // namespace orvane::ui
