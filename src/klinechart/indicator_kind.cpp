/*
 * Answers questions about indicator kinds from one constant table, kKinds, whose row index is the
 * numeric value of IndicatorKindId. The member functions of IndicatorKind reach their row through
 * info(), while the lookup by stored name scans the rows and turns the index back into an id. The
 * catalogue is a separate list that sets display order only, and the catalogue search walks it and
 * takes codes and categories from the table. A new kind therefore needs its enumerator, its table
 * row at the same position, the raised count and a catalogue entry.
 */
#include "src/klinechart/indicator_kind.hpp"

#include "platform/text/unicode.hpp"

#include <array>

namespace orvane::klinechart {

namespace {

// The views point at string literals, so those returned by stored_name() and default_pane() stay
// valid after the IndicatorKind is gone.
struct KindInfo {
    std::string_view stored_name;
    std::string_view code;
    IndicatorCategory category;
    std::string_view pane;
};

using C = IndicatorCategory;

// Indexed by ordinal; the last row is `Other`, whose code is its own name.
constexpr std::array<KindInfo, kFixedIndicatorKindCount + 1> kKinds{{
    {"vol", "VOL", C::Volume, "subpane"},     {"ma", "MA", C::Trend, "main"},           {"ema", "EMA", C::Trend, "main"},
    {"boll", "BOLL", C::Volatility, "main"},  {"sar", "SAR", C::Trend, "main"},         {"bbi", "BBI", C::Trend, "main"},
    {"avp", "AVP", C::Trend, "main"},         {"macd", "MACD", C::Momentum, "subpane"}, {"kdj", "KDJ", C::Momentum, "subpane"},
    {"rsi", "RSI", C::Momentum, "subpane"},   {"wr", "WR", C::Momentum, "subpane"},     {"cci", "CCI", C::Momentum, "subpane"},
    {"roc", "ROC", C::Momentum, "subpane"},   {"mtm", "MTM", C::Momentum, "subpane"},   {"trx", "TRIX", C::Momentum, "subpane"},
    {"bias", "BIAS", C::Momentum, "subpane"}, {"obv", "OBV", C::Volume, "subpane"},     {"pvt", "PVT", C::Volume, "subpane"},
    {"psy", "PSY", C::Momentum, "subpane"},   {"sma", "SMA", C::Trend, "main"},         {"other", "", C::Trend, "subpane"},
}};

// Derived from kKinds at compile time, so the list of names cannot drift from the table's order.
constexpr std::array<std::string_view, kFixedIndicatorKindCount + 1> kStoredNames = [] {
    std::array<std::string_view, kFixedIndicatorKindCount + 1> names{};
    for (std::size_t i = 0; i < kKinds.size(); ++i) names[i] = kKinds[i].stored_name;
    return names;
}();

using K = IndicatorKindId;
// The array size catches an entry too many, but not one too few: a missing entry would be
// zero-filled, and zero is Vol, which would then appear twice.
constexpr std::array<IndicatorKindId, kFixedIndicatorKindCount> kCatalogue{
    K::Ma, K::Ema, K::Sma, K::Boll, K::Sar, K::Bbi,  K::Avp, K::Macd, K::Kdj, K::Rsi,
    K::Wr, K::Cci, K::Roc, K::Mtm,  K::Trx, K::Bias, K::Obv, K::Pvt,  K::Psy, K::Vol,
};

// There is no bounds check, so id must be a declared enumerator; Other, with value 20, selects the
// last of the 21 rows.
const KindInfo& info(IndicatorKindId id) { return kKinds[static_cast<std::size_t>(id)]; }

}  // namespace

std::string_view category_text(IndicatorCategory category) {
    switch (category) {
        case IndicatorCategory::Trend: return "Trend";
        case IndicatorCategory::Momentum: return "Momentum";
        case IndicatorCategory::Volatility: return "Volatility";
        case IndicatorCategory::Volume: return "Volume";
    }
    // Reached only by a value outside the enumerators, since each of the four returns above.
    return "Trend";
}

IndicatorKind IndicatorKind::other(std::string name) {
    IndicatorKind kind(IndicatorKindId::Other);
    kind.other_name = std::move(name);
    return kind;
}

std::string IndicatorKind::code() const {
    // The table's code for Other is empty, so the name has to come from the kind itself.
    if (is_other()) return other_name;
    return std::string(info(id).code);
}

std::string_view IndicatorKind::stored_name() const { return info(id).stored_name; }

// An Other kind reports Trend, whatever its name, because that is what its table row holds.
IndicatorCategory IndicatorKind::category() const { return info(id).category; }

std::string_view IndicatorKind::default_pane() const { return info(id).pane; }

std::optional<IndicatorKindId> fixed_indicator_kind_named(std::string_view name) {
    // The bound leaves out the last row, so "other" gives no result and a caller has to deal with
    // it separately.
    for (std::size_t i = 0; i < kFixedIndicatorKindCount; ++i) {
        if (kKinds[i].stored_name == name) return static_cast<IndicatorKindId>(i);
    }
    return std::nullopt;
}

std::span<const std::string_view> indicator_kind_stored_names() { return kStoredNames; }

std::span<const IndicatorKindId> indicator_catalogue() { return kCatalogue; }

std::vector<IndicatorKindId> indicator_kinds_matching(std::string_view query, IndicatorCategoryFilter filter) {
    const std::string needle = platform::text::to_lower(platform::text::trim(query));
    std::vector<IndicatorKindId> out;
    for (IndicatorKindId id : kCatalogue) {
        const KindInfo& kind = info(id);
        if (filter && *filter != kind.category) continue;
        // The display code is searched, not the stored name: "trix" finds Trx, while "trx" finds
        // nothing. Without a filter, "vol" gives Boll (through "volatility"), Obv, Pvt and Vol;
        // the Volume filter drops Boll.
        if (!needle.empty() && platform::text::to_lower(kind.code).find(needle) == std::string::npos &&
            platform::text::to_lower(category_text(kind.category)).find(needle) == std::string::npos) {
            continue;
        }
        out.push_back(id);
    }
    return out;
}

std::vector<IndicatorKind> indicator_kinds_in_category(std::span<const IndicatorKind> kinds, IndicatorCategory category) {
    std::vector<IndicatorKind> out;
    for (const IndicatorKind& kind : kinds) {
        if (kind.category() == category) out.push_back(kind);
    }
    return out;
}

}  // namespace orvane::klinechart
