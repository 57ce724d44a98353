// The indicator record a chart stores, its legend label and the indicator searches.
#pragma once

#include "src/klinechart/indicator_kind.hpp"
#include "src/klinechart/indicator_params.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::klinechart {

struct IndicatorStyle {
    std::string color = "#C4E855";  // "#" and six hexadecimal digits
    double width = 1.5;             // pixels

    friend bool operator==(const IndicatorStyle&, const IndicatorStyle&) = default;
};

struct IndicatorInstance {
    std::string id;  // unique within its chart
    IndicatorKind kind;
    std::string pane;  // "main" or "subpane"
    IndicatorParams params;
    IndicatorStyle style;
    bool visible = true;

    // A fresh visible indicator with the kind's pane and default parameters.
    static IndicatorInstance make(std::string id, IndicatorKind kind);

    friend bool operator==(const IndicatorInstance&, const IndicatorInstance&) = default;
};

// The label the legend and the indicator window show: "MA 20", "BOLL (20, 2.5)", "MACD (12, 26, 9)".
std::string indicator_display_label(const IndicatorInstance& indicator);

// True when `lower_query` is empty or contained in the lower-case label or, failing that, the
// lower-case category. The query is already trimmed and lower-cased by the caller.
bool indicator_matches_query(const IndicatorInstance& indicator, std::string_view lower_query);

// Positions of the entries matching `query` (trimmed and lower-cased here), in list order.
std::vector<std::size_t> indicator_search_indices(std::span<const IndicatorInstance> indicators, std::string_view query);

}  // namespace orvane::klinechart
