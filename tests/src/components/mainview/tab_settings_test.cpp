// The start-up tab record: its file byte for byte, the reader's table, and what loading and
// saving do with the files.
#include "src/data/layout_workspace/tab_settings.hpp"

#include <gtest/gtest.h>

#include "tests/support/account_fixture.hpp"

#include <fstream>
#include <iterator>

namespace orvane::data {
namespace {

namespace fs = std::filesystem;

// Pins the exact text on disk: two-space indent, fields in a fixed order, an empty list written as
// [] instead of being left out, and no newline after the last brace. A dashboard tab stores its
// name under "id", a file tab under "path".
TEST(TabSettings, WritesTheFileByteForByte) {
    TabSettings record;
    record.startup_mode = StartupMode::selected;
    record.open_tab_ids = {"Local Workspace.orvane.json"};
    record.open_tabs = {OpenTab::dashboard("Local Workspace.orvane.json"), OpenTab::file("notes/plan.md")};
    EXPECT_EQ(record.serialize(),
              "{\n"
              "  \"startup_mode\": \"selected\",\n"
              "  \"open_tab_ids\": [\n"
              "    \"Local Workspace.orvane.json\"\n"
              "  ],\n"
              "  \"selected_tab_ids\": [],\n"
              "  \"open_tabs\": [\n"
              "    {\n"
              "      \"kind\": \"dashboard\",\n"
              "      \"id\": \"Local Workspace.orvane.json\"\n"
              "    },\n"
              "    {\n"
              "      \"kind\": \"file\",\n"
              "      \"path\": \"notes/plan.md\"\n"
              "    }\n"
              "  ]\n"
              "}");
    // Reading the text back must give an equal record, so the reader and the writer cannot drift
    // apart unnoticed.
    EXPECT_EQ(TabSettings::deserialize(record.serialize()), record);
}

// Each row is a text and the record it must read as, or none when the whole read must fail. A bad
// value fails the read outright; it does not fall back to a default for that one field.
TEST(TabSettings, ReaderTable) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<TabSettings> expected;  // none: the read fails
    };
    TabSettings all;
    all.startup_mode = StartupMode::all;
    // The array form has no keys, so position decides: the first value is the mode, the second
    // open_tab_ids. The row gives two values, and the two fields after them keep their defaults.
    TabSettings selected_array;
    selected_array.startup_mode = StartupMode::selected;
    selected_array.open_tab_ids = {"a.orvane.json"};
    // The text for this record also has "pinned"; the expected tab holds the path alone, because
    // the extra key is dropped.
    TabSettings tab_with_extra;
    tab_with_extra.open_tabs = {OpenTab::file("x.md")};
    const Case cases[] = {
        {"an unknown key with an array value is skipped", R"({"startup_mode":"all","later":[1,{"a":2}]})", all},
        {"the array form fills the fields in order", R"(["selected",["a.orvane.json"]])", selected_array},
        {"every key may be missing", "{}", TabSettings{}},
        {"unknown keys of a tab are ignored", R"({"open_tabs":[{"kind":"file","path":"x.md","pinned":true}]})", tab_with_extra},
        {"a mode name in another case", R"({"startup_mode":"Selected"})", std::nullopt},
        {"a key given twice", R"({"open_tab_ids":[],"open_tab_ids":[]})", std::nullopt},
        {"a fifth array value", R"(["all",[],[],[],[]])", std::nullopt},
        {"a null list", R"({"open_tab_ids":null})", std::nullopt},
        {"a tab without its kind", R"({"open_tabs":[{"id":"a"}]})", std::nullopt},
        {"a tab of another kind", R"({"open_tabs":[{"kind":"folder","path":"a"}]})", std::nullopt},
        {"a dashboard tab without its id", R"({"open_tabs":[{"kind":"dashboard"}]})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = TabSettings::deserialize(c.text);
        if (c.expected) {
            // ASSERT, because the next line dereferences the result. It ends the test at the first
            // row that wrongly fails, so later rows do not run then.
            ASSERT_TRUE(read) << c.name << ": " << read.error().to_string();
            EXPECT_EQ(*read, *c.expected) << c.name;
        } else {
            EXPECT_FALSE(read) << c.name;
        }
    }
}

class TabSettingsFiles : public testing::AccountTest {};

// The flag picks the file: false is guest_tab_settings.json, true is cloud_tab_settings.json. Both
// saves come before either load, so if the two kinds shared a file the second save would overwrite
// the first and the guest check would fail.
TEST_F(TabSettingsFiles, EachAccountKindKeepsItsOwnFileAndASaveLeavesNoTemporary) {
    TabSettings guest;
    guest.startup_mode = StartupMode::empty;
    TabSettings trader;
    trader.open_tab_ids = {"a.orvane.json"};
    ASSERT_TRUE(TabSettings::save(false, guest));
    ASSERT_TRUE(TabSettings::save(true, trader));
    EXPECT_EQ(TabSettings::load(false), guest);
    EXPECT_EQ(TabSettings::load(true), trader);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(orvane_dir())) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted. Comparing the full list
    // is what catches a leftover temporary file.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cloud_tab_settings.json", "guest_tab_settings.json"}));
}

// A path that is not valid text would be written as it is shown and name the entry shown like it
// after a restart: every list leaves such paths out, and keeps the others in their order.
TEST_F(TabSettingsFiles, PathsThatAreNotTextAreNotStored) {
    // The byte FF cannot occur in UTF-8; EF BF BD is the encoded replacement character usually
    // shown for such a byte. A hex escape runs on through every hex digit after it, so the
    // character behind \xff here must not be one: "/" and "." end it.
    const std::string raw = "A\xff/x.orvane.json", shown = "A\xEF\xBF\xBD/x.orvane.json";
    TabSettings record;
    // Both spellings stand side by side: were the raw path converted instead of dropped, the shown
    // one would appear twice.
    record.open_tab_ids = {raw, shown, "b.orvane.json"};
    record.selected_tab_ids = {"b.orvane.json", raw};
    record.open_tabs = {OpenTab::dashboard(raw), OpenTab::file("n\xff.md"), OpenTab::dashboard(shown), OpenTab::file("n.md")};
    TabSettings expected;
    expected.open_tab_ids = {shown, "b.orvane.json"};
    expected.selected_tab_ids = {"b.orvane.json"};
    expected.open_tabs = {OpenTab::dashboard(shown), OpenTab::file("n.md")};
    EXPECT_EQ(record.storable(), expected);
    // The unfiltered record is passed on purpose: a caller need not call storable() before saving.
    ASSERT_TRUE(TabSettings::save(false, record));
    EXPECT_EQ(TabSettings::load(false), expected);
}

TEST_F(TabSettingsFiles, ADamagedFileLoadsAsTheDefaultAndIsSetAsideBeforeTheNextSave) {
    EXPECT_EQ(TabSettings::load(false), TabSettings{}) << "no file";
    // Well-formed JSON whose mode name has the wrong case, so deserialize refuses it just as it
    // does "Selected" in ReaderTable.
    write_file(orvane_dir() / "guest_tab_settings.json", R"({"startup_mode":"Restore"})");
    EXPECT_EQ(TabSettings::load(false), TabSettings{});
    ASSERT_TRUE(TabSettings::save(false, TabSettings{}));
    bool kept = false;
    // Only the start of the copy's name is fixed, so the folder is searched by prefix.
    for (const auto& entry : fs::directory_iterator(orvane_dir()))
        if (entry.path().filename().string().starts_with("guest_tab_settings.json.corrupt-")) kept = true;
    EXPECT_TRUE(kept) << "the damaged text stays for the trader";
}

TEST_F(TabSettingsFiles, SavingWithoutAWritableFolderSaysWhy) {
    // A plain file in the folder's place makes creating the folder fail even for a root user, whom
    // removed write permission would not stop.
    write_file(root / "orvane", "a file where the folder should be");
    auto saved = TabSettings::save(false, TabSettings{});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("mkdir: ")) << saved.error();
}

}  // namespace
}  // namespace orvane::data
