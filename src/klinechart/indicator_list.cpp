/*
 * Edits a chart's indicator vector in place. Each function searches the vector from the front, so
 * the first match wins, and toggling a kind that is absent goes through the same append as adding
 * one. Parameters are replaced only after the shared validation has accepted them.
 */
#include "src/klinechart/indicator_list.hpp"

#include "platform/text/unicode.hpp"

#include <algorithm>

namespace orvane::klinechart {

std::string add_indicator(std::vector<IndicatorInstance>& indicators, const IndicatorKind& kind) {
    const std::string code = platform::text::to_lower(kind.code());
    const auto taken = [&](const std::string& id) {
        return std::any_of(indicators.begin(), indicators.end(), [&](const IndicatorInstance& i) { return i.id == id; });
    };
    // Counting from the length alone can hit a used id: with "x-1" and "x-3" left after a removal,
    // n starts at 3, is taken, and the result is "x-4".
    std::size_t n = indicators.size() + 1;
    std::string id = code + "-" + std::to_string(n);
    while (taken(id)) id = code + "-" + std::to_string(++n);
    indicators.push_back(IndicatorInstance::make(id, kind));
    return id;
}

void toggle_indicator(std::vector<IndicatorInstance>& indicators, const IndicatorKind& kind) {
    const auto it =
        std::find_if(indicators.begin(), indicators.end(), [&](const IndicatorInstance& i) { return i.kind == kind; });
    if (it == indicators.end()) {
        add_indicator(indicators, kind);
        return;
    }
    // Hiding keeps the entry, so its id and parameters survive until it is shown again.
    it->visible = !it->visible;
}

tl::expected<void, std::string> set_indicator_params(std::vector<IndicatorInstance>& indicators, std::string_view id,
                                                     IndicatorParams params) {
    const auto it = std::find_if(indicators.begin(), indicators.end(), [&](const IndicatorInstance& i) { return i.id == id; });
    if (it == indicators.end()) return tl::unexpected(std::string("Indicator not found"));
    if (auto checked = validate_indicator_params(it->kind, params); !checked) return checked;
    it->params = std::move(params);
    return {};
}

}  // namespace orvane::klinechart
