/*
 * Checks that an optional colour read from JSON is empty for null, a colour for a usable string
 * and an error with a pinned message for the unusable inputs tried here. Most cases go through a
 * text reader made by a small helper; one repeats over an already parsed value, so both kinds of
 * reader must agree.
 */
#include "quenril/src/theme/color_reader.hpp"

#include "quenril/src/theme/theme_color.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

namespace json = platform::json;

json::Result<std::optional<Hsla>> read(std::string_view text) {
    json::Reader reader(text);
    return deserialize_optional_color(reader);
}

TEST(OptionalColorReader, NullOrAColour) {
    EXPECT_EQ(read("  null").value(), std::nullopt);
    EXPECT_EQ(read(R"("#ff0000")").value(), (Hsla{0, 1, 0.5f, 1}));
    EXPECT_EQ(read(R"("#fff")").value(), (Hsla{0, 0, 1, 1}));
    // Compared with float tolerance because 1/3 and 128/255 (0x80) have no exact binary form.
    const Hsla green = read(R"("#00ff0080")").value().value();
    EXPECT_FLOAT_EQ(green.h, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(green.a, 128.0f / 255.0f);
    const Hsla grey = read(R"(" #808080 ")").value().value();
    EXPECT_EQ(grey.s, 0.0f);
    EXPECT_EQ(grey.h, 0.0f);

    const json::Value value = json::parse(R"("#ff0000")").value();
    json::ValueReader from_value(value);
    EXPECT_EQ(deserialize_optional_color(from_value).value(), (Hsla{0, 1, 0.5f, 1}));
}

TEST(OptionalColorReader, Failures) {
    for (const char* text : {R"("red")", R"("#12345")", R"("")"}) {
        auto color = read(text);
        ASSERT_FALSE(color) << text;
        // The parser's own message must come through unchanged, so the expected text is taken from
        // parse_color_text instead of being written out.
        EXPECT_EQ(color.error().message, parse_color_text(json::parse(text)->as_string()->c_str()).error()) << text;
    }
    EXPECT_EQ(read("0").error().message, "invalid type: integer `0`, expected a string in the format #rrggbb or #rrggbbaa");
    EXPECT_EQ(read("true").error().message, "invalid type: boolean `true`, expected a string in the format #rrggbb or #rrggbbaa");
    EXPECT_EQ(read("nul").error().message, "EOF while parsing a value");
    EXPECT_EQ(read("nulx").error().message, "expected ident");
}

}  // namespace
}  // namespace quenril
