// The plot kit's views for tools/render-view, on fixed sample data.
#include "platform/ui/ui.hpp"
#include "quenril/src/plot/line_chart.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "quenril/src/theme/registry.hpp"
#include "quenril/src/theme/theme.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace platform::ui;
using PricePoint = std::pair<std::string, double>;

// A ticker sparkline: no axis, no grid, no zero, on the theme's background.
struct SparklineSample {
    // The sample series is computed afresh on each render from fixed formulas, so every render
    // gives the same picture.
    AnyElement render(Window&, Context<SparklineSample>& cx) {
        std::vector<PricePoint> prices;
        for (int i = 0; i < 60; ++i) {
            // Dividing by 59 rather than 60 makes t run from 0 to exactly 1 over the 60 points.
            const double t = i / 59.0;
            // The index serves as the label because the chart finds x by the first equal label:
            // repeated texts would share one position.
            prices.emplace_back(std::to_string(i), 43000.0 + 900.0 * t + 350.0 * std::sin(t * 11.0) + 120.0 * std::sin(t * 37.0));
        }
        quenril::LineChart<PricePoint> chart;
        chart.data = std::move(prices);
        chart.label_of = [](const PricePoint& p) { return p.first; };
        chart.value_of = [](const PricePoint& p) { return p.second; };
        chart.look.show_x_axis = false;
        chart.look.show_grid = false;
        // The prices stay between 42530 and 44370. With zero in the domain, their whole movement
        // would take less than 5 % of the height.
        chart.look.include_zero = false;
        return into_any_element(div()
                                    .size_full()
                                    .p(px(12))
                                    .bg(quenril::Theme::global(cx).colors.background)
                                    .child(div().size_full().child(std::move(chart))));
    }
};

// Initialising this constant is what registers the view; nothing has to call it.
const bool quenril_plot_views = quenril::register_views({
    {"line-chart",
     {px(240), px(72)},
     [](TestAppContext& cx, Size<Pixels> size) {
         // The theme is set up before the window opens, because rendering reads the global theme.
         quenril::ThemeRegistry::init_default(cx.app());
         quenril::Theme::init_from_registry(nullptr, cx.app());
         return quenril::open_in_root<SparklineSample>(cx, size, [](Context<SparklineSample>&) { return SparklineSample{}; })
             .first;
     }},
});

}  // namespace
