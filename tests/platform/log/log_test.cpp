/*
 * Follows a log record from the filter text to the output. Filter tests parse directive strings
 * and ask whether a target and level pass; the configuration test adds the fallbacks for
 * environment values; the output test installs a configuration and reads back what reached stdout.
 * Installing changes state of the whole process, so the other tests work on their own filter or
 * capture objects.
 */
#include "platform/log/log.hpp"
#include "platform/log/capture.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using platform::log::Config;
using platform::log::Filter;
using platform::log::Level;

struct FilterCase {
    const char* name;
    const char* filter;
    const char* target;
    Level level;
    bool passes;
};

// With "orvane=warn,orvane::data=debug" both directives match "orvane::data::version"; the longer
// one decides, so debug passes. For "orvane::ui" just the shorter one matches, and info is
// dropped.
TEST(LogFilter, DirectivesDecideByLongestMatchingTarget) {
    const FilterCase cases[] = {
        {"default passes own info", "orvane=info", "orvane::data::version", Level::info, true},
        {"default drops own debug", "orvane=info", "orvane::data", Level::debug, false},
        {"default silences others", "orvane=info", "quenril::theme", Level::error, false},
        {"longer target wins", "orvane=warn,orvane::data=debug", "orvane::data::version", Level::debug, true},
        {"shorter target applies elsewhere", "orvane=warn,orvane::data=debug", "orvane::ui", Level::info, false},
        {"order does not matter", "orvane::data=debug,orvane=warn", "orvane::data", Level::debug, true},
        {"bare level is the default", "warn", "quenril", Level::warn, true},
        {"bare level below threshold", "warn", "quenril", Level::info, false},
        {"directive beats bare level", "error,orvane=trace", "orvane", Level::trace, true},
        {"bare target enables everything", "orvane", "orvane::x", Level::trace, true},
        {"off silences", "orvane=off", "orvane", Level::error, false},
        {"level names ignore case", "orvane=DEBUG", "orvane", Level::debug, true},
        {"spaces around directives", " orvane = debug , quenril=info ", "quenril", Level::info, true},
        {"later duplicate wins", "orvane=error,orvane=debug", "orvane", Level::debug, true},
    };
    for (const auto& c : cases) {
        auto filter = Filter::parse(c.filter);
        // Must stop the test here, since the next line dereferences the parsed filter.
        ASSERT_TRUE(filter) << c.name << ": " << filter.error();
        EXPECT_EQ(filter->enabled(c.target, c.level), c.passes) << c.name;
    }
}

TEST(LogFilter, RejectsWhatDoesNotParse) {
    // Text without a single directive is an error, not an empty filter. One bad directive spoils
    // the whole text: "orvane=info,=debug" is refused although its first half is valid.
    for (const char* text :
         {"", " ", ",,", "orvane=loud", "=info", "orvane==info", "orvane data=info", "[span]=info", "orvane=info,=debug"}) {
        EXPECT_FALSE(Filter::parse(text)) << '"' << text << '"';
    }
}

// A valid filter replaces the default instead of adding to it: with "orvane::data=debug", info
// from "orvane::ui" no longer passes. An invalid or empty one gives the same result as none.
TEST(LogConfig, FromEnvironmentValues) {
    struct Case {
        const char* name;
        // nullopt stands for a variable that is not set, as distinct from one set to an empty
        // string.
        std::optional<std::string_view> filter;
        std::optional<std::string_view> no_color;
        bool data_debug_passes;
        bool own_info_passes;
        bool color;
    };
    const Case cases[] = {
        {"all unset", std::nullopt, std::nullopt, false, true, true},
        {"invalid filter falls back", "orvane=verbose", std::nullopt, false, true, true},
        {"empty filter falls back", "", std::nullopt, false, true, true},
        {"valid filter applies", "orvane::data=debug", std::nullopt, true, false, true},
        {"empty NO_COLOR keeps colour", std::nullopt, "", false, true, true},
        {"non-empty NO_COLOR removes colour", std::nullopt, "1", false, true, false},
    };
    for (const auto& c : cases) {
        Config config = platform::log::config_from_env(c.filter, c.no_color);
        EXPECT_EQ(config.filter.enabled("orvane::data::version", Level::debug), c.data_debug_passes) << c.name;
        EXPECT_EQ(config.filter.enabled("orvane::ui", Level::info), c.own_info_passes) << c.name;
        // Holds in each row, because no filter here names this target or gives a bare level.
        EXPECT_FALSE(config.filter.enabled("quenril", Level::error)) << c.name;
        EXPECT_EQ(config.color, c.color) << c.name;
    }
}

// Gives an empty string if the file cannot be opened.
std::string read_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The only test that installs the output: once installed it stays for the process.
TEST(LogOutput, InstalledOnceWritesFilteredPlainLinesToStdout) {
    // Has to be a writable array: mkstemp replaces the X's in place, and the path is used again
    // below.
    char path[] = "/tmp/orvane-log-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Empties the buffer before the switch; text still waiting in it would land in the temporary
    // file and upset the line count.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);

    auto first = platform::log::install(platform::log::config_from_env("orvane=info", "1"));
    // Must fail and leave the first configuration in force, which the checks on the output then
    // confirm.
    auto second = platform::log::install(Config{});
    platform::log::info("orvane::data::version", "version: hello {}", 42);
    platform::log::debug("orvane::data::version", "version: hidden");
    platform::log::error("quenril::theme", "theme: hidden too");

    // Flushes while stdout still leads to the file, or buffered records would go to the restored
    // stdout instead.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(fd);
    std::string out = read_file(path);
    unlink(path);

    // Checked only after stdout is restored, so that failure messages are visible and an early
    // return cannot leave the redirection in place.
    ASSERT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_NE(out.find(" INFO orvane::data::version: version: hello 42\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("hidden"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no colour codes with NO_COLOR";
    // Three records were logged and one passes the filter, so there is exactly one line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

// If the output test ran earlier in this process, its "orvane=info" filter drops this debug record
// from stdout; the capture must hold it all the same, with its arguments already formatted in.
TEST(LogCapture, SeesRecordsTheFilterDrops) {
    platform::log::Capture capture;
    platform::log::debug("orvane::data::version", "version: detail {}", "x");
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, Level::debug);
    EXPECT_TRUE(capture.contains("version: detail x"));
}

}  // namespace
