#include "tests/support/update_fixture.hpp"

#include "src/data/update_checker.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace orvane::data;
using update_test::UpdateFixture;

TEST(VersionTriple, ReadsOnlyThreeUnsignedParts) {
    struct Case {
        const char* text;
        std::optional<VersionTriple> expected;
    };
    const Case cases[] = {
        {"v1.2.3", VersionTriple{1, 2, 3}},
        {"+1.2.3", VersionTriple{1, 2, 3}},
        {"01.002.3", VersionTriple{1, 2, 3}},
        {"4294967295.0.0", VersionTriple{4294967295u, 0, 0}},
        {"V1.2.3", std::nullopt},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"1..3", std::nullopt},
        {" 1.2.3", std::nullopt},
        {"", std::nullopt},
        {"4294967296.0.0", std::nullopt},
        {"+.1.2", std::nullopt},
        {"1.-2.3", std::nullopt},
        {"vv1.2.3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version_triple(c.text), c.expected) << c.text;
    EXPECT_GT(*parse_version_triple("0.10.0"), *parse_version_triple("0.9.9"));
    EXPECT_GT(*parse_version_triple("1.0.0"), *parse_version_triple("0.99.99"));
}

TEST(VersionManifest, ReadingRules) {
    auto plain = read_version_info(R"({"version":"1.0.0","build_id":null,"changelog_de":"x","released_at":"2024"})");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_FALSE(plain->build_id);
    EXPECT_FALSE(plain->platform_download());
    EXPECT_EQ(plain->released_at, "2024");

    struct Bad {
        const char* body;
        const char* fault;
    };
    const Bad bad[] = {
        {R"({"build_id":"x"})", "missing field `version`"},
        {R"({"version":"1.0.0","version":"1.0.1"})", "duplicate field `version`"},
        {R"({"version":"1.0.0","downloads":null})", "invalid type: null"},
        {R"({"version":1})", "invalid type"},
        {R"({"version":"1.0.0"} x)", "trailing"},
    };
    for (const auto& c : bad) {
        auto read = read_version_info(c.body);
        ASSERT_FALSE(read) << c.body;
        EXPECT_NE(read.error().find(c.fault), std::string::npos) << read.error();
    }
}

TEST(VersionManifest, PlatformEntryRulesInOrder) {
    const std::string good(64, 'A');
    std::string not_hex(63, 'a');
    not_hex += 'g';
    struct Case {
        std::optional<std::string> download;
        std::optional<std::string> checksum;
        const char* error;  // nullptr: passes
    };
    const Case cases[] = {
        {std::nullopt, good, "No download for current platform"},
        {"https://h/x", std::nullopt, "Missing required checksum"},
        {"not an address", good, "Invalid download URL: "},
        {"http://h/x", good, "Download URL must use HTTPS"},
        {"https://h/x", std::string(63, 'a'), "Checksum must be 64 hexadecimal characters"},
        {"https://h/x", std::string(65, 'a'), "Checksum must be 64 hexadecimal characters"},
        {"https://h/x", not_hex, "Checksum must be 64 hexadecimal characters"},
        {"https://h/x", good, nullptr},
    };
    for (const auto& c : cases) {
        VersionInfo info{.version = "9.0.0"};
        info.downloads.linux_ = c.download;
        info.downloads.windows = "https://h/win";
        info.checksums.linux_ = c.checksum;
        auto checked = check_platform_entry(info);
        if (!c.error) {
            EXPECT_TRUE(checked);
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().kind, AppError::Kind::UpdateCheck);
        EXPECT_TRUE(checked.error().message.starts_with(c.error)) << checked.error().message;
    }
}

using UpdateCheck = UpdateFixture;

TEST_F(UpdateCheck, OffersByVersionBuildChannelAndForcedMode) {
    const std::string other_build(40, 'f');
    struct Case {
        const char* segment;  // the channel the address points at
        std::string version;
        std::optional<std::string> build_id;
        bool forced;
        bool offered;
    };
    const Case cases[] = {
        {"latest", "0.3.0", std::nullopt, false, true},
        {"latest", "0.1.9", std::nullopt, false, false},
        {"latest", "0.1.9", std::nullopt, true, true},
        {"latest", "0.2.0", std::string(BUILD_ID), true, false},
        {"alpha", "0.2.0", std::string(BUILD_ID), false, false},
        {"alpha", "0.2.0", std::nullopt, false, false},
        {"latest", "0.2.0", other_build, false, false},
        {"beta", "0.2.0", other_build, false, true},
        {"alpha", "0.2.0", other_build, false, true},
        {"latest", "0.2.0", other_build, true, true},
    };
    for (const auto& c : cases) {
        use_channel_path(c.segment);
        serve_manifest(c.segment, manifest(c.version, "artifact", c.build_id));
        auto result = check_remote_version(c.forced);
        ASSERT_TRUE(result) << result.error().to_string();
        EXPECT_EQ(result->has_value(), c.offered) << c.segment << " " << c.version << " forced " << c.forced;
        if (*result) {
            EXPECT_EQ((*result)->changelog, "Faster charts\nFixes");
        }
    }
    const auto sent = sim_.requests("/latest/version.json");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().header("User-Agent"), "Orvane/0.2.0");
}

TEST_F(UpdateCheck, FailuresSayWhat) {
    serve_manifest("alpha", R"({"version":"1.0.0"})");  // offered, but nothing for this platform
    EXPECT_EQ(check_remote_version(false).error().to_string(), "Update check failed: No download for current platform");

    serve_manifest("alpha", R"({"version":"one"})");
    EXPECT_EQ(check_remote_version(false).error().message, "Invalid remote app version");

    serve_manifest("alpha", R"({"version":"1.0.0",)");
    EXPECT_TRUE(check_remote_version(false).error().message.starts_with("Invalid version metadata: "));

    sim_.set_response("/alpha/version.json", {.status = 404, .body = "gone"});
    EXPECT_EQ(check_remote_version(false).error().to_string(), "Update check failed: HTTP 404 Not Found");

    // Plain http is refused before anything is sent.
    const auto before = sim_.requests("/alpha/version.json").size();
    setenv("ORVANE_VERSION_URL", "http://127.0.0.1:1/alpha/version.json", 1);
    EXPECT_EQ(check_remote_version(false).error().message, "Version URL must use HTTPS");
    EXPECT_EQ(sim_.requests("/alpha/version.json").size(), before);

    setenv("ORVANE_VERSION_URL", "https://", 1);
    EXPECT_TRUE(fetch_version_info().error().message.starts_with("Invalid version URL: "));
}

TEST_F(UpdateCheck, UntrustedCertificateIsANetworkError) {
    set_update_tls_roots({});
    serve_manifest("alpha", manifest("9.0.0", "artifact"));
    auto result = check_remote_version(false);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("Network error: ")) << result.error().message;
}

TEST_F(UpdateCheck, ThrottleReadsTheStoredTime) {
    const std::uint64_t now = 1'700'000'000;
    EXPECT_TRUE(should_check(now));  // no file
    struct Case {
        std::string stored;
        bool due;
    };
    const Case cases[] = {
        {std::to_string(now - 3600) + "\n", true},
        {std::to_string(now - 3599), false},
        {"+" + std::to_string(now - 10), false},
        {std::to_string(now + 3600), false},  // a time in the future holds checks back
        {"", true},
        {"12abc", true},
        {"-5", true},
    };
    for (const auto& c : cases) {
        update_test::write_file(last_check_path(), c.stored);
        EXPECT_EQ(should_check(now), c.due) << c.stored;
    }
    record_check_time();
    EXPECT_FALSE(should_check());
    EXPECT_TRUE(should_check(now + 100'000'000));
    clear_last_check();
    EXPECT_TRUE(should_check());

    // A folder where the stored time belongs reads as no stored time.
    std::filesystem::create_directories(last_check_path());
    EXPECT_TRUE(should_check(now));
}

}  // namespace
