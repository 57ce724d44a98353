/*
 * Creates indicator records filled with their kind's defaults and derives the label text that
 * searches run on. A search normalises the query once in indicator_search_indices, then tests each
 * record through indicator_matches_query, which rebuilds the label by calling
 * indicator_display_label. Changing a label format therefore also changes what a query finds.
 */
#include "src/klinechart/indicator_instance.hpp"

#include "platform/text/unicode.hpp"

#include <fmt/format.h>

namespace orvane::klinechart {

IndicatorInstance IndicatorInstance::make(std::string id, IndicatorKind kind) {
    IndicatorInstance indicator;
    indicator.id = std::move(id);
    // The pane and the parameters are both read from kind, so kind may only be moved into the
    // record after these two lines.
    indicator.pane = std::string(kind.default_pane());
    indicator.params = default_indicator_params(kind);
    indicator.kind = std::move(kind);
    return indicator;
}

namespace {

std::int64_t whole(const IndicatorParams& params, std::string_view name, double fallback) {
    return truncate_to_i64(param_real(params, name, fallback));
}

}  // namespace

std::string indicator_display_label(const IndicatorInstance& indicator) {
    using K = IndicatorKindId;
    const IndicatorParams& params = indicator.params;
    switch (indicator.kind.id) {
        case K::Ma:
        case K::Ema:
        case K::Rsi:
        case K::Sma: {
            // No default is filled in: a map without a period shows the bare code.
            const auto it = params.find("period");
            if (it == params.end()) return indicator.kind.code();
            return fmt::format("{} {}", indicator.kind.code(), truncate_to_i64(it->second));
        }
        case K::Boll:
            return fmt::format("BOLL ({}, {})", whole(params, "period", 20.0),
                               format_decimal(param_real(params, "deviations", 2.0)));
        case K::Macd:
            return fmt::format("MACD ({}, {}, {})", whole(params, "short", 12.0), whole(params, "long", 26.0),
                               whole(params, "signal", 9.0));
        case K::Kdj:
            return fmt::format("KDJ ({}, {}, {})", whole(params, "period", 9.0), whole(params, "k_period", 3.0),
                               whole(params, "d_period", 3.0));
        // Other parameterised kinds, such as Wr, show only their code; an Other kind shows its
        // free name.
        default: return indicator.kind.code();
    }
}

bool indicator_matches_query(const IndicatorInstance& indicator, std::string_view lower_query) {
    if (lower_query.empty()) return true;
    // The comparison is case-sensitive on lower-cased text, so a capital letter left in
    // lower_query would find nothing. The query "vol" misses the label "boll (20, 2)" but still
    // matches that indicator below, through "volatility".
    if (platform::text::to_lower(indicator_display_label(indicator)).find(lower_query) != std::string::npos) {
        return true;
    }
    return platform::text::to_lower(category_text(indicator.kind.category())).find(lower_query) != std::string::npos;
}

std::vector<std::size_t> indicator_search_indices(std::span<const IndicatorInstance> indicators, std::string_view query) {
    // A query of blanks trims to an empty needle, which matches every entry.
    const std::string needle = platform::text::to_lower(platform::text::trim(query));
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < indicators.size(); ++i) {
        if (indicator_matches_query(indicators[i], needle)) out.push_back(i);
    }
    return out;
}

}  // namespace orvane::klinechart
