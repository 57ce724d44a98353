/*
 * Checks how numbers are written for display and which texts count as a written number. A value is
 * rounded to its decimals first and its sign is judged on the result; a value that is not finite
 * gives way to a missing text. Small quantities first get their number of decimals chosen, which
 * is then passed to the same formatting.
 */
#include "platform/text/figure_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace platform::text {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FigureText, FixedFigures) {
    const FigureRules plus{.sign = Sign::Plus};
    const FigureRules dashes{.missing = "--"};
    struct Case {
        const char* name;
        double value;
        int decimals;
        FigureRules rules;
        std::string_view text;
        bool negative;
    };
    // The sign follows the rounded text: -0.004 at two decimals is 0.00 and loses its minus, while
    // -0.006 becomes -0.01 and keeps it. Missing values take no plus sign, and negative decimals
    // count as none.
    const Case cases[] = {
        {"positive", 1.5, 2, {}, "1.50", false},
        {"negative", -1.5, 2, {}, "-1.50", true},
        {"zero", 0.0, 2, {}, "0.00", false},
        {"negative zero", -0.0, 2, {}, "0.00", false},
        {"negative zero, no decimals", -0.0, 0, {}, "0", false},
        {"rounds to zero", -0.004, 2, {}, "0.00", false},
        {"half rounds to even zero", -0.5, 0, {}, "0", false},
        {"rounds away from zero", -0.006, 2, {}, "-0.01", true},
        {"plus: positive", 1.5, 1, plus, "+1.5", false},
        {"plus: zero", 0.0, 2, plus, "+0.00", false},
        {"plus: negative zero", -0.0, 2, plus, "+0.00", false},
        {"plus: rounds to zero", -0.004, 2, plus, "+0.00", false},
        {"plus: negative", -2.25, 2, plus, "-2.25", true},
        {"not a number", kNan, 2, {}, "—", false},
        {"infinity", kInf, 2, plus, "—", false},
        {"minus infinity", -kInf, 2, {}, "—", false},
        {"the view's missing text", kNan, 2, dashes, "--", false},
        {"large", 100057.7, 1, {}, "100057.7", false},
        {"no decimals below none", 1.25, -1, {}, "1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixed_figure(c.value, c.decimals, c.rules), c.text) << c.name;
        // Takes the same arguments as the formatting above, so the two must agree: true only where
        // the text shows a minus, not wherever the value is below zero.
        EXPECT_EQ(reads_negative(c.value, c.decimals, c.rules), c.negative) << c.name;
    }
}

TEST(FigureText, PatternsTakeTheFigureOrTheMissingTextWhole) {
    struct Case {
        const char* name;
        std::string_view pattern;
        double value;
        int decimals;
        std::string_view text;
    };
    // The missing text replaces the whole pattern, so infinity in "${}M" leaves no stray currency
    // sign or suffix. A pattern without a placeholder comes back unchanged.
    const Case cases[] = {
        {"affixes", "EQ: ${}", 100057.7, 1, "EQ: $100057.7"},        {"suffix", "${}M", 2.54, 1, "$2.5M"},
        {"negative zero after a currency", "${}", -0.0, 2, "$0.00"}, {"infinity drops the affixes", "${}M", kInf, 1, "—"},
        {"not a number drops the affixes", "{}%", kNan, 2, "—"},     {"no placeholder", "n/a", 1.0, 2, "n/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(figure_text(c.pattern, c.value, c.decimals), c.text) << c.name;
    EXPECT_EQ(figure_text("{}%", -0.001, 2, {.sign = Sign::Plus}), "+0.00%");
}

// A quantity below 0.01 keeps its leading figures whatever the view writes at its size.
TEST(FigureText, SmallQuantitiesKeepTheirFigures) {
    struct Case {
        const char* name;
        double quantity;
        int decimals;
        std::string_view text;
    };
    // At the four decimals asked for, 0.0000152 would read 0.0000; it is written with six instead.
    // A view asking for eight keeps eight, and 0.01 itself is already outside the small range.
    const Case cases[] = {
        {"a $1 buy of bitcoin", 0.0000152, 4, "0.000015"},
        {"a $100 buy of bitcoin", 0.0015632, 4, "0.001563"},
        {"a short of the same size", -0.0015632, 4, "-0.001563"},
        {"a view writing more places keeps them", 0.00123456, 8, "0.00123456"},
        {"from a cent up the view's places hold", 0.01, 4, "0.0100"},
        {"a whole quantity", 2.5, 2, "2.50"},
        {"zero is not small", 0.0, 4, "0.0000"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_figure(c.quantity, quantity_decimals(c.quantity, c.decimals)), c.text) << c.name;
    // Not a number leaves the decimals as given.
    EXPECT_EQ(quantity_decimals(kNan, 4), 4);
}

TEST(FigureText, WhatReadsAsAFigure) {
    struct Case {
        std::string_view text;
        bool figure;
    };
    // Currency may stand on either side of the sign, and a lone dash for a missing value counts as
    // a figure. A digit must follow a point or a comma, so ".5" passes while "1." and "1," do not.
    // The minus sign's literal is split because a hex escape would otherwise swallow the "0" after
    // it.
    const Case cases[] = {
        {"65,412.30", true},  {"-3.62%", true},    {"+0.06%", true},       {"$41.81B", true},   {"-$3.07M", true},
        {"$-3.07M", true},    {"\xE2\x88\x92" "0.5", true}, {"65 400.00", true}, {" 151.255 ", true}, {"12k", true},
        {".5", true},         {"\xE2\x80\x94", true}, {"BTC/USDT", false},   {"", false},         {"-", false},
        {"$", false},         {"%", false},        {"1.2.3", false},       {"1,", false},       {",1", false},
        {"1e5", false},       {"5x", false},       {"+-1", false},         {"$$1", false},      {"12 apples", false},
        {"1.", false},        {"M", false},
    };
    // The quotes make an empty or space-padded text visible in a failure.
    for (const auto& c : cases) EXPECT_EQ(reads_as_figure(c.text), c.figure) << '"' << c.text << '"';
}

}  // namespace
}  // namespace platform::text
