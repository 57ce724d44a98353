/*
 * Runs a ConversationStore against a real temporary folder and checks both what it returns and
 * what it leaves on disk. Records are stored or written as raw text under the orvane folder and
 * loaded back, and the joined ids then show membership and order in one string. The list file
 * comes first: the agent-history folder is consulted only while no list file exists, and a broken
 * list still counts as existing. The title and time label helpers need no folder and are tested
 * without the fixture.
 */
#include "src/data/agent/conversation_store.hpp"

#include "tests/support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace orvane::data::agent {
namespace {

namespace fs = std::filesystem;

class ConversationStoreTest : public ::testing::Test {
protected:
    fs::path folder() const { return root / "orvane"; }
    fs::path list_file() const { return folder() / "agent_conversations.json"; }
    // The parent folders are made first because an ofstream does not create them. Binary mode
    // keeps line feeds as written, so byte comparisons hold on every platform, and the temporary
    // stream closes at the end of the statement, before the store reads the file.
    void write(const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Only the id and the stamp vary, so two records built from the same pair compare equal in
    // full.
    static ConversationRecord record(std::string id, std::int64_t ts) {
        return {std::move(id), "t", "Jan 01, 00:00", ts, {{"p", "r"}}};
    }
    // Ids are joined without a separator, so a test must pick ids that stay readable side by side.
    std::string ids(const std::vector<ConversationRecord>& list) {
        std::string out;
        for (const auto& r : list) out += r.id;
        return out;
    }

    // Declaration order matters here: root takes its path from temp, and store is built from root.
    orvane::testing::TempFolder temp{"orvane-agent-store"};
    fs::path root = temp.path();
    ConversationStore store{root};
};

TEST_F(ConversationStoreTest, NothingStoredGivesNothingAndWritesNothing) {
    store = ConversationStore(root);
    EXPECT_TRUE(store.load_agent_conversations().empty());
    EXPECT_FALSE(store.load_agent_conversation("x"));
    // Loading must not create the list file as a side effect.
    EXPECT_FALSE(fs::exists(list_file()));
    // A store without a config directory still loads as empty, but a save reports an error instead
    // of dropping the records silently.
    EXPECT_TRUE(ConversationStore(std::nullopt).load_agent_conversations().empty());
    EXPECT_EQ(ConversationStore(std::nullopt).save_agent_conversations({}).error(), "Config directory unavailable");
}

TEST_F(ConversationStoreTest, StoreAddsReplacesSortsAndRoundTrips) {
    store = ConversationStore(root);
    ASSERT_TRUE(store.save_agent_conversations({record("a", 30), record("b", 20), record("c", 10)}));
    ASSERT_TRUE(store.store_agent_conversation(record("n", 40)));
    EXPECT_EQ(ids(store.load_agent_conversations()), "nabc");
    // An existing id is replaced and moves to the place of its new stamp; equal stamps keep order.
    ASSERT_TRUE(store.store_agent_conversation(record("c", 30)));
    // The stamp of c rises from 10 to 30, which a already has, so c lands behind a: n 40, a 30, c
    // 30, b 20.
    EXPECT_EQ(ids(store.load_agent_conversations()), "nacb");
    auto found = store.load_agent_conversation("c");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, record("c", 30));
    const std::string text = read(list_file());
    // Pins the layout on disk: two-space indentation, id as the first key and no line feed at the
    // end.
    EXPECT_TRUE(text.starts_with("[\n  {\n    \"id\": \"n\""));
    EXPECT_FALSE(text.ends_with("\n"));
}

TEST_F(ConversationStoreTest, AHandWrittenOldestFirstListLoadsNewestFirst) {
    store = ConversationStore(root);
    write(list_file(), json::to_text(std::vector{record("old", 1), record("new", 2)}));
    const std::string before = read(list_file());
    EXPECT_EQ(ids(store.load_agent_conversations()), "newold");
    // The sorting happens in memory only; a load leaves the bytes of the file alone.
    EXPECT_EQ(read(list_file()), before);
}

TEST_F(ConversationStoreTest, AListThatDoesNotParseIsKeptAsideBeforeTheNextStore) {
    store = ConversationStore(root);
    write(list_file(), "[{\"id\": broken");
    // This history would migrate if the list were missing, so the empty result below shows that an
    // unreadable list blocks the migration.
    write(folder() / "agent-history" / "a.json", R"([{"prompt":"p","response":"r"}])");
    EXPECT_TRUE(store.load_agent_conversations().empty());  // and the history is not migrated
    ASSERT_TRUE(store.store_agent_conversation(record("x", 5)));
    EXPECT_EQ(ids(store.load_agent_conversations()), "x");
    int aside = 0;
    // The end of the copied file's name is not fixed, so the folder is scanned by prefix. Exactly
    // one copy with the original bytes is expected.
    for (const auto& entry : fs::directory_iterator(folder())) {
        if (entry.path().filename().string().starts_with("agent_conversations.json.corrupt-")) {
            ++aside;
            EXPECT_EQ(read(entry.path()), "[{\"id\": broken");
        }
    }
    EXPECT_EQ(aside, 1);
}

TEST_F(ConversationStoreTest, MigratesTheHistoryFolderOnce) {
    store = ConversationStore(root);
    const fs::path history = folder() / "agent-history";
    // The title comes from the first line that is not blank: the empty line and the one with only
    // spaces and a carriage return are passed over, giving "Hello there".
    write(history / "a.json",
          R"([{"prompt":"\n   \r\nHello there\nmore","response":"r1"},{"prompt":"q","response":"r2","failed":true}])");
    // These three files add no conversation: an upper-case extension, an empty list and text that
    // does not parse. None of them stops a.json from being migrated.
    write(history / "b.JSON", R"([{"prompt":"p","response":"r"}])");
    write(history / "c.json", "[]");
    write(history / "d.json", "not json");
    auto list = store.load_agent_conversations();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "a");
    EXPECT_EQ(list[0].title, "Hello there");
    ASSERT_EQ(list[0].messages.size(), 2u);
    EXPECT_TRUE(list[0].messages[1].failed);
    EXPECT_TRUE(fs::exists(list_file()));
    // The next load reads the list file; the history stays untouched.
    fs::remove(history / "a.json");
    // With a.json removed, the id can only come from the list file that the first load wrote.
    EXPECT_EQ(ids(store.load_agent_conversations()), "a");
    EXPECT_TRUE(fs::exists(history / "d.json"));
}

TEST(ConversationTitle, FromThePrompt) {
    EXPECT_EQ(conversation_title_from_prompt(std::string(50, 'x')), std::string(40, 'x'));
    // Leading spaces survive and the text after the line feed is dropped. A prompt with no usable
    // line comes back unchanged, as the next check shows.
    EXPECT_EQ(conversation_title_from_prompt("  word\nnext"), "  word");
    EXPECT_EQ(conversation_title_from_prompt("\n \n"), "\n \n");
    // Forty characters, not bytes.
    std::string accents;
    for (int i = 0; i < 45; ++i) accents += "\xC3\xA9";
    // Each accent takes two bytes, so 40 of the 45 characters make 80 bytes; a cut by bytes would
    // leave 40.
    EXPECT_EQ(conversation_title_from_prompt(accents).size(), 80u);
}

TEST(ConversationTimeLabel, Shape) {
    const std::string label = conversation_time_label(std::chrono::system_clock::now());
    // Thirteen characters as in "Jan 01, 00:00". Only the length and separators are checked,
    // because the current time and zone change the rest.
    ASSERT_EQ(label.size(), 13u);
    EXPECT_EQ(label[3], ' ');
    EXPECT_EQ(label.substr(6, 2), ", ");
    EXPECT_EQ(label[10], ':');
}

}  // namespace
}  // namespace orvane::data::agent
