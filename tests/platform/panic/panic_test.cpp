/*
 * Checks what panic hooks print and pass on. The orvane hook cuts a panic from the exchange layer
 * down to one line with its place, and hands others to the hook it wraps. Where possible a hook is
 * called directly with a made-up PanicInfo; raise ends the process, so its tests run in a child as
 * death tests.
 */
#include "platform/panic/panic.hpp"
#include "src/panic_hook.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::panic::PanicInfo;

TEST(PanicHook, SkipsTheExchangeLayerAndForwardsTheRest) {
    struct Case {
        const char* file;
        bool forwarded;
    };
    // The folder name has to match as a whole: platform/exchanges.cpp begins the same way but is
    // forwarded, as is a panic without a file.
    const Case cases[] = {
        {"/work/orvane/platform/exchange/client.cpp", false},
        {"platform/exchange/signing.hpp", false},
        {"/work/orvane/src/data/version.cpp", true},
        {"/work/orvane/platform/exchanges.cpp", true},
        {"", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        auto hook = orvane::make_orvane_panic_hook(
            [&](const PanicInfo& info) { seen.push_back(std::string(info.file) + "|" + std::string(info.message)); });
        ::testing::internal::CaptureStderr();
        hook(PanicInfo{"boom", c.file, 12, 3});
        std::string err = ::testing::internal::GetCapturedStderr();
        if (c.forwarded) {
            EXPECT_EQ(seen, std::vector<std::string>{std::string(c.file) + "|boom"}) << c.file;
            EXPECT_EQ(err, "") << c.file;
        } else {
            EXPECT_TRUE(seen.empty()) << c.file;
            EXPECT_EQ(err, std::string("panic in the exchange-access layer at ") + c.file + ":12\n")
                << "one line, without the message";
        }
    }
}

TEST(PanicDeathTest, ReportsWhereAndWhatThenAborts) {
    EXPECT_DEATH(platform::panic::raise("pane {} has no grid", 7),
                 "panicked at .*panic_test\\.cpp:[0-9]+:[0-9]+:\npane 7 has no grid");
}

TEST(PanicDeathTest, InstalledHookKeepsThePreviousOne) {
    // The custom hook is set first, because installing wraps the hook in force at that moment.
    EXPECT_DEATH(
        {
            platform::panic::set_hook([](const PanicInfo& info) { fprintf(stderr, "custom: %s\n", info.message.data()); });
            orvane::install_orvane_panic_hook();
            platform::panic::raise("late");
        },
        "custom: late");
}

TEST(Panic, TakeHookRestoresTheDefault) {
    platform::panic::set_hook([](const PanicInfo&) {});
    auto taken = platform::panic::take_hook();
    EXPECT_TRUE(static_cast<bool>(taken));
    // The first take removed the custom hook, so this one gets the default.
    auto fallback = platform::panic::take_hook();
    ::testing::internal::CaptureStderr();
    fallback(PanicInfo{"msg", "f.cpp", 1, 2});
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("panicked at f.cpp:1:2:\nmsg\n"), std::string::npos);
}

}  // namespace
