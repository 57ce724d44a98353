/*
 * Builds, filters, draws and drives popup menus whose rows live in one vector, menu_items. A row
 * is known by its position there: the selection, the open accordion sections and the section
 * search boxes are all keyed by it, while drawn() works out what shows at the moment. Keys and
 * mouse set selected_index, and confirm and dismiss act on it. A submenu is a child PopupMenu
 * owned by its row, with a weak link back to the parent that focus and dismissal follow upwards.
 * Rendering uses the bounds recorded at an earlier layout to decide which way submenus open.
 */
#include "quenril/src/menu/popup_menu.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "platform/text/unicode.hpp"

#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/kbd.hpp"
#include "quenril/src/menu/menu_item.hpp"
#include "quenril/src/scroll/scrollable.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::menu {

namespace pui = platform::ui;
using pui::px;
using pui::rems;
using Kind = PopupMenuItem::Kind;

namespace {

// A row's label: one line, ended with "…" where the menu is narrower than the text, so that a long
// label never runs on over what lies beside the menu.
pui::Div truncated(const std::string& label) { return pui::div().min_w(px(0)).truncate().child(label); }

}  // namespace

// ---- rows ---------------------------------------------------------------------------------------

PopupMenuItem PopupMenuItem::section(std::string label) {
    PopupMenuItem row;
    row.kind = Kind::Label;
    row.label = std::move(label);
    return row;
}

PopupMenuItem PopupMenuItem::item(std::string label) {
    PopupMenuItem row;
    row.kind = Kind::Item;
    row.label = std::move(label);
    return row;
}

PopupMenuItem PopupMenuItem::element_item(RenderRow render) {
    PopupMenuItem row;
    row.kind = Kind::ElementItem;
    row.render = std::move(render);
    return row;
}

PopupMenuItem PopupMenuItem::with_icon(Icon icon) && {
    // Separators and section labels ignore an icon without any error.
    if (kind == Kind::Item || kind == Kind::ElementItem || kind == Kind::Submenu) this->icon = std::move(icon);
    return std::move(*this);
}

PopupMenuItem PopupMenuItem::on_click(ClickHandler f) && {
    // Submenu rows ignore a handler too, since they open a menu instead. The handler is shared so
    // that confirm can hold a reference of its own while it runs.
    if (kind == Kind::Item || kind == Kind::ElementItem) handler = std::make_shared<ClickHandler>(std::move(f));
    return std::move(*this);
}

PopupMenuItem PopupMenuItem::with_action(std::unique_ptr<pui::Action> a) && {
    if (kind == Kind::Item || kind == Kind::ElementItem) action = std::move(a);
    return std::move(*this);
}

PopupMenuItem PopupMenuItem::with_checked(bool on) && {
    // Stored for any kind of row, though only item and element rows draw the tick.
    checked = on;
    return std::move(*this);
}

PopupMenuItem PopupMenuItem::with_disabled(bool on) && {
    disabled = on;
    return std::move(*this);
}

PopupMenuItem PopupMenuItem::as_link() && {
    is_link = true;
    return std::move(*this);
}

// This says nothing about visibility. The key handlers also ask drawn_rows(), because a selectable
// row may sit in a closed section or be filtered out by a search.
bool PopupMenuItem::is_selectable() const {
    return (kind == Kind::Item || kind == Kind::ElementItem || kind == Kind::Submenu) && !disabled;
}

// ---- building -----------------------------------------------------------------------------------

pui::Entity<PopupMenu> PopupMenu::build(pui::Window& window, pui::App& app, const std::shared_ptr<MenuBuilder>& builder) {
    // The builder receives an empty menu and returns it filled; a null builder leaves it empty.
    // Search boxes are made last because they are keyed by row position and need the finished
    // list.
    return app.new_entity<PopupMenu>([&](pui::Context<PopupMenu>& cx) {
        PopupMenu menu;
        if (builder) menu = (*builder)(std::move(menu), window, cx);
        return std::move(menu).build_section_searches(window, cx);
    });
}

void PopupMenu::push_separator() {
    // Drops a separator that would come first or directly follow another. One at the end is
    // accepted, since rows may still be added after it, and drawn() hides it if none are.
    if (menu_items.empty() || menu_items.back().kind == Kind::Separator) return;
    menu_items.push_back(PopupMenuItem::separator());
}

PopupMenu PopupMenu::separator() && {
    push_separator();
    return std::move(*this);
}

void PopupMenu::push_item(std::string label, std::optional<Icon> icon, std::unique_ptr<pui::Action> action, bool disabled) {
    auto row = PopupMenuItem::item(std::move(label)).with_action(std::move(action)).with_disabled(disabled);
    // Assigned directly because with_icon takes an icon and not an optional one.
    row.icon = std::move(icon);
    menu_items.push_back(std::move(row));
}

PopupMenu PopupMenu::item(PopupMenuItem row) && {
    menu_items.push_back(std::move(row));
    return std::move(*this);
}

PopupMenu PopupMenu::submenu(std::string label, std::optional<Icon> icon, pui::Window& window, pui::Context<PopupMenu>& cx,
                             const std::shared_ptr<MenuBuilder>& builder) && {
    // The submenu is built together with its parent, not when it is first shown, so its builder
    // runs even if the row is never reached.
    auto child = build(window, cx.app(), builder);
    // The link upwards is weak because the parent already owns the child through its row; two
    // strong links would keep both menus alive for good.
    child.update(cx.app(), [parent = cx.weak_entity()](PopupMenu& m, pui::Context<PopupMenu>&) { m.parent_menu = parent; });
    PopupMenuItem row;
    row.kind = Kind::Submenu;
    row.label = std::move(label);
    row.icon = std::move(icon);
    row.menu = std::move(child);
    menu_items.push_back(std::move(row));
    return std::move(*this);
}

// Makes the search boxes of an accordion, keyed by the position of their section label. A label
// that already has a box keeps it, so a second call after appending rows is harmless. Inserting
// rows ahead of a label would break the match between key and label.
PopupMenu PopupMenu::build_section_searches(pui::Window& window, pui::Context<PopupMenu>& cx) && {
    if (!accordion || !searchable) return std::move(*this);
    for (std::size_t label = 0; label < menu_items.size(); ++label) {
        if (menu_items[label].kind != Kind::Label || section_searches.contains(label)) continue;
        bool choosable = false;
        // Looks at the rows up to the next label. A section with only separators and disabled rows
        // gets no box, as there is nothing in it to choose.
        for (std::size_t i = label + 1; i < menu_items.size() && menu_items[i].kind != Kind::Label; ++i)
            choosable = choosable || (menu_items[i].kind != Kind::Separator && !menu_items[i].disabled);
        if (!choosable) continue;
        auto box = cx.new_entity<input::InputState>([&](input::InputState::Cx& icx) {
            return input::InputState(window, icx).placeholder_text(fmt::format("Search {}...", menu_items[label].label));
        });
        // A change of text only asks for a redraw. drawn() reads the query from the box itself, so
        // there is no second copy to keep in step.
        subscriptions.push_back(
            cx.subscribe_in<input::InputEvent>(window, box,
                                               [](PopupMenu&, const pui::Entity<input::InputState>&, const input::InputEvent& e,
                                                  pui::Window&, pui::Context<PopupMenu>& cx) {
                                                   if (e.kind == input::InputEvent::Kind::Change) cx.notify();
                                               }));
        section_searches.emplace(label, std::move(box));
    }
    return std::move(*this);
}

// ---- sections -----------------------------------------------------------------------------------

std::vector<DrawnRow> PopupMenu::drawn(const pui::App& app) const {
    // Walks the rows once and lists what to draw, in order. Take an accordion with label 0, "Red"
    // 1, "Blue" 2, label 3 and "Tall" 4, where section 0 is open and its box holds "re": the
    // result is row 0, the search of 0, row 1 and row 3. Row 2 fails the query and row 4 is in a
    // closed section.
    std::vector<DrawnRow> out;
    out.reserve(menu_items.size());
    std::optional<std::size_t> section;
    bool open = true;
    bool searched = false;  // the open section shows a search box
    bool any_drawn = false;
    std::string query;
    // Runs when the next label begins and once more after the loop, so the last section is covered
    // too. It needs any_drawn because the label and its search box are in the output even when no
    // row matched.
    auto end_section = [&] {
        if (searched && !query.empty() && !any_drawn) out.push_back({DrawnRow::Kind::NoMatch, *section});
    };
    for (std::size_t i = 0; i < menu_items.size(); ++i) {
        const auto& row = menu_items[i];
        if (row.kind == Kind::Label) {
            end_section();
            section = i;
            // Outside accordion mode every section counts as open.
            open = !accordion || open_sections.contains(i);
            searched = false;
            any_drawn = false;
            query.clear();
            out.push_back({DrawnRow::Kind::Row, i});
            if (const auto box = section_searches.find(i); accordion && searchable && open && box != section_searches.end()) {
                out.push_back({DrawnRow::Kind::Search, i});
                // Trimmed and lower-cased for comparison with lower-cased labels: " RE " finds
                // "Red", and a box holding only spaces filters nothing.
                query = platform::text::to_lower(platform::text::trim(box->second.read(app).value()));
                searched = true;
            }
            continue;
        }
        // A separator that ends the list has nothing below it to set apart.
        if (row.kind == Kind::Separator && i + 1 == menu_items.size()) continue;
        // Rows ahead of the first label belong to no section, so they show whatever is open or
        // typed.
        if (accordion && section) {
            if (!open) continue;
            if (!query.empty()) {
                // Separators are left out while a query is active. If one were drawn it would also
                // set any_drawn and suppress the "No matching options" line.
                if (row.kind == Kind::Separator) continue;
                // An element row has no label to compare, so it passes any query and counts as a
                // match.
                const bool by_label = row.kind == Kind::Item || row.kind == Kind::Submenu;
                if (by_label && platform::text::to_lower(row.label).find(query) == std::string::npos) continue;
            }
        }
        out.push_back({DrawnRow::Kind::Row, i});
        any_drawn = true;
    }
    end_section();
    return out;
}

std::vector<bool> PopupMenu::drawn_rows(const pui::App& app) const {
    // Gives one flag per entry of menu_items, so callers can index it by row position. Search
    // boxes and no-match lines are skipped, since their index is that of their section label.
    std::vector<bool> shown(menu_items.size(), false);
    for (const auto& d : drawn(app))
        if (d.kind == DrawnRow::Kind::Row) shown[d.index] = true;
    return shown;
}

void PopupMenu::toggle_section(std::size_t label_row, pui::Window& window, pui::Context<PopupMenu>& cx) {
    if (open_sections.contains(label_row)) {
        open_sections.erase(label_row);
        cx.notify();
        return;
    }
    // Clearing before inserting keeps at most one section open.
    open_sections.clear();
    open_sections.insert(label_row);
    // Focus moves to the section's search box after this update has ended, so that typing filters
    // at once. A section without a box leaves the focus alone.
    if (const auto box = section_searches.find(label_row); searchable && box != section_searches.end())
        window.defer([box = box->second](pui::Window& w, pui::App& app) { w.focus(box.read(app).focus_handle_ref()); });
    cx.notify();
}

// ---- keys, mouse and dismissal ------------------------------------------------------------------

void PopupMenu::select(std::size_t row, pui::Context<PopupMenu>& cx) {
    selected_index = row;
    // The item list's children are the drawn rows only.
    // The item list's children are the drawn rows and the search rows among them.
    const auto children = drawn(cx.app());
    // Translates a row position into a child position of the list; the two differ once a row is
    // hidden or a search box is drawn. With label 0, items 1 and 2 and label 3, section 0 open
    // with an empty search box, row 3 is child 4. For a hidden row the next drawn one is used.
    const auto at = std::find_if(children.begin(), children.end(),
                                 [row](const DrawnRow& d) { return d.kind == DrawnRow::Kind::Row && d.index >= row; });
    scroll_handle.scroll_to_item(static_cast<std::size_t>(at - children.begin()));
    cx.notify();
}

void PopupMenu::select_next(pui::Window&, pui::Context<PopupMenu>& cx) {
    // A submenu is drawn inside its parent's row, so a key left to propagate could move the
    // parent's selection as well.
    cx.stop_propagation();
    if (!selected_index) return select(0, cx);
    // Worked out afresh at each key press, as a search or a toggled section may have changed what
    // is drawn since the last one.
    const auto drawn = drawn_rows(cx.app());
    for (std::size_t i = *selected_index + 1; i < menu_items.size(); ++i)
        if (menu_items[i].is_selectable() && drawn[i]) return select(i, cx);
    if (*selected_index != 0) select(0, cx);
}

void PopupMenu::select_prev(pui::Window&, pui::Context<PopupMenu>& cx) {
    cx.stop_propagation();
    const auto drawn = drawn_rows(cx.app());
    auto usable = [&](std::size_t i) { return menu_items[i].is_selectable() && drawn[i]; };
    std::optional<std::size_t> target;
    // Searches upwards from just above the selection. The min keeps the index inside the list if
    // the selection lies beyond its end.
    if (selected_index)
        for (std::size_t i = std::min(*selected_index, menu_items.size()); i-- > 0;)
            if (usable(i)) {
                target = i;
                break;
            }
    // Nothing usable lies above, so the search starts again from the bottom. With five usable rows
    // and row 0 selected, the first loop checks nothing and this one lands on row 4.
    if (!target) {
        target = 0;
        for (std::size_t i = menu_items.size(); i-- > 0;)
            if (usable(i)) {
                target = i;
                break;
            }
    }
    // Landing on the row already selected needs neither scrolling nor a redraw.
    if (target != selected_index) select(*target, cx);
}

// What Left does depends on the side submenus open to: towards that side it enters the selected
// row's submenu, away from it it clears the submenu's selection. Focus goes back to the parent
// when the parent lies on the right-hand side of this key's path, that is, when parent_side is
// false. The result is true if a submenu row was handled or a living parent exists; on false the
// caller lets the key propagate.
bool PopupMenu::move_left(pui::Window& window, pui::Context<PopupMenu>& cx) {
    const bool handled = submenu_anchor.opens_left() ? open_submenu(window, cx) : clear_submenu_selection(cx.app());
    if (!parent_side(cx.app())) focus_parent(window, cx.app());
    const bool has_parent = parent_menu && parent_menu->upgrade();
    return has_parent || handled;
}

bool PopupMenu::move_right(pui::Window& window, pui::Context<PopupMenu>& cx) {
    // The mirror of move_left, with both side tests reversed.
    const bool handled = submenu_anchor.opens_left() ? clear_submenu_selection(cx.app()) : open_submenu(window, cx);
    if (parent_side(cx.app())) focus_parent(window, cx.app());
    const bool has_parent = parent_menu && parent_menu->upgrade();
    return has_parent || handled;
}

bool PopupMenu::open_submenu(pui::Window& window, pui::Context<PopupMenu>& cx) {
    if (!selected_index || *selected_index >= menu_items.size()) return false;
    const auto& row = menu_items[*selected_index];
    if (row.kind != Kind::Submenu || !row.menu) return false;
    // The child takes the focus, so the next keys go to it. This menu's own selection stays,
    // because render_item draws a submenu only while its row is selected.
    row.menu->update(cx.app(), [&](PopupMenu& child, pui::Context<PopupMenu>& ccx) {
        if (child.selected_index != 0) child.select(0, ccx);
        child.focus_handle.focus(window);
    });
    cx.notify();
    return true;
}

bool PopupMenu::clear_submenu_selection(pui::App& app) {
    if (!selected_index || *selected_index >= menu_items.size()) return false;
    const auto& row = menu_items[*selected_index];
    if (row.kind != Kind::Submenu || !row.menu) return false;
    // Only the highlight inside the submenu goes. The row here stays selected, so the submenu
    // remains on show.
    row.menu->update(app, [](PopupMenu& child, pui::Context<PopupMenu>& ccx) {
        child.selected_index.reset();
        ccx.notify();
    });
    return true;
}

void PopupMenu::focus_parent(pui::Window& window, pui::App& app) {
    if (!parent_menu) return;
    auto parent = parent_menu->upgrade();
    if (!parent) return;
    // Clearing the selection also takes down any submenu opened from this menu. The parent's
    // selection is kept, so this menu itself stays visible beside it.
    selected_index.reset();
    parent->update(app, [&](PopupMenu& p, pui::Context<PopupMenu>& pcx) {
        p.focus_handle.focus(window);
        pcx.notify();
    });
}

// True when the parent opens its submenus to the left, which makes Right the key that leads back
// to it. A menu without a living parent gives false.
bool PopupMenu::parent_side(const pui::App& app) const {
    if (!parent_menu) return false;
    auto parent = parent_menu->upgrade();
    return parent && parent->read(app).submenu_anchor.opens_left();
}

// Runs the selected row and then closes the menu. Submenu rows, labels, separators, disabled rows
// and a missing selection do nothing and leave it open. An enabled row with neither handler nor
// action still closes it.
void PopupMenu::confirm(pui::Window& window, pui::Context<PopupMenu>& cx) {
    if (!selected_index || *selected_index >= menu_items.size()) return;
    const auto& row = menu_items[*selected_index];
    if ((row.kind != Kind::Item && row.kind != Kind::ElementItem) || row.disabled) return;
    // A handler takes precedence, and an action on the same row is then not dispatched. The
    // handler gets a default ClickEvent even after a mouse click, so it cannot read a position or
    // a button from it.
    if (row.handler) {
        auto handler = row.handler;  // the handler may outlive this update's view of the row
        (*handler)(pui::ClickEvent{}, window, cx.app());
    } else if (row.action) {
        // Focus goes back first, so that the action is dispatched from the element the menu serves
        // and not from the menu.
        if (action_context) action_context->focus(window);
        window.dispatch_action(row.action->boxed_clone());
    }
    dismiss(window, cx);
}

void PopupMenu::dismiss(pui::Window& window, pui::Context<PopupMenu>& cx) {
    // A menu whose selected row is a submenu does not close. A press inside the open submenu may
    // count as outside this menu, and without this test it would close the parent before the
    // submenu's row could act.
    if (selected_index && *selected_index < menu_items.size() && menu_items[*selected_index].kind == Kind::Submenu) return;
    // Owners listen for this event to take the menu off the screen; the menu does not remove
    // itself.
    cx.emit(ClosedEvent{});
    if (action_context) action_context->focus(window);
    if (!parent_menu) return;
    if (auto parent = parent_menu->upgrade())
        parent->update(cx.app(), [&](PopupMenu& p, pui::Context<PopupMenu>& pcx) {
            // This has to come before p.dismiss: the parent's selected row is the submenu being
            // closed, and dismiss would return at once. Each parent repeats the step for its own,
            // so the whole chain closes.
            p.selected_index.reset();
            p.dismiss(window, pcx);
        });
}

void PopupMenu::hover_row(std::size_t row, bool is_submenu, bool entered, pui::Context<PopupMenu>& cx) {
    // Leaving a submenu row keeps it selected, so the submenu stays open while the pointer travels
    // into it. Leaving another row clears the selection only if it is still that row's, since the
    // next row may already have taken it.
    if (entered) selected_index = row;
    else if (!is_submenu && selected_index == row) selected_index.reset();
    cx.notify();
}

void PopupMenu::press_outside(pui::Point<pui::Pixels> position, pui::Window& window, pui::Context<PopupMenu>& cx) {
    // A press on the parent is the parent's to handle, for example on another of its rows, so it
    // does not close the chain. Only the direct parent's bounds are checked.
    if (parent_menu)
        if (auto parent = parent_menu->upgrade(); parent && parent->read(cx.app()).bounds.contains_inclusive(position)) return;
    dismiss(window, cx);
}

// ---- rendering ----------------------------------------------------------------------------------

struct RowOptions {
    // The theme's radius capped at 8 px, and halved for small rows: a theme radius of 12 gives 8,
    // or 4 in a small menu.
    pui::Pixels radius;
    bool icon_column = false;
    CheckSide check_side = CheckSide::Left;
};

pui::AnyElement PopupMenu::render(pui::Window& window, pui::Context<PopupMenu>& cx) {
    const auto& theme = Theme::global(cx.app());
    const auto& c = theme.colors;
    const pui::Size<pui::Pixels> viewport = window.viewport_size();

    const pui::Pixels width_limit = max_width.value_or(px(500));
    // Tests the width limit and not the measured width. With a limit of 500 in a viewport 1200
    // wide, a menu at x 600 ends at 1100 and opens submenus to the right; at x 800 it would reach
    // 1300, so they open to the left.
    const bool left = bounds.origin.x + width_limit > viewport.width;
    const bool up = bounds.origin.y + bounds.size.height > viewport.height;
    // This is the submenu's own corner that is held at the row: TopLeft lets it grow right and
    // down, BottomRight left and up.
    submenu_anchor.corner =
        left ? (up ? pui::Corner::BottomRight : pui::Corner::TopRight) : (up ? pui::Corner::BottomLeft : pui::Corner::TopLeft);
    // Counted from the row's left edge. A menu 240 px wide places a right-hand submenu 232 px
    // along; a left-hand one ends 16 px before the edge.
    submenu_anchor.offset = left ? px(-16) : bounds.size.width - px(8);
    // Without a set maximum this is half the viewport, up to 450 px: 400 for a height of 800, but
    // 450 for 1000.
    const pui::Pixels height_limit = max_height.value_or(std::min(viewport.height * 0.5f, px(450)));

    RowOptions options{px(std::min(theme.radius, 8.0f)), false, check_side};
    // One icon or left-hand tick makes all rows reserve the icon column, so their texts line up.
    // Hidden rows count as well, which keeps the texts from shifting when a section opens or a
    // search narrows the list.
    for (const auto& row : menu_items) {
        const bool has_icon = row.icon && row.kind != Kind::Separator && row.kind != Kind::Label;
        const bool left_check =
            check_side == CheckSide::Left && row.checked && (row.kind == Kind::Item || row.kind == Kind::ElementItem);
        options.icon_column = options.icon_column || has_icon || left_check;
    }

    // The list widens to its longest row and keeps the widest it has been drawn since the menu
    // opened: a search that hides the longest row, or a section closed, would otherwise narrow it
    // under the pointer, and a menu held at its right edge would move every row and its search box
    // sideways at each key typed.
    const pui::Pixels least_width = min_width.value_or(px(window.rem_size().value * (searchable ? 16.0f : 8.0f)));
    // The floor is capped at width_limit, so the minimum cannot exceed the maximum. With a 16 px
    // rem it starts at 256 px for a searchable menu and 128 px otherwise; one already drawn 300 px
    // wide stays at 300.
    auto list = pui::div()
                    .id("items")
                    .flex()
                    .flex_col()
                    .p(rems(0.25))
                    .gap_y(rems(0.125))
                    .min_w(std::min(std::max(least_width, bounds.size.width), width_limit))
                    .max_w(width_limit);
    // select scrolls through this same handle, so each entry of drawn() must become exactly one
    // child of the list, in the same order.
    if (scrollable) list.max_h(height_limit).overflow_y_scroll().track_scroll(scroll_handle);
    for (const auto& d : drawn(cx.app())) {
        switch (d.kind) {
            case DrawnRow::Kind::Row: list.child(render_item(d.index, options, window, cx)); break;
            case DrawnRow::Kind::Search:
                list.child(pui::div()
                               .id(fmt::format("accordion-search-wrap-{}", d.index))
                               .p_x(rems(0.25))
                               .p_y(rems(0.125))
                               .child(input::Input(section_searches.at(d.index))
                                          .size(ComponentSize::xsmall())
                                          .prefix(pui::into_any_element(Icon::from_name(IconName::Search)
                                                                            .with_size(ComponentSize::xsmall())
                                                                            .with_text_color(c.muted_foreground)))
                                          .cleanable(true)));
                break;
            case DrawnRow::Kind::NoMatch:
                list.child(pui::div()
                               .p_x(rems(0.75))
                               .p_y(rems(0.25))
                               .text_size(rems(0.75))
                               .text_color(c.muted_foreground)
                               .child("No matching options"));
                break;
        }
    }
    // An invisible layer that records the area the menu was given. The bounds are stored without
    // asking for a redraw, so they serve the next render and later presses. It is added after the
    // rows so that their child positions still match drawn().
    list.child(pui::canvas(
                   [weak = cx.weak_entity()](pui::Bounds<pui::Pixels> b, pui::Window&, pui::App& app) {
                       (void)weak.update(app, [&](PopupMenu& m, pui::Context<PopupMenu>&) { m.bounds = b; });
                   },
                   [](pui::Bounds<pui::Pixels>, pui::Window&, pui::App&) {})
                   .absolute()
                   .top(px(0))
                   .left(px(0))
                   .size_full());

    auto root = pui::div()
                    .id("popup-menu")
                    .flex()
                    .flex_col()
                    .key_context("PopupMenu")
                    .track_focus(focus_handle)
                    .on_action<ui::SelectUp>(cx.listener([](PopupMenu& m, const ui::SelectUp&, pui::Window& w,
                                                            pui::Context<PopupMenu>& cx) { m.select_prev(w, cx); }))
                    .on_action<ui::SelectDown>(cx.listener([](PopupMenu& m, const ui::SelectDown&, pui::Window& w,
                                                              pui::Context<PopupMenu>& cx) { m.select_next(w, cx); }))
                    .on_action<ui::SelectLeft>(
                        cx.listener([](PopupMenu& m, const ui::SelectLeft&, pui::Window& w, pui::Context<PopupMenu>& cx) {
                            // A key that neither the menu nor a parent could use is passed on to
                            // whatever encloses the menu.
                            if (!m.move_left(w, cx)) cx.propagate();
                        }))
                    .on_action<ui::SelectRight>(
                        cx.listener([](PopupMenu& m, const ui::SelectRight&, pui::Window& w, pui::Context<PopupMenu>& cx) {
                            if (!m.move_right(w, cx)) cx.propagate();
                        }))
                    .on_action<ui::Confirm>(cx.listener(
                        [](PopupMenu& m, const ui::Confirm&, pui::Window& w, pui::Context<PopupMenu>& cx) { m.confirm(w, cx); }))
                    .on_action<ui::Cancel>(cx.listener(
                        [](PopupMenu& m, const ui::Cancel&, pui::Window& w, pui::Context<PopupMenu>& cx) { m.dismiss(w, cx); }))
                    .on_mouse_down_out(cx.listener([](PopupMenu& m, const pui::MouseDownEvent& e, pui::Window& w,
                                                      pui::Context<PopupMenu>& cx) { m.press_outside(e.position, w, cx); }))
                    .min_w(rems(20))
                    .bg(c.popover)
                    .text_color(c.popover_foreground)
                    .border_1()
                    .border_color(c.border)
                    .shadow(shadow_lg())
                    .rounded(px(theme.radius))
                    .relative()
                    .child(std::move(list));
    // The scrollbar is attached to the root, outside the element that scrolls, and follows the
    // list through the shared handle.
    if (scrollable) root = Scrollable::attach_scrollbar_layer(std::move(root), scroll_handle, ScrollAxes::Vertical);
    return pui::into_any_element(std::move(root));
}

// Looks for a key binding in the context the action will be dispatched from, then without one. An
// action with no binding draws nothing in its place.
pui::AnyElement PopupMenu::key_text(const pui::Action& action, pui::Window& window) const {
    std::optional<Kbd> kbd;
    if (action_context) kbd = Kbd::for_action_in(action, *action_context, window);
    if (!kbd) kbd = Kbd::for_action(action, std::nullopt, window);
    if (!kbd) return pui::into_any_element(pui::Empty{});
    kbd->framed = false;
    return pui::into_any_element(pui::div().whitespace_nowrap().child(std::move(*kbd)));
}

pui::AnyElement PopupMenu::render_item(std::size_t ix, const RowOptions& options, pui::Window& window,
                                       pui::Context<PopupMenu>& cx) {
    const auto& row = menu_items[ix];
    const auto& c = Theme::global(cx.app()).colors;
    const bool small = size == ComponentSize::small();
    const pui::Pixels h = px(small ? 20 : 26);
    const bool is_submenu = row.kind == Kind::Submenu;
    // The id comes from the position in menu_items and not from the drawn order, so a row keeps
    // its identity when a search hides rows above it.
    auto el = MenuItemElement(pui::ElementId(static_cast<std::uint64_t>(ix)), fmt::format("popup-menu-item-{}", ix))
                  .selected(selected_index == ix)
                  .on_hover([weak = cx.weak_entity(), ix, is_submenu](bool hovered, pui::Window&, pui::App& app) {
                      (void)weak.update(
                          app, [&](PopupMenu& m, pui::Context<PopupMenu>& cx) { m.hover_row(ix, is_submenu, hovered, cx); });
                  });
    // Rows keep their height in a list that scrolls instead of shrinking into it.
    el.flex_shrink(0.0f)
        .relative()
        .text_size(rems(0.875f))
        .p_y(px(0))
        .p_x(px(8))
        .rounded(small ? options.radius * 0.5f : options.radius)
        .items_center();
    // A click selects its row first because confirm acts on selected_index alone. Mouse and
    // keyboard thus share one path, with the same checks and the same closing.
    auto confirm_on_click = [&] {
        return [weak = cx.weak_entity(), ix](const pui::ClickEvent&, pui::Window& w, pui::App& app) {
            app.stop_propagation();
            w.prevent_default();
            (void)weak.update(app, [&](PopupMenu& m, pui::Context<PopupMenu>& cx) {
                m.selected_index = ix;
                m.confirm(w, cx);
            });
        };
    };
    // The icon is cloned because the row keeps its own for later frames. Submenu rows get no tick
    // here, only the icon or the blank column.
    auto slot = [&]() -> pui::AnyElement {
        auto icon = menu_check_icon(options.icon_column, row.checked && options.check_side == CheckSide::Left && !is_submenu,
                                    row.icon ? std::optional<Icon>(row.icon->clone()) : std::nullopt);
        return pui::into_any_element(std::move(icon));
    };
    // The right-hand tick is a separate child after the label, so it reserves no column in rows
    // that are not checked.
    auto right_check = [&]() -> std::optional<Icon> {
        if (!row.checked || options.check_side != CheckSide::Right || is_submenu) return std::nullopt;
        return Icon::from_name(IconName::Check).with_size(ComponentSize::xsmall());
    };

    switch (row.kind) {
        case Kind::Separator:
            el = std::move(el).disabled(true);
            el.p(px(0)).h(px(1)).m_y(rems(0.125)).m_x(rems(-0.25)).bg(c.border);
            return pui::into_any_element(std::move(el));
        case Kind::Label: {
            auto line = row_box().flex_1().cursor(pui::CursorStyle::Arrow).gap_x(rems(0.25));
            // A blank icon keeps the section label in line with the texts of the rows below it.
            if (options.icon_column) line.child(Icon::blank().with_size(ComponentSize::xsmall()));
            line.child(truncated(row.label).flex_1());
            if (accordion) {
                line.child(Icon::from_name(open_sections.contains(ix) ? IconName::ChevronUp : IconName::ChevronDown)
                               .with_size(ComponentSize::xsmall()));
                // The label opens or closes its section and does not go through confirm, so the
                // menu stays open.
                el = std::move(el).on_click([weak = cx.weak_entity(), ix](const pui::ClickEvent&, pui::Window& w, pui::App& app) {
                    (void)weak.update(app, [&](PopupMenu& m, pui::Context<PopupMenu>& cx) { m.toggle_section(ix, w, cx); });
                });
            } else {
                // A plain section label is only a heading: disabled, it gets no hover highlight
                // and no click.
                el = std::move(el).disabled(true);
            }
            el.cursor(pui::CursorStyle::Arrow);
            return pui::into_any_element(std::move(el).child(std::move(line)));
        }
        case Kind::Item: {
            el = std::move(el).disabled(row.disabled);
            if (!row.disabled) el = std::move(el).on_click(confirm_on_click());
            el.h(h).gap_x(rems(0.25));
            // The zero minimum width lets the label shrink and end in an ellipsis, where the text
            // would otherwise push the tick and key text out of the row.
            auto inner =
                pui::div().flex().flex_row().w_full().min_w(px(0)).gap_x(rems(0.75)).items_center().justify_between();
            // The link mark needs both the row's flag and the menu's external_link_icon setting.
            // The label then moves into a nested line with the mark, and is therefore not added
            // here.
            const bool link_icon = row.is_link && external_link_icon;
            if (!link_icon) inner.child(truncated(row.label));
            if (auto check = right_check()) inner.child(std::move(*check));
            if (link_icon)
                inner.child(pui::div()
                                .flex()
                                .flex_row()
                                .w_full()
                                .gap_x(rems(0.375))
                                .items_center()
                                .min_w(px(0))
                                .justify_between()
                                .child(truncated(row.label))
                                .child(Icon::from_name(IconName::ExternalLink)
                                           .with_size(ComponentSize::xsmall())
                                           .with_text_color(c.muted_foreground)));
            if (row.action) inner.child(key_text(*row.action, window));
            return pui::into_any_element(std::move(el).child(slot()).child(std::move(inner)));
        }
        case Kind::ElementItem: {
            el = std::move(el).disabled(row.disabled);
            if (!row.disabled) el = std::move(el).on_click(confirm_on_click());
            // A minimum height and not a fixed one, so custom content may make its row taller.
            auto line = row_box().flex_1().min_h(h).gap_x(rems(0.25)).child(slot());
            if (row.render) line.child(row.render(window, cx.app()));
            if (auto check = right_check()) line.child(pui::div().ml(rems(0.75)).child(std::move(*check)));
            return pui::into_any_element(std::move(el).child(std::move(line)));
        }
        case Kind::Submenu: {
            // No click handler is attached: the submenu appears once its row is selected, by
            // hovering or by the keys.
            el = std::move(el).disabled(row.disabled);
            el.items_start();
            auto line = row_box()
                            .size_full()
                            .min_h(h)
                            .gap_x(rems(0.25))
                            .child(slot())
                            .child(row_box()
                                       .flex_1()
                                       .min_w(px(0))
                                       .gap_x(rems(0.5))
                                       .justify_between()
                                       .child(truncated(row.label))
                                       .child(Icon::from_name(IconName::ChevronRight)));
            // The selection alone decides whether the submenu shows, so at most one is open per
            // menu and moving to another row takes it down.
            if (selected_index == ix && row.menu) {
                // A submenu that grows upwards is held at the row's bottom edge. One that grows
                // downwards starts at the top edge, raised by 0.25 rem, which is 4 px with a 16 px
                // rem.
                const bool bottom =
                    submenu_anchor.corner == pui::Corner::BottomLeft || submenu_anchor.corner == pui::Corner::BottomRight;
                // The holder blocks the mouse for what lies beneath, so rows covered by the
                // submenu are not hovered through it.
                auto holder = pui::div().id("submenu").occlude().child(*row.menu);
                auto placed =
                    pui::anchored()
                        .anchor(submenu_anchor.corner)
                        .offset({submenu_anchor.offset, bottom ? px(0) : px(0) - rems(0.25).to_pixels(window.rem_size())})
                        .snap_to_window_with_margin(px(4))
                        .child(std::move(holder));
                // At the row's own left edge: an absolute box starts inside the row's padding.
                auto at = pui::div().absolute().left(px(-8));
                if (bottom) at.bottom(px(0));
                else at.top(px(0));
                line.child(std::move(at).child(std::move(placed)));
            }
            return pui::into_any_element(std::move(el).child(std::move(line)));
        }
    }
    return pui::into_any_element(pui::Empty{});
}

}  // namespace quenril::menu
