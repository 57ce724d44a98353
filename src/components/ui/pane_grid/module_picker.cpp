/*
 * Fills an empty pane with the modules it can show, in a look that suits the pane's size.
 * `module_picker` gets a look and a column count from `module_picker_layout`, then builds a single
 * button with a dropdown, a grid of cards or a grid of tiles. Both grids come from `choice_rows`,
 * which calls back for the entries of `kModuleCatalogue`, and their cells share one frame, hover
 * style and press handler. In all three looks a choice ends in `on_pick` with the entry's key. No
 * state is kept, so a resized pane gets its new look on the next call.
 */
#include "src/components/ui/pane_grid/module_picker.hpp"

#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/theme/theme.hpp"

#include <fmt/format.h>

namespace orvane::ui {

namespace pui = platform::ui;

// Tests run from the roomiest look to the smallest and the first match wins, so their order
// matters. 600 by 400 gives cards in three columns, 400 by 520 cards in two, 600 by 300 tiles in
// three, 300 by 300 tiles in two and 200 by 600 tiles in one. 300 by 250 fits none of them and
// gets the button.
PickerLayout module_picker_layout(float w, float h) {
    const bool wide = h >= 340 && w >= 540;
    if (wide || (h >= 500 && w >= 380)) return {PickerLook::Cards, wide ? 3 : 2};
    if (w >= 400 && h >= 200) return {PickerLook::Tiles, 3};
    if (w >= 280 && h >= 290) return {PickerLook::Tiles, 2};
    if (w >= 180 && h >= 550) return {PickerLook::Tiles, 1};
    // Zero columns is valid for this look alone: `module_picker` returns the button before it
    // reaches `choice_rows`, which would never advance with a step of zero.
    return {PickerLook::Button, 0};
}

namespace {

// Starts from a blank icon because the catalogue names its pictures by path, not by `IconName`.
pui::AnyElement icon(std::string_view path, float size, pui::Hsla color) {
    return pui::into_any_element(
        quenril::Icon::blank().with_path(std::string(path)).with_size(quenril::ComponentSize::px(size)).with_text_color(color));
}

// A label on one line, cut with "…" where its box is narrower: a card or tile squeezed below the
// size its look was chosen for never breaks its words letter by letter.
pui::Div one_line(pui::Div label) { return std::move(label).min_w(pui::px(0)).whitespace_nowrap().overflow_hidden().truncate(); }

// A button's label that narrows with its box: its words wrap onto rows of their own where the
// line does not fit, and a word with no room even alone ends in "…". On one row they stand a
// space apart (0.6 em of the interface's monospaced face, at the button's 0.75 rem).
pui::Div button_label(std::string_view label) {
    auto words =
        pui::div().flex().flex_row().flex_wrap().justify_center().items_center().gap_x(pui::rems(0.45f)).min_w(pui::px(0));
    // Walks the label word by word. For "Select Module" the first space is at 6, giving "Select",
    // and `begin` moves to 7. The next search finds nothing, so `end` is clamped to the length 13,
    // giving "Module", and `begin` = 14 ends the loop.
    for (std::size_t begin = 0; begin < label.size();) {
        const std::size_t end = std::min(label.find(' ', begin), label.size());
        words.child(pui::div().min_w(pui::px(0)).truncate().line_height(pui::relative(1.0f)).child(
            std::string(label.substr(begin, end - begin))));
        begin = end + 1;
    }
    return words;
}

// One card or tile per choice, in rows of `columns`.
template <typename Cell>
pui::Div choice_rows(int columns, float gap, Cell cell) {
    // Rows share the height evenly, as they grow from a zero basis, and may shrink below their
    // content in a low pane. The width stops at 580 px, so a very wide pane does not stretch the
    // cells further.
    auto grid = pui::div()
                    .flex()
                    .flex_col()
                    .flex_grow(1)
                    .flex_shrink(1)
                    .flex_basis(pui::px(0))
                    .min_h(pui::px(0))
                    .gap(pui::px(gap))
                    .w(pui::full())
                    .max_w(pui::px(580));
    // `columns` must be positive. With three columns and seven entries, rows would start at 0, 3
    // and 6.
    for (std::size_t first = 0; first < kModuleCatalogue.size(); first += static_cast<std::size_t>(columns)) {
        auto row = pui::div()
                       .flex()
                       .flex_row()
                       .flex_grow(1)
                       .flex_shrink(1)
                       .flex_basis(pui::px(0))
                       .min_h(pui::px(0))
                       .gap(pui::px(gap))
                       .w(pui::full());
        // The bound stops a last row that is not full at the end of the catalogue. No filler is
        // added, so its cells grow to share the whole row.
        for (std::size_t i = first; i < std::min(first + columns, kModuleCatalogue.size()); ++i)
            row.child(cell(kModuleCatalogue[i]));
        grid.child(std::move(row));
    }
    return grid;
}

}  // namespace

// `pane_id` goes into the element ids, which keeps the pickers of several empty panes apart. The
// sizes are the pane's, in pixels, and affect the choice of look only.
pui::AnyElement module_picker(const std::string& pane_id, float width, float height, ModulePickHandler on_pick,
                              const pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    const auto layout = module_picker_layout(width, height);
    // Makes the handler for one choice. It copies `on_pick`, because the handler runs after this
    // function has returned, but holds the key as a view, so the key's characters must outlive the
    // element, as the catalogue's do.
    auto press = [&](std::string_view key) {
        return [on_pick, key](const pui::MouseDownEvent&, pui::Window& window, pui::App& app) { on_pick(key, window, app); };
    };

    // Has to return before the grids are built, since this look comes with a column count of zero.
    if (layout.look == PickerLook::Button) {
        return pui::into_any_element(
            pui::div()
                .size_full()
                .flex()
                .items_center()
                .justify_center()
                .p(pui::px(4))
                .overflow_hidden()
                .bg(c.background)
                .child(quenril::Button(fmt::format("mini-pick-btn-{}", pane_id))
                           .child(pui::into_any_element(button_label("Select Module")))
                           .variant(quenril::ButtonVariant::Kind::Ghost)
                           .size(quenril::ComponentSize::xsmall())
                           // Narrows with the pane, as tall as its label's rows.
                           .flex_shrink(1)
                           .min_w(pui::px(0))
                           .max_w(pui::full())
                           .h(pui::auto_length())
                           .min_h(pui::rems(1.5f))
                           .dropdown_menu(pui::Corner::TopLeft, [on_pick](quenril::menu::PopupMenu menu, pui::Window&,
                                                                          pui::Context<quenril::menu::PopupMenu>&) {
                               // Runs when the menu is built, which may be long after this call,
                               // so the builder and the items hold their own copies of `on_pick`.
                               // `item` consumes the menu and hands it back, hence the
                               // reassignment on each turn.
                               for (const auto& choice : kModuleCatalogue)
                                   menu = std::move(menu).item(
                                       quenril::menu::PopupMenuItem::item(std::string(choice.title))
                                           .on_click([on_pick, key = choice.key](const pui::ClickEvent&, pui::Window& window,
                                                                                 pui::App& app) { on_pick(key, window, app); }));
                               return menu;
                           })));
    }

    // The frame shared by cards and tiles. Zero basis with equal growth makes the cells of a row
    // equally wide whatever their labels, and zero minimums let them shrink with the pane.
    // `hover_bg` is the opacity of the muted background under the pointer, against 0.2 at rest.
    // The choice is made when the left button goes down, not on a completed click as in the
    // dropdown.
    auto cell_box = [&](std::string id, std::string_view key, float hover_bg) {
        return pui::div()
            .id(std::move(id))
            .flex_grow(1)
            .flex_shrink(1)
            .flex_basis(pui::px(0))
            .h(pui::full())
            .min_w(pui::px(0))
            .min_h(pui::px(0))
            .flex()
            .flex_row()
            .items_center()
            .border_1()
            .border_color(c.border)
            .bg(c.muted.opacity(0.2f))
            .cursor_pointer()
            .hover(pui::StyleRefinement{}.border_color(c.primary).bg(c.muted.opacity(hover_bg)))
            .on_mouse_down(pui::MouseButton::Left, press(key));
    };

    if (layout.look == PickerLook::Cards) {
        // Does not shrink, so in a low pane the cards below give up height first. The lines are
        // capped at the pane's width, which is what makes `one_line` cut them with "…".
        auto header = pui::div()
                          .flex()
                          .flex_col()
                          .items_center()
                          .flex_shrink(0)
                          .gap(pui::px(2))
                          .mb(pui::px(8))
                          .max_w(pui::full())
                          .child(one_line(pui::div())
                                     .max_w(pui::full())
                                     .pl(pui::px(6))
                                     .pr(pui::px(6))
                                     .pt(pui::px(1.5f))
                                     .pb(pui::px(1.5f))
                                     .bg(c.primary.opacity(0.12f))
                                     .text_size(pui::px(9.5f))
                                     .font_weight(700)
                                     .text_color(c.primary)
                                     .child("EMPTY WORKSPACE PANE"))
                          .child(one_line(pui::div())
                                     .max_w(pui::full())
                                     .text_size(pui::rems(0.875f))
                                     .font_weight(500)
                                     .text_color(c.foreground)
                                     .child("Select a module to display"));
        // The icon's square keeps its 32 px while the text column may shrink to nothing, so a
        // narrow card shortens its title and description, not its icon.
        auto cards = choice_rows(layout.columns, 6, [&](const ModuleChoice& m) {
            return cell_box(fmt::format("placeholder-card-{}-{}", pane_id, m.key), m.key, 0.55f)
                .gap(pui::px(10))
                .p(pui::px(8))
                .child(pui::div()
                           .flex_shrink(0)
                           .size(pui::px(32))
                           .bg(c.primary.opacity(0.12f))
                           .flex()
                           .items_center()
                           .justify_center()
                           .child(icon(m.icon, 16, c.primary)))
                .child(pui::div()
                           .flex()
                           .flex_col()
                           .min_w(pui::px(0))
                           .gap(pui::px(1))
                           .child(one_line(pui::div())
                                      .text_size(pui::rems(0.75f))
                                      .font_weight(600)
                                      .text_color(c.foreground)
                                      .child(std::string(m.title)))
                           .child(one_line(pui::div())
                                      .text_size(pui::px(10))
                                      .text_color(c.muted_foreground)
                                      .child(std::string(m.description))));
        });
        // The grid grows into the height the header leaves; once it reaches its maximum width,
        // `items_center` keeps it in the middle of the pane.
        return pui::into_any_element(pui::div()
                                         .size_full()
                                         .flex()
                                         .flex_col()
                                         .items_center()
                                         .justify_center()
                                         .p(pui::px(8))
                                         .bg(c.background)
                                         .child(std::move(header))
                                         .child(std::move(cards)));
    }

    // Tiles leave out the description and the icon's square and use smaller gaps, so that a choice
    // fits in one line of text. The id prefix differs from the cards', so a cell has another id
    // after the look changes.
    auto tiles = choice_rows(layout.columns, 3, [&](const ModuleChoice& m) {
        return cell_box(fmt::format("compact-pick-{}-{}", pane_id, m.key), m.key, 0.5f)
            .gap(pui::px(6))
            .pl(pui::px(6))
            .pr(pui::px(6))
            .pt(pui::px(4))
            .pb(pui::px(4))
            .child(icon(m.icon, 13, c.primary))
            .child(one_line(pui::div())
                       .text_size(pui::px(11))
                       .font_weight(500)
                       .text_color(c.foreground)
                       .child(std::string(m.title)));
    });
    // As with the cards, the caption keeps its height and the tiles take the rest.
    return pui::into_any_element(pui::div()
                                     .size_full()
                                     .flex()
                                     .flex_col()
                                     .items_center()
                                     .justify_center()
                                     .p(pui::px(6))
                                     .bg(c.background)
                                     .child(one_line(pui::div())
                                                .max_w(pui::full())
                                                .flex_shrink(0)
                                                .text_size(pui::px(10.5f))
                                                .font_weight(500)
                                                .text_color(c.muted_foreground)
                                                .mb(pui::px(4))
                                                .child("Select Module"))
                                     .child(std::move(tiles)));
}

}  // namespace orvane::ui
