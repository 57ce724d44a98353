/*
 * Pins down the exact text the JSON writer gives for numbers, strings and nested values. Values
 * are built directly or parsed, passed through `to_text`, and compared with literals; some are
 * parsed again to show that nothing was lost on the way.
 */
#include "platform/json/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace json = platform::json;

namespace {

// A whole double keeps a fraction, so 20 gives "20.0", while an exponent form such as "1e21" needs
// none. JSON has no spelling for NaN or infinity, so both become null.
TEST(JsonWriter, FloatingNumbersAreShortestWithAFraction) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {20, "20.0"},
        {65000, "65000.0"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {-1.25, "-1.25"},
        {1e21, "1e21"},
        {1.5e-10, "1.5e-10"},
        {static_cast<double>(0.72f), "0.7200000286102295"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::to_text(json::Value(c.value)), c.text) << c.text;
    std::string out;
    // Shortest for a float is not shortest for a double: here "0.72" is enough, but the same value
    // widened needs the sixteen digits in the table.
    json::write_float(out, 0.72f);
    EXPECT_EQ(out, "0.72");
    // Compared with exact equality, so one lost bit fails. 5e-324 is the smallest positive double.
    for (const double v : {0.1, 1.0 / 3, 123456.789e200, 5e-324}) {
        EXPECT_EQ(json::parse(json::to_text(json::Value(v)))->as_number()->f, v);
    }
}

TEST(JsonWriter, StringsEscapeQuotesBackslashesAndControls) {
    EXPECT_EQ(json::to_text(json::Value("a\"b\\c\b\t\n\f\r\x01\x1f\x7f é")),
              "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f\x7f é\"");
}

// What is written must read back: bytes that are not valid text (a file name from the disk, say)
// are written as U+FFFD, as the shown names are made, and valid text around them is kept.
TEST(JsonWriter, StringsThatAreNotValidTextAreWrittenAsValidText) {
    // Each broken run gives one U+FFFD: a lone ff, a euro sign cut after two of its three bytes,
    // and an encoded surrogate. The complete euro sign stays.
    const std::string written = json::to_text(json::Value("A\xff/\xe2\x82\xac\xe2\x82.\xed\xa0\x80"));
    EXPECT_EQ(written, "\"A\xEF\xBF\xBD/\xe2\x82\xac\xEF\xBF\xBD.\xEF\xBF\xBD\"");
    EXPECT_TRUE(json::parse(written).has_value());
    json::Object object;
    object.insert("k\xc0", 1);
    EXPECT_EQ(json::to_text(json::Value(std::move(object))), "{\"k\xEF\xBF\xBD\":1}");
}

TEST(JsonWriter, CompactAndPrettyForms) {
    // The input is already compact, so equal output also proves that key order is kept.
    const auto v = json::parse(R"({"a":[1,{"b":null}],"c":{},"d":[],"e":"x"})");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(json::to_text(*v), R"({"a":[1,{"b":null}],"c":{},"d":[],"e":"x"})");
    EXPECT_EQ(json::to_text(*v, json::Style::pretty),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    {\n"
              "      \"b\": null\n"
              "    }\n"
              "  ],\n"
              "  \"c\": {},\n"
              "  \"d\": [],\n"
              "  \"e\": \"x\"\n"
              "}");
}

TEST(JsonWriter, IntegersArePlainDecimal) {
    // The minimum is spelled as a subtraction because 9223372036854775808 does not fit a signed
    // 64-bit literal.
    EXPECT_EQ(json::to_text(json::Value(std::int64_t{-9223372036854775807 - 1})), "-9223372036854775808");
    EXPECT_EQ(json::to_text(json::Value(std::uint64_t{18446744073709551615ull})), "18446744073709551615");
}

}  // namespace
