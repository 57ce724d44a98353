/*
 * Turns numbers into fixed-decimal text and builds the centred two-line block a pane shows while
 * it has no data. For a figure, the magnitude picks the number of decimals from a list of steps
 * and the text is then written with that many. For the block, the configured service address picks
 * the pair of texts, which then go to the common layout.
 */
#include "src/components/ui/market_panels/market_panel_parts.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/figure_text.hpp"
#include "platform/ui/div.hpp"

#include <fmt/format.h>

namespace orvane::ui {

namespace pui = platform::ui;

// The first step reached wins, so the floors must descend: with 1 listed before 1000, a value of
// 5000 would stop at 1. The signed value is compared, so a negative one reaches no positive floor
// and takes `otherwise`, as NaN does.
int decimals_by_magnitude(double value, std::initializer_list<DecimalStep> steps, int otherwise) {
    for (const auto& step : steps) {
        if (value >= step.floor) return step.decimals;
    }
    return otherwise;
}

std::string fixed_by_magnitude(double value, std::initializer_list<DecimalStep> steps, int otherwise) {
    return platform::text::fixed_figure(value, decimals_by_magnitude(value, steps, otherwise));
}

// For example 67812.4 reads "67812.40", 158.74 reads "158.7400", and 0.0000236, below the last
// floor, reads "0.00002360".
std::string traded_price_text(double price) { return fixed_by_magnitude(price, {{1000, 2}, {1, 4}, {0.0001, 6}}, 8); }

pui::AnyElement waiting_block(std::string title, std::string detail, const quenril::ThemeColor& colors) {
    // The panels' rows do not wrap; these lines do, centred, rather than run past the pane's edges.
    return pui::into_any_element(pui::div()
                                     .size_full()
                                     .flex()
                                     .flex_col()
                                     .items_center()
                                     .justify_center()
                                     .gap(pui::rems(0.25f))
                                     .p_x(pui::rems(0.75f))
                                     .whitespace_normal()
                                     .text_center()
                                     .child(pui::div()
                                                .max_w(pui::full())
                                                .text_size(pui::rems(0.875f))
                                                .font_weight(500)
                                                .text_color(colors.muted_foreground)
                                                .child(std::move(title)))
                                     .child(pui::div()
                                                .max_w(pui::full())
                                                .text_size(pui::rems(0.75f))
                                                .text_color(colors.muted_foreground.opacity(0.6f))
                                                .child(std::move(detail))));
}

pui::AnyElement service_waiting_block(std::string_view rest_base, std::string_view waiting, std::string_view guest_hint,
                                      std::string_view streaming, const quenril::ThemeColor& colors) {
    // Trimmed first, so an address of blanks alone counts as none. One flag picks both lines,
    // which keeps the title and the detail from contradicting each other.
    const bool guest = platform::text::trim_ascii(rest_base).empty();
    return waiting_block(std::string(guest ? "No data fetched" : waiting), std::string(guest ? guest_hint : streaming), colors);
}

}  // namespace orvane::ui
