/*
 * Runs the workspace scan and the file operations against real files and compares both the results
 * and what is left on disk. Scan tests write a small tree, call scan_workspace() and check its two
 * views: the nested entries for display and the flat list of layout modules, whose ids are paths
 * relative to the root. Operation tests chain calls, since create, rename, move and duplicate
 * return the entry's new relative path and the old one may no longer be valid. Links, odd names,
 * broken JSON and look-alike folders are included to show that an operation touches just the entry
 * it was given.
 */
#include "src/data/layout_workspace/explorer_model.hpp"
#include "src/data/layout_workspace/workspace_files.hpp"
#include "src/data/layout_workspace/workspace_scan.hpp"
#include "src/data/unreadable_files.hpp"

#include "platform/json/json.hpp"
#include "platform/log/capture.hpp"
#include "platform/os/files.hpp"
#include "tests/src/data/layout_workspace/workspace_fixture.hpp"
#include "tests/support/file_opens.hpp"
#include "tests/support/scoped_env.hpp"
#include "tools/desktop-bus-sim/desktop_bus_sim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orvane::data {
namespace {

using Workspace = testing::WorkspaceTest;
// A bare pane tree. The scan also reads a layout wrapped with version and name members, and hands
// out this same inner tree for both forms.
constexpr std::string_view kTree = R"({"kind":"pane","id":"p","data":{"type":"chart","config":{}}})";

// Keeps the order of the entries, so that comparing the result checks sorting as well as presence.
std::vector<std::string> names(const std::vector<WorkspaceEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

TEST_F(Workspace, ScanOrderKindsAndCounts) {
    auto empty = scan_workspace();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries.empty());
    EXPECT_TRUE(empty->modules.empty());
    EXPECT_EQ(empty->root_name, "dashboards");

    fs::create_directories(at("b"));
    fs::create_directories(at("A"));
    // Dot folders and dot files are treated differently: .git is absent from the expected list
    // below, while .env is in it.
    fs::create_directories(at(".git"));
    write("c.orvane.json", kTree);
    write("B.txt", "text");
    write(".env", "SECRET=1");
    // What an interrupted save left: a dot file too, but never listed.
    std::ofstream(platform::os::temporary_path_for(at("c.orvane.json"))) << kTree;
    // Content decides for a plain .json file: the array is listed as a file, while the pane tree
    // in old.json makes it a layout without the layout suffix.
    write("data.json", "[1,2]");
    write("old.json", kTree);
    write("broken.orvane.json", "{");
    // The trader's own JSON with a "kind" member: not a pane tree, so a file, left where it is.
    write("manifest.json", R"({"kind":"Deployment","spec":{}})");
    write("A/one.orvane.json", kTree);
    write("A/two.orvane.json", kTree);
    write("A/sub/three.orvane.json", kTree);
    fs::create_directories(temp_ / "outside");
    std::ofstream(temp_ / "outside" / "x.orvane.json") << kTree;
    // Neither link appears in the expected entries or modules, although the linked file holds a
    // valid layout.
    fs::create_directory_symlink(temp_ / "outside", at("junction"));
    fs::create_symlink(temp_ / "outside" / "x.orvane.json", at("linked.orvane.json"));
    // Names no path of the workspace may hold: not listed.
    write("two\nlines.orvane.json", kTree);
    fs::create_directories(at("tab\tfolder"));

    platform::log::Capture log;
    auto scan = scan_workspace();
    ASSERT_TRUE(scan);
    // Folders come first, then everything else, each group sorted without regard to case. Names
    // are shown without their last extension, so B.txt is "B". The broken file is shown as
    // "broken.orvane.json" because only the ".corrupt-" ending is taken off its new name. The
    // indexes used below depend on this order.
    EXPECT_EQ(names(scan->entries),
              (std::vector<std::string>{"A", "b", ".env", "B", "broken.orvane.json", "c", "data", "manifest", "old"}));
    const auto& folder = scan->entries[0];
    EXPECT_EQ(folder.kind, WorkspaceEntryKind::Folder);
    // The count takes in nested folders: one, two and sub/three make 3.
    EXPECT_EQ(folder.layout_count, 3u);
    EXPECT_EQ(names(folder.children), (std::vector<std::string>{"sub", "one", "two"}));
    // A path runs from the root and keeps the suffix, unlike the name, because it is what the file
    // operations take.
    EXPECT_EQ(folder.children[0].children[0].path, "A/sub/three.orvane.json");
    // Invalid JSON under the layout suffix: kept under a new name, listed as that file.
    EXPECT_EQ(scan->entries[4].kind, WorkspaceEntryKind::File);
    EXPECT_TRUE(scan->entries[4].path.starts_with("broken.orvane.json.corrupt-")) << scan->entries[4].path;
    EXPECT_EQ(read(at(scan->entries[4].path)), "{");
    EXPECT_FALSE(fs::exists(at("broken.orvane.json")));
    EXPECT_TRUE(log.contains("was kept as " + at(scan->entries[4].path).string()));
    EXPECT_EQ(scan->entries[5].kind, WorkspaceEntryKind::Layout);
    EXPECT_EQ(scan->entries[6].kind, WorkspaceEntryKind::File);
    EXPECT_EQ(scan->entries[7].kind, WorkspaceEntryKind::File);
    EXPECT_EQ(read(at("manifest.json")), R"({"kind":"Deployment","spec":{}})");
    EXPECT_EQ(scan->entries[8].kind, WorkspaceEntryKind::Layout);
    EXPECT_TRUE(scan->entries[2].modified);
    EXPECT_TRUE(log.contains("showing non-layout json file as a regular file"));

    std::vector<std::string> ids;
    for (const auto& m : scan->modules) ids.push_back(*m.id);
    // Modules follow the order of the tree, with a subfolder's layouts before those beside it.
    // This is why three comes before one.
    EXPECT_EQ(ids, (std::vector<std::string>{"A/sub/three.orvane.json", "A/one.orvane.json", "A/two.orvane.json", "c.orvane.json",
                                             "old.json"}));
    // The root is a target too, with an empty path and depth 0. Below it the depth equals the
    // number of path parts, so "A/sub" has 2.
    EXPECT_EQ(workspace_folder_targets(scan->entries),
              (std::vector<FolderTarget>{{"", "Workspace root", 0}, {"A", "A", 1}, {"A/sub", "sub", 2}, {"b", "b", 1}}));
    EXPECT_EQ(entry_stem("notes.txt"), "notes");
    // A name that is nothing but the layout suffix has an empty stem.
    EXPECT_EQ(entry_stem(".orvane.json"), "");
    EXPECT_EQ(entry_stem("README"), "README");
}

// One reading per file serves both the tree and the summaries: a large layout is not parsed
// twice, and a summary is the tree the classification read.
TEST_F(Workspace, AScanReadsEachFileOnce) {
    // The only wrapped layout here; the other two are bare trees.
    write("c.orvane.json", std::string(R"({"version":1,"name":"c","tree":)") + std::string(kTree) + "}");
    write("old.json", kTree);
    write("A/sub/three.orvane.json", kTree);
    write("data.json", "[1,2]");
    write("broken.orvane.json", "{");
    write("notes.txt", "text");
    // Counting starts after the files are written, so that the opens made by the setup are not
    // mixed with those of the scan.
    orvane::testing::FileOpens opens(root_);
    ASSERT_TRUE(opens.ok());

    auto scan = scan_workspace();
    ASSERT_TRUE(scan);
    const auto opened = opens.take();
    EXPECT_TRUE(opens.ok()) << "every open counted";
    // notes.txt is missing because a file without a JSON name is listed without being opened. The
    // broken file is opened once as well, even though it is also set aside.
    EXPECT_EQ(opened, (std::map<std::string, std::uint64_t>{{"A/sub/three.orvane.json", 1},
                                                            {"broken.orvane.json", 1},
                                                            {"c.orvane.json", 1},
                                                            {"data.json", 1},
                                                            {"old.json", 1}}));
    std::vector<std::string> ids;
    for (const auto& m : scan->modules) {
        ids.push_back(*m.id);
        // Comparing with the bare tree shows that the version and name around c's tree are not
        // part of the layout.
        EXPECT_EQ(m.layout, *platform::json::parse(kTree)) << *m.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"A/sub/three.orvane.json", "c.orvane.json", "old.json"}));
}

// The caller's layouts are asked for only for a file that neither reads nor can be kept aside,
// which the scan then lists as the caller holds it; no other file is asked about.
TEST_F(Workspace, AHeldLayoutIsAskedForOnlyWhenItsFileStaysUnreadable) {
    write("sound.orvane.json", kTree);
    write("held.orvane.json", "{");
    write("not-held.orvane.json", "{");
    std::vector<std::string> asked;
    // Notes each path it is asked for before answering, so that questions it cannot answer are
    // counted as well.
    const HeldLayout held = [&](std::string_view rel) -> std::optional<DashboardModule> {
        asked.emplace_back(rel);
        if (rel != "held.orvane.json") return std::nullopt;
        return DashboardModule{.name = "Held", .id = std::string(rel), .layout = *platform::json::parse(kTree)};
    };
    {
        // Lives only to the end of this block: the first scan cannot move broken files aside, the
        // second one can.
        const platform::os::SetAsideRefusedInTests refused;
        auto scan = scan_workspace(held);
        ASSERT_TRUE(scan);
        // Sorted first, so the test does not depend on the order in which the scan asks.
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, (std::vector<std::string>{"held.orvane.json", "not-held.orvane.json"}));
        std::vector<std::pair<std::string, std::string>> modules;
        for (const auto& m : scan->modules) modules.emplace_back(*m.id, m.name);
        // The held layout takes the name the caller gave it, while "sound" comes from the file
        // name. The file nobody holds has no module.
        EXPECT_EQ(modules, (std::vector<std::pair<std::string, std::string>>{{"held.orvane.json", "Held"},
                                                                             {"sound.orvane.json", "sound"}}));
        // The unreadable file keeps its content even though a held layout was listed in its place.
        EXPECT_EQ(read(at("held.orvane.json")), "{");
    }
    // The same files and callback again, now with setting aside possible. The result lists the
    // paths the files had before they were moved.
    asked.clear();
    auto scan = scan_workspace(held);
    ASSERT_TRUE(scan);
    EXPECT_TRUE(asked.empty()) << "both kept aside now";
    std::sort(scan->kept_aside.begin(), scan->kept_aside.end());
    EXPECT_EQ(scan->kept_aside, (std::vector<std::string>{"held.orvane.json", "not-held.orvane.json"}));
    (void)take_unreadable_files();
}

// Two folders shown alike: "A\xff" is not valid text and is shown as "A\uFFFD", the name of the
// folder beside it. Each entry keeps the path the scan found, so every operation on it reaches its
// own folder and never the other one.
TEST_F(Workspace, FoldersShownAlikeKeepTheirOwnFiles) {
    const std::string shown = "A\xEF\xBF\xBD", raw = "A\xff";
    // Differs from kTree only in its id, which is enough to show whether the two files were
    // swapped.
    constexpr std::string_view kOther = R"({"kind":"pane","id":"raw","data":{"type":"chart","config":{}}})";
    write(shown + "/x.orvane.json", kTree);
    write(raw + "/x.orvane.json", kOther);
    auto scan = scan_workspace();
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->entries.size(), 2u);
    for (const auto& folder : scan->entries) EXPECT_EQ(folder.name, shown);
    // Keyed by id, since both folders and both layouts are shown under the same names. If the ids
    // held the shown text, the two would collapse into one key.
    std::map<std::string, platform::json::Value> layouts;
    for (const auto& m : scan->modules) {
        EXPECT_EQ(m.name, "x");
        layouts.emplace(*m.id, m.layout);
    }
    EXPECT_EQ(layouts, (std::map<std::string, platform::json::Value>{{shown + "/x.orvane.json", *platform::json::parse(kTree)},
                                                                    {raw + "/x.orvane.json", *platform::json::parse(kOther)}}));

    const std::string raw_layout = raw + "/x.orvane.json";
    ASSERT_TRUE(find_workspace_entry(scan->entries, raw_layout));
    // Remembered to prove at the end that saving, renaming, moving and deleting in the raw folder
    // left its look-alike untouched.
    const std::string valid_before = read(at(shown + "/x.orvane.json"));
    ASSERT_TRUE(workspace_save_layout(raw_layout, *platform::json::parse(kOther)));
    auto renamed = workspace_rename_entry(raw_layout, "y");
    ASSERT_TRUE(renamed) << renamed.error().to_string();
    EXPECT_EQ(*renamed, raw + "/y.orvane.json");
    EXPECT_TRUE(fs::exists(at(*renamed)));
    // Goes to the root and back, each step using the path the last one returned:
    // A\xff/y.orvane.json, then y.orvane.json, then the first path again. The raw byte has to
    // survive each step.
    auto moved = workspace_move_entry(*renamed, "");
    ASSERT_TRUE(moved) << moved.error().to_string();
    auto back = workspace_move_entry(*moved, raw);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, raw + "/y.orvane.json");
    ASSERT_TRUE(workspace_delete_entry(raw));
    EXPECT_FALSE(fs::exists(at(raw)));
    EXPECT_EQ(read(at(shown + "/x.orvane.json")), valid_before);
}

TEST_F(Workspace, CreateNamesAreNumbered) {
    EXPECT_EQ(*workspace_create_file("", "notes.txt"), "notes.txt");
    // The number goes before the extension and starts at 2.
    EXPECT_EQ(*workspace_create_file("", "notes.txt"), "notes 2.txt");
    // An empty name becomes "Untitled", and the folder "f" need not exist beforehand.
    EXPECT_EQ(*workspace_create_file("f", ""), "f/Untitled");
    // Slashes in a name are turned into dashes, so the dots cannot act as path steps and the file
    // stays in "f".
    EXPECT_EQ(*workspace_create_file("f", "a/../../b"), "f/a-..-..-b");
    EXPECT_EQ(*workspace_create_folder("", "New Folder"), "New Folder");
    EXPECT_EQ(*workspace_create_folder("", "New Folder"), "New Folder 2");
    // A free name comes back unchanged; a number is added only when something already has that
    // name.
    EXPECT_EQ(unique_file_path(root_, "README"), at("README"));
    write("archive.tar.gz", "x");
    // Only the last extension is split off, so "archive.tar.gz" becomes "archive.tar" + " 2" +
    // ".gz". The layout suffix below is the exception, counting as one piece despite its two dots.
    EXPECT_EQ(unique_file_path(root_, "archive.tar.gz"), at("archive.tar 2.gz"));
    EXPECT_EQ(entry_suffix("a/b.orvane.json"), ".orvane.json");
    EXPECT_EQ(entry_suffix("notes.txt"), ".txt");
    // A leading dot begins the name and does not mark an extension.
    EXPECT_EQ(entry_suffix(".env"), "");
}

TEST_F(Workspace, Moving) {
    fs::create_directories(at("a/x"));
    fs::create_directories(at("b"));
    write("a/l.orvane.json", kTree);
    // Moving "a" to the root is refused because it already lies there and so meets its own name.
    // The root itself, given as "", cannot go into "b", which lies inside it. The refused moves
    // must change nothing, as the moves below start from the same tree.
    const std::pair<std::pair<const char*, const char*>, const char*> refusals[] = {
        {{"a", "a/x"}, "Invalid request: cannot move a folder into itself"},
        {{"a", "a"}, "Invalid request: cannot move a folder into itself"},
        {{"a", ""}, "Invalid request: \"a\" already exists in the destination folder"},
        {{"a/l.orvane.json", "a"}, "Invalid request: \"l.orvane.json\" already exists in the destination folder"},
        {{"", "b"}, "Invalid request: cannot move a folder into itself"},
    };
    for (const auto& [paths, message] : refusals) {
        auto moved = workspace_move_entry(paths.first, paths.second);
        ASSERT_FALSE(moved) << paths.first;
        EXPECT_EQ(moved.error().to_string(), message);
    }
    EXPECT_TRUE(workspace_move_entry("gone", "b").error().message.starts_with("canonicalize "));

    // The missing destination folders are created on the way.
    EXPECT_EQ(*workspace_move_entry("a/l.orvane.json", "new/place"), "new/place/l.orvane.json");
    EXPECT_EQ(read(at("new/place/l.orvane.json")), kTree);
    // The layout has already left "a", so the folder arrives in "b" with just its subfolder "x".
    EXPECT_EQ(*workspace_move_entry("a", "b"), "b/a");
    EXPECT_TRUE(fs::is_directory(at("b/a/x")));
}

TEST_F(Workspace, Renaming) {
    write("notes.txt", "n");
    write("Main.orvane.json", kTree);
    fs::create_directories(at("dir"));
    // A file's own name is not counted as a clash, so this succeeds and changes nothing.
    EXPECT_EQ(*workspace_rename_entry("Main.orvane.json", "Main"), "Main.orvane.json");
    // New names are given without the suffix, which the file keeps, so a layout stays a layout.
    EXPECT_EQ(*workspace_rename_entry("Main.orvane.json", "Weekly"), "Weekly.orvane.json");
    // The tree in the file carries no name, so the layout's name follows the file name.
    EXPECT_EQ(read_layout_file(root_, "Weekly.orvane.json")->name, "Weekly");
    EXPECT_EQ(*workspace_rename_entry("notes.txt", "report"), "report.txt");
    // A suffix that was typed as well is not doubled. Any other ending is part of the name, which
    // is how "report.md" becomes "report.md.txt" next.
    EXPECT_EQ(*workspace_rename_entry("report.txt", "report.txt"), "report.txt");
    EXPECT_EQ(*workspace_rename_entry("report.txt", "report.md"), "report.md.txt");
    // A folder has no suffix to keep, so the new name is used whole, dot included.
    EXPECT_EQ(*workspace_rename_entry("dir", "folder.v2"), "folder.v2");
    EXPECT_EQ(*workspace_rename_entry("folder.v2", "../../up"), "..-..-up") << "a new name is always one plain name";

    write("other.txt", "o");
    // These start from the file name the renames above left. ".txt" leaves nothing once the suffix
    // is taken off, "other" gains .txt and then meets other.txt, and ".." fails the path rule
    // before any rename rule, hence the different kind of error.
    const std::pair<std::pair<const char*, const char*>, const char*> refusals[] = {
        {{"report.md.txt", ".txt"}, "Invalid request: a file name is required"},
        {{"report.md.txt", "other"}, "Invalid request: \"other.txt\" already exists in this folder"},
        {{"..", "x"}, "Session storage error: invalid workspace path: .."},
        {{"", "x"}, "Invalid request: cannot rename the workspace root"},
    };
    for (const auto& [args, message] : refusals) {
        auto renamed = workspace_rename_entry(args.first, args.second);
        ASSERT_FALSE(renamed) << args.second;
        EXPECT_EQ(renamed.error().to_string(), message);
    }
}

TEST_F(Workspace, DeletingAndDuplicating) {
    // The empty path stands for the root and is refused, so a blank argument cannot remove the
    // whole workspace.
    EXPECT_EQ(workspace_delete_entry("").error().to_string(), "Invalid request: cannot delete the workspace root");
    write("f/g/deep.txt", "x");
    platform::log::Capture log;
    // A folder is deleted with all it holds; no need to empty it first.
    ASSERT_TRUE(workspace_delete_entry("f"));
    EXPECT_FALSE(fs::exists(at("f")));
    EXPECT_TRUE(log.contains("deleted layout entry"));
    EXPECT_TRUE(workspace_delete_entry("never-there").error().message.starts_with("canonicalize "));

    write("Main.orvane.json", kTree);
    // " copy" goes before the suffix, and a number follows once that name is taken. The copy's
    // layout name follows its new file name.
    EXPECT_EQ(*workspace_duplicate_entry("Main.orvane.json"), "Main copy.orvane.json");
    EXPECT_EQ(*workspace_duplicate_entry("Main.orvane.json"), "Main copy 2.orvane.json");
    EXPECT_EQ(read_layout_file(root_, "Main copy 2.orvane.json")->name, "Main copy 2");
    write("notes.txt", "n");
    EXPECT_EQ(*workspace_duplicate_entry("notes.txt"), "notes copy.txt");
    // The length is given because the bytes include a NUL: without it the string would end after 8
    // of the 10 bytes. The copy must also leave the line-end bytes as they are.
    const std::string binary("\x89PNG\r\n\x1a\n\0\xff", 10);
    write("img.png", binary);
    EXPECT_EQ(read(at(*workspace_duplicate_entry("img.png"))), binary);
    fs::create_directories(at("dir"));
    EXPECT_EQ(workspace_duplicate_entry("dir").error().to_string(), "Invalid request: only files can be duplicated");
}

TEST_F(Workspace, ReadingWritingAndAppending) {
    // The docs folder does not exist yet; writing creates it.
    ASSERT_TRUE(workspace_write_file("docs/notes.txt", "one"));
    EXPECT_EQ(*workspace_read_file("docs/notes.txt"), "one");
    // Narrowed to the owner, so that a replacement made with wider default permissions would be
    // noticed.
    fs::permissions(at("docs/notes.txt"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(workspace_write_file("docs/notes.txt", "two"));
    EXPECT_EQ(*workspace_read_file("docs/notes.txt"), "two");
    EXPECT_EQ(fs::status(at("docs/notes.txt")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "a replaced file keeps its permissions";
    ASSERT_TRUE(workspace_append_file("docs/notes.txt", "+three"));
    // Appending to a missing file creates it, together with its folder.
    ASSERT_TRUE(workspace_append_file("docs/new/log.txt", "first"));
    EXPECT_EQ(*workspace_read_file("docs/notes.txt"), "two+three");
    EXPECT_EQ(*workspace_read_file("docs/new/log.txt"), "first");

    EXPECT_EQ(workspace_write_file("docs", "x").error().to_string(), "Invalid request: \"docs\" is a folder");
    EXPECT_EQ(workspace_append_file("docs", "x").error().to_string(), "Invalid request: \"docs\" is a folder");
    // With false as the last argument a missing folder is an error and is not created, as the
    // check on disk confirms.
    auto no_folder = write_file_under_root(root_, "missing/file.txt", "x", false);
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(no_folder.error().message.starts_with("canonicalize "));
    EXPECT_FALSE(fs::exists(at("missing")));
}

TEST_F(Workspace, NamesFromOutsideCannotLeaveTheRoot) {
    const fs::path outside = temp_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.txt") << "secret";
    fs::create_directory_symlink(outside, at("escape"));
    fs::create_symlink(outside / "secret.txt", at("secret-link.txt"));
    // The target does not exist. Opening this link for appending would create planted.txt outside
    // the root, so a check that looks only at existing targets would not be enough.
    fs::create_symlink(outside / "planted.txt", at("dangling.txt"));

    const std::string absolute = (outside / "secret.txt").string();
    struct Case {
        const char* what;
        WorkspaceResult<void> result;
    };
    // The operations return different value types. This drops the value and keeps the error, so
    // that all results fit into one table.
    auto as_void = [](auto r) -> WorkspaceResult<void> {
        if (!r) return tl::unexpected(r.error());
        return {};
    };
    // The calls run here, in the order listed, while the table is built; the loop afterwards only
    // looks at the results. The links are refused even as the thing to be deleted or duplicated,
    // not just as a folder on the way.
    const Case cases[] = {
        {"read ..", as_void(workspace_read_file("../outside/secret.txt"))},
        {"read absolute", as_void(workspace_read_file(absolute))},
        {"read through a folder link", as_void(workspace_read_file("escape/secret.txt"))},
        {"read a file link", as_void(workspace_read_file("secret-link.txt"))},
        {"write through a folder link", workspace_write_file("escape/new.txt", "x")},
        {"write a file link", workspace_write_file("secret-link.txt", "x")},
        {"append a file link", workspace_append_file("secret-link.txt", "x")},
        {"append a dangling link", workspace_append_file("dangling.txt", "x")},
        {"create below a folder link", as_void(workspace_create_folder("escape/deeper", "x"))},
        {"create a file below a link", as_void(workspace_create_file("escape", "x.txt"))},
        {"move into a folder link", as_void(workspace_move_entry("secret-link.txt", "escape"))},
        {"move out with ..", as_void(workspace_move_entry("../outside/secret.txt", ""))},
        {"rename through a link", as_void(workspace_rename_entry("escape/secret.txt", "x"))},
        {"delete through a link", workspace_delete_entry("escape/secret.txt")},
        {"delete a folder link", workspace_delete_entry("escape")},
        {"duplicate a link", as_void(workspace_duplicate_entry("secret-link.txt"))},
        {"layout in a folder link", as_void(workspace_create_layout("escape", "L"))},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.result) << c.what;
    EXPECT_EQ(read(outside / "secret.txt"), "secret");
    // The one entry is secret.txt, so none of the refused writes, appends or creations left
    // anything behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << "nothing was created outside";
}

TEST_F(Workspace, RevealShowsEntriesInsideTheRootOnly) {
    // A private bus with a file manager but no portal, which records what it was asked to show.
    // The test is skipped where such a bus cannot be started.
    auto bus = orvane::tools::DesktopBusSim::start(0, {.portal = false, .file_manager = true});
    if (!bus) GTEST_SKIP() << "no private session bus: " << bus.error();
    // Declared after the bus and therefore destroyed before it, so the address does not outlast
    // the bus it names.
    orvane::testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", (*bus)->bus_address().c_str());
    write("a/b.orvane.json", kTree);
    const fs::path outside = temp_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.txt") << "secret";
    fs::create_directory_symlink(outside, at("escape"));

    EXPECT_TRUE(workspace_reveal_in_explorer("a/b.orvane.json"));
    // Neither "gone" nor the file exists, so the search goes up to "a", which is the second item
    // recorded below.
    EXPECT_TRUE(workspace_reveal_in_explorer("a/gone/missing.json")) << "shown by the nearest folder that exists";
    EXPECT_FALSE(workspace_reveal_in_explorer("escape/secret.txt"));
    EXPECT_FALSE(workspace_reveal_in_explorer("../outside/secret.txt"));
    // Just two items: the refused paths never reached the file manager.
    EXPECT_EQ((*bus)->shown_items(),
              (std::vector<std::string>{"file://" + at("a/b.orvane.json").string(), "file://" + at("a").string()}));
}

}  // namespace
}  // namespace orvane::data
