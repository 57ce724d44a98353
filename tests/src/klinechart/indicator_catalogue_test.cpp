/*
 * Pins down the indicator catalogue: which kinds exist, how they are searched and grouped, which
 * parameters they accept and how a configured indicator is labelled. Most tests are tables of
 * input and expected output run through a single loop. Kinds come either from a fixed list or as
 * an "other" kind that carries its own code, and the tests follow both through the same functions.
 * Parameters are a map from name to real number, in which a key may be absent, so defaults matter
 * in validation and labels alike.
 */
#include "src/klinechart/indicator_instance.hpp"
#include "src/klinechart/indicator_kind.hpp"
#include "src/klinechart/indicator_params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvane::klinechart {
namespace {

using K = IndicatorKindId;

// Turns ids into their codes, so that a mismatch prints readable names.
std::vector<std::string> codes(const std::vector<IndicatorKindId>& kinds) {
    std::vector<std::string> out;
    for (auto id : kinds) out.push_back(IndicatorKind(id).code());
    return out;
}

using Codes = std::vector<std::string>;

TEST(IndicatorCatalogue, QueryAndCategoryFilter) {
    // The listing order is not the ordinal order: SMA is third here, yet its ordinal is 19.
    const Codes all{"MA", "EMA", "SMA", "BOLL", "SAR",  "BBI",  "AVP", "MACD", "KDJ", "RSI",
                    "WR", "CCI", "ROC", "MTM",  "TRIX", "BIAS", "OBV", "PVT",  "PSY", "VOL"};
    struct Case {
        const char* query;
        IndicatorCategoryFilter filter;
        Codes expected;
    };
    // The query is trimmed and matched without regard to case, anywhere in the code, so "ma" also
    // finds MACD. It matches category names too, which is how "trend" finds SAR. A filter narrows
    // the result further: "ma" within Momentum leaves MACD alone.
    const Case cases[] = {
        {"", std::nullopt, all},
        {"   ", std::nullopt, all},
        {"ma", std::nullopt, {"MA", "EMA", "SMA", "MACD"}},
        {" MaCd ", std::nullopt, {"MACD"}},
        {"x", std::nullopt, {"TRIX"}},
        {"zz", std::nullopt, {}},
        {"volume", std::nullopt, {"OBV", "PVT", "VOL"}},
        {"trend", std::nullopt, {"MA", "EMA", "SMA", "SAR", "BBI", "AVP"}},
        {"", IndicatorCategory::Volatility, {"BOLL"}},
        {"ma", IndicatorCategory::Momentum, {"MACD"}},
        // The Kelvin sign lower-cases to "k".
        {"\u212A", std::nullopt, {"KDJ"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codes(indicator_kinds_matching(c.query, c.filter)), c.expected) << c.query;
    }
}

TEST(IndicatorCatalogue, KindTable) {
    const IndicatorKind trix(K::Trx);
    EXPECT_EQ(trix.code(), "TRIX");
    // The stored name differs from the displayed code, so saved data must be looked up by "trx"
    // and not by "TRIX".
    EXPECT_EQ(trix.stored_name(), "trx");
    EXPECT_EQ(trix.ordinal(), 14u);
    EXPECT_EQ(IndicatorKind(K::Sma).ordinal(), 19u);
    EXPECT_EQ(IndicatorKind(K::Vol).default_pane(), "subpane");
    EXPECT_EQ(IndicatorKind(K::Bbi).default_pane(), "main");
    EXPECT_EQ(fixed_indicator_kind_named("trx"), K::Trx);
    EXPECT_EQ(fixed_indicator_kind_named("other"), std::nullopt);
    // Lookup takes the exact stored name, so a code in capitals finds nothing.
    EXPECT_EQ(fixed_indicator_kind_named("MA"), std::nullopt);

    const IndicatorKind abc = IndicatorKind::other("ABC");
    EXPECT_EQ(abc.code(), "ABC");
    // A kind outside the fixed list counts as Trend but goes to a subpane, unlike BBI, which is
    // drawn in the main pane.
    EXPECT_EQ(abc.category(), IndicatorCategory::Trend);
    EXPECT_EQ(abc.default_pane(), "subpane");
    EXPECT_TRUE(default_indicator_params(abc).empty());
}

TEST(IndicatorCatalogue, KindsInCategoryKeepInputOrder) {
    // RSI stands before MACD here, the reverse of the catalogue, so the result shows that the
    // input order is kept.
    const std::vector<IndicatorKind> kinds{K::Rsi, K::Ma, IndicatorKind::other("x"), K::Macd, K::Vol};
    const auto momentum = indicator_kinds_in_category(kinds, IndicatorCategory::Momentum);
    ASSERT_EQ(momentum.size(), 2u);
    EXPECT_EQ(momentum[0].id, K::Rsi);
    EXPECT_EQ(momentum[1].id, K::Macd);
    const auto trend = indicator_kinds_in_category(kinds, IndicatorCategory::Trend);
    ASSERT_EQ(trend.size(), 2u);
    EXPECT_TRUE(trend[1].is_other());
    EXPECT_TRUE(indicator_kinds_in_category(kinds, IndicatorCategory::Volatility).empty());
}

TEST(IndicatorParams, Validation) {
    struct Case {
        IndicatorKind kind;
        IndicatorParams params;
        const char* error;  // nullptr: accepted
    };
    // Absent keys take their defaults before the checks: a MACD given only long = 5 fails against
    // the default fast period. Values are compared as reals, so 5000.5 is over the limit although
    // it would truncate to 5000. When several values are wrong one message is given, as for the
    // BOLL case, where the period is named and not the deviations. The 5000 cap applies to EMA but
    // not to RSI, and NaN passes for MA.
    const Case cases[] = {
        {K::Ema, {{"period", 5000}}, nullptr},
        {K::Ema, {{"period", 5000.5}}, "Period cannot exceed 5000"},
        {K::Sma, {{"period", 0.5}}, "Period must be at least 1"},
        {K::Rsi, {{"period", 6000}}, nullptr},
        {K::Rsi, {{"period", 0}}, "Period must be at least 1"},
        {K::Boll, {{"period", 1}, {"deviations", 50}}, "Period must be at least 2 for Bollinger Bands"},
        {K::Boll, {{"deviations", 0.05}}, "Standard deviations must be between 0.1 and 10.0"},
        {K::Macd, {{"short", 26}, {"long", 26}}, "Slow period must be greater than fast period"},
        {K::Macd, {{"short", 0}, {"long", 1}}, "Fast period must be at least 1"},
        {K::Macd, {{"long", 5}}, "Slow period must be greater than fast period"},
        {K::Macd, {{"signal", 0}}, "Signal period must be at least 1"},
        {K::Sar, {{"step", 0.3}}, "Max step must be greater than or equal to step"},
        {K::Sar, {{"step", 0.3}, {"max_step", 0.3}}, nullptr},
        {K::Sar, {{"step", 0.0005}}, "Acceleration step must be between 0.001 and 1.0"},
        {K::Kdj, {{"d_period", 0}}, "Periods must be at least 1"},
        {K::Trx, {{"signal", 0}}, "Periods must be at least 1"},
        {K::Ma, {{"period", std::nan("")}}, nullptr},
        {K::Vol, {{"period", -1}}, nullptr},
        {IndicatorKind::other("x"), {{"period", -1}}, nullptr},
    };
    for (const Case& c : cases) {
        const auto result = validate_indicator_params(c.kind, c.params);
        if (c.error == nullptr) {
            // The error text is evaluated only if the check fails, which matters because a
            // successful result has no error to read.
            EXPECT_TRUE(result.has_value()) << c.kind.code() << ": " << result.error();
        } else {
            ASSERT_FALSE(result.has_value()) << c.kind.code() << " expected " << c.error;
            EXPECT_EQ(result.error(), c.error);
        }
    }
    // The bound is inclusive, so the loop also covers the id just past the fixed kinds. With no
    // parameters given, the defaults of each must pass.
    for (std::size_t id = 0; id <= kFixedIndicatorKindCount; ++id) {
        EXPECT_TRUE(validate_indicator_params(IndicatorKind(static_cast<K>(id)), {}).has_value());
    }
}

TEST(IndicatorParams, CountsAndText) {
    // Counts drop the fraction, so 14.9 gives 14. Negative numbers and NaN give 0, and 1e30 stops
    // at the largest size because converting an out-of-range double is undefined. The fallback 7
    // serves only a missing key, not a bad value.
    const IndicatorParams params{{"a", 14.9}, {"b", 0.5}, {"c", -3}, {"d", std::nan("")}, {"e", 1e30}};
    EXPECT_EQ(param_count(params, "a", 7), 14u);
    EXPECT_EQ(param_count(params, "b", 7), 0u);
    EXPECT_EQ(param_count(params, "c", 7), 0u);
    EXPECT_EQ(param_count(params, "d", 7), 0u);
    EXPECT_EQ(param_count(params, "e", 7), std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(param_count(params, "missing", 7), 7u);
    EXPECT_EQ(param_real(params, "missing", 0.02), 0.02);

    // Whole numbers are printed as 64-bit integers, so 14.0 loses its decimals and 1e30 stops at
    // the largest such integer. Small fractions are written out in full, without an exponent.
    const std::pair<double, const char*> texts[] = {
        {14.0, "14"},
        {0.015, "0.015"},
        {1.5, "1.5"},
        {-3.0, "-3"},
        {0.02, "0.02"},
        {1e-7, "0.0000001"},
        {1e30, "9223372036854775807"},
        {std::nan(""), "NaN"},
    };
    for (auto [value, text] : texts) EXPECT_EQ(format_param_value(value), text);
}

TEST(IndicatorInstance, NewIndicatorAndLabels) {
    const auto ma = IndicatorInstance::make("ma-1", K::Ma);
    EXPECT_EQ(ma.pane, "main");
    EXPECT_EQ(ma.params, (IndicatorParams{{"period", 20}}));
    EXPECT_EQ(ma.style.color, "#C4E855");
    EXPECT_EQ(ma.style.width, 1.5);
    EXPECT_TRUE(ma.visible);

    // Replaces the whole map, so passing {} tests absent keys and not the defaults that make()
    // fills in.
    const auto with = [](IndicatorKind kind, IndicatorParams params) {
        auto indicator = IndicatorInstance::make("x", std::move(kind));
        indicator.params = std::move(params);
        return indicator_display_label(indicator);
    };
    EXPECT_EQ(indicator_display_label(ma), "MA 20");
    // Without a period a single-period label shrinks to the bare code; no default is put in.
    EXPECT_EQ(with(K::Ma, {}), "MA");
    EXPECT_EQ(with(K::Rsi, {{"period", 14.9}}), "RSI 14");
    // Labels truncate toward zero but keep the sign, whereas param_count would turn the same value
    // into 0.
    EXPECT_EQ(with(K::Sma, {{"period", -3.7}}), "SMA -3");
    EXPECT_EQ(with(K::Ema, {{"period", std::nan("")}}), "EMA 0");
    // Labels with several values do fill the gaps: BOLL shows 20 and 2, and a MACD with only short
    // = 5 shows 26 and 9 for the rest.
    EXPECT_EQ(with(K::Boll, {}), "BOLL (20, 2)");
    EXPECT_EQ(with(K::Boll, {{"deviations", 2.5}}), "BOLL (20, 2.5)");
    EXPECT_EQ(with(K::Macd, {{"short", 5}}), "MACD (5, 26, 9)");
    EXPECT_EQ(with(K::Kdj, {}), "KDJ (9, 3, 3)");
    // WR shows no period even when one is set.
    EXPECT_EQ(with(K::Wr, {{"period", 30}}), "WR");
    EXPECT_EQ(with(K::Trx, {}), "TRIX");
    EXPECT_EQ(with(IndicatorKind::other("ABC"), {}), "ABC");
}

TEST(IndicatorInstance, SearchByLabelThenCategory) {
    std::vector<IndicatorInstance> list{
        IndicatorInstance::make("1", K::Ma),
        IndicatorInstance::make("2", K::Boll),
        IndicatorInstance::make("3", K::Rsi),
        IndicatorInstance::make("4", K::Obv),
        IndicatorInstance::make("5", IndicatorKind::other("Straße")),
    };
    using Indices = std::vector<std::size_t>;
    EXPECT_EQ(indicator_search_indices(list, ""), (Indices{0, 1, 2, 3, 4}));
    EXPECT_EQ(indicator_search_indices(list, " ma 20 "), (Indices{0}));
    EXPECT_EQ(indicator_search_indices(list, "(20, 2)"), (Indices{1}));
    // "VOL" is in neither label; BOLL and OBV are found through their category names.
    EXPECT_EQ(indicator_search_indices(list, "VOL"), (Indices{1, 3}));  // "Volatility", "Volume"
    EXPECT_EQ(indicator_search_indices(list, "trend"), (Indices{0, 4}));
    // Letters are lower-cased one by one and not fully folded, so "ss" does not match "ß". The
    // capital "ẞ" in the next check does lower-case to "ß" and matches.
    EXPECT_EQ(indicator_search_indices(list, "STRASSE"), (Indices{}));
    EXPECT_EQ(indicator_search_indices(list, "STRAẞE"), (Indices{4}));
}

}  // namespace
}  // namespace orvane::klinechart
