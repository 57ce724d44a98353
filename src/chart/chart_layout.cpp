/*
 * Writes indicator kinds and price ranges in their own JSON shapes, builds a new layout with
 * default display settings, and converts whole layouts to and from JSON text.
 */
#include "src/chart/chart_layout.hpp"

namespace orvane::klinechart {

// A kind with a stored name becomes a bare string; another kind becomes an object with the key
// "other", so its name can't be mistaken for a stored one.
void IndicatorKindCodec::write(json::Writer& w, const IndicatorKind& kind) const {
    if (!kind.is_other()) {
        w.string(kind.stored_name());
        return;
    }
    w.begin_object();
    w.key("other");
    w.string(kind.other_name);
    w.end_object();
}

}  // namespace orvane::klinechart

namespace orvane::chart {

void PriceRangeCodec::write(json::Writer& w, const std::optional<std::array<double, 2>>& range) const {
    // An unset range is written as null, which keeps it distinct from a range of two zeros.
    if (!range) {
        w.null();
        return;
    }
    w.begin_array();
    w.number((*range)[0]);
    w.number((*range)[1]);
    w.end_array();
}

ChartLayout ChartLayout::make(std::string exchange, std::string symbol, std::string timeframe) {
    ChartLayout layout;
    layout.schema_version = 2;
    layout.exchange = std::move(exchange);
    layout.symbol = std::move(symbol);
    layout.timeframe = std::move(timeframe);
    layout.candle_type = "solid";
    layout.show_grid = false;
    layout.timezone = "UTC";
    layout.price_scale_mode = "linear";
    return layout;
}

std::string ChartLayout::to_json_pretty() const { return json::to_pretty(*this); }

json::Result<ChartLayout> ChartLayout::from_json(std::string_view text) { return json::from_bytes<ChartLayout>(text); }

}  // namespace orvane::chart
