/*
 * Checks how a session is kept in two places: the keyring entry "orvane"/"session" first, and
 * session.json in the orvane directory when the keyring cannot serve. The tests switch keyring
 * failures on and off, plant good and damaged data, and then look at what load, save and remove
 * return, what lies on disk and what was logged. A load has three outcomes that callers must tell
 * apart: an error, success without a session, and success with one. Log captures are created just
 * before the calls whose records they check.
 */
#include "tests/support/account_fixture.hpp"

#include "platform/log/capture.hpp"
#include "src/data/unreadable_files.hpp"

#include <sys/stat.h>

namespace orvane::data::testing {
namespace {

class SessionStoreTest : public AccountTest {
protected:
    fs::path file() const { return orvane_dir() / "session.json"; }
    static unsigned mode_of(const fs::path& path) {
        // Zeroed first, so a failed stat yields mode 0, which matches none of the expected modes.
        struct stat info {};
        ::stat(path.c_str(), &info);
        // Drops the file type bits and keeps the permission bits, so files and directories compare
        // alike.
        return info.st_mode & 0777;
    }
};

TEST_F(SessionStoreTest, KeyringFirstFileOnlyAsOwnerOnlyFallback) {
    // No stored session is a success holding an empty optional, hence the separate checks of the
    // outer and inner result.
    auto none = store->load();
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(*none);

    ASSERT_TRUE(store->save(session()));
    EXPECT_EQ(store->load().value(), session());
    EXPECT_FALSE(fs::exists(file())) << "tokens stay off the disk while the credential manager works";
    EXPECT_EQ(*keyring->get_password("orvane", "session"), session().to_compact());

    keyring->set_write_fails(true);
    platform::log::Capture log;
    // One working place is enough for a save to succeed; the keyring's failure shows up in the log
    // alone.
    ASSERT_TRUE(store->save(session("acc2")));
    EXPECT_TRUE(log.contains("file save succeeded but keyring failed: keyring set:"));
    // The file holds the tokens as readable JSON, so both it and its directory are limited to the
    // owner.
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(mode_of(orvane_dir()), 0700u);
    EXPECT_TRUE(
        AuthSession::deserialize(std::string(std::istreambuf_iterator<char>(std::ifstream(file()).rdbuf()), {})).has_value());

    keyring->set_write_fails(false);
    ASSERT_TRUE(store->remove());  // clears both
    EXPECT_FALSE(fs::exists(file()));
    // The keyring works again, so this session goes there. The first remove clears it, and the
    // second one finds nothing and still succeeds.
    ASSERT_TRUE(store->save(session("acc3")));
    ASSERT_TRUE(store->remove());
    EXPECT_FALSE(*store->load()) << "deleting what is not there succeeds";
    EXPECT_TRUE(store->remove());
}

TEST_F(SessionStoreTest, ReadingFallsBackToTheFile) {
    // A plain session file left by an earlier run, with extra keys and empty optionals.
    write_file(file(), R"({"user_id":"u","email":"e","access_token":"a","refresh_token":"r","expires_at":null,"x":[1]})");
    // The keyring is still empty here, so the file answers. A null expiry and absent name and
    // avatar keys all read as empty optionals, and the unknown key `x` is ignored.
    auto from_file = store->load();
    ASSERT_TRUE(from_file && *from_file);
    EXPECT_EQ((*from_file)->user_id, "u");
    EXPECT_FALSE((*from_file)->expires_at || (*from_file)->name || (*from_file)->avatar_url);

    // An entry that is not JSON: the warning names it and the file answers.
    ASSERT_TRUE(keyring->set_password("orvane", "session", "not json"));
    platform::log::Capture log;
    auto fallback = store->load();
    ASSERT_TRUE(fallback && *fallback);
    EXPECT_EQ((*fallback)->user_id, "u");
    EXPECT_TRUE(log.contains("keyring load failed: keyring deserialize:"));

    // A valid entry wins over a damaged file, which is then never read.
    ASSERT_TRUE(keyring->set_password("orvane", "session", session().to_compact()));
    write_file(file(), "{trunc");
    EXPECT_EQ(store->load().value(), session());

    ASSERT_TRUE(keyring->delete_password("orvane", "session"));
    // With the keyring entry gone, the damaged file is finally read, and load reports an error
    // instead of "no session".
    auto damaged = store->load();
    ASSERT_FALSE(damaged.has_value());
    EXPECT_TRUE(damaged.error().message.starts_with("deserialize session file:")) << damaged.error().message;
    // Set aside, so the next save cannot overwrite it.
    EXPECT_FALSE(fs::exists(file()));
    std::size_t aside = 0;
    // Matches by prefix because the rest of the name varies, then checks that the damaged text was
    // kept unchanged.
    for (const auto& entry : fs::directory_iterator(orvane_dir())) {
        if (!entry.path().filename().string().starts_with("session.json.corrupt-")) continue;
        ++aside;
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream(entry.path()).rdbuf()), {}), "{trunc");
    }
    EXPECT_EQ(aside, 1u);

    write_file(file(), R"({"user_id":"u","email":"e","access_token":"a"})");
    EXPECT_NE(store->load().error().message.find("missing field `refresh_token`"), std::string::npos);
    // The expiry has to be a whole number: 1.5 fails the read and is not rounded.
    write_file(file(), R"({"user_id":"u","email":"e","access_token":"a","refresh_token":"r","expires_at":1.5})");
    EXPECT_FALSE(store->load().has_value());
}

TEST_F(SessionStoreTest, ADamagedFileKeepsItsSecretsOutOfTheLogAndTheNotice) {
    (void)take_unreadable_files();
    // Both places damaged where a token could sit: a string in place of the expiry.
    write_file(file(),
               "{\"user_id\":\"u\",\"email\":\"e\",\"access_token\":\"a\",\n"
               "\"refresh_token\":\"r\",\"expires_at\":\"at-5ecret\"}");
    ASSERT_TRUE(keyring->set_password(
        "orvane", "session", R"({"user_id":"u","email":"e","access_token":"a","refresh_token":"r","expires_at":"kr-5ecret"})"));
    platform::log::Capture log;
    auto damaged = store->load();
    ASSERT_FALSE(damaged.has_value());
    const auto files = take_unreadable_files();
    // Just the file produces a notice; the damaged keyring entry is reported through the log.
    ASSERT_EQ(files.size(), 1u);
    // Both planted values contain "5ecret", so one search covers the file's token and the
    // keyring's.
    for (const std::string& shown : {damaged.error().message, unreadable_file_message(files[0])})
        EXPECT_EQ(shown.find("5ecret"), std::string::npos) << shown;
    for (const auto& record : log.records()) EXPECT_EQ(record.message.find("5ecret"), std::string::npos) << record.message;
    // What went wrong and where stays.
    EXPECT_TRUE(log.contains("keyring load failed: keyring deserialize: invalid type: string, expected "));
    EXPECT_TRUE(log.contains("(deserialize session file: invalid type: string, expected "));
    EXPECT_TRUE(log.contains(" at line 2 column "));
}

TEST_F(SessionStoreTest, BothPlacesFailing) {
    // Without a root directory there is no place for the file, and with keyring writes failing
    // too, the save has nowhere left to go. The error then carries both causes, keyring first.
    SessionStore homeless({std::nullopt, keyring});
    keyring->set_write_fails(true);
    auto saved = homeless.save(session());
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, AppError::Kind::Storage);
    EXPECT_TRUE(saved.error().message.starts_with("both keyring and file storage failed. keyring: keyring set: "))
        << saved.error().message;
    EXPECT_NE(saved.error().message.find("file: cannot determine config directory (APPDATA:"), std::string::npos);

    // Without a credential manager the file carries the session across a restart.
    keyring->set_write_fails(false);
    keyring->set_unavailable(true);
    ASSERT_TRUE(store->save(session()));
    // A second store on the same root and keyring has nothing from the first one's memory, so it
    // can answer only from the file.
    SessionStore after_restart({root, keyring});
    EXPECT_EQ(after_restart.load().value(), session());
    // A failing keyring delete does not stop the file from being deleted: the call returns the
    // error, yet the file is gone.
    auto removed = after_restart.remove();
    ASSERT_FALSE(removed.has_value());
    EXPECT_TRUE(removed.error().message.starts_with("keyring delete:")) << "the credential manager's failure comes first";
    EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace orvane::data::testing
