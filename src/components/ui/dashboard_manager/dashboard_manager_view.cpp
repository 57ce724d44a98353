// The explorer's drawing and the handlers its elements carry: the header (filter, open folder, new
// file, workspace actions), the root row, the visible rows with their marks and menus, the inline
// rename field, the empty texts and the error banner. Every render rebuilds all of it from the
// state; rows are not virtualised (a workspace is hundreds of entries, not thousands of rows).
#include "src/components/ui/dashboard_manager/dashboard_manager.hpp"

#include "platform/text/unicode.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/menu/context_menu.hpp"
#include "quenril/src/menu/dropdown_menu.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/ui/dashboard_manager/explorer_menus.hpp"
#include "src/data/layout_workspace/workspace_files.hpp"

#include <fmt/format.h>

namespace orvane::ui {

namespace pui = platform::ui;
using data::WorkspaceEntryKind;
using pui::px;
using quenril::ComponentSize;
using quenril::Icon;
using quenril::IconName;
using quenril::input::InputEvent;
using quenril::input::InputState;

namespace {

// Text of spaces alone becomes empty, so it counts as no filter in one handler and as no new name
// in the other.
std::string trimmed(const InputState& input) { return std::string(platform::text::trim(input.value())); }

// Every menu wrapper is called "context-menu" and keeps its open state under its global id, so
// sibling wrappers would share one menu: each sits in a box of its own id.
pui::Div own_context_menu(std::string key, pui::Div area, quenril::menu::MenuBuilder builder) {
    // The box is returned as a `Div` so the caller can still set how it grows, as `render` does
    // for the empty area.
    return pui::div()
        .id(std::move(key))
        .w_full()
        .flex()
        .flex_col()
        .child(quenril::menu::context_menu(std::move(area), std::move(builder)));
}

}  // namespace

// ---- gestures, keys and inputs ------------------------------------------------------------------

void DashboardManager::on_folder_row_click(const std::string& path, pui::Window& window, Cx& cx) {
    // The focus goes to the handle the tree element tracks, so the arrow keys and Enter work right
    // after a click.
    focus(window);
    cancel_other_rename(path);
    selected = path;
    // `toggle_folder` saves the expansion and asks for the redraw, which also covers the selection
    // set above.
    toggle_folder(path, cx);
}

// A single click selects the entry and asks the owner to open it. `active` is not touched here;
// the row gets its active mark once `set_active` or another update changes that member.
void DashboardManager::on_entry_row_click(const std::string& path, bool is_layout, pui::Window& window, Cx& cx) {
    focus(window);
    cancel_other_rename(path);
    selected = path;
    cx.notify();
    cx.emit(DashboardManagerEvent::of(is_layout ? DashboardManagerEvent::Kind::OpenLayout : DashboardManagerEvent::Kind::OpenFile,
                                      path));
}

// Selects the row under the pointer without opening or folding it, so the highlight shows which
// entry the context menu belongs to and later keys act on the same one.
void DashboardManager::on_row_right_mouse_down(const std::string& path, pui::Window& window, Cx& cx) {
    focus(window);
    cancel_other_rename(path);
    selected = path;
    cx.notify();
}

// Unlike a click on an entry row, this ends a rename of any path, since folding the root takes the
// rows and the rename field with them. `root_expanded` lives in memory only and is not part of
// what `persist_expanded` writes.
void DashboardManager::on_root_row_click(pui::Window& window, Cx& cx) {
    focus(window);
    renaming.reset();
    drop_rename_input();
    root_expanded = !root_expanded;
    cx.notify();
}

void DashboardManager::on_key_down(const pui::KeyDownEvent& event, Cx& cx) {
    // The rename field sits inside the tree element that listens for keys. Without this return,
    // Delete or an arrow pressed while editing a name would also act on the selected entry.
    if (renaming) return;
    const std::string& key = event.keystroke.key;
    if (key == "up") move_selection(-1, cx);
    else if (key == "down") move_selection(1, cx);
    else if (key == "left") collapse_selected(cx);
    else if (key == "right") expand_selected(cx);
    else if (key == "enter") open_selected(cx);
    else if (key == "f2") rename_selected(cx);
    else if (key == "delete") request_delete_selected(cx);
    else return;
    // Runs after the operations above, as it looks up the new selection. The arrows can move the
    // selection to a row outside the visible part of the list; the other keys leave it where it
    // is.
    if (key == "up" || key == "down" || key == "left" || key == "right") scroll_to_selected();
    // Reached only for the keys handled above; any other key has already returned and carries on
    // to the elements further out.
    cx.stop_propagation();
}

void DashboardManager::on_filter_input_event(const InputEvent& event, Cx& cx) {
    if (event.kind != InputEvent::Kind::Change || !filter_input) return;
    std::string text = trimmed(filter_input->read(cx));
    // Compares the trimmed texts, so adding a space after "cpu" gives "cpu" again and causes no
    // redraw and no new filtering.
    if (text == filter) return;
    filter = std::move(text);
    cx.notify();
}

void DashboardManager::on_rename_input_event(const InputEvent& event, Cx& cx) {
    // Only Enter commits the name. Other events from the field leave the rename in progress.
    if (event.kind != InputEvent::Kind::PressEnter || !renaming || !rename_input) return;
    std::string text = trimmed(rename_input->read(cx));
    // Text and path are taken out first, because the next two lines discard the field and the path
    // it belonged to. Clearing `renaming` also keeps the next `ensure_inputs` from building a new
    // field.
    std::string path = std::move(*renaming);
    renaming.reset();
    drop_rename_input();
    // Enter on the name as shown is no rename: where a name is not valid text, the shown name
    // differs from the one on disk, and sending it would rename the entry to what it is shown as.
    if (!text.empty() && text != rename_start_text(path)) cx.emit(DashboardManagerEvent::rename(std::move(path), std::move(text)));
    // Redraws even when no request was sent, so the field gives way to the label after an empty or
    // unchanged name too.
    cx.notify();
}

// Used both to fill the field and to judge on Enter whether the name changed. Both sides must take
// the text from here, or an untouched name could be sent as a rename. A path missing from the
// entries stands for itself.
std::string DashboardManager::rename_start_text(const std::string& path) const {
    const data::WorkspaceEntry* entry = data::find_workspace_entry(entries, path);
    return entry ? entry->name : path;
}

// ---- render -------------------------------------------------------------------------------------

void DashboardManager::ensure_inputs(pui::Window& window, Cx& cx) {
    // The fields need a window, which the constructor does not get, so they are made during
    // rendering. The filter field is made once and kept, starting from the current `filter`.
    if (!filter_input) {
        filter_input = cx.new_entity<InputState>([&](InputState::Cx& icx) {
            return InputState(window, icx).placeholder_text("Filter layouts").default_value(filter);
        });
        filter_subscription_ =
            cx.subscribe<InputEvent>(*filter_input, [](DashboardManager& self, const auto&, const InputEvent& event, Cx& scx) {
                self.on_filter_input_event(event, scx);
            });
    }
    // `renaming` decides and the field follows: no rename means no field, and a rename without a
    // field gets one. Operations therefore only set or clear `renaming` and drop the old field;
    // they need no window.
    if (!renaming) {
        drop_rename_input();
    } else if (!rename_input) {
        const std::string text = rename_start_text(*renaming);
        rename_input =
            cx.new_entity<InputState>([&](InputState::Cx& icx) { return InputState(window, icx).default_value(text); });
        rename_subscription_ =
            cx.subscribe<InputEvent>(*rename_input, [](DashboardManager& self, const auto&, const InputEvent& event, Cx& scx) {
                self.on_rename_input_event(event, scx);
            });
    }
    // While a rename is in progress every render pulls the focus back to its field.
    if (rename_input) {
        const pui::FocusHandle& field = rename_input->read(cx).focus_handle;
        if (!field.is_focused(window)) field.focus(window);
    }
}

void DashboardManager::scroll_to_selected() {
    if (!selected) return;
    // The rows as the next render lists them.
    const auto listed = visible_rows();
    // The position found here is the list's item index, which works because `visible_rows` and
    // `collect_rows` are both meant to walk the tree in display order. A selection that is not
    // listed, such as one the filter hides, leaves the scroll position alone.
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (listed[i].path == *selected) return rows_scroll_.scroll_to_item(i, quenril::ScrollAlignment::Nearest);
}

// Walks depth first, each folder directly before its children: an open folder A holding x,
// followed by B, gives A at depth 0, x at depth 1 and B at depth 0. The rows store pointers into
// `shown`, so that vector must stay in place and unchanged for as long as they are used.
void DashboardManager::collect_rows(const std::vector<data::WorkspaceEntry>& shown, std::uint32_t depth, bool expand_all) {
    for (const auto& entry : shown) {
        const bool shown_open = entry.kind == WorkspaceEntryKind::Folder && (expand_all || expanded.contains(entry.path));
        rows_.push_back({&entry, depth, shown_open});
        if (shown_open) collect_rows(entry.children, depth + 1, expand_all);
    }
}

pui::AnyElement DashboardManager::render(pui::Window& window, Cx& cx) {
    // Has to come first: `header` dereferences `filter_input`, and `row` shows the rename field
    // only once it exists.
    ensure_inputs(window, cx);
    const auto& c = quenril::Theme::global(cx).colors;
    // The filtered copy is a member and not a local because `rows_` points into it, and the list's
    // builder reads those rows through the entity rather than from this call's locals.
    if (filter.empty()) filtered_.clear();
    else filtered_ = data::filter_workspace_entries(entries, filter);
    const auto& shown = filter.empty() ? entries : filtered_;
    // The old rows may point into the entries just replaced by filtering, so they are dropped
    // before new ones are collected.
    rows_.clear();
    if (root_expanded) collect_rows(shown, 0, !filter.empty());

    // The same element tracks `focus_handle` and listens for keys, which is what links the click
    // handlers' focus calls to `on_key_down`.
    auto tree = pui::div()
                    .id("layout-explorer-tree")
                    .flex_1()
                    .min_w(px(0))
                    .flex()
                    .flex_col()
                    .overflow_hidden()
                    .p_y(px(4))
                    .p_x(px(6))
                    .track_focus(focus_handle)
                    .on_key_down(cx.listener([](DashboardManager& self, const pui::KeyDownEvent& event, pui::Window&, Cx& kcx) {
                        self.on_key_down(event, kcx);
                    }))
                    .child(root_row(cx));
    if (!rows_.empty()) {
        // All rows have the same height, so the sizes depend on the row count alone and the shared
        // vector is reused while that count stays the same. The 24 px must match the height set in
        // `row`, or positions and scrolling would drift from what is drawn.
        if (!row_sizes_ || row_sizes_->size() != rows_.size())
            row_sizes_ =
                std::make_shared<const std::vector<pui::Size<pui::Pixels>>>(rows_.size(), pui::Size<pui::Pixels>{px(0), px(24)});
        // The builder holds the explorer weakly, so the list does not keep it alive; once the
        // explorer is gone it returns no elements.
        auto build = [self = cx.weak_entity()](std::pair<std::size_t, std::size_t> range, pui::Window&, pui::App& app) {
            std::vector<pui::AnyElement> out;
            const auto live = self.upgrade();
            if (!live) return out;
            const DashboardManager& explorer = live->read(app);
            // The range is half open: {10, 13} builds rows 10, 11 and 12. The second bound guards
            // against a range that reaches past the rows now held.
            for (std::size_t i = range.first; i < range.second && i < explorer.rows_.size(); ++i)
                out.push_back(explorer.row(explorer.rows_[i], self, app));
            return out;
        };
        // `min_h` of 0 lets this box shrink below the height of its content, so a long list
        // scrolls inside it instead of pushing the area below out of the pane.
        tree.child(pui::div().flex_1().min_h(px(0)).w_full().child(
            quenril::VirtualList("layout-explorer-rows", quenril::Axis::Vertical, row_sizes_, std::move(build))
                .track_scroll(rows_scroll_)));
    }
    // Tests the entries and not `rows_`: a folded root has no rows either, but its folder is not
    // empty and must not be described so.
    if (shown.empty()) {
        tree.child(pui::div()
                       .pt(px(8))
                       .pr(px(8))
                       .pb(px(8))
                       .pl(px(26))
                       .text_size(px(11))
                       .text_color(c.muted_foreground.opacity(0.85f))
                       .child(filter.empty() ? "This folder is empty. Right-click to create a layout." : "No matching layouts"));
    }
    // Below a list the area keeps its 32 px; without rows it fills the tree.
    auto empty_space =
        own_context_menu("layout-explorer-empty", pui::div().id("layout-explorer-empty-space").flex_1().min_h(px(32)),
                         explorer_workspace_menu(cx.weak_entity()));
    // With rows present the list takes the spare height. Without them, whether the tree is empty
    // or the root is folded, this area takes it, so a right-click anywhere below opens the
    // workspace menu.
    if (rows_.empty()) empty_space.flex_1();
    else empty_space.flex_none();
    tree.child(std::move(empty_space));

    auto outer = pui::div()
                     .id("layout-explorer")
                     .size_full()
                     .min_w(px(0))
                     .flex()
                     .flex_col()
                     .bg(c.sidebar)
                     .text_color(c.foreground)
                     .child(header(cx))
                     .child(std::move(tree));
    // `error_banner` dereferences `error`, so it may be called only while one is set.
    if (error) outer.child(error_banner(cx));
    return pui::into_any_element(std::move(outer));
}

// Needs `filter_input` to exist already. The three buttons differ in their route: the first emits
// its request directly, the second goes through the selection and the third opens a menu.
pui::AnyElement DashboardManager::header(Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    auto search =
        pui::div()
            .flex_1()
            .min_w(px(0))
            .h(px(24))
            .flex()
            .flex_row()
            .items_center()
            .gap(px(4))
            .pl(px(6))
            .rounded(px(5))
            .bg(c.foreground.opacity(0.05f))
            .border_1()
            .border_color(c.border.opacity(0.6f))
            .child(Icon::from_name(IconName::Search)
                       .with_size(ComponentSize::xsmall())
                       .with_text_color(c.muted_foreground.opacity(0.7f)))
            .child(
                pui::div()
                    .id("layout-explorer-filter")
                    .flex_1()
                    .min_w(px(0))
                    .h_full()
                    .child(quenril::input::Input(*filter_input).size(ComponentSize::xsmall()).appearance(false).cleanable(true)));
    // Gives the header's buttons one shared look; each caller adds its own click handler or menu
    // to the returned button.
    auto ghost = [](const char* id, IconName icon, const char* tip) {
        return quenril::Button(id)
            .icon(icon)
            .variant(quenril::ButtonVariant::Kind::Ghost)
            .size(ComponentSize::xsmall())
            .tooltip(tip);
    };
    return pui::into_any_element(
        pui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(px(4))
            .h(px(32))
            .p_x(px(6))
            .flex_none()
            .child(std::move(search))
            .child(ghost("explorer-open-folder", IconName::FolderOpen, "Open layouts folder")
                       .on_click(cx.listener([](DashboardManager&, const pui::ClickEvent&, pui::Window&, Cx& bcx) {
                           bcx.emit(DashboardManagerEvent::of(DashboardManagerEvent::Kind::OpenWorkspaceFolder));
                       })))
            .child(ghost("explorer-new-file", IconName::Plus, "New file")
                       .on_click(cx.listener([](DashboardManager& self, const pui::ClickEvent&, pui::Window&, Cx& bcx) {
                           // The selection decides the destination, so the new file lands in the
                           // selected folder or beside the selected entry.
                           self.new_file_at_selection(bcx);
                       })))
            .child(ghost("explorer-more", IconName::Ellipsis, "Workspace actions")
                       .dropdown_menu(pui::Corner::TopRight, explorer_workspace_menu(cx.weak_entity()))));
}

pui::AnyElement DashboardManager::root_row(Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    std::uint64_t layout_count = 0;
    // Adds up the top-level entries only, so the total relies on a folder's `layout_count`
    // covering what lies inside it: counts of 3, 0 and 1 show as 4. It reads `entries` and not the
    // filtered copy, so typing a filter does not change the number.
    for (const auto& entry : entries) layout_count += entry.layout_count;
    auto row = pui::div()
                   .id("workspace-root-row")
                   .h(px(26))
                   .w_full()
                   .min_w(px(0))
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(px(8))
                   .p_x(px(6))
                   .rounded(px(4))
                   .cursor_pointer()
                   .hover(pui::StyleRefinement{}.bg(c.foreground.opacity(0.05f)))
                   .on_click(cx.listener([](DashboardManager& self, const pui::ClickEvent&, pui::Window& window, Cx& rcx) {
                       self.on_root_row_click(window, rcx);
                   }))
                   .child(Icon::from_name(root_expanded ? IconName::FolderOpen : IconName::FolderClosed)
                              .with_size(ComponentSize::small())
                              .with_text_color(c.muted_foreground.opacity(0.8f)))
                   .child(pui::div()
                              .flex_1()
                              .min_w(px(0))
                              .truncate()
                              .text_size(px(12))
                              .font_weight(600)
                              .text_color(c.foreground.opacity(0.9f))
                              .child(root_name))
                   .child(pui::div()
                              .id("workspace-layout-count")
                              .flex_none()
                              .text_size(px(10))
                              .text_color(c.muted_foreground.opacity(0.55f))
                              .child(std::to_string(layout_count)));
    // The menu is the same one that the header's last button and the empty area use, so workspace
    // actions can be reached from all three places.
    return pui::into_any_element(own_context_menu("workspace-root", std::move(row), explorer_workspace_menu(cx.weak_entity())));
}

// Called by the list's builder, which has an `App` and not the explorer's own context. Listeners
// are therefore built by hand from the weak handle, where other parts use `cx.listener`.
pui::AnyElement DashboardManager::row(const ShownRow& shown, const pui::WeakEntity<DashboardManager>& self, pui::App& app) const {
    const auto& c = quenril::Theme::global(app).colors;
    const data::WorkspaceEntry& entry = *shown.entry;
    const std::uint32_t depth = shown.depth;
    const bool shown_open = shown.shown_open;
    auto listener = [&](auto f) { return pui::EntityListener<DashboardManager, decltype(f)>{self, std::move(f)}; };
    const bool is_active = active == entry.path;
    const bool is_selected = selected == entry.path;
    // A linear search for each row built, which stays cheap because rows are built only for the
    // range the list asks for.
    const bool is_open = std::find(open_layouts.begin(), open_layouts.end(), entry.path) != open_layouts.end();
    // The handlers capture this copy. They run later, when an update may already have replaced the
    // entry that `shown` points to.
    const std::string path = entry.path;

    // The left padding shows the nesting: 8 px at depth 0, then 12 px more per level, so depth 2
    // starts at 32 px. The id is made from the path and not from the position, so it stays with
    // the entry when rows above it open or close.
    auto base = pui::div()
                    .id(fmt::format("tree-row-{}", path))
                    .h(px(24))
                    .w_full()
                    .min_w(px(0))
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(px(6))
                    .pl(px(static_cast<float>(depth) * 12.0f + 8.0f))
                    .pr(px(6))
                    .rounded(px(4))
                    .cursor_pointer()
                    .on_mouse_down(pui::MouseButton::Right,
                                   listener([path](DashboardManager& self, const pui::MouseDownEvent&, pui::Window& window,
                                                   Cx& rcx) { self.on_row_right_mouse_down(path, window, rcx); }));
    // Active wins over selected when a row is both, and the hover tint is left to rows that are
    // neither, so it cannot replace a stronger mark.
    if (is_active) base.bg(c.foreground.opacity(0.13f));
    else if (is_selected) base.bg(c.foreground.opacity(0.08f));
    else base.hover(pui::StyleRefinement{}.bg(c.foreground.opacity(0.05f)));

    // The arrow and folder icons follow `shown_open` and not `expanded`, so under a filter they
    // match the children that are really listed.
    if (entry.kind == WorkspaceEntryKind::Folder) {
        base.on_click(listener([path](DashboardManager& self, const pui::ClickEvent&, pui::Window& window, Cx& rcx) {
                self.on_folder_row_click(path, window, rcx);
            }))
            .child(Icon::from_name(shown_open ? IconName::ChevronDown : IconName::ChevronRight)
                       .with_size(ComponentSize::xsmall())
                       .with_text_color(c.muted_foreground.opacity(0.7f)))
            .child(Icon::from_name(shown_open ? IconName::FolderOpen : IconName::FolderClosed)
                       .with_size(ComponentSize::small())
                       .with_text_color(c.muted_foreground.opacity(0.8f)));
    } else {
        // The kind is captured as a flag along with the path, so the click can choose between the
        // two open requests without looking the entry up again.
        const bool is_layout = entry.kind == WorkspaceEntryKind::Layout;
        base.on_click(listener([path, is_layout](DashboardManager& self, const pui::ClickEvent&, pui::Window& window, Cx& rcx) {
                self.on_entry_row_click(path, is_layout, window, rcx);
            }))
            .child(Icon::from_name(is_layout ? IconName::LayoutDashboard : IconName::File)
                       .with_size(ComponentSize::small())
                       .with_text_color(is_active ? c.primary : c.muted_foreground.opacity(0.8f)));
    }

    // The field takes the label's place in the row. It stops left presses and clicks from reaching
    // the row, whose click handler would otherwise fold the folder or open the entry while the
    // user places the cursor in the text.
    if (renaming == entry.path && rename_input) {
        base.child(pui::div()
                       .id(fmt::format("rename-input-{}", path))
                       .flex_1()
                       .min_w(px(0))
                       .h(px(20))
                       .on_mouse_down(pui::MouseButton::Left,
                                      [](const pui::MouseDownEvent&, pui::Window&, pui::App& app) { app.stop_propagation(); })
                       .on_click([](const pui::ClickEvent&, pui::Window&, pui::App& app) { app.stop_propagation(); })
                       .child(quenril::input::Input(*rename_input).size(ComponentSize::xsmall()).appearance(false)));
    } else {
        // In a narrow pane the name is what gives way: it may shrink and is cut short, while the
        // suffix beside it has a fixed share and stays whole.
        auto label = pui::div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .gap(px(4))
                         .flex_1()
                         .min_w(px(0))
                         .overflow_hidden()
                         .text_size(px(12))
                         .font_weight(is_active ? 500 : 400)
                         .text_color(is_active ? c.foreground : c.foreground.opacity(0.84f))
                         .child(pui::div().min_w(px(0)).truncate().child(entry.name));
        if (entry.kind != WorkspaceEntryKind::Folder) {
            // An empty suffix adds no element, which also spares the label the 4 px gap before it.
            if (std::string suffix = data::entry_suffix(entry.path); !suffix.empty())
                label.child(pui::div()
                                .flex_none()
                                .text_size(px(10))
                                .text_color(c.muted_foreground.opacity(0.55f))
                                .child(std::move(suffix)));
        }
        base.child(std::move(label));
    }
    // The marker takes its 4 px in every row, filled or not, so the labels keep their width when a
    // layout is opened or closed. The active row gets no dot, as its background already sets it
    // apart.
    auto marker = pui::div().size(px(4)).flex_none();
    if (is_open && !is_active) marker.rounded_full().bg(c.muted_foreground.opacity(0.55f));
    base.child(std::move(marker));

    // The wrapper's key has another prefix than the row's own id, so the two nested elements
    // differ although both are built from the same path. The menu also learns whether the entry is
    // open, which the entry itself does not record.
    return pui::into_any_element(
        own_context_menu(fmt::format("tree-entry-{}", path), std::move(base),
                         explorer_entry_menu(entry.kind, self, {entry.path, entry.name, entry.layout_count, is_open})));
}

// Expects `error` to be set. The dismiss mark acts on the press and not on the full click;
// `dismiss_error` then clears the text and the next render leaves the banner out.
pui::AnyElement DashboardManager::error_banner(Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    return pui::into_any_element(
        pui::div()
            .id("layout-explorer-error")
            .m_x(px(8))
            .mb(px(8))
            .p(px(8))
            .min_w(px(0))
            .rounded(px(4))
            .bg(c.danger.opacity(0.1f))
            .border_1()
            .border_color(c.danger.opacity(0.25f))
            .flex()
            .flex_row()
            .items_start()
            .gap(px(6))
            .child(pui::div().flex_1().min_w(px(0)).text_size(px(11)).text_color(c.danger).child(*error))
            .child(pui::div()
                       .id("layout-explorer-error-dismiss")
                       .flex_none()
                       .cursor_pointer()
                       .text_size(px(11))
                       .text_color(c.danger.opacity(0.8f))
                       .hover(pui::StyleRefinement{}.text_color(c.danger))
                       .on_mouse_down(pui::MouseButton::Left, cx.listener([](DashboardManager& self, const pui::MouseDownEvent&,
                                                                             pui::Window&, Cx& dcx) { self.dismiss_error(dcx); }))
                       .child("✕")));
}

}  // namespace orvane::ui
