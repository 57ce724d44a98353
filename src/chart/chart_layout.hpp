// The saved state of one chart: market, display options, indicators and drawings, with the
// JSON form of its layout file.
#pragma once

#include "platform/expected/try.hpp"
#include "platform/json/json.hpp"
#include "src/klinechart/drawing.hpp"
#include "src/klinechart/indicator_instance.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::klinechart {

namespace json = platform::json;

// A fixed kind is written as its name; "other" as {"other": name}.
struct IndicatorKindCodec {
    // The body stands near the end of this header, after the schemas, because a template has to be
    // visible wherever it is instantiated for a reader type.
    template <typename Src>
    json::Result<void> read(Src& src, IndicatorKind& out) const;
    void write(json::Writer& w, const IndicatorKind& kind) const;
};

// The schemas stand in the namespace of the types they describe, so that argument-dependent lookup
// on json::tag can find them.
inline auto json_schema(json::tag<IndicatorStyle>) {
    return json::record<IndicatorStyle>("IndicatorStyle", json::required("color", &IndicatorStyle::color),
                                        json::required("width", &IndicatorStyle::width));
}

inline auto json_schema(json::tag<IndicatorInstance>) {
    using I = IndicatorInstance;
    // The kind goes through IndicatorKindCodec because it has two JSON shapes, a plain string and
    // an object with one key, which a list of fixed names cannot express.
    return json::record<I>("IndicatorInstance", json::required("id", &I::id),
                           json::required("kind", &I::kind).with(IndicatorKindCodec{}), json::required("pane", &I::pane),
                           json::required("params", &I::params), json::required("style", &I::style),
                           json::required("visible", &I::visible));
}

// The strings are what layout files hold, while the enumerators live only in code. Changing a
// string breaks the match with files already saved; a new tool needs an entry here.
inline auto json_schema(json::tag<DrawingTool>) {
    using T = DrawingTool;
    return json::names<T>("DrawingTool", {{"horizontal_line", T::HorizontalLine},
                                          {"vertical_line", T::VerticalLine},
                                          {"trendline", T::Trendline},
                                          {"ray", T::Ray},
                                          {"segment", T::Segment},
                                          {"fibonacci", T::Fibonacci},
                                          {"price_channel", T::PriceChannel},
                                          {"text", T::Text},
                                          {"long_position", T::LongPosition},
                                          {"short_position", T::ShortPosition}});
}

// An anchor is stored as a time and a price, not as pixels, so it keeps its place when the chart
// is scrolled or resized. handle_at turns it into pixels with the geometry of the last paint.
inline auto json_schema(json::tag<DrawingPoint>) {
    return json::record<DrawingPoint>("DrawingPoint", json::required("timestamp", &DrawingPoint::timestamp),
                                      json::required("price", &DrawingPoint::price));
}

inline auto json_schema(json::tag<DrawingStyle>) {
    return json::record<DrawingStyle>(
        "DrawingStyle", json::required("color", &DrawingStyle::color), json::required("width", &DrawingStyle::width),
        json::required("dashed", &DrawingStyle::dashed), json::required("show_label", &DrawingStyle::show_label));
}

inline auto json_schema(json::tag<DrawingInstance>) {
    using D = DrawingInstance;
    return json::record<D>("DrawingInstance", json::required("id", &D::id), json::required("tool", &D::tool),
                           json::required("points", &D::points), json::required("style", &D::style),
        // A stored object may leave the text out; the array form must still give it.
                           json::optional("text", &D::text).required_in_array());
}

}  // namespace orvane::klinechart

namespace orvane::chart {

namespace json = platform::json;

// Equality is exact, member by member on floats, so a NaN in one field makes a geometry unequal
// even to itself.
struct WindowGeometry {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const WindowGeometry&) const = default;
};

struct ChartLayout {
    // read_chart_layout_file accepts only 1 and 2 and has any other number set aside. Raising this
    // default without widening that check would make files saved with the new number be rejected
    // at the next load.
    std::uint32_t schema_version = 2;
    // Exchange, symbol and timeframe also choose the file: save_chart_layout builds its path from
    // these three members, so changing one sends the next save to another file.
    std::string exchange;
    std::string symbol;
    std::string timeframe;
    std::string candle_type;  // "solid", "stroke", "up_stroke", "down_stroke", "ohlc", "area", "heikin_ashi"
    bool show_grid = false;
    std::string timezone;
    std::vector<klinechart::IndicatorInstance> indicators;
    // handle_at looks a drawing up by its id and takes the first match, so ids have to be unique
    // within this list.
    std::vector<klinechart::DrawingInstance> drawings;
    std::map<std::string, double> pane_ratios;          // reserved; written empty
    std::optional<WindowGeometry> library_geometry;    // reserved; written null
    // The same default is repeated in the schema of ChartLayout below; the two have to agree.
    std::string price_scale_mode = "linear";          // "linear", "log", "percent", "inverted"
    // Empty when no range was set by hand; PriceRangeCodec reads a JSON null as empty.
    std::optional<std::array<double, 2>> manual_price_range;  // low, high
    std::optional<double> percent_anchor;

    // The layout of a chart without a usable file: version 2, "solid" candles, UTC, no grid,
    // linear scale, nothing else.
    static ChartLayout make(std::string exchange, std::string symbol, std::string timeframe);

    // The layout file's text: indented by two spaces, every key written.
    std::string to_json_pretty() const;
    // The schema version is checked by read_chart_layout_file on the result, so a caller that
    // comes here directly has to look at it itself.
    static json::Result<ChartLayout> from_json(std::string_view text);

    // Compares every member, the reserved ones included. A member added above joins the comparison
    // by itself, but it reaches the file only once the schema lists it too.
    bool operator==(const ChartLayout&) const = default;
};

// Exactly two numbers, low first.
struct PriceRangeCodec {
    template <typename Src>
    json::Result<void> read(Src& src, std::optional<std::array<double, 2>>& out) const;
    void write(json::Writer& w, const std::optional<std::array<double, 2>>& range) const;
};

inline auto json_schema(json::tag<WindowGeometry>) {
    return json::record<WindowGeometry>("WindowGeometry", json::required("x", &WindowGeometry::x).with(json::F32Shortest{}),
                                        json::required("y", &WindowGeometry::y).with(json::F32Shortest{}),
                                        json::required("width", &WindowGeometry::width).with(json::F32Shortest{}),
                                        json::required("height", &WindowGeometry::height).with(json::F32Shortest{}));
}

// A member missing from this list is neither saved nor loaded. Adding one as required would reject
// the files written before it existed, so a later addition has to be optional or defaulted, as the
// last entries are.
inline auto json_schema(json::tag<ChartLayout>) {
    using L = ChartLayout;
    return json::record<L>("ChartLayout", json::required("schema_version", &L::schema_version),
                           json::required("exchange", &L::exchange), json::required("symbol", &L::symbol),
                           json::required("timeframe", &L::timeframe), json::required("candle_type", &L::candle_type),
                           json::required("show_grid", &L::show_grid), json::required("timezone", &L::timezone),
                           json::required("indicators", &L::indicators), json::required("drawings", &L::drawings),
                           json::required("pane_ratios", &L::pane_ratios),
                           json::optional("library_geometry", &L::library_geometry),
                           json::defaulted("price_scale_mode", &L::price_scale_mode, "linear"),
                           json::optional("manual_price_range", &L::manual_price_range).with(PriceRangeCodec{}),
                           json::optional("percent_anchor", &L::percent_anchor));
}

// Takes null or an array of two numbers. On an error `out` may already hold a half-read range, so
// the caller must drop the value when the result is an error.
template <typename Src>
json::Result<void> PriceRangeCodec::read(Src& src, std::optional<std::array<double, 2>>& out) const {
    constexpr std::string_view expected = "an array of length 2";
    ORVANE_TRY_BIND(auto kind, src.peek());
    // Peeking only tells the kind, so the null itself still has to be read from the source before
    // returning.
    if (kind == json::Kind::null) {
        out.reset();
        return src.null();
    }
    if (kind != json::Kind::array) return json::type_error(src, expected);
    ORVANE_TRY(src.begin_array());
    // The array starts as two zeros and is filled in place: reading [1.5] leaves 1.5 and 0 behind
    // before the error below is returned.
    auto& range = out.emplace();
    for (std::size_t i = 0; i < 2; ++i) {
        ORVANE_TRY_BIND(auto more, src.next_element());
        // The index equals the number of elements read so far, so [] is reported as length 0 and
        // [1.5] as length 1.
        if (!more) return src.error(json::text::invalid_length(i, expected));
        ORVANE_TRY(json::read_value(src, range[i]));
    }
    // A third call is needed to see that the array ends here: [1, 2] passes, while [1, 2, 3] is
    // refused.
    ORVANE_TRY_BIND(auto extra, src.next_element());
    if (extra) return src.extra_elements(2);
    return {};
}

}  // namespace orvane::chart

namespace orvane::klinechart {

// A string must be the name of a fixed kind. An object must have exactly one key: "other" with a
// text as its value, or a fixed name with null. Anything else is an error.
template <typename Src>
json::Result<void> IndicatorKindCodec::read(Src& src, IndicatorKind& out) const {
    // Used only in the error messages, to list the names that would have been accepted.
    const auto names = indicator_kind_stored_names();
    ORVANE_TRY_BIND(auto kind, src.peek());
    if (kind == json::Kind::string) {
        ORVANE_TRY_BIND(auto name, src.string());
        if (const auto fixed = fixed_indicator_kind_named(name)) {
            out = IndicatorKind(*fixed);
            return {};
        }
        // The name "other" is known but needs its text, so the bare string gets its own message
        // instead of being called unknown.
        if (name == "other") return src.error(json::text::invalid_type("unit variant", "newtype variant"));
        return src.error(json::text::unknown_variant(name, names));
    }
    if (kind != json::Kind::object) return json::type_error(src, "string or map");
    ORVANE_TRY(src.begin_object());
    std::string_view key;
    ORVANE_TRY_BIND(const bool has_key, src.next_key(key));
    // An empty object {} ends up here, since there is no first key to choose a kind by.
    if (!has_key) return src.error(json::text::invalid_value("map", "map with a single key"));
    const std::string name(key);
    if (name == "other") {
        std::string text;
        ORVANE_TRY(json::read_value(src, text));
        out = IndicatorKind::other(std::move(text));
    } else if (const auto fixed = fixed_indicator_kind_named(name)) {
        ORVANE_TRY_BIND(auto value_kind, src.peek());
        // A fixed kind carries no data, so as an object its value can only be null: {name: null}
        // reads the same as the plain string.
        if (value_kind != json::Kind::null) return json::type_error(src, "unit");
        ORVANE_TRY(src.null());
        out = IndicatorKind(*fixed);
    } else {
        return src.error(json::text::unknown_variant(name, names));
    }
    // Looking for another key makes sure the object ends after the first: {"other": "abc", "x": 1}
    // is refused. `out` is already set by then, so it counts only when the result is a success.
    ORVANE_TRY_BIND(const bool second_key, src.next_key(key));
    if (second_key) return src.error(json::text::invalid_value("map", "map with a single key"));
    return {};
}

}  // namespace orvane::klinechart
