// The workspace tabs on screen: opening, showing and closing file tabs, ending the split, the
// tab strips with their dashboard and file tabs, the editor groups with their split ghosts and
// edge zones, the split title row and divider, and the drag reactions that feed them. Drops run
// the model operations of tab_drops.hpp; everything else is the tab model of tab_groups.hpp.
#include "src/components/mainview/main_view.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/components/mainview/tab_drag_previews.hpp"
#include "src/components/mainview/tab_row_span.hpp"
#include "src/components/ui/secondary_sidebar.hpp"
#include "src/components/ui/title_bar.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace orvane::ui {

namespace pui = platform::ui;
using data::DashboardModule;
using Cx = pui::Context<MainView>;

namespace {

// The narrowest a tab gets, and also the width tab_row reckons with when it decides which tabs are
// in view and how wide the spacers are. The tabs' minimum width in tab_shell must stay equal to
// it, or the spacers and the scroll position would no longer match the tabs.
constexpr float kTabWidth = 172.0f;
constexpr float kTabMaxWidth = 320.0f;

// The file name a file tab shows: the last component of its path.
std::string file_tab_title(const std::string& path) {
    // A path without a slash, or one that ends in a slash, is returned whole, so the title is not
    // cut to nothing. For example, "notes/plan.txt" gives "plan.txt", while "notes/" stays
    // "notes/".
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return path;
    return path.substr(slash + 1);
}

// The pointer's share of the width of `bounds`, or none when it is outside them or they are too
// narrow to tell.
std::optional<float> pointer_fraction(const pui::DragMoveEvent<OpenTab>& event) {
    const auto& b = event.bounds;
    // The width test also keeps the division below away from zero.
    if (b.size.width.value <= 1.0f || !b.contains(event.event.position)) return std::nullopt;
    // For bounds that start at x = 200 and are 800 wide, a pointer at x = 400 gives (400 - 200) /
    // 800 = 0.25.
    return (event.event.position.x.value - b.origin.x.value) / b.size.width.value;
}

pui::AnyElement group_placeholder(std::string_view text, pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    return pui::into_any_element(pui::div()
                                     .size_full()
                                     .flex()
                                     .items_center()
                                     .justify_center()
                                     .text_size(pui::rems(0.875f))
                                     .text_color(c.muted_foreground)
                                     .child(std::string(text)));
}

// Makes the drop listener that the edge strips and the ghost share, so letting go on either has
// the same effect: the model splits the tabs first, then finish_tab_drop brings the view in line
// with the outcome.
auto drop_to_split(std::size_t group, bool left) {
    return [group, left](MainView& view, const OpenTab& tab, pui::Window&, Cx& cx) {
        view.finish_tab_drop(view.workspace.drop([&](TabGroups& groups) { return drop_tab_to_split(groups, tab, group, left); }),
                             tab, cx);
    };
}

// An invisible strip over one side of its area that splits by the tab dropped on it.
pui::AnyElement split_edge(std::string id, std::size_t group, bool left, float width, Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    auto edge = pui::div().id(std::move(id)).absolute().top(pui::px(0)).bottom(pui::px(0)).w(pui::px(width));
    if (left) edge.left(pui::px(0));
    else edge.right(pui::px(0));
    // The tint is a drag-over style for tabs only, so the strip shows itself just while a dragged
    // tab is above it.
    return pui::into_any_element(std::move(edge)
                                     .drag_over<OpenTab>(pui::StyleRefinement{}.bg(c.primary.opacity(0.16f)))
                                     .on_drop<OpenTab>(cx.listener(drop_to_split(group, left))));
}

// The ghost covers 45% of its area on the hovered side, so the tab is usually let go on the ghost
// itself. That is why it takes the drop too and is not mere decoration.
pui::AnyElement split_ghost(std::size_t group, bool left, Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    auto ghost = pui::div()
                     .id(fmt::format("split-ghost-{}-{}", group, left))
                     .absolute()
                     .top(pui::px(0))
                     .bottom(pui::px(0))
                     .w(pui::relative(0.45f))
                     .bg(c.primary.opacity(0.10f))
                     .border_1()
                     .border_color(c.primary.opacity(0.55f))
                     .flex()
                     .items_center()
                     .justify_center()
                     .text_size(pui::px(9))
                     .font_family(quenril::Theme::global(cx).mono_font_family)
                     .text_color(c.primary);
    if (left) ghost.left(pui::px(0));
    else ghost.right(pui::px(0));
    return pui::into_any_element(
        std::move(ghost).child("DROP TO SPLIT").on_drop<OpenTab>(cx.listener(drop_to_split(group, left))));
}

// The ghost of the side the dragged tab hovers in `group`, while a drag is in progress.
std::optional<pui::AnyElement> hovered_ghost(const TabDropHover& hover, std::size_t group, Cx& cx) {
    // The drag is checked first because the hover state outlives it: a tab let go where no target
    // takes it leaves tab_drop_hover as it was, and the ghost would otherwise go on showing.
    if (!cx.app().has_active_drag() || hover.group != group || hover.side == TabDropSide::None) return std::nullopt;
    return split_ghost(group, hover.side == TabDropSide::Left, cx);
}

pui::Listener<pui::DragMoveEvent<OpenTab>> hover_listener(std::size_t group, Cx& cx) {
    return cx.listener([group](MainView& view, const pui::DragMoveEvent<OpenTab>& event, pui::Window&, Cx& cx) {
        // A move outside this group's bounds gives no fraction and leaves the hover state alone,
        // so one group's listener does not wipe out what another has set.
        if (auto fraction = pointer_fraction(event)) view.hover_tab_drop(group, *fraction, cx);
    });
}

// The close and detach buttons of a tab: a left press stops here, so the tab is not activated.
pui::Div tab_button(std::string id, const char* icon, pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    // Carries no click action of its own; the caller chains on_click to the returned element.
    return std::move(pui::div()
                         .id(std::move(id))
                         .w(pui::px(18))
                         .h(pui::px(18))
                         .flex_shrink_0()
                         .flex()
                         .items_center()
                         .justify_center()
                         .rounded(pui::px(3))
                         .cursor_pointer()
                         .opacity(0.55f)
                         .text_color(c.muted_foreground)
                         .hover(pui::StyleRefinement{}.opacity(1.0f).bg(c.secondary_hover).text_color(c.foreground))
                         .on_mouse_down(pui::MouseButton::Left,
                                        [](const pui::MouseDownEvent&, pui::Window&, pui::App& app) { app.stop_propagation(); })
                         .child(quenril::Icon::blank().with_path(icon).size(pui::px(12))));
}

}  // namespace

// ---- previews -----------------------------------------------------------------------------------

pui::AnyElement TabDragPreview::render(pui::Window&, pui::Context<TabDragPreview>& cx) {
    const auto& theme = quenril::Theme::global(cx);
    const auto& c = theme.colors;
    // Drawn over the window, outside the root's tree: the root's font is set again.
    return pui::into_any_element(pui::div()
                                     .font_family(theme.font_family)
                                     .w(pui::px(160))
                                     .p(pui::px(10))
                                     .bg(c.background)
                                     .text_color(c.foreground)
                                     .text_size(pui::rems(0.75f))
                                     .truncate()
                                     .child(title));
}

// Nothing needs to follow the pointer, since the divider itself moves during the drag.
pui::AnyElement SplitDragPreview::render(pui::Window&, pui::Context<SplitDragPreview>&) {
    return pui::into_any_element(pui::div());
}

pui::AnyView create_tab_drag_preview(std::string title, pui::App& app) {
    return pui::AnyView(
        app.new_entity<TabDragPreview>([&](pui::Context<TabDragPreview>&) { return TabDragPreview{std::move(title)}; }));
}

pui::AnyView create_split_drag_preview(pui::App& app) {
    return pui::AnyView(app.new_entity<SplitDragPreview>([](pui::Context<SplitDragPreview>&) { return SplitDragPreview{}; }));
}

// ---- operations ---------------------------------------------------------------------------------

std::optional<pui::Entity<FileEditor>> MainView::file_editor_for(const std::string& path, Cx& cx) {
    // One editor per path: the first request makes it and later ones get the same entity, so
    // unsaved text survives switching between tabs. close_file_tab drops it from the map.
    if (auto it = file_editors.find(path); it != file_editors.end()) return it->second;
    auto editor = cx.new_entity<FileEditor>([&](FileEditor::Cx& ecx) { return FileEditor(path, ecx); });
    // The editor's path, not the one it was opened on: a rename or move carries it along.
    cx.subscribe<FileEditorEvent>(editor,
                                  [](MainView& self, const pui::Entity<FileEditor>& closing, const FileEditorEvent&, Cx& cx) {
                                      self.close_file_tab(closing.read(cx).path, cx);
                                  })
        .detach();
    // Both subscriptions are detached, so they stay in force without a handle being kept for them
    // here.
    cx.subscribe<FileEditorSaved>(editor, [](MainView& self, const pui::Entity<FileEditor>&, const FileEditorSaved& saved, Cx& cx) {
          self.take_saved_layout_text(saved.path, cx);
      }).detach();
    file_editors.insert_or_assign(path, editor);
    return editor;
}

void MainView::show_file_tab(const std::string& path, Cx& cx) {
    const OpenTab tab = OpenTab::file(path);
    // Finds the tab's group without yet making it the shown tab; that waits until the editor is at
    // hand, and show_tab then uses the same group.
    const std::size_t group = workspace.place_tab(tab);
    auto editor = file_editor_for(path, cx);
    if (!editor) return;
    workspace.show_tab(group, tab);
    active_file_editor = *editor;
    open_file_title = editor->read(cx).file_name;
    // Path and page must both be set before the snapshot below is published: active_file_path
    // reads the two together, and the agent would otherwise be told of the previous file or of
    // none.
    open_file_path = path;
    page = MainPage::File;
    // The agent learns of the file on show at once, as of every tab change.
    publish_workspace_snapshot(cx);
    cx.notify();
}

void MainView::open_file_tab(const std::string& path, Cx& cx) {
    // A file that already has a tab is just brought forward. The set of open tabs does not change,
    // so there is nothing to save and the explorer needs no update.
    if (workspace.tabs().position_of(OpenTab::file(path))) {
        show_file_tab(path, cx);
        return;
    }
    // The editor is asked for before a tab is placed, so a file without one leaves no tab behind.
    if (!file_editor_for(path, cx)) return;
    show_file_tab(path, cx);
    persist_open_tabs();
    sync_explorer(cx);
}

void MainView::close_file_tab(const std::string& path, Cx& cx) {
    // The editor goes first, then the record of the file on show if it is this one. Closing a file
    // in the background leaves the shown file's fields as they are.
    file_editors.erase(path);
    if (open_file_path == path) {
        active_file_editor.reset();
        open_file_path.reset();
        open_file_title.reset();
    }
    const TabGroups& tabs = workspace.tabs();
    const std::size_t group = tabs.focused_group;
    // Copies taken before the removal, to be compared with the model after it.
    const auto active = tabs.active_tabs[group];
    workspace.remove_tab(OpenTab::file(path));
    // Another tab is activated only when the removal moved the focus or changed the focused
    // group's active tab. With A and B open and A active, closing B changes neither, so A stays on
    // show without being loaded again.
    if (tabs.focused_group != group || tabs.active_tabs[tabs.focused_group] != active) {
        activate_tab(tabs.active_tabs[tabs.focused_group], cx);
    }
    persist_open_tabs();
    cx.notify();
}

void MainView::close_file_tabs(const std::string& path, Cx& cx) {
    // The matching paths are copied out first, because each close removes a tab from the very list
    // that is searched here. A folder's path closes the files below it, a file's path that file
    // alone.
    std::vector<std::string> closing;
    for (const auto& open : workspace.open_file_paths())
        if (data::path_at_or_under(open, path)) closing.push_back(open);
    for (const auto& open : closing) close_file_tab(open, cx);
}

void MainView::merge_tab_groups(Cx& cx) {
    // Without a merge there is nothing to redraw or save. Otherwise the first group is the one
    // that remains, so its active tab is the one shown below.
    if (!workspace.merge_groups()) return;
    tab_drop_hover = {};
    // The shown page follows the tab even when it is the dashboard already on show.
    current_module.reset();
    activate_tab(workspace.tabs().active_tabs[0], cx);
    persist_open_tabs();
    cx.notify();
}

// The common end of the tab drops in this file: the listeners run their model operation and pass
// its outcome here. The hover is cleared and the view redrawn even when nothing changed, so that
// the ghost goes away after a drop without effect. Tabs are saved only after a real change.
void MainView::finish_tab_drop(TabDropOutcome outcome, const OpenTab& dragged, Cx& cx) {
    tab_drop_hover = {};
    if (outcome.changed) {
        if (outcome.activate) {
            // Forgetting the current module makes activate_tab apply the dashboard even if it was
            // already the one on show, for its tab may now sit in another group.
            if (dragged.is_dashboard()) current_module.reset();
            activate_tab(dragged, cx);
        }
        persist_open_tabs();
    }
    cx.notify();
}

void MainView::focus_group(std::size_t group, Cx& cx) {
    // Runs on each left press inside a group or its title cell, so it must be cheap when the focus
    // does not move: the model then answers false and nothing is loaded or redrawn.
    if (!workspace.focus_group(group)) return;
    const auto tab = workspace.tabs().active_tabs[workspace.tabs().focused_group];
    // Same reason as after a drop: both groups may have dashboards on show, and the one in the
    // newly focused group has to become the current module.
    if (tab && tab->is_dashboard()) current_module.reset();
    activate_tab(tab, cx);
    cx.notify();
}

// Drag moves arrive in quick succession, so a redraw is asked for only when the side or group
// really changes. In the middle zone the side is None, for which no ghost is drawn in either
// group; a second move there therefore changes nothing, whatever its group.
void MainView::hover_tab_drop(std::size_t group, float fraction, Cx& cx) {
    const TabDropSide side = tab_drop_side_at(fraction);
    if (side != TabDropSide::None) {
        const TabDropHover next{group, side};
        if (tab_drop_hover == next) return;
        tab_drop_hover = next;
        cx.notify();
    } else if (tab_drop_hover.side != TabDropSide::None) {
        tab_drop_hover = {group, TabDropSide::None};
        cx.notify();
    }
}

// ---- tab strips ---------------------------------------------------------------------------------

MainView::TabStripTabs MainView::editor_group_tabs(std::size_t group) const {
    TabStripTabs out;
    // Group 1 exists only while the split is valid; anything else gets an empty strip. This guard
    // must come before the second group is dereferenced below.
    if (group > 1 || (group == 1 && !workspace.tabs().split_valid())) return out;
    std::optional<OpenTab> highlighted = workspace.tabs().active_tabs[group];
    // When the first group has no active tab of its own, the highlight follows the page: the file
    // on show, or else the current dashboard. The second group has no such fallback and then
    // highlights nothing.
    if (!highlighted && group == 0) {
        if (page == MainPage::File && open_file_path) highlighted = OpenTab::file(*open_file_path);
        else if (current_module && current_module->id) highlighted = OpenTab::dashboard(*current_module->id);
    }
    auto [group0, group1] = workspace.tabs().split_tab_groups();
    out.tabs = group == 0 ? std::move(group0) : std::move(*group1);
    // A tab whose dashboard or file is gone draws nothing.
    std::erase_if(out.tabs, [&](const OpenTab& tab) {
        if (tab.is_dashboard()) {
            const auto* module = workspace.find_dashboard(tab.text());
            return !module || !module->id;
        }
        return std::ranges::find(workspace.open_file_paths(), tab.text()) == workspace.open_file_paths().end();
    });
    // The index is looked up after the filter, since it must count the tabs that are drawn. With
    // A, B and C where A's dashboard is gone and C is highlighted, C's index is 1, not 2. If the
    // highlighted tab itself was dropped, no tab is active.
    if (highlighted)
        if (auto it = std::ranges::find(out.tabs, *highlighted); it != out.tabs.end())
            out.active = static_cast<std::size_t>(it - out.tabs.begin());
    return out;
}

pui::AnyElement MainView::render_strip_tab(const OpenTab& tab, bool active, std::size_t group, Cx& cx) {
    // The lookup is dereferenced unchecked, so a dashboard tab must come from editor_group_tabs,
    // which has already removed those whose dashboard cannot be found.
    if (tab.is_dashboard()) return render_dashboard_tab(*workspace.find_dashboard(tab.text()), active, group, cx);
    auto editor = file_editors.find(tab.text());
    // A file tab may have no editor yet, as one is made when the file is first shown. Such a tab
    // cannot have unsaved changes.
    const bool modified = editor != file_editors.end() && editor->second.read(cx).dirty;
    return render_file_tab(tab.text(), active, modified, group, cx);
}

// The tabs of one strip, in a row that scrolls sideways once they no longer fit at their narrowest,
// so that the end drop zone and the add button after it always show. The wheel scrolls it either
// way. Whenever the active tab, the number of tabs or the strip's room changes, the row scrolls the
// least distance that shows the active tab whole.
//
// A row that scrolls holds tabs of kTabWidth each, so it builds only those in view (tab_row_span.hpp),
// and a strip of forty dashboards costs about what one of eight does (bench_workspace,
// BM_TabStripFrame). Which tabs show is decided before layout, from the last frame's width and the
// change of the strip's room since; should the layout show a tab that was not built (the row's
// width changed in a way the strip's room does not tell), the row asks for the next frame, which
// builds it.
pui::AnyElement MainView::tab_row(std::size_t group, Cx& cx) {
    const auto strip = editor_group_tabs(group);
    const std::size_t count = strip.tabs.size();
    pui::ScrollHandle& scroll = tab_scroll_[group];
    const TabRowShown shown{strip.active, count, tab_strip_room_[group]};
    // Stores this frame's state and takes out the last one in a single step. The active tab is
    // thus revealed only in the frame where something changed; in the others the row stays where
    // the user scrolled it. The first frame has no last state and counts as a change.
    const std::optional<TabRowShown> last = std::exchange(tab_row_shown_[group], shown);
    const std::optional<std::size_t> reveal = shown != last ? strip.active : std::nullopt;
    // All tabs while the last frame's row did not scroll: they may be as wide as their labels.
    const float width = scroll.max_offset().x.value > 0.0f && last
                            ? scroll.bounds().size.width.value + (shown.room - last->room)
                            : 0.0f;
    const TabRowSpan span = tab_row_span({count, kTabWidth, width, -scroll.offset().x.value, reveal});
    // The scroll handle counts the row's children, not the tabs, and a leading spacer is child 0.
    // With the span starting at tab 15 and tab 20 to be revealed, the child is 20 - 15 + 1 = 6.
    // This relies on the span including the tab to reveal, since the subtraction is unsigned.
    if (reveal) scroll.scroll_to_item(*reveal - span.first + (span.first > 0 ? 1 : 0));

    auto row = pui::div()
                   .id(fmt::format("dashboard-tabs-row-{}", group))
                   .flex()
                   .flex_row()
                   .items_end()
                   .h_full()
                   .min_w(pui::px(0))
                   .overflow_x_scroll()
                   .track_scroll(scroll)
                   .on_scroll_wheel([scroll](const pui::ScrollWheelEvent& event, pui::Window& window, pui::App& app) mutable {
                       const auto delta = event.delta.pixel_delta(window.line_height());
                       if (std::abs(delta.y.value) <= std::abs(delta.x.value)) return;  // sideways: the row's own scrolling
                       // The wheel event is kept from the elements around only when the row moved;
                       // at either end it passes on to them.
                       if (scroll.scroll_by({delta.y, pui::px(0)}, true, false)) {
                           app.stop_propagation();
                           window.refresh();
                       }
                   });
    // Stands in for the tabs left out, so that the row's full width and scroll range stay the
    // same. With forty tabs and 10 to 17 built, the spacers are 1720 and 3784 px wide and the tabs
    // 1376, together 6880 = 40 * 172.
    const auto spacer = [](std::size_t tabs) {
        return pui::div().flex_shrink_0().w(pui::px(kTabWidth * static_cast<float>(tabs))).h_full();
    };
    if (span.first > 0) row.child(spacer(span.first));
    for (std::size_t i = span.first; i < span.end; ++i) row.child(render_strip_tab(strip.tabs[i], strip.active == i, group, cx));
    if (span.end < count) row.child(spacer(count - span.end));
    // The check is needed only when some tabs were left out. Its canvas paints nothing; it is
    // there to run code once the row has been laid out.
    if (span != TabRowSpan{0, count}) {
        row.child(pui::canvas(
            [scroll, span, count](pui::Bounds<pui::Pixels>, pui::Window& window, pui::App&) {
                // The same reckoning as above, now with the width the layout really gave and
                // without a tab to reveal. Another frame is asked for only if the built span falls
                // short, so this does not repeat once the tabs in view are there.
                const TabRowSpan shows =
                    tab_row_span({count, kTabWidth, scroll.bounds().size.width.value, -scroll.offset().x.value, std::nullopt});
                if (!span.covers(shows)) window.refresh();
            },
            [](pui::Bounds<pui::Pixels>, pui::Window&, pui::App&) {}));
    }
    return pui::into_any_element(std::move(row));
}

pui::AnyElement MainView::render_tab_strip(std::size_t group, bool drag_area, Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    auto strip = pui::div()
                     .id(fmt::format("dashboard-tabs-{}", group))
                     .flex()
                     .flex_row()
                     .items_end()
                     .h_full()
                     .min_w(pui::px(0))
                     .overflow_hidden()
                     .on_drag_move<OpenTab>(
                         cx.listener([](MainView& view, const pui::DragMoveEvent<OpenTab>& event, pui::Window&, Cx& cx) {
                             // A tab dragged over the strip is being sorted, not split, so the
                             // ghost is taken away. Moves outside the strip, or with no ghost
                             // showing, cause no redraw.
                             if (!event.bounds.contains(event.event.position) || view.tab_drop_hover.side == TabDropSide::None)
                                 return;
                             view.tab_drop_hover.side = TabDropSide::None;
                             cx.notify();
                         }));
    // With two groups each strip starts with its number counted from one, "01" and "02", in the
    // primary colour for the focused group.
    if (workspace.tabs().split_valid()) {
        strip.child(pui::div()
                        .flex_shrink_0()
                        .h_full()
                        .p_x(pui::px(8))
                        .flex()
                        .items_center()
                        .border_r(pui::px(1))
                        .border_color(c.border)
                        .text_size(pui::px(9))
                        .font_family(quenril::Theme::global(cx).mono_font_family)
                        .text_color(group == workspace.tabs().focused_group ? c.primary : c.muted_foreground)
                        .child(fmt::format("{:02}", group + 1)));
    }
    strip.child(tab_row(group, cx));
    // Stays outside the scrolling row, so a tab can be moved to the end of the group even while
    // the last tabs are scrolled out of sight.
    strip.child(pui::div()
                    .id(fmt::format("dashboard-tabs-end-drop-{}", group))
                    .w(pui::px(18))
                    .h_full()
                    .flex_shrink_0()
                    .drag_over<OpenTab>(pui::StyleRefinement{}.bg(c.list_hover))
                    .on_drop<OpenTab>(cx.listener([group](MainView& view, const OpenTab& tab, pui::Window&, Cx& cx) {
                        view.finish_tab_drop(
                            view.workspace.drop([&](TabGroups& groups) { return move_tab_to_group_end(groups, tab, group); }),
                            tab, cx);
                    })));
    // In the split title row, the free space between the tabs and the add button takes the place
    // of a title bar: the window can be moved by it. Its minimum of 12 px leaves something to grab
    // when the tabs fill the strip.
    if (drag_area) {
        strip.child(pui::div()
                        .id(fmt::format("split-title-row-drag-{}", group))
                        .flex_grow(1)
                        .flex_shrink(1)
                        .flex_basis(pui::px(0))
                        .h_full()
                        .min_w(pui::px(12))
                        .window_control_area(pui::WindowControlArea::Drag));
    }
    strip.child(pui::div()
                    .id(fmt::format("add-dashboard-tab-btn-{}", group))
                    .w(pui::px(28))
                    .h_full()
                    .flex_shrink_0()
                    .flex()
                    .items_center()
                    .justify_center()
                    .cursor_pointer()
                    .text_color(c.muted_foreground)
                    .hover(pui::StyleRefinement{}.bg(c.list_hover).text_color(c.foreground))
                    .on_click(cx.listener([group](MainView& view, const pui::ClickEvent&, pui::Window&, Cx& cx) {
                        // The group is focused before the dashboard is created, so the focus is
                        // already on this strip and not on the one last used.
                        view.focus_group(group, cx);
                        view.create_layout("", "Untitled Layout", cx);
                    }))
                    .child(quenril::Icon::blank().with_path("icons/plus.svg").size(pui::px(14))));
    return pui::into_any_element(std::move(strip));
}

namespace {

// The look both kinds of tab share: the label and the active indicator. A tab is 172 px, or as
// wide as its label needs up to kTabMaxWidth while the strip has room: a label is cut short only
// when the tabs no longer fit side by side, and then each gives way down to 172 px.
pui::Div tab_shell(std::string id, bool active, pui::Hsla indicator, pui::App& app) {
    const auto& c = quenril::Theme::global(app).colors;
    auto tab = pui::div()
                   .id(std::move(id))
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(pui::px(6))
                   .min_w(pui::px(kTabWidth))
                   .max_w(pui::px(kTabMaxWidth))
                   .h_full()
                   .flex_shrink(1)
                   .p_x(pui::px(10))
                   .border_b(pui::px(2))
                   .cursor_pointer();
    // The bottom border is 2 px wide in both states and merely transparent on inactive tabs, so a
    // tab does not shift its label when it becomes active.
    if (active) tab.bg(c.background).text_color(c.foreground).border_color(indicator);
    else tab.border_color(pui::transparent()).text_color(c.muted_foreground).hover(pui::StyleRefinement{}.bg(c.list_hover));
    return std::move(tab.drag_over<OpenTab>(pui::StyleRefinement{}.bg(c.list_hover)));
}

// The zero minimum width lets the label shrink below its text's width; without it the text would
// push the buttons out instead of being truncated.
pui::AnyElement tab_label(const std::string& text, bool active) {
    return pui::into_any_element(pui::div()
                                     .flex_grow(1)
                                     .flex_shrink(1)
                                     .min_w(pui::px(0))
                                     .overflow_hidden()
                                     .text_size(pui::rems(0.75f))
                                     .truncate()
                                     .font_weight(active ? 500 : 400)
                                     .child(text));
}

}  // namespace

pui::AnyElement MainView::render_dashboard_tab(const DashboardModule& module, bool active, std::size_t group, Cx& cx) {
    // Without an id there is nothing for the tab's actions to refer to, so an empty element is
    // drawn.
    if (!module.id) return pui::into_any_element(pui::div());
    const auto& c = quenril::Theme::global(cx).colors;
    // With two groups on screen both have an active tab; the paler indicator tells the one outside
    // the focus.
    const pui::Hsla indicator = group == workspace.tabs().focused_group ? c.primary : c.primary.opacity(0.5f);
    // The listeners below run after this call has returned, so they capture copies of the id, the
    // tab and the name and not the module reference.
    const std::string id = *module.id;
    const OpenTab tab = OpenTab::dashboard(id);
    return pui::into_any_element(
        tab_shell(fmt::format("dashboard-tab-{}", id), active, indicator, cx)
            .on_drop<OpenTab>(cx.listener([tab, group](MainView& view, const OpenTab& dragged, pui::Window&, Cx& cx) {
                // A tab let go on itself is no move; returning here also avoids a needless redraw.
                if (dragged == tab) return;
                view.finish_tab_drop(
                    view.workspace.drop([&](TabGroups& groups) { return drop_tab_on_tab(groups, dragged, tab, group); }), dragged,
                    cx);
            }))
            .on_drag(tab, [name = module.name](const OpenTab&, pui::Point<pui::Pixels>, pui::Window&,
                                               pui::App& app) { return create_tab_drag_preview(name, app); })
            .on_mouse_down(pui::MouseButton::Middle, cx.listener([id](MainView& view, const pui::MouseDownEvent&, pui::Window&,
                                                                      Cx& cx) { view.close_dashboard_tab(id, cx); }))
            .on_click(cx.listener([id](MainView& view, const pui::ClickEvent&, pui::Window&, Cx& cx) {
                // Reopened in the workspace model before it is loaded, so that the module is
                // applied with its tab already in place.
                view.workspace.reopen(id);
                view.load_and_apply_module(id, cx);
                cx.notify();
            }))
            .child(quenril::Icon::blank()
                       .with_path("icons/layout-dashboard.svg")
                       .size(pui::px(14))
                       .text_color(active ? indicator : c.muted_foreground))
            .child(tab_label(module.name, active))
            .child(tab_button(fmt::format("detach-dashboard-tab-{}", id), "icons/external-link.svg", cx)
                       .on_click(cx.listener([id](MainView& view, const pui::ClickEvent&, pui::Window&, Cx& cx) {
                           // The button swallows the left press, so detaching or closing a tab
                           // does not begin by activating it.
                           view.detach_dashboard(id, cx);
                       })))
            .child(tab_button(fmt::format("close-dashboard-tab-{}", id), "icons/window-close.svg", cx)
                       .on_click(cx.listener([id](MainView& view, const pui::ClickEvent&, pui::Window&, Cx& cx) {
                           view.close_dashboard_tab(id, cx);
                       }))));
}

pui::AnyElement MainView::render_file_tab(const std::string& path, bool active, bool modified, std::size_t group, Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    const pui::Hsla indicator = group == workspace.tabs().focused_group ? c.primary : c.primary.opacity(0.5f);
    const OpenTab tab = OpenTab::file(path);
    // Only the title is shortened. The element ids use the full path, so two files of the same
    // name in different folders keep separate tabs, hover states and buttons.
    const std::string title = file_tab_title(path);
    auto element =
        tab_shell(fmt::format("file-tab-{}", path), active, indicator, cx)
            .on_drop<OpenTab>(cx.listener([tab, group](MainView& view, const OpenTab& dragged, pui::Window&, Cx& cx) {
                if (dragged == tab) return;
                view.finish_tab_drop(
                    view.workspace.drop([&](TabGroups& groups) { return drop_tab_on_tab(groups, dragged, tab, group); }), dragged,
                    cx);
            }))
            .on_drag(tab, [title](const OpenTab&, pui::Point<pui::Pixels>, pui::Window&,
                                  pui::App& app) { return create_tab_drag_preview(title, app); })
            .on_mouse_down(pui::MouseButton::Middle, cx.listener([path](MainView& view, const pui::MouseDownEvent&, pui::Window&,
                                                                        Cx& cx) { view.close_file_tab(path, cx); }))
            .on_click(cx.listener(
                [path](MainView& view, const pui::ClickEvent&, pui::Window&, Cx& cx) { view.show_file_tab(path, cx); }))
            .child(quenril::Icon::blank()
                       .with_path("icons/file.svg")
                       .size(pui::px(14))
                       .text_color(active ? c.primary : c.muted_foreground))
            .child(tab_label(title, active));
    // The dot for unsaved changes is added between label and close button and does not shrink, so
    // a long title is cut short before the dot is.
    if (modified) element.child(pui::div().flex_shrink_0().text_size(pui::px(9)).text_color(c.primary).child("●"));
    element.child(tab_button(fmt::format("close-file-tab-{}", path), "icons/window-close.svg", cx)
                      .on_click(cx.listener([path](MainView& view, const pui::ClickEvent&, pui::Window&, Cx& cx) {
                          view.close_file_tab(path, cx);
                      })));
    return pui::into_any_element(std::move(element));
}

// ---- editor groups ------------------------------------------------------------------------------

pui::AnyElement MainView::render_editor_group(std::size_t group, Cx& cx) {
    // Shows the active tab of one group, or a placeholder when there is no tab or its view cannot
    // be had. Views and editors are made here on demand, so a tab that has not been shown since
    // the start costs nothing until then.
    const auto& c = quenril::Theme::global(cx).colors;
    std::optional<pui::AnyElement> content;
    const auto active = workspace.tabs().active_tabs[group];
    if (!active) {
        content = group_placeholder("Drag a tab here", cx);
    } else if (active->is_dashboard()) {
        if (auto view = ensure_dashboard_view(active->text(), cx)) {
            content = pui::into_any_element(
                pui::div()
                    .size_full()
                    .on_mouse_down(pui::MouseButton::Left,
                                   [weak = view->downgrade()](const pui::MouseDownEvent&, pui::Window&, pui::App& app) {
                                       // A press inside a dashboard registers that dashboard's
                                       // view, as two can be on screen at once. The listener holds
                                       // it weakly, so it does not keep a closed dashboard alive.
                                       if (auto page = weak.upgrade()) register_home_view(app, *page);
                                   })
                    .child(*view));
        } else {
            content = group_placeholder("Dashboard unavailable", cx);
        }
    } else if (auto editor = file_editor_for(active->text(), cx)) {
        content = pui::into_any_element(pui::div().flex().flex_col().size_full().min_h(pui::px(0)).child(*editor));
    } else {
        content = group_placeholder("File unavailable", cx);
    }
    auto box = pui::div()
                   .relative()
                   .flex()
                   .flex_col()
                   .flex_grow(1)
                   .flex_shrink(1)
                   .flex_basis(pui::px(0))
                   .min_w(pui::px(0))
                   .min_h(pui::px(0))
                   .overflow_hidden()
                   .on_drag_move<OpenTab>(hover_listener(group, cx))
                   .child(std::move(*content));
    // Added after the content so that it is drawn over it. It belongs to the inner box, whose
    // bounds are also those the hover fraction is measured against.
    if (auto ghost = hovered_ghost(tab_drop_hover, group, cx)) box.child(std::move(*ghost));
    const bool focused = group == workspace.tabs().focused_group;
    return pui::into_any_element(
        pui::div()
            .id(fmt::format("editor-group-{}", group))
            .relative()
            .flex()
            .flex_col()
            .size_full()
            .min_w(pui::px(0))
            .min_h(pui::px(0))
            .overflow_hidden()
            .bg(c.background)
            .border_1()
            .border_color(focused ? c.primary.opacity(0.55f) : c.border)
            .on_mouse_down(pui::MouseButton::Left, cx.listener([group](MainView& view, const pui::MouseDownEvent&, pui::Window&,
                                                                       Cx& cx) { view.focus_group(group, cx); }))
            .child(std::move(box))
            .child(split_edge(fmt::format("editor-group-edge-{}-true", group), group, true, 8.0f, cx))
            .child(split_edge(fmt::format("editor-group-edge-{}-false", group), group, false, 8.0f, cx)));
}

// Gives the unsplit workspace the same hover, edge strips and ghost that render_editor_group gives
// each group, always for group 0. The ghost is added last and so lies over the edge strip on its
// side; both run the same split.
void MainView::add_single_group_drop_targets(pui::Div& body, Cx& cx) {
    body.on_drag_move<OpenTab>(hover_listener(0, cx));
    body.child(split_edge("workspace-split-edge-true", 0, true, 10.0f, cx));
    body.child(split_edge("workspace-split-edge-false", 0, false, 10.0f, cx));
    if (auto ghost = hovered_ghost(tab_drop_hover, 0, cx)) body.child(std::move(*ghost));
}

pui::AnyElement MainView::split_title_row(pui::Window& window, Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    // The first cell's width depends on the window's width, on whether the side panel is open and
    // on the split ratio, so it has to be worked out anew whenever this row is drawn. The row's
    // left padding of 6 px and the gap of 8 px repeat the padding and the divider width in
    // split_groups; change them together or the strips drift away from their groups.
    const float w0 =
        split_title_cell_width(window.viewport_size().width.value, side_panel != kNoSidebarItem, workspace.tabs().split_ratio);
    return pui::into_any_element(
        pui::div()
            .id("workspace-split-title-row")
            .flex()
            .flex_row()
            .h(pui::px(kTitleBarHeight))
            .flex_shrink_0()
            .w_full()
            .pl(pui::px(6))
            .bg(c.title_bar)
            .border_b(pui::px(1))
            .border_color(c.border)
            .child(pui::div()
                       .w(pui::px(w0))
                       .h_full()
                       .min_w(pui::px(0))
                       .overflow_hidden()
                       .on_mouse_down(pui::MouseButton::Left, cx.listener([](MainView& view, const pui::MouseDownEvent&,
                                                                             pui::Window&, Cx& cx) { view.focus_group(0, cx); }))
                       .child(render_tab_strip(0, true, cx)))
            .child(pui::div().w(pui::px(8)).h_full().flex_shrink_0())
            .child(pui::div()
                       .flex_grow(1)
                       .flex_shrink(1)
                       .flex_basis(pui::px(0))
                       .h_full()
                       .min_w(pui::px(0))
                       .overflow_hidden()
                       .on_mouse_down(pui::MouseButton::Left, cx.listener([](MainView& view, const pui::MouseDownEvent&,
                                                                             pui::Window&, Cx& cx) { view.focus_group(1, cx); }))
                       .child(render_tab_strip(1, true, cx)))
            .child(render_window_controls(window, cx)));
}

pui::AnyElement MainView::split_groups(Cx& cx) {
    const auto& c = quenril::Theme::global(cx).colors;
    // The stored ratio passes through the same function as the dragged one below, so both are held
    // to the same rule before they become a width.
    const float ratio = divider_ratio_at(workspace.tabs().split_ratio);
    // The first group takes its share of the row and does not shrink, the divider takes 8 px, and
    // the second group fills what is left, so only one ratio has to be kept.
    auto row =
        pui::div()
            .id("workspace-groups")
            .flex()
            .flex_row()
            .size_full()
            .p(pui::px(6))
            .bg(c.title_bar)
            .on_drag_move<SplitDividerDrag>(
                cx.listener([](MainView& view, const pui::DragMoveEvent<SplitDividerDrag>& event, pui::Window&, Cx& cx) {
                    const auto& b = event.bounds;
                    if (b.size.width.value <= 1.0f) return;
                    // The pointer's share of the whole row is the new ratio: in a row that starts
                    // at x = 100 and is 1200 wide, a pointer at x = 700 gives 0.5, which
                    // divider_ratio_at then turns into the ratio to keep.
                    const float r = divider_ratio_at((event.event.position.x.value - b.origin.x.value) / b.size.width.value);
                    // A move that leaves the ratio unchanged does not redraw the two groups.
                    if (view.workspace.set_split_ratio(r)) cx.notify();
                }))
            .child(pui::div().h_full().w(pui::relative(ratio)).flex_shrink_0().child(render_editor_group(0, cx)))
            .child(pui::div()
                       .id("workspace-split-divider")
                       .group("workspace-split-divider")
                       .w(pui::px(8))
                       .h_full()
                       .flex_shrink_0()
                       .flex()
                       .items_center()
                       .justify_center()
                       .cursor(pui::CursorStyle::ResizeLeftRight)
                       .on_click(cx.listener([](MainView& view, const pui::ClickEvent& event, pui::Window&, Cx& cx) {
                           // A double click on the divider ends the split; a single click does
                           // nothing.
                           if (event.click_count() == 2) view.merge_tab_groups(cx);
                       }))
                       .on_drag(SplitDividerDrag{}, [](const SplitDividerDrag&, pui::Point<pui::Pixels>, pui::Window&,
                                                       pui::App& app) { return create_split_drag_preview(app); })
                       .child(pui::div()
                                  .w(pui::px(2))
                                  .h(pui::px(48))
                                  .bg(c.border)
                                  .group_hover("workspace-split-divider", pui::StyleRefinement{}.w(pui::px(3)).bg(c.primary))))
            .child(pui::div()
                       .h_full()
                       .flex_grow(1)
                       .flex_shrink(1)
                       .flex_basis(pui::px(0))
                       .min_w(pui::px(0))
                       .child(render_editor_group(1, cx)));
    // The groups fade in over 160 ms. Only the opacity is animated, so they have their final size
    // from the first frame.
    return pui::into_any_element(
        pui::with_animation(std::move(row), "workspace-groups-in",
                            pui::Animation(std::chrono::milliseconds(160)).with_easing(&pui::easing::ease_out_quint),
                            [](pui::Div div, float t) { return std::move(div).opacity(t); }));
}

}  // namespace orvane::ui
