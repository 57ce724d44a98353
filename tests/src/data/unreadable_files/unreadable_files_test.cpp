// Setting a stored file aside: the copy, the one log line that names it, and the process-wide
// list the main window takes its notifications from.
#include "src/data/unreadable_files.hpp"

#include "platform/log/capture.hpp"
#include "tests/support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace orvane::data {
namespace {

namespace fs = std::filesystem;

class UnreadableFiles : public ::testing::Test {
protected:
    void SetUp() override { (void)take_unreadable_files(); }
    void TearDown() override { (void)take_unreadable_files(); }

    fs::path broken(const std::string& name, const std::string& text = "{\"cut") {
        fs::path path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    orvane::testing::TempFolder dir{"orvane-unreadable"};
};

TEST_F(UnreadableFiles, TheCopyIsLoggedListedOnceAndNamedInTheMessage) {
    platform::log::Capture log;
    const fs::path path = broken("session.json");
    auto kept = set_aside_unreadable(path, "EOF while parsing a string at line 1 column 5", "orvane::test");
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(*kept));
    EXPECT_TRUE(log.contains(
        path.string() + " could not be read (EOF while parsing a string at line 1 column 5) and was kept as " + kept->string()));

    const auto files = take_unreadable_files();
    ASSERT_EQ(files, (std::vector<UnreadableFile>{{path, *kept}}));
    EXPECT_TRUE(take_unreadable_files().empty()) << "each file is told once";
    EXPECT_EQ(unreadable_file_message(files[0]),
              path.string() + " could not be read and was kept as " + kept->filename().string());
    EXPECT_EQ(unreadable_file_message({path, std::nullopt}), path.string() + " could not be read and could not be kept aside");
    // Under the configuration folder the path is written from it; elsewhere whole.
    EXPECT_EQ(unreadable_file_message(files[0], dir.path()),
              "session.json could not be read and was kept as " + kept->filename().string());
    EXPECT_EQ(unreadable_file_message(files[0], dir.path() / "elsewhere"),
              path.string() + " could not be read and was kept as " + kept->filename().string());
}

TEST_F(UnreadableFiles, AFileAlreadyGoneIsNeitherAFailureNorListed) {
    platform::log::Capture log;
    EXPECT_FALSE(set_aside_unreadable(dir.path() / "gone.json", "empty", "orvane::test"));
    EXPECT_TRUE(take_unreadable_files().empty());
    for (const auto& record : log.records()) EXPECT_NE(record.level, platform::log::Level::error) << record.message;
}

TEST_F(UnreadableFiles, AFileThatCannotBeMovedIsStillTold) {
    // A name so long that no copy's name fits beside it: the rename fails, the file stays.
    std::string name(250, 'n');
    name += ".json";
    const fs::path path = broken(name);
    platform::log::Capture log;
    EXPECT_FALSE(set_aside_unreadable(path, "empty", "orvane::test"));
    EXPECT_TRUE(fs::exists(path));
    const auto files = take_unreadable_files();
    EXPECT_EQ(files, (std::vector<UnreadableFile>{{path, std::nullopt, "File name too long"}}));
    EXPECT_EQ(unreadable_file_message(files.at(0)),
              path.string() + " could not be read and could not be kept aside (File name too long)");
    EXPECT_TRUE(log.contains("could not be read (empty) and could not be kept aside: File name too long"));
    // Found so again (a second scan of its folder): logged, but not at ERROR, and not told again.
    platform::log::Capture again;
    EXPECT_FALSE(set_aside_unreadable(path, "empty", "orvane::test"));
    EXPECT_TRUE(take_unreadable_files().empty());
    ASSERT_EQ(again.records().size(), 1u);
    EXPECT_EQ(again.records()[0].level, platform::log::Level::debug);
}

// Told once per file and cause, whoever tells it: a caller that tells the file in its own words
// asks first too, so neither it nor the list tells it after the other. Once the file is written
// anew, a later failure is told again.
TEST_F(UnreadableFiles, AnUnmovableFileIsToldOncePerCauseUntilItIsWritten) {
    const fs::path path = dir.path() / "layout.json";
    const UnreadableFile exists{path, std::nullopt, "File exists"};
    EXPECT_TRUE(tell_unkept_once(exists)) << "a save tells it in its own notice";
    EXPECT_FALSE(tell_unkept_once(exists));
    EXPECT_TRUE(tell_unkept_once({dir.path() / "other.json", std::nullopt, "File exists"})) << "another file";
    EXPECT_TRUE(tell_unkept_once({path, std::nullopt, "Permission denied"})) << "another cause";

    forget_unkept_file(path);
    EXPECT_TRUE(tell_unkept_once(exists)) << "written anew, then broken again";
    EXPECT_TRUE(take_unreadable_files().empty()) << "asking lists nothing";

    // Told by its save first, then found so by a scan: the list does not tell it again.
    const fs::path unmovable = broken(std::string(250, 'n') + ".json");
    EXPECT_TRUE(tell_unkept_once({unmovable, std::nullopt, "File name too long"}));
    EXPECT_FALSE(set_aside_unreadable(unmovable, "empty", "orvane::test"));
    EXPECT_TRUE(take_unreadable_files().empty());
}

TEST_F(UnreadableFiles, AWaiterWakesOnceAtOnceOrWhenTheNextFileArrivesFromAnyThread) {
    std::atomic<int> woken{0};
    when_unreadable_file([&] { ++woken; });
    when_unreadable_file([&] { ++woken; });
    EXPECT_EQ(woken, 0) << "nothing waits yet";
    std::thread([&] { (void)set_aside_unreadable(broken("a.json"), "empty", "orvane::test"); }).join();
    EXPECT_EQ(woken, 2) << "every waiter, from the thread that set the file aside";
    (void)set_aside_unreadable(broken("b.json"), "empty", "orvane::test");
    EXPECT_EQ(woken, 2) << "a waiter wakes once";

    when_unreadable_file([&] { ++woken; });
    EXPECT_EQ(woken, 3) << "files waiting already: at once";
    EXPECT_EQ(take_unreadable_files().size(), 2u);
}

}  // namespace
}  // namespace orvane::data
