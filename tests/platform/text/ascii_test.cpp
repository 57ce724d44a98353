#include "platform/text/ascii.hpp"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(Ascii, FoldsOnlyAsciiLetters) {
    EXPECT_EQ(ascii_lower("BTC-Usdt_1H @[Z]"), "btc-usdt_1h @[z]");
    // Bytes of UTF-8 sequences are left alone, so the result stays valid UTF-8.
    EXPECT_EQ(ascii_lower("ÉCLAIR Ж"), "Éclair Ж");
}

TEST(Ascii, EqualsIgnoringCase) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"Agent", "agent", true},   {"INFO", "info", true}, {"", "", true},
        {"agent", "agents", false}, {"@", "`", false},  // neighbours of the letter ranges do not fold
        {"[", "{", false},          {"É", "é", false},     // only ASCII folds
    };
    for (const auto& c : cases) EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace platform::text
