/*
 * Converts between text and numbers for the desk's fields, and turns a pane's size into layout
 * flags and chip rows. Both public parsers share one filter and one strict parser, and differ only
 * in the characters they drop. A quantity is written, and compared with field text, using the same
 * choice of decimals, so the two must change together. The chip selectors read the flags that
 * DeskSize::of sets, so it has to run before them.
 */
#include "src/components/ui/trade_desk/desk_figures.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/figure_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace orvane::ui {

std::string base_asset(std::string_view symbol) {
    // The slash is looked for first even when a dash comes earlier: "A-B/USDT" gives "A-B", not
    // "A".
    if (auto slash = symbol.find('/'); slash != std::string_view::npos) return std::string(symbol.substr(0, slash));
    if (auto dash = symbol.find('-'); dash != std::string_view::npos) return std::string(symbol.substr(0, dash));
    return std::string(symbol);
}

namespace {

// The decimals format_trade_quantity writes `q` with.
int trade_quantity_decimals(double q) {
    // Negated so that NaN, which fails every comparison, lands here along with zero and negatives.
    if (!(q > 0.0) || !std::isfinite(q)) return 2;
    return platform::text::quantity_decimals(q, q >= 1000.0 ? 1 : q >= 100.0 ? 2 : q >= 1.0 ? 3 : 4);
}

}  // namespace

std::string format_trade_quantity(double q) {
    if (!(q > 0.0) || !std::isfinite(q)) return "0.00";
    return platform::text::fixed_figure(q, trade_quantity_decimals(q));
}

// Compares written figures, not doubles, so digits beyond the shown decimals don't matter. Text
// that doesn't parse, such as an empty field, shows no quantity.
bool reads_as_trade_quantity(std::string_view text, double quantity) {
    const auto read = parse_field_number(text);
    if (!read || !std::isfinite(*read)) return false;
    // Written with the decimals of the quantity's own figure: at a boundary of the decimals the
    // field's "0.010000" is the 0.0099999996 of the summary's "0.010000", not "0.0100".
    return platform::text::fixed_figure(*read, trade_quantity_decimals(quantity)) == format_trade_quantity(quantity);
}

std::string format_desk_price(double p) { return platform::text::fixed_figure(p, p >= 1000.0 ? 2 : p >= 1.0 ? 4 : 6); }

namespace {

// A plain decimal number and nothing else: from_chars alone would also take "inf" and "nan".
std::optional<double> parse_plain_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::string_view digits = s;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    // Requiring a digit or point after the sign also stops "+-5", which would otherwise read as -5
    // once the plus is dropped below.
    if (digits.empty() || !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.')) return std::nullopt;
    if (s.front() == '+') s.remove_prefix(1);  // from_chars takes no plus sign
    double value = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Requiring the whole text to be consumed rejects "1.5x"; a value out of double's range, such
    // as "1e999", fails through the error code.
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_without(std::string_view text, std::string_view removed) {
    // Only outer whitespace goes. "$1,250.50" becomes "1250.50", but "$ 5" leaves " 5", which the
    // parser refuses.
    const std::string_view trimmed = platform::text::trim_ascii(text);
    std::string kept;
    kept.reserve(trimmed.size());
    for (char c : trimmed) {
        if (removed.find(c) == std::string_view::npos) kept.push_back(c);
    }
    return parse_plain_number(kept);
}

}  // namespace

std::optional<double> parse_desk_number(std::string_view text) { return parse_without(text, "$,"); }
std::optional<double> parse_field_number(std::string_view text) { return parse_without(text, ","); }

DeskSize DeskSize::of(float w, float h, float rem) {
    DeskSize s;
    s.tiny_width = w < 290;
    s.narrow = w < 360;
    s.key_badge = w >= 460;
    s.wide = w >= 420;
    s.tiny_height = h < 290;
    s.short_height = h < 380;
    s.three_columns = h < 450 && w >= 700;
    // Three columns take precedence. Below 420 wide, two columns are used only from 380 wide in a
    // pane under 340 high, where stacking would need more height.
    s.two_columns = !s.three_columns && (w >= 420 || (w >= 380 && h < 340));
    s.tall = h >= 520 && !s.three_columns && !s.two_columns;
    s.body_padding = s.tiny_width || s.tiny_height ? 4 : (s.narrow || s.short_height ? 6 : 8);
    // The body's columns stand 0.625 rem apart.
    const float inside = w - 2 * s.body_padding;
    const float gap = 0.625f * rem;
    // A 720 by 400 pane at rem 16 has padding 8, so 704 inside, and gaps of 10: each column is
    // (704 - 20) / 3 = 228, which sets short_summary and bare_price_field but not
    // tight_price_field. A single column is judged by the full pane width, while column_width
    // below still takes the padded width.
    const float column = s.three_columns ? (inside - 2 * gap) / 3 : s.two_columns ? (inside - gap) / 2 : w;
    s.short_summary = column < 290;
    s.bare_price_field = column < 240;
    s.tight_price_field = column < 200;
    s.column_width = s.three_columns || s.two_columns ? column : inside;
    // The buttons stand 0.375 rem apart.
    s.button_width = (s.column_width - 0.375f * rem) / 2;
    return s;
}

namespace {

// These tables have static storage, so the spans returned below stay valid after the call.
constexpr std::array<std::uint32_t, 4> kTinyLeverage{1, 5, 20, 100};
constexpr std::array<std::uint32_t, 5> kNarrowLeverage{1, 5, 10, 50, 100};
constexpr std::array<std::uint32_t, 7> kLeverage{1, 2, 5, 10, 20, 50, 100};
constexpr std::array<PercentChip, 3> kTinyPercent{{{0.25, "25%"}, {0.5, "50%"}, {1.0, "MAX"}}};
constexpr std::array<PercentChip, 5> kPercent{{{0.1, "10%"}, {0.25, "25%"}, {0.5, "50%"}, {0.75, "75%"}, {1.0, "MAX"}}};
constexpr std::array<StepChip, 2> kTinySteps{{{-25, "-25"}, {25, "+25"}}};
constexpr std::array<StepChip, 4> kNarrowSteps{{{-100, "-100"}, {-25, "-25"}, {25, "+25"}, {100, "+100"}}};
constexpr std::array<StepChip, 5> kSteps{{{-100, "-$100"}, {-25, "-$25"}, {25, "+$25"}, {100, "+$100"}, {500, "+$500"}}};
constexpr std::array<double, 6> kPresets{50, 100, 250, 500, 1000, 2500};

}  // namespace

std::span<const std::uint32_t> leverage_chips(const DeskSize& size) {
    // Tiny is tested first because every tiny pane is also narrow.
    if (size.tiny_width) return kTinyLeverage;
    if (size.narrow) return kNarrowLeverage;
    return kLeverage;
}

std::span<const PercentChip> size_percent_chips(const DeskSize& size) {
    if (size.tiny_width) return kTinyPercent;
    return kPercent;
}

std::span<const StepChip> step_chips(const DeskSize& size) {
    if (size.tiny_width) return kTinySteps;
    if (size.narrow) return kNarrowSteps;
    return kSteps;
}

std::span<const double> amount_preset_chips() { return kPresets; }

// A long loses its margin after a fall of 1/leverage, and the 0.005 brings the estimate that much
// closer to the entry. At price 100 and leverage 10, a buy gives 90.5 and a sell 109.5.
double liquidation_price(double price, data::OrderSide side, std::uint32_t leverage) {
    const double inverse = 1.0 / static_cast<double>(leverage == 0 ? 1 : leverage);
    if (side == data::OrderSide::BUY) return std::max(0.0, price * (1.0 - inverse + 0.005));
    return price * (1.0 + inverse - 0.005);
}

double liquidation_buffer(std::optional<double> price, std::optional<double> liquidation) {
    if (!price || !(*price > 0.0) || !liquidation) return 0.0;
    // The absolute difference serves both sides: 100 against 90.5 or 109.5 gives 9.5.
    return std::abs(*price - *liquidation) / *price * 100.0;
}

bool dark_text_on(float r, float g, float b) {
    // Undoes the sRGB curve, so channels are expected in 0 to 1. Luminance 0.179 is about where
    // black and white text contrast equally; mid grey 0.5 comes to roughly 0.214 and so takes dark
    // text.
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b) > 0.179;
}

}  // namespace orvane::ui
