// The workspace tabs in the main window as a trader uses them: tabs dragged onto tabs, the ends
// of the strips and the split edges, the ghost that follows the pointer, the divider, the group
// badges and the modified marker, closing by button and middle press; the explorer's commands on
// a temporary workspace; a dashboard moved into a window of its own and back.
#include "tests/src/components/mainview/main_view_fixture.hpp"

#include "platform/os/files.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/root.hpp"
#include "src/components/mainview/detached_dashboard.hpp"
#include "src/data/agent/terminal_directives.hpp"
#include "src/data/layout_workspace/layout_files.hpp"
#include "src/data/layout_workspace/tab_settings.hpp"
#include "src/data/layout_workspace/workspace_files.hpp"
#include "src/data/layout_workspace/workspace_paths.hpp"
#include "src/data/pane_layout/pane_tree.hpp"
#include "tests/support/file_opens.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>

namespace orvane::ui::testing {
namespace {

std::string id_of(std::string_view name) { return std::string(name) + ".orvane.json"; }
OpenTab tab(std::string_view name) { return OpenTab::dashboard(id_of(name)); }

class WorkspaceTabsTest : public MainViewTest {
protected:
    void SetUp() override {
        MainViewTest::SetUp();
        for (const char* name : {"Alpha", "Beta", "Gamma"}) ASSERT_TRUE(data::workspace_create_layout("", name));
    }

    // The tabs as names: group 0, then " | " and group 1 while split.
    std::string order() {
        const auto& groups = main().workspace.tabs();
        std::string out;
        for (std::size_t i = 0; i < groups.tabs.size(); ++i) {
            if (groups.split_index == i) out += " |";
            std::string text = groups.tabs[i].text();
            if (text.ends_with(".orvane.json")) text.resize(text.size() - 12);
            out += (out.empty() ? "" : " ") + text;
        }
        return out;
    }
    void arrange(std::vector<OpenTab> group0, std::optional<std::vector<OpenTab>> group1 = std::nullopt) {
        update([&](MainView& v, Context<MainView>& vcx) {
            v.workspace.set_groups(std::move(group0), std::move(group1));
            vcx.notify();
        });
    }
    Point<Pixels> at_fraction(std::string_view path, float fraction) {
        const auto b = bounds_of(path);
        return {b.origin.x + b.size.width * fraction, b.origin.y + b.size.height * 0.5f};
    }
    Bounds<Pixels> bounds_of(std::string_view path) { return cx.bounds_of(window, path); }
    std::string tab_id(std::string_view name) { return "dashboard-tab-" + id_of(name); }
    // The trader arranges a dashboard's panes: one clock pane, "solo", and the change announced.
    void arrange_solo(const Entity<data::PaneGrid>& grid) { arrange_one(grid, "solo"); }
    // One clock pane with the id `pane`; `announced` false leaves the change unannounced, as a
    // grid holds it between two saves.
    void arrange_one(const Entity<data::PaneGrid>& grid, std::string_view pane, bool announced = true) {
        auto tree = platform::json::from_text<data::PaneNode>(
            fmt::format(R"({{"kind":"pane","id":"{}","data":{{"type":"clock","config":{{}}}}}})", pane));
        ASSERT_TRUE(tree);
        data::update_pane_grid(grid, cx.app(), [&](data::PaneGridModel& model) {
            model.set_layout(std::move(*tree));
            if (announced) model.emit_layout_changed();
        });
        cx.run_until_parked();
    }
    // The grid of the dashboard `name`'s window of its own.
    std::optional<Entity<data::PaneGrid>> detached_grid(std::string_view name) {
        for (const auto& entry : cx.app().global<data::DashboardRegistry>().entries)
            if (entry.detached && entry.id == id_of(name)) return entry.handle.upgrade();
        return std::nullopt;
    }
};

TEST_F(WorkspaceTabsTest, DropTable) {
    struct Case {
        const char* name;
        std::vector<const char*> group0, group1;
        const char* dragged;
        std::string target;  // an element id; "@0.5" after it picks a point across its width
        std::string expected;
        std::size_t focused;
    };
    const Case cases[] = {
        {"onto a later tab: directly before it",
         {"Alpha", "Beta", "Gamma"},
         {},
         "Alpha",
         "dashboard-tab-Gamma.orvane.json",
         "Beta Alpha Gamma",
         0},
        {"onto an earlier tab",
         {"Alpha", "Beta", "Gamma"},
         {},
         "Gamma",
         "dashboard-tab-Alpha.orvane.json",
         "Gamma Alpha Beta",
         0},
        {"onto the right workspace edge: split before the last",
         {"Alpha", "Beta", "Gamma"},
         {},
         "Alpha",
         "workspace-split-edge-false",
         "Beta Gamma | Alpha",
         1},
        {"onto the left workspace edge: split after the first",
         {"Alpha", "Beta", "Gamma"},
         {},
         "Gamma",
         "workspace-split-edge-true",
         "Gamma | Alpha Beta",
         0},
        {"onto the middle of the body: nothing",
         {"Alpha", "Beta", "Gamma"},
         {},
         "Alpha",
         "workspace-body@0.5",
         "Alpha Beta Gamma",
         0},
        {"the other group's end zone",
         {"Alpha", "Beta"},
         {"Gamma"},
         "Alpha",
         "dashboard-tabs-end-drop-1",
         "Beta | Gamma Alpha",
         1},
        {"its own group's end zone", {"Alpha", "Beta"}, {"Gamma"}, "Alpha", "dashboard-tabs-end-drop-0", "Beta Alpha | Gamma", 0},
        {"the other group's left edge: its front",
         {"Alpha", "Beta"},
         {"Gamma"},
         "Alpha",
         "editor-group-edge-1-true",
         "Beta | Alpha Gamma",
         1},
        {"its own group's edge: nothing",
         {"Alpha", "Beta"},
         {"Gamma"},
         "Alpha",
         "editor-group-edge-0-false",
         "Alpha Beta | Gamma",
         0},
        {"the last of group 1 onto group 0 ends the split",
         {"Alpha", "Beta"},
         {"Gamma"},
         "Gamma",
         "dashboard-tab-Alpha.orvane.json",
         "Gamma Alpha Beta",
         0},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OpenTab> g0, g1;
        for (auto* n : c.group0) g0.push_back(tab(n));
        for (auto* n : c.group1) g1.push_back(tab(n));
        arrange(g0, c.group1.empty() ? std::nullopt : std::optional(g1));
        update([](MainView& v, Context<MainView>& vcx) { v.focus_group(0, vcx); });
        const auto at = c.target.find('@');
        const Point<Pixels> to = at == std::string::npos
                                     ? cx.center_of(window, c.target)
                                     : at_fraction(c.target.substr(0, at), std::stof(c.target.substr(at + 1)));
        cx.simulate_drag_on(window, tab_id(c.dragged), to);
        EXPECT_EQ(order(), c.expected);
        EXPECT_EQ(main().workspace.tabs().focused_group, c.focused);
        if (c.focused == 1) {
            EXPECT_EQ(main().workspace.tabs().active_tabs[1], tab(c.dragged)) << "the moved tab is shown in its new group";
            EXPECT_EQ(main().current_module->id, id_of(c.dragged));
        }
        EXPECT_EQ(main().tab_drop_hover.side, TabDropSide::None);
    }
    // A lone tab cannot be split off.
    arrange({tab("Alpha")});
    cx.simulate_drag_on(window, tab_id("Alpha"), cx.center_of(window, "workspace-split-edge-false"));
    EXPECT_EQ(order(), "Alpha");
}

TEST_F(WorkspaceTabsTest, TheGhostFollowsThePointerAcrossTheBody) {
    open();
    cx.simulate_mouse_down_on(window, tab_id("Alpha"));
    const auto start = cx.center_of(window, tab_id("Alpha"));
    cx.simulate_mouse_move(window, {start.x + px(20), start.y + px(40)}, MouseButton::Left);
    struct Step {
        float fraction;
        const char* ghost;  // none: no ghost
    };
    for (const Step step : {Step{0.5f, nullptr}, {0.12f, "split-ghost-0-true"}, {0.5f, nullptr}, {0.9f, "split-ghost-0-false"}}) {
        SCOPED_TRACE(step.fraction);
        cx.simulate_mouse_move(window, at_fraction("workspace-body", step.fraction), MouseButton::Left);
        EXPECT_EQ(shows("split-ghost-0-true"), step.ghost && std::string_view(step.ghost) == "split-ghost-0-true");
        EXPECT_EQ(shows("split-ghost-0-false"), step.ghost && std::string_view(step.ghost) == "split-ghost-0-false");
    }
    EXPECT_EQ(cx.text_of(window, "split-ghost-0-false"), "DROP TO SPLIT");
    cx.simulate_mouse_move(window, cx.center_of(window, "dashboard-tabs-end-drop-0"), MouseButton::Left);
    EXPECT_FALSE(shows("split-ghost-0-false")) << "the strip takes the ghost away";
    cx.simulate_mouse_up(window, cx.center_of(window, "dashboard-tabs-end-drop-0"));
    EXPECT_EQ(order(), "Beta Gamma Alpha");
}

TEST_F(WorkspaceTabsTest, TheDividerClampsAndADoubleClickMerges) {
    open();
    arrange({tab("Alpha")}, std::vector<OpenTab>{tab("Beta"), tab("Gamma")});
    ASSERT_TRUE(settle_startup_loads());
    cx.advance_clock(std::chrono::milliseconds(500));
    cx.run_until_parked();
    const auto frames = cx.frame_count(window);
    cx.advance_clock(std::chrono::seconds(2));
    cx.run_until_parked();
    EXPECT_EQ(cx.frame_count(window), frames) << "a split window at rest draws nothing once the groups faded in";
    EXPECT_EQ(cx.text_of(window, "dashboard-tabs-0").substr(0, 2), "01");
    EXPECT_EQ(cx.text_of(window, "dashboard-tabs-1").substr(0, 2), "02");
    // Group 1's add button focuses group 1, then opens the new layout there.
    cx.simulate_click_on(window, "add-dashboard-tab-btn-1");
    EXPECT_EQ(order(), "Alpha | Beta Gamma Untitled Layout");
    EXPECT_EQ(main().workspace.tabs().focused_group, 1u);
    EXPECT_EQ(main().current_module->name, "Untitled Layout");
    const auto groups = bounds_of("workspace-groups");
    for (const auto& [x, ratio] :
         {std::pair{groups.origin.x + px(2), 0.18f}, {groups.origin.x + groups.size.width - px(2), 0.82f}}) {
        cx.simulate_drag_on(window, "workspace-split-divider", {x, groups.origin.y + px(100)});
        EXPECT_FLOAT_EQ(main().workspace.tabs().split_ratio, ratio);
    }
    const auto divider = cx.center_of(window, "workspace-split-divider");
    cx.simulate_click(window, divider);
    EXPECT_TRUE(main().workspace.tabs().split_valid()) << "a single click keeps the split";
    cx.simulate_mouse_down(window, divider, MouseButton::Left, 2);
    cx.simulate_mouse_up(window, divider, MouseButton::Left, 2);
    EXPECT_FALSE(main().workspace.tabs().split_valid());
    EXPECT_EQ(order(), "Alpha Beta Gamma Untitled Layout");
    EXPECT_FALSE(shows("workspace-split-title-row"));
    EXPECT_EQ(cx.text_of(window, "dashboard-tabs-0").substr(0, 2), "Al") << "no badge without a split";
}

TEST_F(WorkspaceTabsTest, ButtonsPressesAndTheLastTab) {
    open();
    ASSERT_EQ(order(), "Alpha Beta Gamma");
    cx.simulate_click_on(window, tab_id("Alpha"));
    ASSERT_EQ(main().current_module->id, id_of("Alpha"));

    cx.simulate_click_on(window, "close-dashboard-tab-" + id_of("Beta"));
    cx.simulate_click_on(window, "detach-dashboard-tab-" + id_of("Gamma"));
    EXPECT_EQ(order(), "Alpha");
    EXPECT_EQ(main().current_module->id, id_of("Alpha")) << "neither button shows its own tab";

    // A group 1 press without a split keeps the focus on group 0.
    update([](MainView& v, Context<MainView>& vcx) { v.focus_group(1, vcx); });
    EXPECT_EQ(main().workspace.tabs().focused_group, 0u);

    cx.simulate_mouse_down_on(window, tab_id("Alpha"), {}, MouseButton::Middle);
    EXPECT_TRUE(main().workspace.tabs().tabs.empty());
    EXPECT_FALSE(main().current_module);
    EXPECT_EQ(main().page, MainPage::Home);
    EXPECT_TRUE(shows("main-dashboard-workspace")) << "the empty home page";
    EXPECT_EQ(main().workspace.closed_dashboards().size(), 3u);
}

// A tab is as wide as its label needs while the strip has room for it; once the tabs no longer
// fit side by side, each gives way down to 172 px and its label ends in "…".
TEST_F(WorkspaceTabsTest, ALabelIsCutOnlyWhenTheStripIsFull) {
    ASSERT_TRUE(data::workspace_create_layout("", "Local Workspace"));
    open();
    const std::string local = tab_id("Local Workspace");
    EXPECT_EQ(cx.text_of(window, local), "Local Workspace");
    EXPECT_GT(bounds_of(local).size.width.value, 172);
    EXPECT_FLOAT_EQ(bounds_of(tab_id("Alpha")).size.width.value, 172) << "a short label keeps the tab's width";
}

TEST_F(WorkspaceTabsTest, AFullStripCutsLabels) {
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(data::workspace_create_layout("", "Local Workspace " + std::to_string(i)));
    open();
    const std::string first = tab_id("Local Workspace 0");
    EXPECT_FLOAT_EQ(bounds_of(first).size.width.value, 172);
    EXPECT_TRUE(cx.text_of(window, first).ends_with("\xE2\x80\xA6")) << cx.text_of(window, first);
}

TEST_F(WorkspaceTabsTest, FileTabsShowTheirEditorAndTheModifiedMarker) {
    std::ofstream(layouts() / "notes.md") << "# notes\n";
    open();
    cx.simulate_click_on(window, "dashboard");
    EXPECT_TRUE(shows("workspace-root-row")) << "the sidebar's Dashboard opens the layout explorer";
    cx.simulate_click_on(window, "tree-row-notes.md");
    EXPECT_EQ(main().page, MainPage::File);
    EXPECT_TRUE(shows("file-editor"));
    EXPECT_EQ(main().workspace.open_file_paths(), std::vector<std::string>{"notes.md"});
    EXPECT_FALSE(cx.text_of(window, "file-tab-notes.md").ends_with("●"));

    cx.simulate_click(window, cx.center_of(window, "file-editor"));
    cx.simulate_input(window, "x");
    EXPECT_NE(cx.text_of(window, "file-tab-notes.md").find("●"), std::string::npos);

    // The editor's own close button closes exactly its tab.
    cx.simulate_click_on(window, "file-editor-close");
    EXPECT_TRUE(main().workspace.open_file_paths().empty());
    EXPECT_FALSE(main().file_editors.contains("notes.md"));
    EXPECT_EQ(main().page, MainPage::Home);
}

// ---- commands on disk -------------------------------------------------------------------------

class WorkspaceCommandsTest : public WorkspaceTabsTest {
protected:
    // The texts of the notifications on show, oldest first.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& shown : quenril::Root::read(cx.window(window), cx.app()).notification_list().read(cx.app()).notifications())
            if (const auto text = shown.read(cx.app()).message()) out.push_back(*text);
        return out;
    }
    void command(DashboardManagerEvent event) {
        update([&](MainView& v, Context<MainView>& vcx) { v.on_workspace_command(event, vcx); });
    }
    std::optional<std::string> explorer_error() { return main().dashboard_manager->read(cx.app()).error; }
    bool on_disk(const std::string& rel) { return fs::exists(layouts() / rel); }
    // The id of the one pane a layout file holds; empty when it holds no such tree.
    static std::string pane_of(const fs::path& folder, const std::string& id) {
        auto file = data::read_layout_file(folder, id);
        if (!file) return "";
        auto tree = data::PaneNode::from_text(platform::json::to_text(file->tree));
        const auto* pane = tree ? std::get_if<data::PaneNode::Pane>(&tree->node) : nullptr;
        return pane ? pane->id : "";
    }
    // The texts kept aside beside the layout file `id` of `folder`.
    static std::vector<std::string> kept_copies(const fs::path& folder, const std::string& id) {
        std::vector<std::string> copies;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(id + ".corrupt-")) copies.push_back(read_text(entry.path()));
        return copies;
    }
};

TEST_F(WorkspaceCommandsTest, CreateRenameMoveAndDuplicate) {
    using Kind = DashboardManagerEvent::Kind;
    open();
    command(DashboardManagerEvent::of(Kind::NewFile, ""));
    command(DashboardManagerEvent::of(Kind::NewFile, ""));
    EXPECT_TRUE(on_disk("Untitled") && on_disk("Untitled 2"));
    EXPECT_EQ(main().workspace.open_file_paths(), (std::vector<std::string>{"Untitled", "Untitled 2"}));
    EXPECT_EQ(main().dashboard_manager->read(cx.app()).renaming, "Untitled 2") << "the new row's rename field is open";

    // Renaming the file in the active editor reopens it under its new name.
    command(DashboardManagerEvent::rename("Untitled 2", "todo.txt"));
    EXPECT_TRUE(on_disk("todo.txt"));
    EXPECT_EQ(main().open_file_path, "todo.txt");
    EXPECT_EQ(main().workspace.open_file_paths(), (std::vector<std::string>{"Untitled", "todo.txt"}));

    // A collision changes nothing and says why in the explorer.
    command(DashboardManagerEvent::rename("Untitled", "todo.txt"));
    EXPECT_TRUE(on_disk("Untitled"));
    EXPECT_TRUE(explorer_error().has_value());

    command(DashboardManagerEvent::of(Kind::NewLayout, ""));
    EXPECT_EQ(main().current_module->name, "Untitled Layout");
    EXPECT_TRUE(shows("dashboard-tab-Untitled Layout.orvane.json"));

    command(DashboardManagerEvent::of(Kind::NewFolder, ""));
    EXPECT_TRUE(fs::is_directory(layouts() / "New Folder"));

    // Moving the shown dashboard keeps it on show under its new id, which its panes learn.
    command(DashboardManagerEvent::of(Kind::OpenLayout, id_of("Beta")));
    command(DashboardManagerEvent::move(id_of("Beta"), "New Folder"));
    EXPECT_TRUE(on_disk("New Folder/" + id_of("Beta")));
    EXPECT_EQ(main().current_module->id, "New Folder/" + id_of("Beta"));
    const auto& moved_grid = main().dashboard_views.at("New Folder/" + id_of("Beta")).read(cx.app()).grid.read(cx.app()).grid;
    EXPECT_EQ(moved_grid.read(cx.app()).model.module_id(), "New Folder/" + id_of("Beta"));
    EXPECT_TRUE(main().workspace.tabs().position_of(OpenTab::dashboard("New Folder/" + id_of("Beta"))));

    command(DashboardManagerEvent::of(Kind::Duplicate, id_of("Alpha")));
    EXPECT_EQ(main().workspace.dashboards().size(), 5u);
}

// Open files follow a rename or a move of themselves or their folder: each tab keeps its place,
// the editor its unsaved edits, which the next save writes under the new path, and its close
// button closes it there.
TEST_F(WorkspaceCommandsTest, OpenFilesFollowARenameOrMoveWithTheirUnsavedEdits) {
    using Kind = DashboardManagerEvent::Kind;
    std::ofstream(layouts() / "notes.md") << "# notes\n";
    std::ofstream(layouts() / "todo.md") << "- a\n";
    open();
    command(DashboardManagerEvent::of(Kind::NewFolder, ""));
    update([](MainView& v, Context<MainView>& vcx) {
        v.open_file_tab("notes.md", vcx);
        v.open_file_tab("todo.md", vcx);
        v.open_file_tab("notes.md", vcx);
    });
    cx.simulate_click(window, cx.center_of(window, "file-editor"));
    cx.simulate_input(window, "x");
    auto editor = [&](const std::string& path) -> const FileEditor& { return main().file_editors.at(path).read(cx.app()); };
    auto files = [&] { return main().workspace.open_file_paths(); };

    command(DashboardManagerEvent::rename("notes.md", "plan.md"));
    EXPECT_EQ(files(), (std::vector<std::string>{"plan.md", "todo.md"}));
    EXPECT_EQ(main().open_file_path, "plan.md");
    ASSERT_TRUE(main().file_editors.contains("plan.md"));
    EXPECT_TRUE(editor("plan.md").dirty);
    EXPECT_EQ(editor("plan.md").file_name, "plan.md");
    EXPECT_NE(editor("plan.md").input->read(cx.app()).value().find('x'), std::string::npos);
    EXPECT_EQ(read_text(layouts() / "plan.md"), "# notes\n") << "nothing is saved by the rename";

    cx.simulate_keystrokes(window, "ctrl-s");
    EXPECT_NE(read_text(layouts() / "plan.md").find('x'), std::string::npos);
    EXPECT_FALSE(on_disk("notes.md"));

    command(DashboardManagerEvent::move("todo.md", "New Folder"));
    EXPECT_EQ(files(), (std::vector<std::string>{"plan.md", "New Folder/todo.md"}));
    EXPECT_EQ(editor("New Folder/todo.md").content, "- a\n");
    update([](MainView& v, Context<MainView>& vcx) { v.open_file_tab("New Folder/todo.md", vcx); });
    cx.simulate_click_on(window, "file-editor-close");
    EXPECT_EQ(files(), std::vector<std::string>{"plan.md"});
}

// A duplicate is what the trader goes on working in: the copy comes to the front, selected in the
// explorer, a layout as the shown dashboard and any other file in its editor.
TEST_F(WorkspaceCommandsTest, ADuplicateOpensInFront) {
    using Kind = DashboardManagerEvent::Kind;
    std::ofstream(layouts() / "notes.md") << "# notes\n";
    open();
    command(DashboardManagerEvent::of(Kind::OpenLayout, id_of("Alpha")));

    command(DashboardManagerEvent::of(Kind::Duplicate, id_of("Beta")));
    ASSERT_TRUE(on_disk(id_of("Beta copy")));
    EXPECT_EQ(main().page, MainPage::Home);
    ASSERT_TRUE(main().current_module);
    EXPECT_EQ(main().current_module->id, id_of("Beta copy"));
    EXPECT_TRUE(shows(tab_id("Beta copy")));
    EXPECT_EQ(main().dashboard_manager->read(cx.app()).selected, id_of("Beta copy"));
    const auto saved = data::TabSettings::load(false).open_tab_ids;
    EXPECT_NE(std::find(saved.begin(), saved.end(), id_of("Beta copy")), saved.end()) << "the open tabs are saved with the copy";

    command(DashboardManagerEvent::of(Kind::Duplicate, "notes.md"));
    ASSERT_TRUE(on_disk("notes copy.md"));
    EXPECT_EQ(main().page, MainPage::File);
    EXPECT_EQ(main().open_file_path, "notes copy.md");
    EXPECT_TRUE(shows("file-tab-notes copy.md"));
    EXPECT_EQ(main().dashboard_manager->read(cx.app()).selected, "notes copy.md");
}

// The shown dashboard's path changed by each way there is: a pane change after it goes to the
// file under the new path and to the copy the dashboard is opened from again.
TEST_F(WorkspaceCommandsTest, PaneChangesAfterARenameOrMoveAreSavedUnderTheNewPath) {
    using Kind = DashboardManagerEvent::Kind;
    open();
    command(DashboardManagerEvent::of(Kind::NewFolder, ""));
    command(DashboardManagerEvent::of(Kind::OpenLayout, id_of("Beta")));
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string path;
    };
    const Case cases[] = {
        {"renamed in the explorer", [&] { command(DashboardManagerEvent::rename(id_of("Beta"), "Delta")); }, id_of("Delta")},
        {"moved in the explorer", [&] { command(DashboardManagerEvent::move(id_of("Delta"), "New Folder")); },
         "New Folder/" + id_of("Delta")},
        {"its folder renamed", [&] { command(DashboardManagerEvent::rename("New Folder", "Desk")); }, "Desk/" + id_of("Delta")},
        {"renamed by the agent",
         [&] {
             auto action = platform::json::from_text<data::TerminalAction>(
                 R"({"action":"rename_dashboard","dashboard":"Desk/Delta.orvane.json","name":"Echo"})");
             ASSERT_TRUE(action);
             update([&](MainView& v, Context<MainView>& vcx) {
                 EXPECT_TRUE(v.execute_terminal_directive(*action, std::nullopt, vcx).ok);
             });
         },
         "Desk/" + id_of("Echo")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        ASSERT_EQ(main().current_module->id, c.path);
        const std::string pane = "after-" + std::to_string(++n);
        auto tree = platform::json::from_text<data::PaneNode>(R"({"kind":"pane","id":")" + pane +
                                                              R"(","data":{"type":"clock","config":{}}})");
        ASSERT_TRUE(tree);
        data::update_pane_grid(main().active_dashboard_view->read(cx.app()).grid.read(cx.app()).grid, cx.app(),
                               [&](data::PaneGridModel& model) {
                                   model.set_layout(std::move(*tree));
                                   model.emit_layout_changed();
                               });
        cx.run_until_parked();
        EXPECT_NE(read_text(layouts() / c.path).find(pane), std::string::npos) << "the file under the new path";
        const auto* copy = main().workspace.find_dashboard(c.path);
        ASSERT_TRUE(copy);
        EXPECT_NE(platform::json::to_text(copy->layout).find(pane), std::string::npos) << "the main view's copy";
    }
}

// A dashboard in a window of its own keeps saving to the path it was opened from: the explorer
// refuses to rename or move it, or the folder it lies in, and the window's changes still land.
TEST_F(WorkspaceCommandsTest, ADashboardInItsOwnWindowIsNeitherRenamedMovedNorDeleted) {
    using Kind = DashboardManagerEvent::Kind;
    open();
    command(DashboardManagerEvent::of(Kind::NewFolder, ""));
    command(DashboardManagerEvent::move(id_of("Gamma"), "New Folder"));
    const std::string gamma = "New Folder/" + id_of("Gamma");
    for (const std::string& id : {id_of("Alpha"), gamma})
        update([&](MainView& v, Context<MainView>& vcx) { v.detach_dashboard(id, vcx); });
    ASSERT_TRUE(dashboard_is_detached(cx.app(), id_of("Alpha")) && dashboard_is_detached(cx.app(), gamma));
    const std::string refusal = "That dashboard is open in its own window; rename it after attaching it.";

    struct Case {
        const char* name;
        DashboardManagerEvent event;
        std::string kept;
    };
    const Case cases[] = {
        {"a rename", DashboardManagerEvent::rename(id_of("Alpha"), "Delta"), id_of("Alpha")},
        {"a move", DashboardManagerEvent::move(id_of("Alpha"), "New Folder"), id_of("Alpha")},
        {"a rename of its folder", DashboardManagerEvent::rename("New Folder", "Desk"), gamma},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        update([](MainView& v, Context<MainView>& vcx) { v.set_explorer_error({}, vcx); });
        command(c.event);
        EXPECT_EQ(explorer_error(), refusal);
        EXPECT_TRUE(on_disk(c.kept));
        EXPECT_TRUE(main().workspace.find_dashboard(c.kept));
    }
    // Nor deleted, when the trader has confirmed: the dashboard itself or its folder.
    for (const std::string& path : {id_of("Alpha"), std::string("New Folder")}) {
        SCOPED_TRACE(path);
        update([&](MainView& v, Context<MainView>& vcx) {
            v.set_explorer_error({}, vcx);
            v.delete_dashboard(path, vcx);
        });
        EXPECT_EQ(explorer_error(), "That dashboard is open in its own window; close the window first.");
        EXPECT_TRUE(on_disk(path));
    }

    // The window's change still reaches its file.
    const auto& entries = cx.app().global<data::DashboardRegistry>().entries;
    const auto entry = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.id == id_of("Alpha"); });
    ASSERT_NE(entry, entries.end());
    const auto grid = entry->handle.upgrade();
    ASSERT_TRUE(grid);
    arrange_solo(*grid);
    EXPECT_NE(read_text(layouts() / id_of("Alpha")).find("\"solo\""), std::string::npos);

    // Another dashboard is still renamed as before.
    command(DashboardManagerEvent::rename(id_of("Beta"), "Delta"));
    EXPECT_TRUE(on_disk(id_of("Delta")));
}

TEST_F(WorkspaceCommandsTest, DeleteAsksFirstAndFollowsTheShownDashboard) {
    using Kind = DashboardManagerEvent::Kind;
    open();
    command(DashboardManagerEvent::of(Kind::NewFolder, ""));
    command(DashboardManagerEvent::move(id_of("Gamma"), "New Folder"));
    command(DashboardManagerEvent::of(Kind::OpenLayout, "New Folder/" + id_of("Gamma")));

    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        command(DashboardManagerEvent::request_delete("New Folder", "New Folder", 1, true));
        cx.advance_clock(std::chrono::milliseconds(300));
        cx.run_until_parked();
        EXPECT_EQ(cx.text_of(window, "delete-dashboard-dialog").substr(0, 46),
                  "Delete the folder \"New Folder\" and its 1 layou");
        cx.simulate_click_on(window, confirm ? "ok" : "cancel");
        cx.run_until_parked();
        EXPECT_EQ(on_disk("New Folder"), !confirm);
    }
    EXPECT_EQ(main().current_module->id, main().workspace.dashboards().front().id) << "the first remaining dashboard is shown";
    EXPECT_FALSE(main().workspace.tabs().position_of(OpenTab::dashboard("New Folder/" + id_of("Gamma"))));

    // Deleting every dashboard leaves the empty home page and no active entry.
    for (const auto* name : {"Alpha", "Beta"}) {
        update([&](MainView& v, Context<MainView>& vcx) { v.delete_dashboard(id_of(name), vcx); });
    }
    EXPECT_FALSE(main().current_module);
    EXPECT_TRUE(main().workspace.tabs().tabs.empty());
    EXPECT_FALSE(main().dashboard_manager->read(cx.app()).active);
}

// Layout files deleted in a shell while the terminal runs: the dashboard on show, one in a window
// of its own and one whose tab was closed. The explorer's refresh lets each leave as a closed tab
// does; nothing keeps trying to save them and no file comes back.
class GoneLayoutsTest : public WorkspaceCommandsTest {
protected:
    void SetUp() override {
        WorkspaceCommandsTest::SetUp();
        ASSERT_TRUE(data::workspace_create_layout("", "Delta"));
    }
    // Alpha on show, Beta in a window of its own (its id), Gamma's tab closed.
    WindowId arrange_three() {
        open();
        EXPECT_EQ(main().current_module->id, id_of("Alpha"));
        update([](MainView& v, Context<MainView>& vcx) {
            v.detach_dashboard(id_of("Beta"), vcx);
            v.close_dashboard_tab(id_of("Gamma"), vcx);
        });
        EXPECT_EQ(order(), "Alpha Delta");
        const auto beta = detached_dashboard_window(cx.app(), id_of("Beta"));
        EXPECT_TRUE(beta);
        return beta.value_or(WindowId{});
    }
    void delete_outside(std::initializer_list<const char*> names) {
        for (const char* name : names) ASSERT_TRUE(fs::remove(layouts() / id_of(name)));
    }
    std::vector<std::string> save_errors() {
        std::vector<std::string> out = notices();
        std::erase_if(out, [](const std::string& text) { return !text.starts_with("Could not save"); });
        return out;
    }
    // Nothing of the three is left in the main view, and no file was written back.
    void expect_gone(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(on_disk(id_of(name)));
            EXPECT_FALSE(main().workspace.find_dashboard(id_of(name)));
            EXPECT_FALSE(main().dashboard_views.contains(id_of(name)));
            EXPECT_FALSE(main().workspace.is_closed(id_of(name)));
            EXPECT_FALSE(main().workspace.detached_dashboards().contains(id_of(name)));
            EXPECT_FALSE(dashboard_is_detached(cx.app(), id_of(name)));
        }
    }
    void expect_delta_shown_and_saved() {
        ASSERT_TRUE(main().current_module);
        EXPECT_EQ(main().current_module->id, id_of("Delta"));
        EXPECT_EQ(main().page, MainPage::Home);
        EXPECT_EQ(main().dashboard_manager->read(cx.app()).active, id_of("Delta"));
        arrange_solo(main().active_dashboard_view->read(cx.app()).grid.read(cx.app()).grid);
        EXPECT_NE(read_text(layouts() / id_of("Delta")).find("\"solo\""), std::string::npos) << "the next change is saved";
        EXPECT_EQ(save_errors(), std::vector<std::string>{});
    }
};

TEST_F(GoneLayoutsTest, ARefreshAfterTheyAreDeletedLetsThemLeave) {
    const WindowId beta = arrange_three();
    delete_outside({"Alpha", "Beta", "Gamma"});
    command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::Refresh, ""));

    EXPECT_EQ(order(), "Delta");
    EXPECT_EQ(cx.app().window(beta), nullptr) << "Beta's window closed";
    expect_gone({"Alpha", "Beta", "Gamma"});
    expect_delta_shown_and_saved();

    // The same file back on disk is a dashboard of its own again: it gets a tab, not closed.
    write_layout(layouts(), id_of("Gamma"), "Gamma", "ticker");
    command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::Refresh, ""));
    EXPECT_EQ(order(), "Delta Gamma");
}

// No refresh in between: the first change to a dashboard whose file is gone finds it gone, and
// the dashboard leaves then, its window of its own too, without a failed save.
TEST_F(GoneLayoutsTest, AChangeToOneWhoseFileIsGoneLetsItLeave) {
    const WindowId beta = arrange_three();
    const auto& entries = cx.app().global<data::DashboardRegistry>().entries;
    const auto entry = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.id == id_of("Beta"); });
    ASSERT_NE(entry, entries.end());
    const auto beta_grid = entry->handle.upgrade();
    ASSERT_TRUE(beta_grid);

    delete_outside({"Beta"});
    arrange_solo(*beta_grid);
    EXPECT_EQ(cx.app().window(beta), nullptr) << "Beta's window closed";
    EXPECT_EQ(main().current_module->id, id_of("Alpha")) << "the dashboard on show stays";

    delete_outside({"Alpha"});
    arrange_solo(main().active_dashboard_view->read(cx.app()).grid.read(cx.app()).grid);
    EXPECT_EQ(order(), "Delta");
    expect_gone({"Alpha", "Beta"});
    EXPECT_TRUE(main().workspace.is_closed(id_of("Gamma"))) << "a closed dashboard still on disk stays closed";
    expect_delta_shown_and_saved();
}

// The dashboard on show deleted while the settings page is open, outside the terminal or from the
// explorer: back on the home page it has left as a closed tab does, and the tab that took its
// place is shown with its own panes, which keep saving; nothing writes the deleted file back.
class DeletedBehindTheSettingsTest : public GoneLayoutsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeletedBehindTheSettingsTest, TheDashboardOnShowHasLeftOnTheWayBack) {
    const bool outside = GetParam();
    open();
    ASSERT_EQ(main().current_module->id, id_of("Alpha"));
    update([](MainView& v, Context<MainView>& vcx) { v.show_settings_page(vcx); });
    if (outside) delete_outside({"Alpha"});
    else update([](MainView& v, Context<MainView>& vcx) { v.delete_dashboard(id_of("Alpha"), vcx); });
    EXPECT_EQ(main().page, MainPage::Settings) << "the trader stays where they are";
    cx.simulate_click_on(window, "back-button");
    cx.run_until_parked();

    EXPECT_EQ(main().page, MainPage::Home);
    expect_gone({"Alpha"});
    EXPECT_EQ(order(), "Beta Delta Gamma");
    ASSERT_TRUE(main().current_module);
    const std::string shown = *main().current_module->id;
    EXPECT_EQ(main().workspace.tabs().active_tabs[0], OpenTab::dashboard(shown));
    ASSERT_TRUE(main().dashboard_views.contains(shown));
    EXPECT_EQ(main().active_dashboard_view, main().dashboard_views.at(shown)) << "its own panes, not a blank";
    arrange_solo(main().active_dashboard_view->read(cx.app()).grid.read(cx.app()).grid);
    EXPECT_EQ(pane_of(layouts(), shown), "solo");
    EXPECT_FALSE(on_disk(id_of("Alpha")));
    EXPECT_EQ(save_errors(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(OutsideOrFromTheExplorer, DeletedBehindTheSettingsTest, ::testing::Bool());

TEST_F(WorkspaceCommandsTest, TheFolderPromptCancelledChosenFailingAndDropped) {
    using Kind = DashboardManagerEvent::Kind;
    const fs::path other = root / "elsewhere";
    fs::create_directories(other);
    ASSERT_TRUE(data::write_file_under_root(
        other, "Desk.orvane.json",
        R"({"version":1,"name":"Desk","tree":{"kind":"pane","id":"d","data":{"type":"clock","config":{}}}})", false));
    open();
    struct Case {
        const char* name;
        std::optional<platform::os::PathPromptAnswer> answer;  // none: dropped unanswered
        std::optional<std::string> error;
        std::size_t dashboards;
    };
    const Case cases[] = {
        {"cancelled", platform::os::PathPromptAnswer(std::nullopt), std::nullopt, 3},
        {"failing", platform::os::PathPromptAnswer(tl::unexpected(std::string("no file chooser"))), "no file chooser", 3},
        {"dropped", std::nullopt, "oneshot canceled", 3},
        {"chosen", platform::os::PathPromptAnswer(std::vector<fs::path>{other}), std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        update([](MainView& v, Context<MainView>& vcx) {
            v.dashboard_manager->update(vcx, [](DashboardManager& e, auto&) { e.error.reset(); });
        });
        command(DashboardManagerEvent::of(Kind::OpenWorkspaceFolder));
        const auto prompts = cx.platform().pending_path_prompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].prompt, "Open Layouts Folder");
        EXPECT_TRUE(prompts[0].directories && !prompts[0].files && !prompts[0].multiple);
        cx.platform().answer_path_prompt(c.answer);
        cx.run_until_parked();
        EXPECT_EQ(explorer_error(), c.error);
        EXPECT_EQ(main().workspace.dashboards().size(), c.dashboards);
    }
    EXPECT_EQ(main().current_module->name, "Desk");
    EXPECT_EQ(order(), "Desk");
}

// Another layouts folder chosen while a dashboard of the first is in a window of its own, the new
// folder holding a dashboard of the same name, readable or broken. The window closes with its
// panes saved in the folder it came from; nothing of it reaches the new folder.
class FolderSwitchTest : public WorkspaceCommandsTest {
protected:
    void choose_folder(const fs::path& folder) {
        command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::OpenWorkspaceFolder));
        cx.platform().answer_path_prompt(platform::os::PathPromptAnswer(std::vector<fs::path>{folder}));
        cx.run_until_parked();
    }
};

TEST_F(FolderSwitchTest, TheOldFoldersWindowClosesSavedAndWritesNothingIntoTheNewOne) {
    struct Case {
        const char* name;
        std::string text;  // the new folder's Alpha
        bool readable;
    };
    const Case cases[] = {
        {"readable", R"({"version":1,"name":"Alpha","tree":{"kind":"pane","id":"b-alpha","data":{"type":"ticker","config":{}}}})",
         true},
        {"broken", R"({"version":1,"name":"Alpha","tree":{"kind":"pa)", false},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path other = root / c.name;
        fs::create_directories(other);
        std::ofstream(other / id_of("Alpha")) << c.text;

        update([](MainView& v, Context<MainView>& vcx) { v.detach_dashboard(id_of("Alpha"), vcx); });
        const auto alpha = detached_dashboard_window(cx.app(), id_of("Alpha"));
        const auto grid = detached_grid("Alpha");
        ASSERT_TRUE(alpha && grid);
        arrange_one(*grid, std::string("saved-") + c.name);
        arrange_one(*grid, std::string("last-") + c.name, /*announced=*/false);

        choose_folder(other);
        EXPECT_EQ(cx.app().window(*alpha), nullptr) << "the old folder's window closed";
        EXPECT_FALSE(dashboard_is_detached(cx.app(), id_of("Alpha")));
        EXPECT_TRUE(main().workspace.detached_dashboards().empty());
        EXPECT_EQ(pane_of(layouts(), id_of("Alpha")), std::string("last-") + c.name) << "its panes saved where they came from";
        // The grid outlives its window here only because the test holds it: a change to it reaches no file.
        arrange_one(*grid, "late");
        if (c.readable) {
            EXPECT_EQ(read_text(other / id_of("Alpha")), c.text) << "the new folder's Alpha untouched";
            EXPECT_TRUE(kept_copies(other, id_of("Alpha")).empty());
            EXPECT_TRUE(main().workspace.find_dashboard(id_of("Alpha")));
        } else {
            EXPECT_FALSE(fs::exists(other / id_of("Alpha"))) << "no dashboard the new folder never had";
            EXPECT_EQ(kept_copies(other, id_of("Alpha")), std::vector<std::string>{c.text});
            EXPECT_FALSE(main().workspace.find_dashboard(id_of("Alpha")));
        }
        EXPECT_NE(pane_of(layouts(), id_of("Alpha")), "late");
        // The explorer shows the new folder, which has no Beta to act on.
        const auto& explorer = main().dashboard_manager->read(cx.app());
        EXPECT_EQ(explorer.root_name, c.name);
        EXPECT_TRUE(std::none_of(explorer.entries.begin(), explorer.entries.end(),
                                 [](const data::WorkspaceEntry& e) { return e.path == id_of("Beta"); }));
        EXPECT_EQ(explorer.active, c.readable ? std::optional(id_of("Alpha")) : std::nullopt);
        // So does the agent's picture of the workspace.
        ASSERT_TRUE(main().last_workspace_snapshot);
        const auto* saved = main().last_workspace_snapshot->find("terminal")->find("saved_dashboards");
        EXPECT_EQ(platform::json::to_text(*saved),
                  c.readable ? R"([{"id":"Alpha.orvane.json","name":"Alpha","open":true,"detached":false}])" : "[]");

        choose_folder(layouts());
        ASSERT_TRUE(main().workspace.find_dashboard(id_of("Alpha")));
    }
    (void)data::take_unreadable_files();
}

// The last save cannot be written (a folder in the file's place): the switch stops there, told in
// the explorer, and the window stays with its panes in the folder still open.
TEST_F(FolderSwitchTest, ALastSaveThatFailsStopsTheSwitch) {
    const fs::path other = root / "elsewhere";
    write_layout(other, id_of("Alpha"), "Alpha", "ticker");
    const std::string before = read_text(other / id_of("Alpha"));
    open();
    update([](MainView& v, Context<MainView>& vcx) { v.detach_dashboard(id_of("Alpha"), vcx); });
    const auto alpha = detached_dashboard_window(cx.app(), id_of("Alpha"));
    const auto grid = detached_grid("Alpha");
    ASSERT_TRUE(alpha && grid);
    arrange_one(*grid, "unsaved", /*announced=*/false);
    fs::remove(layouts() / id_of("Alpha"));
    fs::create_directories(layouts() / id_of("Alpha") / "blocker");

    choose_folder(other);
    ASSERT_TRUE(explorer_error());
    EXPECT_TRUE(explorer_error()->starts_with("Could not save Alpha.orvane.json: ")) << *explorer_error();
    EXPECT_NE(cx.app().window(*alpha), nullptr);
    EXPECT_TRUE(dashboard_is_detached(cx.app(), id_of("Alpha")));
    EXPECT_EQ(data::workspace_root().value_or(fs::path{}), layouts());
    EXPECT_EQ(main().workspace.dashboards().size(), 3u);
    EXPECT_EQ(read_text(other / id_of("Alpha")), before);
}

// The window asked for in the same turn as the switch, so it would open only after it: it does not
// open, and the new folder's dashboard of the same name keeps its tab.
TEST_F(FolderSwitchTest, AWindowAskedForJustBeforeTheSwitchDoesNotOpen) {
    const fs::path other = root / "elsewhere";
    write_layout(other, id_of("Alpha"), "Alpha", "ticker");
    const std::string before = read_text(other / id_of("Alpha"));
    open();
    update([&](MainView& v, Context<MainView>& vcx) {
        v.detach_dashboard(id_of("Alpha"), vcx);
        v.apply_workspace_folder(platform::os::PathPromptAnswer(std::vector<fs::path>{other}), vcx);
    });
    EXPECT_EQ(cx.app().windows().size(), 1u);
    EXPECT_FALSE(dashboard_is_detached(cx.app(), id_of("Alpha")));
    EXPECT_EQ(order(), "Alpha");
    EXPECT_EQ(read_text(other / id_of("Alpha")), before);
}

// A dashboard in its own window, opened again from the explorer (which makes no second view of
// it), its file broken behind the window: a refresh writes the panes arranged there last.
TEST_F(FolderSwitchTest, ALayoutBrokenBehindItsOwnWindowIsWrittenFromThatWindow) {
    open();
    update([](MainView& v, Context<MainView>& vcx) { v.detach_dashboard(id_of("Alpha"), vcx); });
    const auto window_grid = detached_grid("Alpha");
    ASSERT_TRUE(window_grid);
    command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::OpenLayout, id_of("Alpha")));
    ASSERT_FALSE(main().dashboard_view_for(id_of("Alpha"), cx.app()));
    for (const char* pane : {"first", "last"}) {
        SCOPED_TRACE(pane);
        arrange_one(*window_grid, pane);
        std::ofstream(layouts() / id_of("Alpha")) << R"({"version":1,"name":"Alpha","tree":{"kind":"pa)";
        command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::Refresh, ""));
        EXPECT_EQ(pane_of(layouts(), id_of("Alpha")), pane);
        EXPECT_TRUE(main().workspace.find_dashboard(id_of("Alpha")));
        EXPECT_TRUE(dashboard_is_detached(cx.app(), id_of("Alpha")));
    }
    (void)data::take_unreadable_files();
}

// Layout files broken behind the old folder's views, one in a window of its own and one in the
// main window, their panes all saved before: the switch keeps each broken text aside and writes
// the panes, as a refresh would, so both dashboards are there when the trader comes back.
TEST_F(FolderSwitchTest, LayoutsBrokenBehindTheirViewsAreWrittenBeforeTheFolderIsLeft) {
    const fs::path other = root / "elsewhere";
    fs::create_directories(other);
    open();
    update([](MainView& v, Context<MainView>& vcx) { v.detach_dashboard(id_of("Alpha"), vcx); });
    const auto window_grid = detached_grid("Alpha");
    ASSERT_TRUE(window_grid);
    arrange_one(*window_grid, "in-window");
    ASSERT_EQ(main().current_module->id, id_of("Beta"));
    arrange_one(main().active_dashboard_view->read(cx.app()).grid.read(cx.app()).grid, "in-main");
    const std::string broken = R"({"version":1,"name":"x","tree":{"kind":"pa)";
    for (const char* name : {"Alpha", "Beta"}) std::ofstream(layouts() / id_of(name)) << broken;

    choose_folder(other);
    EXPECT_EQ(main().workspace.dashboards().size(), 0u) << "the new folder is open";
    EXPECT_EQ(pane_of(layouts(), id_of("Alpha")), "in-window");
    EXPECT_EQ(pane_of(layouts(), id_of("Beta")), "in-main");
    for (const char* name : {"Alpha", "Beta"})
        EXPECT_EQ(kept_copies(layouts(), id_of(name)), std::vector<std::string>{broken}) << name;

    choose_folder(layouts());
    EXPECT_TRUE(main().workspace.find_dashboard(id_of("Alpha")));
    EXPECT_TRUE(main().workspace.find_dashboard(id_of("Beta")));
    (void)data::take_unreadable_files();
}

// A layout file broken behind the dashboard on show that cannot be kept aside (a folder made
// read-only does not stop the tests' root user).
class UnkeptLayoutTest : public FolderSwitchTest {
protected:
    static constexpr const char* kBroken = R"({"version":1,"name":"x","tree":{"kind":"pa)";

    // Opens "Long" on the home page with its one pane, `pane`, its file broken and unmovable.
    Entity<data::PaneGrid> open_unkept(std::string_view pane) {
        write_layout(layouts(), id, "Long", "ticker");
        open();
        update([&](MainView& v, Context<MainView>& vcx) { v.load_and_apply_module(id, vcx); });
        EXPECT_EQ(main().current_module->id, id);
        const auto grid = main().active_dashboard_view->read(cx.app()).grid.read(cx.app()).grid;
        arrange_one(grid, pane);
        refused.emplace();
        std::ofstream(layouts() / id) << kBroken;
        return grid;
    }
    // The next keep-aside succeeds.
    void free_copy_names() { refused.reset(); }
    // Once the work under way has ended.
    std::vector<std::string> notices() {
        cx.run_until_parked();
        return WorkspaceCommandsTest::notices();
    }
    // The one pane the dashboard on show holds.
    std::string shown_pane() {
        if (!main().active_dashboard_view) return "";
        const auto& layout =
            main().active_dashboard_view->read(cx.app()).grid.read(cx.app()).grid.read(cx.app()).model.layout();
        const auto* pane = layout ? std::get_if<data::PaneNode::Pane>(&layout->node) : nullptr;
        return pane ? pane->id : "";
    }
    void refresh() { command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::Refresh, "")); }
    void stays_open_through_rescans(bool saved_first, const std::string& told);

    const std::string id = "Long.orvane.json";
    std::optional<platform::os::SetAsideRefusedInTests> refused;
};

// No save replaces it, and the trader is told once, by name and why, that the dashboard's changes
// are not written. The other dashboards keep saving, and a folder switch is not held up.
TEST_F(UnkeptLayoutTest, ALayoutThatCannotBeKeptAsideIsNeverSavedOver) {
    const auto grid = open_unkept("before");
    for (const char* pane : {"first", "second"}) {
        SCOPED_TRACE(pane);
        arrange_one(grid, pane);
        EXPECT_EQ(read_text(layouts() / id), kBroken);
        const auto told = notices();
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        EXPECT_TRUE(told[0].starts_with("Could not save " + id + ": ")) << told[0];
        EXPECT_NE(told[0].find("keep aside " + (layouts() / id).string() + ": File exists"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("changes to this dashboard are not written"), std::string::npos) << told[0];
    }

    update([](MainView& v, Context<MainView>& vcx) { v.load_and_apply_module(id_of("Beta"), vcx); });
    arrange_one(main().active_dashboard_view->read(cx.app()).grid.read(cx.app()).grid, "beta-saved");
    EXPECT_EQ(pane_of(layouts(), id_of("Beta")), "beta-saved") << "everything else keeps saving";

    const fs::path other = root / "elsewhere";
    fs::create_directories(other);
    choose_folder(other);
    EXPECT_EQ(data::workspace_root().value_or(fs::path{}), fs::canonical(other)) << "the switch went ahead";
    EXPECT_FALSE(explorer_error()) << *explorer_error();
    EXPECT_EQ(read_text(layouts() / id), kBroken);
    EXPECT_EQ(notices().size(), 1u) << "still told once";
    (void)data::take_unreadable_files();
}

// A rescan finds the file unreadable and unmovable too, whether a save or the rescan meets it
// first: the dashboard stays open with the panes the trader arranged, the file stays as it is, and
// the trader hears of the file once (`told` is in that one notice). Once the copy's name is free,
// the next change keeps the text aside and writes the panes, and the next rescan lists the
// dashboard from its file again.
void UnkeptLayoutTest::stays_open_through_rescans(bool saved_first, const std::string& told) {
    const auto grid = open_unkept("before");
    if (saved_first) arrange_one(grid, "arranged");
    refresh();
    refresh();
    EXPECT_TRUE(main().workspace.find_dashboard(id));
    ASSERT_TRUE(main().current_module);
    EXPECT_EQ(main().current_module->id, id);
    EXPECT_NE(order().find("Long"), std::string::npos) << order();
    EXPECT_EQ(shown_pane(), saved_first ? "arranged" : "before");
    EXPECT_FALSE(explorer_error()) << *explorer_error();

    arrange_one(grid, "after");
    refresh();
    EXPECT_EQ(shown_pane(), "after");
    EXPECT_EQ(read_text(layouts() / id), kBroken);
    auto shown = notices();
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[0].find(told), std::string::npos) << shown[0];

    free_copy_names();
    arrange_one(grid, "written");
    EXPECT_EQ(pane_of(layouts(), id), "written");
    EXPECT_EQ(kept_copies(layouts(), id), std::vector<std::string>{kBroken});
    refresh();
    ASSERT_TRUE(main().workspace.find_dashboard(id));
    EXPECT_EQ(main().workspace.find_dashboard(id)->layout, grid.read(cx.app()).model.layout()->to_value());
    shown = notices();
    ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[1].find(id + " could not be read and was kept as "), std::string::npos) << shown[1];
    (void)data::take_unreadable_files();
}

TEST_F(UnkeptLayoutTest, ARescanAfterTheRefusedSaveKeepsTheDashboardOpen) {
    stays_open_through_rescans(true, "keep aside " + (layouts() / id).string() + ": File exists. The file does not read");
}

TEST_F(UnkeptLayoutTest, ARescanBeforeAnySaveKeepsTheDashboardOpen) {
    stays_open_through_rescans(false, id + " could not be read and could not be kept aside (File exists)");
}

// The new folder named but its scan failing (the folder cannot be made: its path leads through a
// file): the explorer shows the failure and no entry of the folder left, whose commands would act
// on the new folder's paths.
TEST_F(FolderSwitchTest, AFailedScanOfTheNewFolderLeavesNoEntryOfTheOldOne) {
    open();
    ASSERT_FALSE(main().dashboard_manager->read(cx.app()).entries.empty());
    write_file(root / "plain", "not a folder");
    data::WorkspaceState state = data::load_workspace_state();
    state.root = (root / "plain" / "layouts").string();
    ASSERT_TRUE(data::save_workspace_state(state));
    update([](MainView& v, Context<MainView>& vcx) { v.open_workspace_root(vcx); });

    EXPECT_TRUE(main().dashboard_manager->read(cx.app()).entries.empty());
    ASSERT_TRUE(explorer_error());
    EXPECT_NE(explorer_error()->find("create " + (root / "plain" / "layouts").string()), std::string::npos) << *explorer_error();
    EXPECT_TRUE(main().workspace.dashboards().empty());
    EXPECT_EQ(order(), "");
    EXPECT_FALSE(main().current_module);
}

// A switch reads a broken layout file of either folder once: the old folder's, broken behind the
// dashboard on show, is kept aside once and written from its view; the new folder's is kept aside
// once by its scan. Each is told once.
TEST_F(FolderSwitchTest, ABrokenLayoutOfEitherFolderIsReadOnceKeptOnceAndToldOnce) {
    const fs::path other = root / "elsewhere";
    fs::create_directories(other);
    const std::string broken = R"({"version":1,"name":"x","tree":{"kind":"pa)";
    std::ofstream(other / id_of("Alpha")) << broken;
    open();
    ASSERT_EQ(main().current_module->id, id_of("Alpha"));
    arrange_one(main().active_dashboard_view->read(cx.app()).grid.read(cx.app()).grid, "in-main");
    std::ofstream(layouts() / id_of("Alpha")) << broken;
    (void)data::take_unreadable_files();
    orvane::testing::FileOpens old_opens(layouts()), new_opens(other);
    ASSERT_TRUE(old_opens.ok() && new_opens.ok());

    choose_folder(other);
    EXPECT_EQ(old_opens.take()[id_of("Alpha")], 1u) << "the old folder's broken file";
    EXPECT_EQ(new_opens.take()[id_of("Alpha")], 1u) << "the new folder's broken file";
    EXPECT_EQ(kept_copies(layouts(), id_of("Alpha")), std::vector<std::string>{broken});
    EXPECT_EQ(kept_copies(other, id_of("Alpha")), std::vector<std::string>{broken});
    EXPECT_EQ(pane_of(layouts(), id_of("Alpha")), "in-main");
    cx.run_until_parked();
    const std::vector<std::string> told = notices();
    ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
    EXPECT_TRUE(told[0].starts_with("dashboards/Alpha.orvane.json could not be read and was kept as ")) << told[0];
    EXPECT_TRUE(told[1].starts_with((other / id_of("Alpha")).string() + " could not be read and was kept as ")) << told[1];
}

// ---- a window of its own --------------------------------------------------------------------

TEST_F(WorkspaceTabsTest, ADashboardInAWindowOfItsOwn) {
    open();
    cx.simulate_click_on(window, "detach-dashboard-tab-" + id_of("Alpha"));
    ASSERT_EQ(cx.app().windows().size(), 2u);
    const WindowId detached = cx.app().windows()[0] == window ? cx.app().windows()[1] : cx.app().windows()[0];
    EXPECT_EQ(order(), "Beta Gamma");
    EXPECT_TRUE(dashboard_is_detached(cx.app(), id_of("Alpha")));
    EXPECT_NE(cx.text_of(detached, "title-bar-content").find("Alpha"), std::string::npos);
    EXPECT_TRUE(cx.app().global<data::DashboardRegistry>().entries.front().window == detached);
    const auto live = main().open_dashboard_views(cx.app());
    EXPECT_TRUE(std::any_of(live.begin(), live.end(), [](const auto& entry) { return entry.first == id_of("Alpha"); }))
        << "the directives still reach it";

    // A change of the window's panes goes to the layout file and the main view's copy.
    const auto grid = cx.app().global<data::DashboardRegistry>().entries.front().handle.upgrade();
    ASSERT_TRUE(grid);
    arrange_solo(*grid);
    EXPECT_NE(read_text(layouts() / id_of("Alpha")).find("\"solo\""), std::string::npos);

    // A save that fails is told in the window the change was made in, where the trader is.
    const std::string saved = read_text(layouts() / id_of("Alpha"));
    fs::remove(layouts() / id_of("Alpha"));
    fs::create_directories(layouts() / id_of("Alpha") / "blocker");
    data::update_pane_grid(*grid, cx.app(), [&](data::PaneGridModel& model) { model.emit_layout_changed(); });
    cx.run_until_parked();
    const auto notices = [&](WindowId in) {
        return quenril::Root::read(cx.window(in), cx.app()).notification_list().read(cx.app()).notifications().size();
    };
    EXPECT_EQ(notices(detached), 1u);
    EXPECT_EQ(notices(window), 0u);
    fs::remove_all(layouts() / id_of("Alpha"));
    std::ofstream(layouts() / id_of("Alpha")) << saved;

    cx.simulate_click_on(detached, "attach-tab-btn");
    EXPECT_EQ(cx.app().windows().size(), 1u);
    EXPECT_FALSE(dashboard_is_detached(cx.app(), id_of("Alpha")));
    EXPECT_EQ(order(), "Alpha Beta Gamma");
    EXPECT_EQ(main().current_module->id, id_of("Alpha"));
    const auto& shown =
        main().dashboard_view_for(id_of("Alpha"), cx.app())->read(cx.app()).grid.read(cx.app()).grid.read(cx.app());
    EXPECT_EQ(std::get<data::PaneNode::Pane>(shown.model.layout()->node).id, "solo")
        << "the main window shows the arrangement made in the other one";
}

// Attached again, a tab comes back where it left, in its group, as far as the group now reaches;
// a tab that was a group of its own brings its split back, at the divider where it stood; the
// maximised pane stays maximised both ways, and the move writes no layout.
TEST_F(WorkspaceTabsTest, AnAttachedTabComesBackWhereItWas) {
    struct Case {
        const char* name;
        std::vector<const char*> group0, group1;
        const char* moved;
        const char* closed_while_away;
        const char* expected;
        std::size_t focused;
    };
    const Case cases[] = {
        {"first of one group", {"Alpha", "Beta", "Gamma"}, {}, "Alpha", nullptr, "Alpha Beta Gamma", 0},
        {"in the middle", {"Alpha", "Beta", "Gamma"}, {}, "Beta", nullptr, "Alpha Beta Gamma", 0},
        {"in the right group", {"Alpha"}, {"Beta", "Gamma"}, "Beta", nullptr, "Alpha | Beta Gamma", 1},
        {"its group shorter by then: at the group's end",
         {"Alpha", "Beta", "Gamma"},
         {},
         "Gamma",
         "Beta",
         "Alpha Gamma",
         0},
        {"alone in the right group", {"Alpha", "Beta"}, {"Gamma"}, "Gamma", nullptr, "Alpha Beta | Gamma", 1},
        {"alone in the left group", {"Alpha"}, {"Beta", "Gamma"}, "Alpha", nullptr, "Alpha | Beta Gamma", 0},
        {"alone in the right group, a tab of the left closed by then", {"Alpha", "Gamma"}, {"Beta"}, "Beta", "Alpha", "Gamma | Beta", 1},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OpenTab> group0, group1;
        for (const char* name : c.group0) group0.push_back(tab(name));
        for (const char* name : c.group1) group1.push_back(tab(name));
        update([&](MainView& v, Context<MainView>& vcx) {
            for (const char* name : {"Alpha", "Beta", "Gamma"}) v.workspace.reopen(id_of(name));
            v.workspace.set_groups(group0, group1.empty() ? std::nullopt : std::optional(group1));
            (void)v.workspace.set_split_ratio(0.3f);
            v.load_and_apply_module(id_of(c.moved), vcx);
        });
        const std::string layout = read_text(layouts() / id_of(c.moved));
        // The trader maximised its first pane: the grid's, not the layout's, state.
        auto grid_of = [&](const Entity<HomePage>& home) { return home.read(cx.app()).grid.read(cx.app()).grid; };
        const auto shown = main().dashboard_view_for(id_of(c.moved), cx.app());
        ASSERT_TRUE(shown);
        const std::string first = *data::collect_panes(*grid_of(*shown).read(cx.app()).model.layout()).front().id;
        data::update_pane_grid(grid_of(*shown), cx.app(), [&](data::PaneGridModel& model) { model.set_maximized_pane(first); });

        update([&](MainView& v, Context<MainView>& vcx) { v.detach_dashboard(id_of(c.moved), vcx); });
        const auto own = detached_dashboard_window(cx.app(), id_of(c.moved));
        ASSERT_TRUE(own);
        EXPECT_EQ(detached_grid(c.moved)->read(cx.app()).model.maximized_pane(), first);
        if (c.closed_while_away)
            update([&](MainView& v, Context<MainView>& vcx) { v.close_dashboard_tab(id_of(c.closed_while_away), vcx); });
        cx.simulate_click_on(*own, "attach-tab-btn");
        EXPECT_EQ(order(), c.expected);
        EXPECT_EQ(main().workspace.tabs().focused_group, c.focused);
        if (main().workspace.tabs().split_valid()) {
            EXPECT_FLOAT_EQ(main().workspace.tabs().split_ratio, 0.3f);
        }
        EXPECT_EQ(main().current_module->id, id_of(c.moved));
        EXPECT_EQ(grid_of(*main().dashboard_view_for(id_of(c.moved), cx.app())).read(cx.app()).model.maximized_pane(), first);
        EXPECT_EQ(read_text(layouts() / id_of(c.moved)), layout);
    }
}

// Quitting and starting again: the dashboards open at the quit come back, those in windows of
// their own as tabs after the main window's, never more and never fewer, and a second start
// finds what the first one opened. The mode chosen in the settings still decides.
class RestartTest;
struct RestartCase {
    const char* name;
    std::function<void(RestartTest&)> before_quit;
    const char* reopened;
};

class RestartTest : public WorkspaceTabsTest, public ::testing::WithParamInterface<RestartCase> {
public:
    void detach(std::string_view name) {
        update([&](MainView& v, Context<MainView>& vcx) { v.detach_dashboard(id_of(name), vcx); });
        ASSERT_TRUE(dashboard_is_detached(cx.app(), id_of(name)));
    }
    void close_tab(std::string_view name) {
        update([&](MainView& v, Context<MainView>& vcx) { v.close_dashboard_tab(id_of(name), vcx); });
    }
    void close_window_of(std::string_view name) {
        const auto detached = detached_dashboard_window(cx.app(), id_of(name));
        ASSERT_TRUE(detached);
        cx.app().remove_window(*detached);
        cx.run_until_parked();
    }
    void choose_mode(data::StartupMode mode, std::vector<std::string> selected = {}) {
        data::TabSettings record = data::TabSettings::load(false);
        record.startup_mode = mode;
        record.selected_tab_ids = std::move(selected);
        ASSERT_TRUE(data::TabSettings::save(false, record));
    }
    // As at a quit: the main window and its view go first, and the windows of their own go down
    // with the program without telling anyone. Then the program starts again.
    void restart() {
        const auto old = view->downgrade();
        cx.app().remove_window(window);
        view.reset();
        cx.run_until_parked();
        ASSERT_FALSE(old.upgrade()) << "the main view outlived its window";
        for (const WindowId other : cx.app().windows()) cx.app().remove_window(other);
        cx.run_until_parked();
        open();
    }
    using WorkspaceTabsTest::order;
    using MainViewTest::layouts;
};

TEST_P(RestartTest, OpensWhatWasOpenAtTheQuit) {
    open();
    ASSERT_EQ(order(), "Alpha Beta Gamma");
    GetParam().before_quit(*this);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        restart();
        EXPECT_EQ(order(), GetParam().reopened);
        EXPECT_FALSE(dashboard_is_detached(cx.app(), id_of("Alpha")));
        const auto& tabs = main().workspace.tabs().tabs;
        if (main().current_module && main().current_module->id) {
            EXPECT_NE(std::find(tabs.begin(), tabs.end(), OpenTab::dashboard(*main().current_module->id)), tabs.end())
                << "the dashboard on show has a tab";
        } else {
            EXPECT_TRUE(tabs.empty()) << "a tab and nothing on show";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Quits, RestartTest,
    ::testing::Values(
        RestartCase{"TheOnlyDashboardInItsOwnWindow",
                    [](RestartTest& r) {
                        r.close_tab("Beta");
                        r.close_tab("Gamma");
                        r.detach("Alpha");
                        EXPECT_EQ(r.order(), "");
                    },
                    "Alpha"},
        RestartCase{"TwoInWindowsAndOneTab",
                    [](RestartTest& r) {
                        r.detach("Gamma");
                        r.detach("Alpha");
                        EXPECT_EQ(r.order(), "Beta");
                    },
                    "Beta Alpha Gamma"},
        // Closed by its own control, a window's dashboard is closed like a tab.
        RestartCase{"AWindowClosedBeforeTheQuit",
                    [](RestartTest& r) {
                        r.close_tab("Gamma");
                        r.detach("Alpha");
                        r.close_window_of("Alpha");
                    },
                    "Beta"},
        // Its layout file deleted outside the program while its window is open.
        RestartCase{"AWindowWhoseDashboardWasDeleted",
                    [](RestartTest& r) {
                        r.close_tab("Gamma");
                        r.detach("Alpha");
                        ASSERT_TRUE(fs::remove(r.layouts() / id_of("Alpha")));
                    },
                    "Beta"},
        RestartCase{"SelectedDashboardsStillChosenWithAWindowOpen",
                    [](RestartTest& r) {
                        r.choose_mode(data::StartupMode::selected, {id_of("Gamma")});
                        r.close_tab("Beta");
                        r.close_tab("Gamma");
                        r.detach("Alpha");
                    },
                    "Gamma"},
        // Alpha, on show at the quit, is not among the selected.
        RestartCase{"SelectedDashboardsLeaveOutTheOneLastShown",
                    [](RestartTest& r) { r.choose_mode(data::StartupMode::selected, {id_of("Gamma"), id_of("Beta")}); },
                    "Gamma Beta"},
        RestartCase{"EmptyStillChosenWithAWindowOpen",
                    [](RestartTest& r) {
                        r.choose_mode(data::StartupMode::empty);
                        r.detach("Alpha");
                    },
                    ""}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// "Open" in the explorer on a dashboard shown in a window of its own brings that window forward,
// however often it is asked, and makes no tab or second view of it in the main window; the panes
// arranged in the window stay in its file whatever the main window's views save next. Once the
// window is closed, "Open" gives the main window its one view, with those panes.
TEST_F(WorkspaceCommandsTest, OpenOnADashboardInItsOwnWindowBringsThatWindowForward) {
    const auto open_alpha = [&] { command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::OpenLayout, id_of("Alpha"))); };
    open();
    update([](MainView& v, Context<MainView>& vcx) { v.detach_dashboard(id_of("Alpha"), vcx); });
    const auto alpha = detached_dashboard_window(cx.app(), id_of("Alpha"));
    const auto grid = detached_grid("Alpha");
    ASSERT_TRUE(alpha && grid);
    const auto shown = main().current_module->id;
    const auto raises = [&] { return std::ranges::count(cx.platform_window(*alpha).requests(), "activate"); };
    const auto raised_before = raises();
    for (int asked = 1; asked <= 2; ++asked) {
        SCOPED_TRACE(asked);
        open_alpha();
        EXPECT_EQ(raises(), raised_before + asked);
        EXPECT_EQ(order(), "Beta Gamma");
        EXPECT_FALSE(main().dashboard_views.contains(id_of("Alpha")));
        EXPECT_EQ(main().current_module->id, shown);
        EXPECT_TRUE(main().workspace.is_closed(id_of("Alpha")));
        EXPECT_EQ(cx.app().windows().size(), 2u);
    }

    arrange_one(*grid, "from-window");
    ASSERT_EQ(pane_of(layouts(), id_of("Alpha")), "from-window");
    // Each view the main window holds saves its panes, as a change in each would have it.
    std::vector<Entity<HomePage>> views;
    for (const auto& [id, home] : main().dashboard_views) views.push_back(home);
    if (main().active_dashboard_view) views.push_back(*main().active_dashboard_view);
    for (const auto& home : views)
        data::update_pane_grid(home.read(cx.app()).grid.read(cx.app()).grid, cx.app(),
                               [](data::PaneGridModel& model) { model.emit_layout_changed(); });
    cx.run_until_parked();
    command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::Refresh, ""));
    EXPECT_EQ(pane_of(layouts(), id_of("Alpha")), "from-window");

    cx.app().update([&] { cx.app().remove_window(*alpha); });
    cx.run_until_parked();
    open_alpha();
    EXPECT_EQ(order(), "Beta Gamma Alpha");
    EXPECT_EQ(main().current_module->id, id_of("Alpha"));
    const auto view = main().dashboard_view_for(id_of("Alpha"), cx.app());
    ASSERT_TRUE(view);
    const auto& layout = view->read(cx.app()).grid.read(cx.app()).grid.read(cx.app()).model.layout();
    ASSERT_TRUE(layout);
    EXPECT_EQ(std::get<data::PaneNode::Pane>(layout->node).id, "from-window");
}

// "Open in New Window" on a dashboard already in a window of its own, asked twice in one turn or
// again later: the one window comes forward, and stays the one writer of its file.
TEST_F(WorkspaceCommandsTest, OpenInNewWindowOnADashboardInItsOwnWindowMakesNoSecondWindow) {
    const auto windows_of_alpha = [&] {
        return std::ranges::count_if(cx.app().global<data::DashboardRegistry>().entries,
                                     [](const auto& e) { return e.detached && e.id == id_of("Alpha"); });
    };
    open();
    update([](MainView& v, Context<MainView>& vcx) {
        v.detach_dashboard(id_of("Alpha"), vcx);
        v.detach_dashboard(id_of("Alpha"), vcx);
    });
    EXPECT_EQ(cx.app().windows().size(), 2u);
    EXPECT_EQ(windows_of_alpha(), 1);
    const auto alpha = detached_dashboard_window(cx.app(), id_of("Alpha"));
    ASSERT_TRUE(alpha);
    const auto raises = [&] { return std::ranges::count(cx.platform_window(*alpha).requests(), "activate"); };
    const auto raised_before = raises();

    command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::OpenInNewWindow, id_of("Alpha")));
    EXPECT_EQ(cx.app().windows().size(), 2u);
    EXPECT_EQ(windows_of_alpha(), 1);
    EXPECT_EQ(raises(), raised_before + 1);
    EXPECT_EQ(order(), "Beta Gamma");

    const auto grid = detached_grid("Alpha");
    ASSERT_TRUE(grid);
    arrange_one(*grid, "from-window");
    EXPECT_EQ(pane_of(layouts(), id_of("Alpha")), "from-window");
    cx.app().update([&] { cx.app().remove_window(*alpha); });
    cx.run_until_parked();
    EXPECT_EQ(cx.app().windows().size(), 1u) << "no other window of it is left saving";
    EXPECT_FALSE(dashboard_is_detached(cx.app(), id_of("Alpha")));
}

// The workspace loaded again while a dashboard is in a window of its own (a settings record
// applied at sign-in or sign-out), with start-up tab settings that name it: it gets no tab in
// the main window, which would make a second view of it saving over the window's panes.
TEST_F(WorkspaceTabsTest, AReloadedWorkspaceGivesADashboardInItsOwnWindowNoTab) {
    using data::StartupMode;
    const std::vector<std::string> named = {id_of("Alpha"), id_of("Beta")};
    struct Case {
        const char* name;
        data::TabSettings settings;
    };
    const Case cases[] = {
        {"all", {StartupMode::all, {}, {}, {}}},
        {"selected", {StartupMode::selected, {}, named, {}}},
        {"restore", {StartupMode::restore, named, {}, {tab("Alpha"), tab("Beta")}}},
    };
    open();
    update([](MainView& v, Context<MainView>& vcx) { v.detach_dashboard(id_of("Alpha"), vcx); });
    const auto alpha = detached_dashboard_window(cx.app(), id_of("Alpha"));
    ASSERT_TRUE(alpha);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(data::TabSettings::save(false, c.settings));
        update([](MainView& v, Context<MainView>& vcx) { v.load_layout_workspace(vcx); });
        const auto& tabs = main().workspace.tabs().tabs;
        EXPECT_EQ(std::count(tabs.begin(), tabs.end(), tab("Alpha")), 0) << order();
        EXPECT_TRUE(main().workspace.is_closed(id_of("Alpha")));
        EXPECT_FALSE(main().dashboard_views.contains(id_of("Alpha")));
        EXPECT_NE(main().current_module, std::nullopt);
        EXPECT_EQ(detached_dashboard_window(cx.app(), id_of("Alpha")), alpha);
    }
}

TEST_F(WorkspaceTabsTest, PanesArrangedInTheMainWindowGoWithTheDashboardIntoItsOwnWindow) {
    open();
    const auto view = main().dashboard_view_for(id_of("Alpha"), cx.app());
    ASSERT_TRUE(view);
    arrange_solo(view->read(cx.app()).grid.read(cx.app()).grid);
    ASSERT_NE(read_text(layouts() / id_of("Alpha")).find("\"solo\""), std::string::npos);

    cx.simulate_click_on(window, "detach-dashboard-tab-" + id_of("Alpha"));
    ASSERT_EQ(cx.app().windows().size(), 2u);
    const auto grid = cx.app().global<data::DashboardRegistry>().entries.front().handle.upgrade();
    ASSERT_TRUE(grid);
    const auto& shown = grid->read(cx.app()).model.layout();
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::get<data::PaneNode::Pane>(shown->node).id, "solo") << "the window shows the panes as last arranged";
    EXPECT_NE(read_text(layouts() / id_of("Alpha")).find("\"solo\""), std::string::npos) << "and the file keeps them";
}

TEST_F(WorkspaceTabsTest, ADetachedWindowOutlivesTheMainViewAndItsOwnCloseDropsItsEntry) {
    open();
    cx.simulate_click_on(window, "detach-dashboard-tab-" + id_of("Alpha"));
    cx.simulate_click_on(window, "detach-dashboard-tab-" + id_of("Beta"));
    ASSERT_EQ(cx.app().windows().size(), 3u);
    std::vector<WindowId> others;
    for (auto id : cx.app().windows())
        if (!(id == window)) others.push_back(id);

    // Closed by the window's own control: the entry goes and the dashboard stays closed.
    cx.app().update([&] { cx.app().remove_window(others[1]); });
    cx.run_until_parked();
    EXPECT_FALSE(dashboard_is_detached(cx.app(), id_of("Beta")));
    EXPECT_TRUE(main().workspace.is_closed(id_of("Beta")));
    EXPECT_FALSE(main().workspace.detached_dashboards().contains(id_of("Beta")));

    // Attaching after the main window is gone only closes the window.
    cx.app().update([&] { cx.app().remove_window(window); });
    cx.run_until_parked();
    view.reset();
    cx.run_until_parked();
    cx.simulate_click_on(others[0], "attach-tab-btn");
    EXPECT_TRUE(cx.app().windows().empty());
    EXPECT_TRUE(cx.app().global<data::DashboardRegistry>().entries.empty());
}

// ---- a layout open as text -------------------------------------------------------------------

// The dashboard's view and its file in the text editor write one file: each save of one is what
// the other goes on from.
class LayoutAsTextTest : public WorkspaceCommandsTest {
protected:
    static void pane_ids_of(const data::PaneNode& node, std::vector<std::string>& out) {
        if (const auto* pane = std::get_if<data::PaneNode::Pane>(&node.node)) {
            out.push_back(pane->id);
            return;
        }
        const auto& split = std::get<data::PaneNode::Split>(node.node);
        pane_ids_of(*split.a, out);
        pane_ids_of(*split.b, out);
    }
    static std::vector<std::string> pane_ids(const data::PaneNode& tree) {
        std::vector<std::string> out;
        pane_ids_of(tree, out);
        return out;
    }
    // The panes of Alpha's file, in order; empty when it holds no layout.
    std::vector<std::string> file_panes() {
        auto file = data::read_layout_file(layouts(), id_of("Alpha"));
        if (!file) return {};
        auto tree = data::PaneNode::from_text(platform::json::to_text(file->tree));
        return tree ? pane_ids(*tree) : std::vector<std::string>{};
    }
    static std::vector<std::string> grid_panes(const Entity<data::PaneGrid>& grid, const App& app) {
        const auto& layout = grid.read(app).model.layout();
        return layout ? pane_ids(*layout) : std::vector<std::string>{};
    }
    // "Open as Text" on Alpha, the whole text replaced by `text`, then the editor's save button.
    Entity<FileEditor> save_as_text(const std::string& text) {
        command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::OpenFile, id_of("Alpha")));
        cx.simulate_click(window, cx.center_of(window, "file-editor"));
        auto editor = main().file_editors.at(id_of("Alpha"));
        (void)cx.app().update_window(window, [&](Window& w, App& app) {
            auto input = *editor.read(app).input;
            input.update(app, [&](auto& state, auto& icx) { state.set_value(text, w, icx); });
        });
        cx.simulate_click_on(window, "file-editor-save");
        cx.run_until_parked();
        return editor;
    }
    static void split(const Entity<data::PaneGrid>& grid, App& app, std::string_view pane) {
        data::update_pane_grid(grid, app, [&](data::PaneGridModel& model) {
            ASSERT_TRUE(model.split(pane, std::nullopt, "clock", platform::json::Value()).ok);
        });
    }
    static std::string replaced(std::string text, std::string_view from, std::string_view to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }
    // Alpha open in the main window (or moved into a window of its own), its one pane "before"
    // saved; the grid that shows it.
    Entity<data::PaneGrid> alpha_shown(bool own_window) {
        open();
        command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::OpenLayout, id_of("Alpha")));
        if (own_window) update([](MainView& v, Context<MainView>& vcx) { v.detach_dashboard(id_of("Alpha"), vcx); });
        auto grid = own_window ? detached_grid("Alpha")
                               : main().dashboard_view_for(id_of("Alpha"), cx.app())->read(cx.app()).grid.read(cx.app()).grid;
        EXPECT_TRUE(grid);
        arrange_one(*grid, "before");
        EXPECT_EQ(file_panes(), std::vector<std::string>{"before"});
        return *grid;
    }

    // Saved text that reads as a layout: every view of the dashboard is rebuilt from it, so the
    // view's next change is made on the text's panes; the editor, unchanged since, then shows
    // what the view wrote.
    void expect_text_taken(bool own_window) {
        const auto grid = alpha_shown(own_window);
        const auto editor = save_as_text(replaced(read_text(layouts() / id_of("Alpha")), "\"before\"", "\"from-text\""));
        EXPECT_EQ(grid_panes(grid, cx.app()), std::vector<std::string>{"from-text"}) << "the view shows the saved text";
        const auto* listed = main().workspace.find_dashboard(id_of("Alpha"));
        ASSERT_TRUE(listed);
        EXPECT_NE(platform::json::to_text(listed->layout).find("from-text"), std::string::npos);
        if (own_window) {
            EXPECT_NE(platform::json::to_text(main().workspace.detached_dashboards().at(id_of("Alpha")).layout).find("from-text"),
                      std::string::npos)
                << "attaching brings back the text's panes";
        }

        split(grid, cx.app(), "from-text");
        cx.run_until_parked();
        const auto panes = file_panes();
        ASSERT_EQ(panes.size(), 2u) << read_text(layouts() / id_of("Alpha"));
        EXPECT_EQ(panes.front(), "from-text") << "the text's change and the view's split are both in the file";
        EXPECT_EQ(editor.read(cx.app()).content, read_text(layouts() / id_of("Alpha")))
            << "the editor, unchanged, reads what the view wrote";
        EXPECT_TRUE(notices().empty());
    }

    // Saved text that does not read as a layout leaves the view as it was and tells the trader;
    // the text stays in the file, and the view's next change keeps it aside before writing.
    void expect_text_refused(const std::string& text) {
        const auto grid = alpha_shown(false);
        (void)save_as_text(text);
        EXPECT_EQ(grid_panes(grid, cx.app()), std::vector<std::string>{"before"}) << "the view is left as it was";
        EXPECT_EQ(read_text(layouts() / id_of("Alpha")), text) << "the trader's text is in the file";
        const auto told = notices();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told.front().find(id_of("Alpha")), std::string::npos) << told.front();
        EXPECT_TRUE(kept_copies(layouts(), id_of("Alpha")).empty());

        split(grid, cx.app(), "before");
        cx.run_until_parked();
        EXPECT_EQ(file_panes().size(), 2u) << "the view's panes are written";
        EXPECT_EQ(kept_copies(layouts(), id_of("Alpha")), std::vector<std::string>{text}) << "the text is kept aside";
        const auto all = notices();
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& n) { return n.find("was kept as") != std::string::npos; }))
            << "the copy is told too";
        (void)data::take_unreadable_files();
    }
};

TEST_F(LayoutAsTextTest, SavedTextIsWhatTheMainWindowsViewGoesOnFrom) { expect_text_taken(false); }
TEST_F(LayoutAsTextTest, SavedTextIsWhatAWindowOfItsOwnGoesOnFrom) { expect_text_taken(true); }
TEST_F(LayoutAsTextTest, SavedTextThatIsNotJsonIsToldAndKeptAside) {
    expect_text_refused(R"({"version":1,"name":"Alpha","tree":{"kind":"pa)");
}
TEST_F(LayoutAsTextTest, SavedTextWithoutAPaneTreeIsToldAndKeptAside) {
    expect_text_refused(R"({"version":1,"name":"Alpha","tree":{"kind":"nothing"}})");
}

// An editor with unsaved edits keeps them when the view writes the file.
TEST_F(LayoutAsTextTest, UnsavedEditsStayWhenTheViewWrites) {
    open();
    command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::OpenLayout, id_of("Alpha")));
    const auto grid = main().dashboard_view_for(id_of("Alpha"), cx.app())->read(cx.app()).grid.read(cx.app()).grid;
    command(DashboardManagerEvent::of(DashboardManagerEvent::Kind::OpenFile, id_of("Alpha")));
    cx.simulate_click(window, cx.center_of(window, "file-editor"));
    cx.simulate_input(window, "x");
    const auto editor = main().file_editors.at(id_of("Alpha"));
    ASSERT_TRUE(editor.read(cx.app()).dirty);
    const auto input = *editor.read(cx.app()).input;
    const std::string typed = input.read(cx.app()).value();

    arrange_one(grid, "from-view");
    EXPECT_EQ(file_panes(), std::vector<std::string>{"from-view"});
    EXPECT_TRUE(editor.read(cx.app()).dirty);
    ASSERT_TRUE(editor.read(cx.app()).input);
    EXPECT_EQ(editor.read(cx.app()).input->read(cx.app()).value(), typed);
}


}  // namespace
}  // namespace orvane::ui::testing
