/*
 * Drives the workspace explorer through a test window and checks what it shows, what it keeps and
 * what it asks for. Most tests give it a tree of entries, then act on it by clicks and keys or
 * change it directly inside an update. Results are read in three places: the explorer's state, the
 * events it sent, which are emptied by each reading, and the workspace state written to disk.
 * Opening, renaming, moving and deleting are checked as events, since the explorer requests these
 * and does not alter its tree for them. The last part builds the row menus and presses their
 * items.
 */
#include "explorer_host.hpp"

#include "platform/ui/window.hpp"
#include "src/components/ui/dashboard_manager/explorer_menus.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using namespace explorer_test;
using orvane::data::load_workspace_state;

// a/ (b/ (c.txt), empty/, x.orvane.json), z/, ab.orvane.json, top.txt
std::vector<WorkspaceEntry> sample() {
    // The paths and labels differ on purpose, so a test can tell which of the two is used. The
    // rows appear in the order given here, with the folders ahead of the layouts and files on each
    // level.
    return {folder("a", "a",
                   {folder("a/b", "b", {file("a/b/c.txt", "c")}), folder("a/empty", "empty"), layout("a/x.orvane.json", "X")}),
            folder("z", "z"), layout("ab.orvane.json", "Ab"), file("top.txt", "top")};
}

// A rescan replaces the whole tree, so any remembered path that the new tree lacks must go, or the
// explorer would keep pointing at entries that no longer exist.
TEST_F(ExplorerTest, RescansPruneTheExpandedSelectedAndActivePaths) {
    open(sample());
    // No stored expansion: every top-level folder opens, and only those.
    EXPECT_EQ(state().expanded, (std::set<std::string>{"a", "z"}));
    update([](DashboardManager& m, DashboardManager::Cx& ecx) {
        // Making a layout active selects it as well, so the rescan below has both a selection and
        // an active path to clear.
        m.set_active("a/x.orvane.json", ecx);
        m.toggle_folder("a/b", ecx);
    });
    EXPECT_EQ(state().selected, "a/x.orvane.json");
    // The layout and folder b are gone; a stays open, so nothing else is opened.
    update([](DashboardManager& m, DashboardManager::Cx& ecx) {
        // Of the expanded a, a/b and z only a survives. The new folder q stays closed: opening all
        // top-level folders is for a first fill with no expansion stored.
        m.set_workspace_entries({folder("a", "a", {}), folder("q", "q")}, "Desk", ecx);
    });
    EXPECT_EQ(state().expanded, (std::set<std::string>{"a"}));
    EXPECT_FALSE(state().selected);
    EXPECT_FALSE(state().active);
    EXPECT_EQ(state().root_name, "Desk");
}

// A prefix matches whole path parts only. Moving a to b turns a/x into b/x but leaves ab alone,
// although it begins with the same letter.
TEST_F(ExplorerTest, RemapCarriesPathsByPrefixAndWritesTheSortedSet) {
    open({folder("a", "a", {folder("a/x", "x")}), folder("ab", "ab"), folder("c", "c")});
    update([](DashboardManager& m, DashboardManager::Cx& ecx) {
        // The fields are set directly, so the remap starts from known values and the state file
        // holds its result.
        m.expanded = {"c", "a", "a/x", "ab"};
        m.open_layouts = {"a/l.orvane.json", "ab/l.orvane.json"};
        m.selected = "a/x";
        m.active = "a";
        m.remap_paths("a", "b", ecx);
    });
    EXPECT_EQ(state().expanded, (std::set<std::string>{"ab", "b", "b/x", "c"}));
    // The open layouts keep their order, here b before ab, while the expanded folders are a set
    // and come out sorted.
    EXPECT_EQ(state().open_layouts, (std::vector<std::string>{"b/l.orvane.json", "ab/l.orvane.json"}));
    EXPECT_EQ(state().selected, "b/x");
    EXPECT_EQ(state().active, "b");
    EXPECT_EQ(load_workspace_state().expanded_folders, (std::vector<std::string>{"ab", "b", "b/x", "c"}));
    // Selecting opens the ancestors without writing the state file.
    update([](DashboardManager& m, DashboardManager::Cx& ecx) { m.select("q/r/s.orvane.json", ecx); });
    EXPECT_TRUE(state().expanded.contains("q/r"));
    // Still the four folders written by the remap; the ancestors q and q/r are open in memory
    // only.
    EXPECT_EQ(load_workspace_state().expanded_folders.size(), 4u);
}

TEST_F(ExplorerTest, AFilterShowsMatchingFoldersOpenWithOnlyTheirMatches) {
    open({folder("Reports", "Reports", {file("Reports/notes.txt", "notes")}),
          folder("x", "x", {layout("x/d.orvane.json", "Daily report"), layout("x/w.orvane.json", "Weekly")}),
          file("y.txt", "y")});
    // With every folder closed, any child row shown below can only come from the filter.
    update([](DashboardManager& m, DashboardManager::Cx&) { m.expanded.clear(); });
    cx.simulate_click_on(window, "layout-explorer-filter");
    // The text is trimmed and compared without regard to case, and with the label, not the path:
    // x/d.orvane.json is found through "Daily report". The folder Reports matches by its own name,
    // but that does not bring in its child notes, which has to match for itself. The folder x is
    // shown only because something in it matches.
    cx.simulate_input(window, " REPORT ");
    EXPECT_EQ(state().filter, "REPORT");
    EXPECT_EQ(row_paths(), (std::vector<std::string>{"Reports", "x", "x/d.orvane.json"}));
    EXPECT_FALSE(shows("tree-row-Reports/notes.txt"));
}

TEST_F(ExplorerTest, KeysStepOpenAndCollapseOverTheVisibleRows) {
    open(sample());
    // Rows: a, a/b, a/empty, a/x, z, ab, top.txt (a/b closed).
    cx.simulate_click_on(window, "workspace-root-row");
    cx.simulate_click_on(window, "workspace-root-row");
    ASSERT_TRUE(state().root_expanded);
    struct Step {
        const char* key;
        std::optional<std::string> selected;
    };
    const Step steps[] = {
        {"down", "a/b"},        // nothing selected: the second row
        {"right", "a/b"},       // opens the collapsed folder
        {"right", "a/b/c.txt"}, // then steps into it
        {"left", "a/b"},        // a file selects its folder
        {"left", "a/b"},        // an open folder collapses
        {"up", "a"},
        {"up", "a"},  // clamped at the top
        {"enter", "a"},         // toggles the folder: closed
        {"down", "z"},
    };
    // Each step starts where the one before it ended, so the table has to be run in order.
    for (const auto& s : steps) {
        cx.simulate_keystrokes(window, s.key);
        EXPECT_EQ(state().selected, s.selected) << s.key;
    }
    EXPECT_FALSE(state().expanded.contains("a"));
    // With a closed the rows are a, z, ab and top.txt. From z two presses reach the last row and
    // the other two are held there.
    cx.simulate_keystrokes(window, "down down down down");
    EXPECT_EQ(state().selected, "top.txt");
    // A file on the top level has no folder row to go to, so the selection stays.
    cx.simulate_keystrokes(window, "left");
    EXPECT_EQ(state().selected, "top.txt");
    cx.simulate_keystrokes(window, "enter");
    // Right on a layout row opens it, as enter does on the file before; only on folders does it
    // expand or step in.
    cx.simulate_keystrokes(window, "up right");
    EXPECT_EQ(take_events(), (std::vector<DashboardManagerEvent>{DashboardManagerEvent::of(Kind::OpenFile, "top.txt"),
                                                                 DashboardManagerEvent::of(Kind::OpenLayout, "ab.orvane.json")}));
    // With the root collapsed the arrows do nothing.
    cx.simulate_click_on(window, "workspace-root-row");
    cx.simulate_keystrokes(window, "up up");
    EXPECT_EQ(state().selected, "ab.orvane.json");
}

// The events are collected once at the end, so their order is checked along with their content,
// and a folder click that sent anything would show up in the list.
TEST_F(ExplorerTest, RowClicksAndTheHeaderSendTheirRequests) {
    open(sample());
    click("tree-row-a/x.orvane.json");
    click("tree-row-top.txt");
    click("tree-row-a/b");  // a folder: toggles, sends nothing
    EXPECT_TRUE(state().expanded.contains("a/b"));
    click("tree-row-a/b/c.txt");
    // With a file selected the new file goes into that file's folder, here a/b. The button leaves
    // both the selection and the keyboard with the tree, so the delete key after it still applies
    // to a/b/c.txt.
    cx.simulate_click_on(window, "explorer-new-file");
    cx.simulate_keystrokes(window, "delete");
    // Selects the folder and also closes it. The delete request for it carries a count of 1, which
    // agrees with the one layout below a and leaves the text file a/b/c.txt out.
    click("tree-row-a");
    cx.simulate_keystrokes(window, "delete");
    cx.simulate_click_on(window, "explorer-open-folder");
    EXPECT_EQ(take_events(), (std::vector<DashboardManagerEvent>{
                                 DashboardManagerEvent::of(Kind::OpenLayout, "a/x.orvane.json"),
                                 DashboardManagerEvent::of(Kind::OpenFile, "top.txt"),
                                 DashboardManagerEvent::of(Kind::OpenFile, "a/b/c.txt"),
                                 DashboardManagerEvent::of(Kind::NewFile, "a/b"),
                                 DashboardManagerEvent::request_delete("a/b/c.txt", "c", 0, false),
                                 DashboardManagerEvent::request_delete("a", "a", 1, true),
                                 DashboardManagerEvent::of(Kind::OpenWorkspaceFolder),
                             }));
    // The click on a closed it, yet a/b stays in the written set, so it is open again when its
    // parent is.
    EXPECT_EQ(load_workspace_state().expanded_folders, (std::vector<std::string>{"a/b", "z"}));
}

TEST_F(ExplorerTest, RenameCommitsTrimmedNamesAndEndsOnAnotherRow) {
    open(sample());
    click("tree-row-top.txt");
    cx.simulate_keystrokes(window, "f2");
    ASSERT_TRUE(shows("rename-input-top.txt"));
    // Clicking inside the field neither selects nor opens the row.
    click("rename-input-top.txt");
    EXPECT_TRUE(take_events().size() == 1);  // the first click's OpenFile only
    cx.simulate_keystrokes(window, "down");  // keys go to the field while renaming
    EXPECT_EQ(state().selected, "top.txt");
    // Selects the old name so that the typed text replaces it. The event then carries the old path
    // with the trimmed new name, and both the renaming path and the input field are given up.
    cx.simulate_keystrokes(window, "ctrl-a");
    cx.simulate_input(window, "  notes  ");
    cx.simulate_keystrokes(window, "enter");
    EXPECT_EQ(take_events(), (std::vector<DashboardManagerEvent>{DashboardManagerEvent::rename("top.txt", "notes")}));
    EXPECT_FALSE(state().renaming);
    EXPECT_FALSE(state().rename_input);

    // Only spaces: the rename ends and nothing is sent.
    update([](DashboardManager& m, DashboardManager::Cx& ecx) { m.begin_rename("z", ecx); });
    cx.simulate_keystrokes(window, "ctrl-a");
    cx.simulate_input(window, "   ");
    cx.simulate_keystrokes(window, "enter");
    EXPECT_TRUE(take_events().empty());
    EXPECT_FALSE(state().renaming);

    // A click on another row ends a rename without a request.
    update([](DashboardManager& m, DashboardManager::Cx& ecx) { m.begin_rename("z", ecx); });
    click("tree-row-a/b");
    EXPECT_FALSE(state().renaming);
    EXPECT_FALSE(shows("rename-input-z"));

    // Enter on the name as it is shown sends nothing, also where the name on disk is not valid
    // text and is shown otherwise.
    update([](DashboardManager& m, DashboardManager::Cx& ecx) {
        // The path ends in a lone byte that is not valid UTF-8, and the label shows the
        // replacement character in its place.
        m.set_workspace_entries({folder("z", "z"), folder("Caf\xe9", "Caf\xEF\xBF\xBD")}, "Layouts", ecx);
    });
    // The entered name has to be compared with the label. Compared with the name in the path, the
    // second entry would look changed and send a rename to the replacement character.
    for (const std::string path : {"z", "Caf\xe9"}) {
        update([&](DashboardManager& m, DashboardManager::Cx& ecx) { m.begin_rename(path, ecx); });
        cx.run_until_parked();
        // Without a field the key press would reach the tree instead, and the checks below would
        // say nothing about renaming.
        ASSERT_TRUE(state().rename_input) << path;
        cx.simulate_keystrokes(window, "enter");
        EXPECT_TRUE(take_events().empty()) << path;
        EXPECT_FALSE(state().renaming) << path;
    }
}

TEST_F(ExplorerTest, EmptyTextsAndTheErrorBanner) {
    open({});
    EXPECT_EQ(cx.text_of(window, "workspace-root-row"), "Layouts 0");
    EXPECT_TRUE(shows("layout-explorer-empty-space"));
    EXPECT_NE(cx.text_of(window, "layout-explorer-tree").find("This folder is empty. Right-click to create a layout."),
              std::string::npos);
    // The filter and the error are set directly, so the banner and the text for no matches are up
    // together without any typing or failing action.
    update([](DashboardManager& m, DashboardManager::Cx& ecx) {
        m.set_workspace_entries(sample(), "Layouts", ecx);
        m.filter = "nothing here";
        m.error = "cannot reveal";
    });
    cx.simulate_click_on(window, "workspace-root-row");  // collapsed: the text still shows
    EXPECT_NE(cx.text_of(window, "layout-explorer-tree").find("No matching layouts"), std::string::npos);
    // The number counts the layouts in the whole tree, a/x.orvane.json and ab.orvane.json. The
    // text files are not counted, and the filter that hides every row does not lower it.
    EXPECT_EQ(cx.text_of(window, "workspace-root-row"), "Layouts 2");
    // Pressing the button down is enough to dismiss the banner; no release follows.
    cx.simulate_mouse_down_on(window, "layout-explorer-error-dismiss");
    EXPECT_FALSE(state().error);
    EXPECT_FALSE(shows("layout-explorer-error"));
}

TEST_F(ExplorerTest, ALongTreeDrawsTheRowsInViewAndFollowsTheKeys) {
    std::vector<WorkspaceEntry> files;
    // The numbers are padded to three digits, so the names sort in the order of the rows and the
    // row index can be read from the name.
    for (int i = 0; i < 300; ++i) files.push_back(file(fmt::format("f{:03}.txt", i), fmt::format("f{:03}", i)));
    open(std::move(files));
    EXPECT_TRUE(shows("tree-row-f000.txt"));
    EXPECT_FALSE(shows("tree-row-f100.txt"));
    click("tree-row-f000.txt");
    // One press moves one row, so 120 presses from f000 end on f120, far below the first view. The
    // row must then be drawn and the first one gone, which shows that the view scrolled with the
    // selection.
    for (int i = 0; i < 120; ++i) cx.simulate_keystrokes(window, "down");
    EXPECT_EQ(state().selected, "f120.txt");
    ASSERT_TRUE(shows("tree-row-f120.txt"));
    EXPECT_FALSE(shows("tree-row-f000.txt"));
    // The selected row lies inside the tree area.
    const auto tree = cx.bounds_of(window, "layout-explorer-tree");
    const auto row = element("tree-row-f120.txt")->bounds;
    EXPECT_LE(row.origin.y + row.size.height, tree.origin.y + tree.size.height);
}

// ---- menus --------------------------------------------------------------------------------------

std::vector<std::string> labels(const quenril::menu::PopupMenu& menu) {
    // Turns a menu into plain texts that can be compared as one list: a separator becomes a dash
    // and a disabled item is marked in front.
    std::vector<std::string> out;
    for (const auto& row : menu.menu_items)
        out.push_back(row.kind == quenril::menu::PopupMenuItem::Kind::Separator ? "—"
                                                                                : (row.disabled ? "(off) " : "") + row.label);
    return out;
}

TEST_F(ExplorerTest, MenusListTheirItemsAndMoveTargetsWhenTheyOpen) {
    open({folder("a", "a", {folder("a/x", "x", {layout("a/x/l.orvane.json", "L")}), folder("a/b", "b")}), folder("b", "b"),
          layout("top.orvane.json", "Top"), file("f.txt", "f")});
    using orvane::ui::ExplorerMenuEntry;
    // Builds the menu as a right click would, but with an entry made up by the test. The builder
    // holds only a weak handle to the explorer and reads the folders when the menu is built, so a
    // later call sees a changed tree.
    auto build = [&](WorkspaceEntryKind kind, ExplorerMenuEntry entry) {
        auto builder = orvane::ui::explorer_entry_menu(kind, explorer().downgrade(), std::move(entry));
        std::vector<std::string> out;
        (void)cx.app().update_window(window, [&](pui::Window& w, pui::App& app) {
            auto menu = quenril::menu::PopupMenu::build(w, app, std::make_shared<quenril::menu::MenuBuilder>(builder));
            out = labels(menu.read(app));
        });
        return out;
    };
    using V = std::vector<std::string>;
    // The layout's own folder a/x is missing from the targets. The two entries for "b" are
    // different folders, a/b and b, as the items show labels and not paths.
    EXPECT_EQ(
        build(WorkspaceEntryKind::Layout, {"a/x/l.orvane.json", "L", 0, false}),
        (V{"Open", "Open as Text", "Open in New Window", "—", "Rename…", "Duplicate", "Move to Workspace root", "Move to \"a\"",
           "Move to \"b\"", "Move to \"b\"", "—", "Reveal in File Manager", "Copy Relative Path", "—", "Delete \"L\"…"}));
    // With the entry's last flag set, the item for closing its tab stands at index 3, where the
    // list above has its first separator.
    EXPECT_EQ(build(WorkspaceEntryKind::Layout, {"top.orvane.json", "Top", 0, true})[3], "Close Tab");
    // A folder never moves to its parent, itself or inside itself.
    EXPECT_EQ(build(WorkspaceEntryKind::Folder, {"a", "a", 1, false}),
              (V{"New File", "New Layout", "New Folder", "—", "Rename…", "Move to \"b\"", "—", "Reveal in File Manager",
                 "Copy Relative Path", "—", "Delete Folder \"a\"…"}));
    EXPECT_EQ(build(WorkspaceEntryKind::File, {"f.txt", "f", 0, false})[0], "Open");
    // No folder is left and the file is already at the root, so there is nowhere to move it and
    // one disabled item takes the place of the targets.
    update([](DashboardManager& m, DashboardManager::Cx& ecx) { m.set_workspace_entries({file("f.txt", "f")}, "Layouts", ecx); });
    EXPECT_EQ(build(WorkspaceEntryKind::File, {"f.txt", "f", 0, false}),
              (V{"Open", "—", "Rename…", "Duplicate", "(off) Move To… (no other folders)", "—", "Reveal in File Manager",
                 "Copy Relative Path", "—", "Delete \"f\"…"}));
}

TEST_F(ExplorerTest, MenuItemsActOnTheExplorerThroughTheRightClickedRow) {
    open(sample());
    // Opens the folder so that the row of c.txt exists. The right click then selects that row
    // without opening it: no OpenFile is among the events taken later.
    click("tree-row-a/b");
    click("tree-row-a/b/c.txt", pui::MouseButton::Right);
    EXPECT_EQ(state().selected, "a/b/c.txt");
    // Open, —, Rename…, Duplicate, Move to root, a, a/empty, z, —, Reveal, Copy Relative Path.
    cx.simulate_click_on(window, "popup-menu/items/10");
    ASSERT_TRUE(cx.platform().read_from_clipboard());
    EXPECT_EQ(cx.platform().read_from_clipboard()->text, std::optional<std::string>("a/b/c.txt"));

    click("tree-row-a/b/c.txt", pui::MouseButton::Right);
    // Item 7 in the order given above is the folder z.
    cx.simulate_click_on(window, "popup-menu/items/7");
    cx.simulate_click_on(window, "workspace-root-row", {}, pui::MouseButton::Right);
    // Item 1 of the root's menu asks for a new layout, and the empty path in the event stands for
    // the workspace root.
    cx.simulate_click_on(window, "popup-menu/items/1");
    EXPECT_EQ(take_events(), (std::vector<DashboardManagerEvent>{DashboardManagerEvent::move("a/b/c.txt", "z"),
                                                                 DashboardManagerEvent::of(Kind::NewLayout, "")}));
    click("tree-row-z", pui::MouseButton::Right);
    // A folder's menu starts with its three new items and a separator, so Rename is at 4 here and
    // not at 2 as for a file. It starts the rename in the explorer itself.
    cx.simulate_click_on(window, "popup-menu/items/4");  // Rename…
    EXPECT_EQ(state().renaming, "z");
}

// A menu can outlive the explorer it was built for, as its items hold only a weak handle. Sending
// through that handle after the last strong one is gone must neither fail nor bring the explorer
// back.
TEST(ExplorerMenus, AClickAfterTheExplorerIsGoneDoesNothing) {
    pui::TestAppContext cx;
    std::optional<pui::Entity<DashboardManager>> explorer =
        cx.app().new_entity<DashboardManager>([](DashboardManager::Cx& ecx) { return DashboardManager(ecx); });
    const auto weak = explorer->downgrade();
    explorer.reset();
    // Lets the release of the dropped explorer finish before the event is sent.
    cx.run_until_parked();
    orvane::ui::emit_explorer_event(weak, DashboardManagerEvent::of(Kind::Refresh), cx.app());
    EXPECT_FALSE(weak.upgrade());
}

}  // namespace
