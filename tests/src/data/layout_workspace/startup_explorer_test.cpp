/*
 * Checks the pure logic behind startup tabs and the workspace explorer: which dashboards open,
 * which entries are listed, and what happens to stored paths after a move. Everything runs on
 * values built in memory, with no disk access. Small helpers build entry trees and turn rows into
 * text, so a whole result can be compared at once. Many cases are tables in which the order of the
 * expected items counts as much as their presence.
 */
#include "src/data/layout_workspace/explorer_model.hpp"
#include "src/data/layout_workspace/file_tests.hpp"
#include "src/data/layout_workspace/startup_tabs.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

using Ids = std::vector<std::string>;

TEST(StartupTabs, ModeText) {
    // Case and surrounding spaces are ignored, and any text that is not a known mode means
    // restore. An accented letter is not folded to its plain form, so the last text is unknown
    // too.
    const std::pair<const char*, StartupMode> cases[] = {
        {" Selected ", StartupMode::selected},   {"ALL", StartupMode::all},         {"Empty", StartupMode::empty},
        {"none", StartupMode::restore},          {"restore", StartupMode::restore}, {"", StartupMode::restore},
        {"s\u00e9lected", StartupMode::restore},
    };
    for (const auto& [text, mode] : cases) EXPECT_EQ(startup_mode_from_text(text), mode) << text;
    EXPECT_EQ(tab_settings_rename_error(std::make_error_code(std::errc::permission_denied)),
              "rename tab settings: Permission denied");
}

TEST(StartupTabs, DashboardSelection) {
    const Ids dashboards{"a", "b", "c"};
    struct Case {
        const char* name;
        StartupMode mode;
        Ids open, selected, dashboards, expected;
    };
    // Ids keep their stored order, while unknown and repeated ones drop out: b, x, a gives b, a.
    // If nothing is left, as with x, y, all dashboards open instead of none. Only the empty mode
    // yields no tabs while dashboards exist.
    const Case cases[] = {
        {"restore keeps stored order", StartupMode::restore, {"b", "x", "a"}, {}, dashboards, {"b", "a"}},
        {"restore of deleted ids", StartupMode::restore, {"x", "y"}, {}, dashboards, dashboards},
        {"restore of nothing", StartupMode::restore, {}, {"a"}, dashboards, dashboards},
        {"repeated ids open once", StartupMode::restore, {"b", "a", "b"}, {}, dashboards, {"b", "a"}},
        {"selected uses its own list", StartupMode::selected, {"a"}, {"c"}, dashboards, {"c"}},
        {"selected of nothing", StartupMode::selected, {"a"}, {}, dashboards, dashboards},
        {"empty", StartupMode::empty, {"a"}, {"a"}, dashboards, {}},
        {"all", StartupMode::all, {"a"}, {}, dashboards, dashboards},
        {"all of no dashboards", StartupMode::all, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startup_dashboard_ids(c.mode, c.open, c.selected, c.dashboards), c.expected) << c.name;
    }

    const std::vector<DashboardChoice> list{{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}};
    // Selected tabs follow the order of the ids, with the unknown one skipped; unselected tabs
    // keep the order of the list.
    EXPECT_EQ(startup_tabs_selected({"c", "gone", "a"}, list), (std::vector<DashboardChoice>{{"c", "Gamma"}, {"a", "Alpha"}}));
    EXPECT_EQ(startup_tabs_unselected({"c", "gone", "a"}, list), (std::vector<DashboardChoice>{{"b", "Beta"}}));
}

TEST(WorkspaceFileTests, TextAndLayoutSuffix) {
    // Only known binary extensions, in any case, rule a file out; no extension or an empty one
    // counts as text. The dot in "a.b/noext" belongs to the folder and is not taken for an
    // extension.
    const std::pair<const char*, bool> text_cases[] = {
        {"notes.md", true},  {"a/b/data.json", true}, {"IMG.PNG", false}, {"x/table.parquet", false},
        {"README", true},    {"name.", true},         {"data.csv", true}, {".env", true},
        {"a.b/noext", true}, {"font.WOFF2", false},   {"lib.so", false},  {"Main.orvane.json", true},
    };
    for (const auto& [path, text] : text_cases) EXPECT_EQ(is_likely_text_file(path), text) << path;
    // The suffix includes its leading dot and ignores case, so ".orvane.json" alone has it and
    // "orvane.json" does not.
    const std::pair<const char*, bool> suffix_cases[] = {
        {"a/Main.ORVANE.JSON", true}, {".orvane.json", true}, {"orvane.json", false}, {"x.json", false}};
    for (const auto& [path, layout] : suffix_cases) EXPECT_EQ(has_layout_suffix(path), layout) << path;
}

// This helper and the two below fill WorkspaceEntry by position, so a change to the order of its
// fields has to be followed in all three.
WorkspaceEntry folder(std::string path, std::string name, std::vector<WorkspaceEntry> children) {
    return {std::move(path), std::move(name), std::move(children), 0, std::nullopt, WorkspaceEntryKind::Folder};
}
WorkspaceEntry layout(std::string path, std::string name) {
    return {std::move(path), std::move(name), {}, 1, std::nullopt, WorkspaceEntryKind::Layout};
}
WorkspaceEntry file(std::string path, std::string name) {
    return {std::move(path), std::move(name), {}, 0, std::nullopt, WorkspaceEntryKind::File};
}

// Writes each row as path@depth, so that a single comparison covers order, nesting and which rows
// are visible.
std::vector<std::string> paths(const std::vector<ExplorerRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.path + "@" + std::to_string(r.depth));
    return out;
}

TEST(Explorer, FilterAndVisibleRows) {
    const std::vector<WorkspaceEntry> entries{
        folder("Reports", "Reports", {file("Reports/notes.txt", "notes")}),
        folder("x", "x", {layout("x/Daily report.orvane.json", "Daily report"), file("x/other.txt", "other")}),
        layout("Main.orvane.json", "Main"),
    };
    // The query ignores case. "Reports" stays because its own name matches, though its notes do
    // not; "x" stays only for the sake of the report inside it; "Main" has no match and goes.
    const auto filtered = filter_workspace_entries(entries, "REPORT");
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_TRUE(filtered[0].children.empty()) << "a matching folder shows only matching descendants";
    ASSERT_EQ(filtered[1].children.size(), 1u);
    EXPECT_EQ(filtered[1].children[0].name, "Daily report");
    EXPECT_EQ(filter_workspace_entries(entries, ""), entries);

    // With the third argument true, folders are open even though the set of expanded ones is
    // empty. In the next call it is false, so only "x" from the set shows its children and
    // "Reports" stays closed.
    EXPECT_EQ(paths(flatten_visible_rows(filtered, 0, true, {})),
              (std::vector<std::string>{"Reports@0", "x@0", "x/Daily report.orvane.json@1"}));
    EXPECT_EQ(
        paths(flatten_visible_rows(entries, 0, false, {"x"})),
        (std::vector<std::string>{"Reports@0", "x@0", "x/Daily report.orvane.json@1", "x/other.txt@1", "Main.orvane.json@0"}));
    EXPECT_EQ(find_workspace_entry(entries, "x/other.txt")->name, "other");
    EXPECT_EQ(find_workspace_entry(entries, "nothing"), nullptr);
    // The nearest folder comes first, and the workspace root is not listed.
    EXPECT_EQ(ancestor_folders("a/b/c.orvane.json"), (std::vector<std::string>{"a/b", "a"}));
    EXPECT_TRUE(ancestor_folders("top.txt").empty());
}

TEST(Explorer, MoveTargets) {
    const std::vector<FolderTarget> all{{"", "Workspace root", 0}, {"a", "a", 1}, {"a/x", "x", 2}, {"b", "b", 1}};
    auto names = [](const std::vector<FolderTarget>& targets) {
        std::vector<std::string> out;
        for (const auto& t : targets) out.push_back(t.name);
        return out;
    };
    EXPECT_TRUE(entry_move_targets({{"", "Workspace root", 0}}, "l.orvane.json", false).empty());
    // The folder an entry already lies in is no target, so a file at the top is not offered the
    // root.
    EXPECT_EQ(names(entry_move_targets(all, "l.orvane.json", false)), (std::vector<std::string>{"a", "x", "b"}));
    // A folder can go neither into itself nor below itself: "a" and "a/x" drop out, and so does
    // the root as its present parent, which leaves "b".
    EXPECT_EQ(names(entry_move_targets(all, "a", true)), (std::vector<std::string>{"b"}));
    EXPECT_EQ(names(entry_move_targets(all, "a/x/l.orvane.json", false)), (std::vector<std::string>{"Workspace root", "a", "b"}));
}

TEST(Explorer, RemapPaths) {
    ExplorerPaths state{{"a", "a/x", "ab", "c"}, {"a/l.orvane.json", "ab/l.orvane.json"}, "a", "a/x/m.orvane.json"};
    // Whole path segments are compared, not plain text prefixes: "a/x" becomes "b/x", while "ab"
    // and the layout inside it stay as they are. The same rule applies to all four fields.
    remap_paths(state, "a", "b");
    EXPECT_EQ(state.expanded, (std::set<std::string>{"b", "b/x", "ab", "c"}));
    EXPECT_EQ(state.open_layouts, (std::vector<std::string>{"b/l.orvane.json", "ab/l.orvane.json"}));
    EXPECT_EQ(state.selected, "b");
    EXPECT_EQ(state.active, "b/x/m.orvane.json");
}

TEST(Explorer, AgentFileEntriesAreCapped) {
    std::vector<WorkspaceEntry> many;
    many.push_back(file("logo.png", "logo"));
    many.push_back(file("notes.md", "notes"));
    std::vector<WorkspaceEntry> inner;
    for (int i = 0; i < 400; ++i) inner.push_back(layout("f/l" + std::to_string(i) + ".orvane.json", "l"));
    many.push_back(folder("f", "f", std::move(inner)));
    many.push_back(file("after.txt", "after"));
    const auto listed = workspace_file_entries(many);
    // The image and the folder itself are not listed, which leaves 402 candidates for 300 places.
    // The notes take index 0, so layout n stands at index n + 1 and the last one kept is l298;
    // "after.txt" no longer fits.
    ASSERT_EQ(listed.size(), 300u);
    EXPECT_EQ(platform::json::to_text(listed[0]), R"({"path":"notes.md","kind":"text"})");
    EXPECT_EQ(platform::json::to_text(listed[1]), R"({"path":"f/l0.orvane.json","kind":"layout"})");
    EXPECT_EQ(platform::json::to_text(listed[299]), R"({"path":"f/l298.orvane.json","kind":"layout"})");
}

}  // namespace
}  // namespace orvane::data
