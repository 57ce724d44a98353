/*
 * Checks how the layout workspace remembers its root folder, expanded folders and active layout in
 * workspace.json, and how it judges the paths callers hand it. Most tests use the WorkspaceTest
 * fixture and look at its folders on disk as well as at the returned values. The state tests save
 * or hand-write the state file and load it again. The path tests feed accepted and refused
 * spellings to the join, confinement and text helpers, often comparing error texts, so rewording a
 * message fails here too.
 */
#include "src/data/layout_workspace/workspace_paths.hpp"

#include "platform/log/capture.hpp"
#include "tests/src/data/layout_workspace/workspace_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

using WorkspacePaths = testing::WorkspaceTest;

TEST_F(WorkspacePaths, DefaultRootAndStateFile) {
    EXPECT_EQ(root_, config() / "dashboards");
    EXPECT_TRUE(fs::is_directory(root_));
    // Loading before this test has saved anything gives the default state, not an error.
    EXPECT_EQ(load_workspace_state(), WorkspaceState{});

    ASSERT_TRUE(save_workspace_state({}));
    // The whole text is compared: member order, two-space indent, null for unset values and no
    // newline at the end.
    EXPECT_EQ(read(config() / "workspace.json"),
              "{\n  \"root\": null,\n  \"expanded_folders\": [],\n  \"active_layout\": null\n}");

    // Each setter must keep what the other stored, since the file is checked only after both
    // calls. The folders stay in the order given and are not sorted.
    ASSERT_TRUE(workspace_set_expanded_folders({"b", "a/x"}));
    ASSERT_TRUE(workspace_set_active_layout("a/x/Main.orvane.json"));
    EXPECT_EQ(read(config() / "workspace.json"),
              "{\n  \"root\": null,\n  \"expanded_folders\": [\n    \"b\",\n    \"a/x\"\n  ],\n"
              "  \"active_layout\": \"a/x/Main.orvane.json\"\n}");
    EXPECT_EQ(workspace_active_layout(), "a/x/Main.orvane.json");
    // The two entries are the dashboards folder and workspace.json.
    EXPECT_EQ(std::distance(fs::directory_iterator(config()), fs::directory_iterator()), 2)
        << "no temporary file is left beside the state file";
}

TEST_F(WorkspacePaths, LenientAndInvalidStateFiles) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the load. An unknown member is ignored and the missing root reads as unset.
    std::ofstream(config() / "workspace.json") << R"({"extra":1,"active_layout":"x","expanded_folders":["a"]})";
    EXPECT_EQ(load_workspace_state(), (WorkspaceState{std::nullopt, {"a"}, "x"}));
    // An array is read by position: its first element is the root, and the members it lacks do not
    // make it invalid.
    std::ofstream(config() / "workspace.json") << R"(["/somewhere"])";
    EXPECT_EQ(load_workspace_state().root, "/somewhere");

    // One text has a root of the wrong type, the other breaks off inside an array. Both must end
    // in the default state.
    for (const char* bad : {R"({"root":5})", R"({"root":null,"expanded_folders":[)"}) {
        std::ofstream(config() / "workspace.json") << bad;
        platform::log::Capture log;
        EXPECT_EQ(load_workspace_state(), WorkspaceState{}) << bad;
        EXPECT_TRUE(log.contains("ignoring invalid workspace state")) << bad;
        EXPECT_FALSE(fs::exists(config() / "workspace.json")) << "set aside, not left to be overwritten";
        bool kept = false;
        // The kept file's name has a varying end, so it is searched for by prefix and recognised
        // by its content. Removing it clears the folder for the next text.
        for (const auto& entry : fs::directory_iterator(config())) {
            if (entry.path().filename().string().starts_with("workspace.json.corrupt-") && read(entry.path()) == bad) {
                kept = true;
                fs::remove(entry.path());
            }
        }
        EXPECT_TRUE(kept) << bad;
    }
}

TEST_F(WorkspacePaths, StoredRootIsCreatedAgainAndCanBeChanged) {
    const fs::path elsewhere = temp_ / "elsewhere" / "layouts";
    auto changed = workspace_set_root(elsewhere);
    ASSERT_TRUE(changed) << changed.error().to_string();
    // fs::canonical throws for a path that does not exist, so this also shows that the folder is
    // there after the call.
    EXPECT_EQ(*changed, fs::canonical(elsewhere));
    EXPECT_EQ(load_workspace_state(), (WorkspaceState{fs::canonical(elsewhere).string(), {}, std::nullopt}));
    fs::remove_all(elsewhere);
    // Only temp_ is made canonical, because elsewhere has just been deleted and may not exist yet
    // when this argument is evaluated.
    EXPECT_EQ(*workspace_root(), fs::canonical(temp_) / "elsewhere" / "layouts");
    EXPECT_TRUE(fs::is_directory(elsewhere));

    // Being an existing folder is not enough to become the root: temp_ is refused as an invalid
    // request.
    auto above_config = workspace_set_root(temp_);
    ASSERT_FALSE(above_config);
    EXPECT_TRUE(above_config.error().is(AppError::Kind::InvalidRequest));
}

// Paths of entries whose names are not valid text (as the disk has them) are not remembered: the
// file would hold them as they are shown, which after a restart names the entry shown like them.
// The file still reads at the next start and the chosen root and the other paths are kept.
TEST_F(WorkspacePaths, StateFileStaysReadableWithPathsThatAreNotText) {
    const fs::path elsewhere = temp_ / "elsewhere";
    ASSERT_TRUE(workspace_set_root(elsewhere));
    // The byte \xff cannot occur in UTF-8, while \xEF\xBF\xBD is the valid encoding of U+FFFD.
    // Only the first of the three folders is therefore dropped.
    ASSERT_TRUE(workspace_set_expanded_folders({"A\xff", "b", "A\xEF\xBF\xBD"}));
    // The call succeeds although this path is not stored; the loaded state below has no active
    // layout.
    ASSERT_TRUE(workspace_set_active_layout("A\xff/x.orvane.json"));
    platform::log::Capture log;
    const WorkspaceState state = load_workspace_state();
    EXPECT_FALSE(log.contains("ignoring invalid workspace state"));
    EXPECT_EQ(state, (WorkspaceState{fs::canonical(elsewhere).string(), {"b", "A\xEF\xBF\xBD"}, std::nullopt}));
    ASSERT_TRUE(workspace_set_active_layout("A\xEF\xBF\xBD/x.orvane.json"));
    EXPECT_EQ(workspace_active_layout(), "A\xEF\xBF\xBD/x.orvane.json");
}

TEST_F(WorkspacePaths, RelativePaths) {
    // fs::path compares element by element, so a trailing slash left in the result would fail as
    // an extra empty element, and the "." in "a/./b" has to be kept.
    const std::pair<const char*, const char*> accepted[] = {
        {"", ""}, {"a", "a"}, {"a/b", "a/b"}, {"a//b/", "a/b"}, {"a/./b", "a/./b"}};
    for (const auto& [rel, joined] : accepted) {
        auto path = workspace_join_relative(root_, rel);
        ASSERT_TRUE(path) << rel;
        // Appending an empty path would add a trailing separator, which does not compare equal to
        // root_, so the empty case is compared with root_ itself.
        EXPECT_EQ(*path, *joined ? root_ / joined : root_) << rel;
    }
    // "a/../b" is refused although it would end inside the root: a ".." is not resolved, wherever
    // it stands. A leading "." is refused too, unlike the one in "a/./b".
    for (const char* rel : {"/a", "../a", "./a", "a/../b", "..", "/"}) {
        auto path = workspace_join_relative(root_, rel);
        ASSERT_FALSE(path) << rel;
        EXPECT_EQ(path.error().to_string(), std::string("Session storage error: invalid workspace path: ") + rel);
    }
    EXPECT_EQ(relative_path_text(fs::path("a") / "b" / "c.txt"), "a/b/c.txt");
    EXPECT_EQ(path_component_texts(fs::path("/x/../y")), (std::vector<std::string>{"/", "x", "..", "y"}));
    EXPECT_EQ(relative_to_root(root_, root_ / "a" / "b"), "a/b");
    using namespace std::string_literals;
    // The s suffix keeps the text after the embedded NUL, which a plain C string would cut off.
    // The last name ends in U+0085, a control character that takes two bytes in UTF-8.
    for (const std::string& rel : {"a\nb"s, "a/b\tc"s, "nul\0x"s, "del\x7f"s, "c1\xc2\x85"s}) {
        auto path = workspace_join_relative(root_, rel);
        ASSERT_FALSE(path) << rel;
        EXPECT_EQ(path.error().message, "invalid workspace path: names cannot hold control characters");
    }
}

TEST(WorkspacePathRule, AtOrUnderAnEntry) {
    EXPECT_TRUE(path_at_or_under("Desk", "Desk"));
    EXPECT_TRUE(path_at_or_under("Desk/b", "Desk"));
    // "Desktop/b" begins with the letters of "Desk", so a plain prefix test would be wrong: the
    // match has to end at a slash or at the end of the path.
    EXPECT_FALSE(path_at_or_under("Desktop/b", "Desk"));
    EXPECT_FALSE(path_at_or_under("Desk", "Desk/b"));
}

TEST(WorkspaceRelativeText, TakesTheRootOffEveryPathBelowIt) {
    const fs::path root = "/home/trader/desk";
    struct Case {
        std::string_view text;
        std::string_view relative;
    };
    // Each mention of the root is replaced, so both paths of the rename text get shorter. The root
    // alone becomes ".", and "desk2" stays because the root's name does not end there.
    const Case cases[] = {
        {"read /home/trader/desk/notes/a.md: No such file", "read notes/a.md: No such file"},
        {"mkdir /home/trader/desk: Permission denied", "mkdir .: Permission denied"},
        {"rename /home/trader/desk/a to /home/trader/desk/b", "rename a to b"},
        {"/home/trader/desk2/x is another folder", "/home/trader/desk2/x is another folder"},
        {"nothing to change", "nothing to change"},
    };
    for (const auto& c : cases) EXPECT_EQ(workspace_relative_text(root, c.text), c.relative) << c.text;
    EXPECT_EQ(workspace_relative_text("/home/trader/desk/", "write /home/trader/desk/x"), "write x");
}

TEST_F(WorkspacePaths, Confinement) {
    const fs::path outside = temp_ / "outside";
    fs::create_directories(outside);
    fs::create_symlink(outside, at("link"));
    auto escaped = ensure_inside_workspace(root_, at("link"));
    ASSERT_FALSE(escaped);
    EXPECT_EQ(escaped.error().to_string(), "Invalid request: path escapes the layout workspace: " + at("link").string());
    // Neither "new" nor "deeper" exists, so the path cannot be resolved whole; the refusal has to
    // come from the link above them.
    EXPECT_FALSE(ensure_creatable_inside_workspace(root_, at("link") / "new" / "deeper"));

    auto missing = ensure_inside_workspace(root_, at("missing"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with("canonicalize " + at("missing").string() + ": "));
    EXPECT_TRUE(ensure_inside_workspace(root_, root_));

    // A file that does not exist yet still resolves, unlike in ensure_inside_workspace, which
    // needs the path to exist.
    EXPECT_EQ(*workspace_resolve_path("new/file.txt"), at("new/file.txt"));
    EXPECT_FALSE(workspace_resolve_path("link/file.txt"));
    EXPECT_FALSE(create_folder_inside(root_, at("link") / "made"));
    EXPECT_FALSE(fs::exists(outside / "made")) << "refused before anything was created";
}

}  // namespace
}  // namespace orvane::data
