// The sample of every look the renderer knows, for checking the renderer by eye.
#include <vector>

#include "platform/ui/ui.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/theme.hpp"

namespace {

using namespace platform::ui;

// Every look the renderer knows, for checking it by eye.
struct SampleView {
    // The view holds no state and takes nothing from its window or context, so each frame is built
    // from the constants here. Each row of the column tries something different: a heavier
    // heading, symbols beyond plain letters, filled and vector shapes, a dashed outline, and a
    // blurred shadow offset 4 px downwards. The fixed 220 px width is what makes the dashed box's
    // sentence wrap.
    AnyElement render(Window&, Context<SampleView>&) {
        // Swatches share the icons' 24 px size so the row lines up. The colour is packed as red,
        // green, blue: 0x26a69a gives 0x26, 0xa6 and 0x9a, and the second icon is tinted with that
        // same value to compare against the first swatch.
        auto swatch = [](std::uint32_t color) { return div().size(px(24)).rounded(px(6)).bg(rgb(color)); };
        return into_any_element(
            div()
                .size_full()
                .flex()
                .flex_col()
                .gap(px(12))
                .p(px(16))
                .bg(rgb(0x0f1117))
                .font_family(std::string(quenril::kDefaultFontFamily))
                .text_color(rgb(0xd8dce6))
                .text_size(px(14))
                .child(div().text_size(px(22)).font_weight(700).child("Orvane sample"))
                .child("BTC/USDT 43 215.50 \xE2\x96\xB2 2.4% \xC2\xB7 ETH \xE2\x96\xBC 0.8% \xE2\x87\x84 \xE2\x86\xBA "
                       "\xE2\x9C\xA5 \xC3\x97 \xCE\x94")
                .child(div()
                           .flex()
                           .flex_row()
                           .gap(px(8))
                           .child(swatch(0x26a69a))
                           .child(swatch(0xef5350))
                           .child(swatch(0x42a5f5))
                           .child(svg().path("icons/bell.svg").size(px(24)).flex_none())
                           .child(svg().path("icons/bull-mark.svg").size(px(24)).flex_none().text_color(rgb(0x26a69a))))
                .child(div()
                           .w(px(220))
                           .p(px(8))
                           .border(px(2))
                           .border_dashed()
                           .border_color(rgb(0x8a90a0))
                           .rounded(px(8))
                           .child("A dashed box whose text wraps onto a second row."))
                .child(div()
                           .w(px(220))
                           .h(px(40))
                           .bg(rgb(0x1c2030))
                           .rounded(px(10))
                           .shadow(std::vector<BoxShadow>{BoxShadow{Hsla{0, 0, 0, 0.6f}, {px(0), px(4)}, px(12), px(0)}})));
    }
};

// The constant exists so that its initialiser runs the registration during static initialisation;
// nothing here reads its value.
const bool tools_views = quenril::register_views({
    {"sample",
     {px(1000), px(700)},
     [](TestAppContext& cx, Size<Pixels> size) {
         // The opener hands back more than the window, and the registry's callback wants just the
         // window id, hence `.first`.
         return quenril::open_in_root<SampleView>(cx, size, [](Context<SampleView>&) { return SampleView{}; }).first;
     }},
});

}  // namespace
