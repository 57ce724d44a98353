// Indicator kinds: their stored names, display codes, categories and the catalogue the
// indicator list offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::klinechart {

// The twenty fixed kinds in stored-name order, then `Other`. The numeric value is the kind's
// ordinal, which enters the indicator cache key, so the order must never change.
enum class IndicatorKindId : std::uint8_t {
    Vol,
    Ma,
    Ema,
    Boll,
    Sar,
    Bbi,
    Avp,
    Macd,
    Kdj,
    Rsi,
    Wr,
    Cci,
    Roc,
    Mtm,
    Trx,
    Bias,
    Obv,
    Pvt,
    Psy,
    Sma,
    Other,
};

inline constexpr std::size_t kFixedIndicatorKindCount = 20;

enum class IndicatorCategory : std::uint8_t { Trend, Momentum, Volatility, Volume };

inline constexpr IndicatorCategory kIndicatorCategories[] = {IndicatorCategory::Trend, IndicatorCategory::Momentum,
                                                             IndicatorCategory::Volatility, IndicatorCategory::Volume};

std::string_view category_text(IndicatorCategory category);

// A kind; `Other` carries a free name that serves as its code and label.
struct IndicatorKind {
    IndicatorKindId id = IndicatorKindId::Ma;
    std::string other_name;

    IndicatorKind() = default;
    IndicatorKind(IndicatorKindId kind_id) : id(kind_id) {}  // NOLINT: a fixed kind reads as its id
    static IndicatorKind other(std::string name);

    bool is_other() const { return id == IndicatorKindId::Other; }
    std::uint64_t ordinal() const { return static_cast<std::uint64_t>(id); }

    // "TRIX" for "trx"; an `Other` kind's own name.
    std::string code() const;
    // "trx" for TRIX; "other" for `Other` (which is stored as {"other": name}).
    std::string_view stored_name() const;
    IndicatorCategory category() const;
    // "main" (drawn over the candles) or "subpane", for a newly added indicator.
    std::string_view default_pane() const;

    friend bool operator==(const IndicatorKind&, const IndicatorKind&) = default;
};

// The fixed kind stored under `name` (exact, lower case); none for "other" or anything else.
std::optional<IndicatorKindId> fixed_indicator_kind_named(std::string_view name);

// The twenty stored names in ordinal order, then "other": the accepted variants of a reader.
std::span<const std::string_view> indicator_kind_stored_names();

// Category filter of the indicator list: "All" or one category.
using IndicatorCategoryFilter = std::optional<IndicatorCategory>;

// The catalogue offered by the indicator list: every fixed kind, MA first and VOL last.
std::span<const IndicatorKindId> indicator_catalogue();

// Catalogue entries whose lower-case code, or failing that lower-case category, contains the
// trimmed lower-cased query, within the filter; in catalogue order.
std::vector<IndicatorKindId> indicator_kinds_matching(std::string_view query, IndicatorCategoryFilter filter);

// The kinds of `kinds` that belong to `category`, in input order.
std::vector<IndicatorKind> indicator_kinds_in_category(std::span<const IndicatorKind> kinds, IndicatorCategory category);

}  // namespace orvane::klinechart
