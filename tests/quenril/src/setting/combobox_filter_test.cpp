/*
 * Checks which options a combobox search keeps: the query must occur as one piece in the option's
 * value or in its label, whatever the case of its letters.
 */
#include "quenril/src/setting/fields/combobox_filter.hpp"

#include "platform/text/unicode.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

// Lowers only the query, since option_matches_query takes it already in lower case and deals with
// the option itself.
bool matches(std::string_view search, const ComboboxOption& option) {
    return option_matches_query(platform::text::to_lower(search), option);
}

TEST(ComboboxFilter, MatchesValueOrLabelInLowerCase) {
    const ComboboxOption binance{"binance_usdm", "Binance Futures"};
    EXPECT_TRUE(matches("", binance));
    EXPECT_TRUE(matches("BIN", binance));
    EXPECT_TRUE(matches("_usdm", binance)) << "found in the value only";
    EXPECT_TRUE(matches("futures", binance)) << "found in the label only";
    EXPECT_TRUE(matches("e f", binance));
    EXPECT_FALSE(matches("binance ", ComboboxOption{"binance", "Binance"})) << "a trailing blank must match too";
    // Value and label are searched apart, so a query made of words from both finds nothing.
    EXPECT_FALSE(matches("binance usdm futures", binance));
    EXPECT_TRUE(matches("ΣΟΦ", ComboboxOption{"x", "σοφία"}));
}

}  // namespace
}  // namespace quenril
