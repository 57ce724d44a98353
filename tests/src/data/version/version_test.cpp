/*
 * Tests how the update channel is chosen, stored and turned into the address of the version file.
 * The channel comes from the file update_channel in the configuration folder or, failing that,
 * from the address in force, and is then cached for the process. A test that changes the file or
 * the environment behind the library's back must therefore reset the cache before it reads the
 * channel again. The VersionTest fixture sets up this shared state; the tests of parsing and
 * address rewriting do without it.
 */
#include "src/data/version.hpp"
#include "platform/log/capture.hpp"
#include "tests/support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using orvane::data::UpdateChannel;

// Points the configuration directory at a fresh temporary folder and forgets the cached channel.
class VersionTest : public ::testing::Test {
protected:
    // The cache is cleared last, once the environment points at the new folder. A channel cached
    // by an earlier test in this process would otherwise hide the folder's content.
    void SetUp() override {
        setenv("APPDATA", root_.c_str(), 1);
        unsetenv("ORVANE_VERSION_URL");
        orvane::data::reset_update_channel_cache_for_tests();
    }
    // The environment belongs to the whole process, so an override left behind would reach tests
    // outside this fixture as well.
    void TearDown() override { unsetenv("ORVANE_VERSION_URL"); }

    // Binary mode writes the bytes as given, which the line end and the invalid UTF-8 cases need.
    // The stream is a temporary, so the file is closed by the time the function returns.
    void write_channel_file(const std::string& content) {
        fs::create_directories(root_ / "orvane");
        std::ofstream(root_ / "orvane" / "update_channel", std::ios::binary) << content;
    }
    // Tells a missing file (nullopt) from an empty one (empty string), so tests can check that
    // nothing was written.
    std::optional<std::string> channel_file() {
        std::ifstream file(root_ / "orvane" / "update_channel", std::ios::binary);
        if (!file) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Must stay declared before root_, which is initialised from it.
    orvane::testing::TempFolder temp_{"orvane-version"};
    fs::path root_ = temp_.path();
};

TEST(UpdateChannelParse, Names) {
    struct Case {
        const char* text;
        std::optional<UpdateChannel::Value> expected;
    };
    // White space around the name is dropped, including the no-break space and the em space, and
    // ASCII case is ignored. White space inside the name is not forgiven, nor is an additional
    // letter such as the one before "beta" in the last row. "release" and "latest" are other words
    // for stable.
    const Case cases[] = {
        {" BETA\n", UpdateChannel::Beta},
        {"Release", UpdateChannel::Stable},
        {"LATEST", UpdateChannel::Stable},
        {"stable", UpdateChannel::Stable},
        {"\u00a0alpha\u2003", UpdateChannel::Alpha},
        {"", std::nullopt},
        {"gamma", std::nullopt},
        {"be ta", std::nullopt},
        {"\u0130beta", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = UpdateChannel::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        // The expectation above does not stop the test, so this guards against reading an empty
        // optional after it has failed.
        if (parsed && c.expected) {
            EXPECT_EQ(UpdateChannel::Value(*parsed), *c.expected) << c.text;
        }
    }
}

TEST(UpdateChannelParse, TextsRoundTrip) {
    // These three tables are indexed by the enum's numeric value, so their order must be that of
    // UpdateChannel::Value: stable 0, beta 1, alpha 2.
    const char* names[] = {"stable", "beta", "alpha"};
    const char* labels[] = {"Stable", "Beta", "Alpha"};
    // Stable is the one channel whose path segment differs from its name.
    const char* segments[] = {"latest", "beta", "alpha"};
    for (auto value : UpdateChannel::all()) {
        UpdateChannel channel(value);
        EXPECT_EQ(channel.name(), names[value]);
        EXPECT_EQ(channel.label(), labels[value]);
        EXPECT_EQ(channel.path_segment(), segments[value]);
        EXPECT_EQ(UpdateChannel::parse(channel.name()), channel);
    }
}

TEST(VersionUrl, ChannelSegmentReplacement) {
    struct Case {
        const char* url;
        UpdateChannel::Value channel;
        const char* expected;
    };
    // Only the first segment that names a channel is replaced: "/alpha/x/beta/alpha/" becomes
    // "/latest/x/beta/alpha/" for stable. It has to be a whole segment, so "alphabet" stays, and
    // an address without one comes back unchanged. A blank address becomes empty.
    const Case cases[] = {
        {"https://h/alpha/version.json", UpdateChannel::Stable, "https://h/latest/version.json"},
        {"https://h/alpha/version.json", UpdateChannel::Beta, "https://h/beta/version.json"},
        {"https://h/alpha/version.json", UpdateChannel::Alpha, "https://h/alpha/version.json"},
        {"https://h/alpha/x/beta/alpha/v.json", UpdateChannel::Stable, "https://h/latest/x/beta/alpha/v.json"},
        {"https://h/beta/latest/v.json", UpdateChannel::Alpha, "https://h/alpha/latest/v.json"},
        {"https://h/v.json", UpdateChannel::Beta, "https://h/v.json"},
        {"https://h/alphabet/v.json", UpdateChannel::Beta, "https://h/alphabet/v.json"},
        {"  ", UpdateChannel::Beta, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orvane::data::replace_channel_segment(c.url, c.channel), c.expected) << c.url;
    }
    EXPECT_TRUE(std::string(orvane::data::kBuiltinVersionUrl).starts_with("https://"));
    // The built-in address must contain a channel segment, or switching the channel would leave it
    // as it is.
    EXPECT_TRUE(std::string(orvane::data::kBuiltinVersionUrl).ends_with("/alpha/version.json"));
    EXPECT_TRUE(orvane::data::version_url_for_channel(UpdateChannel::Stable).ends_with("/latest/version.json"));
}

TEST_F(VersionTest, ChannelComesFromFileThenAddress) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::optional<std::string> override_url;
        UpdateChannel::Value expected;
    };
    // A file that names no channel or is not UTF-8 counts as absent, and the address decides. The
    // built-in address gives alpha, but an override without a channel segment gives stable. A
    // blank override is ignored, so the built-in address applies again.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, UpdateChannel::Alpha},
        {"file names latest", "latest", std::nullopt, UpdateChannel::Stable},
        {"file with white space", " Beta\n", std::nullopt, UpdateChannel::Beta},
        {"file names no channel", "gamma", std::nullopt, UpdateChannel::Alpha},
        {"file not UTF-8", "\xff\xfe", std::nullopt, UpdateChannel::Alpha},
        {"blank override ignored", std::nullopt, "   ", UpdateChannel::Alpha},
        {"override points at beta", std::nullopt, "https://x.test/beta/version.json", UpdateChannel::Beta},
        {"override points nowhere", std::nullopt, "https://x.test/v.json", UpdateChannel::Stable},
        {"file wins over override", "alpha", "https://x.test/beta/version.json", UpdateChannel::Alpha},
    };
    for (const auto& c : cases) {
        // Removes what the previous row wrote, since rows without a file must find none.
        fs::remove_all(root_ / "orvane");
        if (c.file) write_channel_file(*c.file);
        if (c.override_url) {
            setenv("ORVANE_VERSION_URL", c.override_url->c_str(), 1);
        } else {
            unsetenv("ORVANE_VERSION_URL");
        }
        // Has to follow the changes to file and environment; otherwise the channel of the previous
        // row would be returned.
        orvane::data::reset_update_channel_cache_for_tests();
        EXPECT_EQ(UpdateChannel::Value(orvane::data::current_update_channel()), c.expected) << c.name;
        // Also holds for rows with a file: "gamma" stays as it was and is not replaced by the
        // alpha derived from the address.
        EXPECT_EQ(channel_file(), c.file) << c.name << ": a derived channel is not written";
    }
}

TEST_F(VersionTest, OverrideIsFetchedUnchangedWhateverTheChannel) {
    // The spaces at both ends come back untouched in the address, yet the channel is still
    // recognised as beta.
    setenv("ORVANE_VERSION_URL", " https://x.test/beta/version.json ", 1);
    EXPECT_EQ(orvane::data::default_version_url(), " https://x.test/beta/version.json ");
    orvane::data::set_update_channel(UpdateChannel::Stable);
    EXPECT_EQ(orvane::data::current_version_url(), " https://x.test/beta/version.json ");
    EXPECT_EQ(UpdateChannel::Value(orvane::data::channel_from_url()), UpdateChannel::Beta);
}

TEST_F(VersionTest, CurrentUrlFollowsTheChannel) {
    // With no file and no override the channel is alpha, which is already the segment in the
    // built-in address.
    EXPECT_EQ(orvane::data::current_version_url(), orvane::data::kBuiltinVersionUrl);
    orvane::data::set_update_channel(UpdateChannel::Stable);
    EXPECT_TRUE(orvane::data::current_version_url().ends_with("/latest/version.json"));
    EXPECT_EQ(orvane::data::default_version_url(), orvane::data::kBuiltinVersionUrl) << "never adjusted";
}

TEST_F(VersionTest, SettingWritesOnlyOnChange) {
    orvane::data::set_update_channel(UpdateChannel::Beta);
    EXPECT_EQ(channel_file(), "beta");
    // Deleting the file makes a second write visible: if the same channel were saved again, the
    // file would be back.
    fs::remove(root_ / "orvane" / "update_channel");
    orvane::data::set_update_channel(UpdateChannel::Beta);
    EXPECT_EQ(channel_file(), std::nullopt) << "same channel again writes nothing";
    orvane::data::set_update_channel(UpdateChannel::Stable);
    EXPECT_EQ(channel_file(), "stable");
    EXPECT_EQ(UpdateChannel::Value(orvane::data::current_update_channel()), UpdateChannel::Stable);
    for (const auto& entry : fs::directory_iterator(root_ / "orvane")) {
        EXPECT_EQ(entry.path().filename(), "update_channel") << "no temporary file left behind";
    }
}

TEST_F(VersionTest, FailedWriteIsLoggedAndTheChannelStillApplies) {
    // A folder with something in it stands where the file should be, so the channel can neither be
    // written there nor moved into place. The chosen channel must then still hold for the running
    // process.
    fs::create_directories(root_ / "orvane" / "update_channel" / "blocker");
    platform::log::Capture capture;
    orvane::data::set_update_channel(UpdateChannel::Stable);
    EXPECT_TRUE(capture.contains("version: failed to persist update channel: "));
    EXPECT_EQ(UpdateChannel::Value(orvane::data::current_update_channel()), UpdateChannel::Stable);
}

TEST_F(VersionTest, FilesAndFolders) {
    const fs::path folder = root_ / "orvane";
    EXPECT_EQ(orvane::data::update_channel_path(), folder / "update_channel");
    EXPECT_EQ(orvane::data::last_check_path(), folder / "last_update_check");
    // This has to come before updates_dir() and backup_dir() are called, because those two create
    // their folders, while the two calls above just compose a path.
    EXPECT_FALSE(fs::exists(folder)) << "file paths create nothing";
    EXPECT_EQ(orvane::data::updates_dir(), folder / "updates");
    EXPECT_TRUE(fs::is_directory(folder / "updates"));
    EXPECT_EQ(orvane::data::backup_dir(), folder / "app" / "backup");
    EXPECT_TRUE(fs::is_directory(folder / "app" / "backup"));
}

}  // namespace
