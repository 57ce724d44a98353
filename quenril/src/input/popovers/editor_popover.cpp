/*
 * Supplies the parts the input's popovers are built from: a frame, a Markdown view, a guard
 * against mouse presses and menu rows. Colours are read from the global theme when a part is
 * built, so a part must be built again to follow a theme change. The frame comes as a bare style
 * and as a div that carries it, which lets a caller lay its own style on top.
 */
#include "quenril/src/input/popovers/editor_popover.hpp"

#include "quenril/src/theme/theme.hpp"

namespace quenril::input {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

// flex_none holds the 20 rem width against a flex parent that would stretch or shrink it.
pui::StyleRefinement editor_popover_style(pui::App& app) {
    const auto& theme = Theme::global(app);
    return pui::StyleRefinement{}
        .flex_none()
        .w(rems(20))
        .bg(theme.colors.popover)
        .text_color(theme.colors.popover_foreground)
        .border_1()
        .border_color(theme.colors.border)
        .rounded(px(theme.radius))
        .shadow({pui::BoxShadow{pui::hsla(0, 0, 0, 0.1f), {px(0), px(4)}, px(6), px(-1)},
                 pui::BoxShadow{pui::hsla(0, 0, 0, 0.1f), {px(0), px(2)}, px(4), px(-2)}})
        .text_size(rems(0.75))
        .p(rems(0.25));
}

pui::Div editor_popover_container(pui::ElementId id, pui::App& app) {
    return pui::div().id(std::move(id)).refine_style(editor_popover_style(app));
}

// With a base of 10, levels 1 to 3 give 10, level 4 gives 9 and level 5 gives 8. Level 0 also
// falls through to the last line and gives 8.
float popover_heading_size(std::uint8_t level, float base) {
    if (level >= 1 && level <= 3) return base;
    if (level == 4) return base * 0.9f;
    return base * 0.8f;
}

TextView editor_popover_markdown(pui::ElementId id, std::string text, pui::Window& window, pui::App& app) {
    const auto& theme = Theme::global(app);
    TextViewStyle look;
    look.highlight_theme = theme.highlight_theme;
    look.paragraph_gap = 0.5f;
    look.heading_font_size = popover_heading_size;
    // No background and no padding, so a code block draws no box inside the popover's frame. Its
    // text is fixed at 11 px and does not scale with the rem size.
    look.code_block = pui::StyleRefinement{}.bg(theme.transparent).text_size(px(11)).p(px(0));
    return TextView::markdown(std::move(id), std::move(text), window, app).style(std::move(look)).selectable(true);
}

pui::Div keep_presses(pui::Div popover) {
    // Left and right presses stop here; a middle press is still passed on.
    for (auto button : {pui::MouseButton::Left, pui::MouseButton::Right})
        popover.on_mouse_down(button, [](const pui::MouseDownEvent&, pui::Window&, pui::App& app) { app.stop_propagation(); });
    return popover;
}

pui::Div editor_popover_row_hover(pui::Div row, pui::App& app) {
    row.hover(pui::StyleRefinement{}.bg(Theme::global(app).colors.accent.opacity(0.8f)));
    return row;
}

pui::Div editor_popover_row(std::size_t index, bool selected, pui::App& app) {
    const auto& c = Theme::global(app).colors;
    // The id is the bare index, so it tells rows apart within one list but not between two lists
    // under the same parent id.
    auto row = pui::div()
                   .id(pui::ElementId(static_cast<std::uint64_t>(index)))
                   .flex()
                   .items_center()
                   .gap(rems(0.5))
                   .p(rems(0.25))
                   .text_size(rems(0.75))
                   .line_height(pui::relative(1.0f))
                   .rounded(rems(0.25))
                   // One line per row: the list measures a row at its narrowest.
                   .whitespace_nowrap();
    row = editor_popover_row_hover(std::move(row), app);
    if (selected) row.bg(c.accent).text_color(c.accent_foreground);
    return row;
}

}  // namespace quenril::input
