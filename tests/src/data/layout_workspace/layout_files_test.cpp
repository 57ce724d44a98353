/*
 * Checks how layout files are read, saved, created and named inside a temporary workspace. Most
 * tests put raw text on disk with the fixture's write(), call the function under test, and then
 * read the file back either as bytes or through read_layout_file. Reading accepts many shapes,
 * whereas saving writes one fixed shape and must not lose what was on disk. Saving works only on a
 * file that exists; new files come from workspace_create_layout, which also picks a free name.
 */
#include "src/data/layout_workspace/layout_files.hpp"

#include "platform/log/capture.hpp"
#include "platform/time/time.hpp"
#include "src/data/layout_workspace/workspace_scan.hpp"
#include "tests/src/data/layout_workspace/workspace_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::data {
namespace {

namespace json = platform::json;
using LayoutFiles = testing::WorkspaceTest;

// A pane tree standing alone, without the object that carries the name and the times. It is
// compared as text after reading, so its member order matters.
constexpr std::string_view kBareTree = R"({"kind":"pane","id":"p1","data":{"type":"chart","config":{}}})";

TEST_F(LayoutFiles, ReadingIsLenient) {
    write("Bare.orvane.json", kBareTree);
    auto bare = read_layout_file(root_, "Bare.orvane.json");
    ASSERT_TRUE(bare) << bare.error().to_string();
    EXPECT_EQ(bare->name, "Bare");
    EXPECT_EQ(json::to_text(bare->tree), kBareTree);

    write("Weekly.orvane.json", R"({"name":"Something else","tree":{"kind":"pane"}})");
    // For an ordinary file name the name on disk wins over the "name" member.
    EXPECT_EQ(read_layout_file(root_, "Weekly.orvane.json")->name, "Weekly");

    const std::string uuid = "0b0a7c2e-5d1f-4c53-9a63-2f1f5a3b9e10";
    struct Case {
        const char* content;
        const char* name;
    };
    // When the file name is a uuid, the stored name is used instead, from "name" or else
    // "module_name". A blank name, a name with a line break and a number as name all end at the
    // uuid itself. The number case is a bare tree, and the "module_name" beside it does not help.
    const Case uuid_cases[] = {{R"({"name":"Morning","tree":{"kind":"pane"}})", "Morning"},
                               {R"({"module_name":"Legacy","tree":{"kind":"pane"}})", "Legacy"},
                               {R"({"name":"   ","tree":{"kind":"pane"}})", "0b0a7c2e-5d1f-4c53-9a63-2f1f5a3b9e10"},
                               {R"({"name":3,"module_name":"Legacy","kind":"pane"})", "0b0a7c2e-5d1f-4c53-9a63-2f1f5a3b9e10"},
                               {R"({"name":"Two\nlines","tree":{"kind":"pane"}})", "0b0a7c2e-5d1f-4c53-9a63-2f1f5a3b9e10"}};
    for (const auto& c : uuid_cases) {
        write(uuid + ".json", c.content);
        EXPECT_EQ(read_layout_file(root_, uuid + ".json")->name, c.name) << c.content;
    }
    // The file still holds the last case, whose name has a line break. Saving writes the name that
    // reading settled on, the uuid, and not the stored one.
    ASSERT_TRUE(workspace_save_layout(uuid + ".json", *json::parse(kBareTree)));
    EXPECT_EQ(*json::parse(read(at(uuid + ".json")))->find("name"), json::Value(uuid));

    write("times.json", R"({"tree":{"kind":"pane"},"created_at":1700000000,"updated_at":1.5})");
    auto times = read_layout_file(root_, "times.json");
    EXPECT_EQ(format_layout_timestamp(times->created_at), "2023-11-14T22:13:20+00:00");
    // 1.5 is no whole number of seconds: the file's modification time (just now) stands in.
    EXPECT_LT(std::abs(times->updated_at - platform::time::now_ms()), 60'000);

    // The second entry is only a part of the expected message, since the full text of a parse
    // error carries further detail.
    const std::pair<const char*, const char*> failures[] = {
        {R"({"tree":null,"name":"x"})", "is not a layout file"},
        {"[1,2]", "is not a layout file"},
        {"{not json", "Deserialization error: parse "},
    };
    for (const auto& [content, message] : failures) {
        write("bad.json", content);
        auto bad = read_layout_file(root_, "bad.json");
        ASSERT_FALSE(bad) << content;
        EXPECT_NE(bad.error().to_string().find(message), std::string::npos) << bad.error().to_string();
    }
}

TEST_F(LayoutFiles, TimestampForms) {
    // The first two texts are the same instant, as 13:00 at +01:00 is 12:00 UTC. Bare integers are
    // seconds and may be negative: -1 becomes -1000 ms. The last number would pass the signed
    // 64-bit range once multiplied by 1000, so it gives no time.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {R"("2025-01-31T12:00:00+00:00")", 1738324800000},
        {R"("2025-01-31 13:00:00+01:00")", 1738324800000},
        {R"("2025-01-31t12:00:00.250Z")", 1738324800250},
        {"1700000000", 1700000000000},
        {"-1", -1000},
        {"1.5", std::nullopt},
        {R"("yesterday")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"99999999999999999", std::nullopt},
    };
    for (const auto& [text, ms] : cases) {
        auto value = json::parse(text);
        EXPECT_EQ(parse_layout_timestamp(&*value), ms) << text;
    }
    // A null pointer is valid input and means that there is no timestamp.
    EXPECT_EQ(parse_layout_timestamp(nullptr), std::nullopt);
    EXPECT_EQ(format_layout_timestamp(1738324800000), "2025-01-31T12:00:00+00:00");
    // The fraction is printed only when there is one: 250 ms shows as .250, while the whole second
    // above has none.
    EXPECT_EQ(format_layout_timestamp(1738324800250), "2025-01-31T12:00:00.250+00:00");
}

TEST_F(LayoutFiles, SavingKeepsCreationAndWritesFiveMembers) {
    // The stored file has no "updated_at", so the fifth member has to come from the save itself.
    write("Main.orvane.json", R"({"version":1,"name":"Main","tree":{"kind":"pane"},"created_at":"2024-05-01T00:00:00+00:00"})");
    ASSERT_TRUE(workspace_save_layout("Main.orvane.json", *json::parse(kBareTree)));
    const std::string text = read(at("Main.orvane.json"));
    auto document = json::parse(text);
    ASSERT_TRUE(document);
    const json::Object& file = *document->as_object();
    ASSERT_EQ(file.size(), 5u);
    const char* keys[] = {"version", "name", "tree", "created_at", "updated_at"};
    // The order of the members is part of the format, so they are compared by position and not
    // looked up.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(file[i].key, keys[i]);
    EXPECT_EQ(*file.find("created_at"), json::Value("2024-05-01T00:00:00+00:00"));
    EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"name\": \"Main\",\n  \"tree\": {\n    \"kind\": \"pane\""));
    EXPECT_FALSE(text.ends_with("\n"));
    auto back = read_layout_file(root_, "Main.orvane.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(json::to_text(back->tree), kBareTree) << "the tree round-trips with its member order";
    EXPECT_EQ(format_layout_timestamp(back->created_at), "2024-05-01T00:00:00+00:00");

    // Saving does not create: a path that is not there fails while it is being resolved, and no
    // file may appear.
    auto missing = workspace_save_layout("Gone.orvane.json", *json::parse(kBareTree));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with("canonicalize "));
    EXPECT_FALSE(fs::exists(at("Gone.orvane.json")));
}

// A bare tree that reads at the reader's bound would nest one level deeper inside the file's
// object: that save is refused as a request and the file is left as it was, in its place, both
// where it still reads and where it does not (an unreadable file is set aside only by a save
// that writes).
TEST_F(LayoutFiles, ASaveThatWouldNotReadBackIsRefused) {
    // The pane's object and "data" use two levels and the arrays use up the rest, so the bare tree
    // sits exactly at the bound. Inside a layout file's object it would be one level too deep.
    const std::size_t arrays = json::readable_depth - 2;  // below the pane's object and its "data"
    const std::string bare = R"({"kind":"pane","id":"p","data":{"type":"chart","config":)" + std::string(arrays, '[') +
                             std::string(arrays, ']') + "}}";
    write("Deep.orvane.json", bare);
    // This local hides the fixture's read(), which is why the call further down is written
    // LayoutFiles::read.
    auto read = read_layout_file(root_, "Deep.orvane.json");
    ASSERT_TRUE(read) << read.error().to_string();
    for (const std::string& on_disk : {bare, std::string("{\"tree\": [truncated")}) {
        write("Deep.orvane.json", on_disk);
        auto saved = workspace_save_layout("Deep.orvane.json", read->tree);
        ASSERT_FALSE(saved) << on_disk;
        EXPECT_EQ(saved.error().to_string(),
                  "Invalid request: serialize layout: the pane tree nests deeper than a layout file can hold");
        EXPECT_EQ(LayoutFiles::read(at("Deep.orvane.json")), on_disk);
        EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1) << "nothing set aside";
    }
}

TEST_F(LayoutFiles, AnUnreadableLayoutIsSetAsideBeforeItIsReplaced) {
    // Truncated, not UTF-8, and JSON whose tree is no pane tree (a split's ratio as text).
    const std::string broken_texts[] = {
        "{\"tree\": [truncated",
        "{\"tree\":\"\xff\"}",
        R"({"tree":{"kind":"split","id":"s","axis":"horizontal","ratio":"0.5","a":{},"b":{}}})",
    };
    for (const std::string& broken : broken_texts) {
        // Starts each case with an empty workspace, so that a copy set aside in an earlier case
        // cannot be taken for this one's.
        fs::remove_all(root_);
        fs::create_directories(root_);
        write("Broken.orvane.json", broken);
        platform::log::Capture log;
        ASSERT_TRUE(workspace_save_layout("Broken.orvane.json", *json::parse(kBareTree)));
        EXPECT_TRUE(read_layout_file(root_, "Broken.orvane.json"));
        bool kept = false;
        for (const auto& entry : fs::directory_iterator(root_)) {
            // The name of the copy goes on after "corrupt-", so only its start is compared. The
            // content must match byte for byte, including the text that is not UTF-8.
            kept |= entry.path().filename().string().starts_with("Broken.orvane.json.corrupt-") && read(entry.path()) == broken;
        }
        EXPECT_TRUE(kept) << broken;
        EXPECT_TRUE(log.contains("could not be read"));
    }
}

TEST_F(LayoutFiles, CreatingNamesAndFindingLayouts) {
    write("Main.orvane.json", kBareTree);
    // The name is cleaned first and checked for a clash second: " Main. " becomes "Main", which is
    // taken, so the new layout is "Main 2".
    auto created = workspace_create_layout("", " Main. ");
    ASSERT_TRUE(created) << created.error().to_string();
    EXPECT_EQ(created->path, "Main 2.orvane.json");
    EXPECT_EQ(created->name, "Main 2");
    auto tree = created->tree.as_object();
    EXPECT_EQ(json::to_text(*tree->find("data")), R"({"type":"Empty","config":{}})");

    // None of these leaves a usable name, so all fall back to "Untitled". From the second on that
    // name is taken, hence the check of the start only. The folder deep/er does not exist before
    // the first call, which has to create it.
    for (const char* name : {"", "   ", ".", ".."}) {
        auto untitled = workspace_create_layout("deep/er", name);
        ASSERT_TRUE(untitled) << name;
        EXPECT_TRUE(untitled->path.starts_with("deep/er/Untitled")) << untitled->path;
    }
    // Three dots do count as a name: the file is "..." followed by ".orvane.json".
    EXPECT_EQ(workspace_create_layout("", "...")->path, "....orvane.json");
    // Slashes in a name turn into dashes, so the name cannot climb out of the folder. A folder
    // argument that climbs or is absolute is refused instead of rewritten.
    EXPECT_EQ(workspace_create_layout("", "../../escape")->path, "..-..-escape.orvane.json");
    EXPECT_FALSE(workspace_create_layout("../up", "x"));
    EXPECT_FALSE(workspace_create_layout("/abs", "x"));

    // Each forbidden or control character becomes one dash, so the seven after the q give seven
    // dashes. Spaces at the ends and dots at the end are dropped, but a leading dot stays.
    const std::pair<const char*, const char*> names[] = {
        {"a/b:c", "a-b-c"},       {".env", ".env"},    {"name...", "name"}, {"a\tb", "a-b"},
        {"  spaced  ", "spaced"}, {"é\u0085x", "é-x"}, {"..", "Untitled"},  {"q?\"<>|*\\", "q-------"},
    };
    for (const auto& [input, clean] : names) EXPECT_EQ(sanitize_entry_name(input), clean) << input;
    EXPECT_EQ(layout_stem("Main.orvane.json"), "Main");
    EXPECT_EQ(layout_stem("Main.json"), "Main");
    EXPECT_EQ(layout_name_from_path("a/b/Daily.orvane.json"), "Daily");

    auto scan = scan_workspace();
    ASSERT_TRUE(scan);
    // A layout is found by its exact name, case included, or by its path.
    EXPECT_EQ(find_layout_by_name(scan->entries, "Main 2"), "Main 2.orvane.json");
    EXPECT_EQ(find_layout_by_name(scan->entries, "deep/er/Untitled.orvane.json"), "deep/er/Untitled.orvane.json");
    EXPECT_EQ(find_layout_by_name(scan->entries, "main"), std::nullopt);
    EXPECT_TRUE(workspace_is_layout_file("Main.orvane.json"));
    EXPECT_FALSE(workspace_is_layout_file("nothing.orvane.json"));
}

}  // namespace
}  // namespace orvane::data
