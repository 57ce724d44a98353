// The fear and greed pane for tools/render-view, on a fixed answer and zone.
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/ui/fear_greed_panel/fear_greed_panel.hpp"

#include <cstdlib>

namespace {

using namespace platform::ui;
using orvane::ui::FearGreedPanel;

struct FearGreedSample {
    Entity<FearGreedPanel> panel;
    AnyElement render(Window&, Context<FearGreedSample>&) { return into_any_element(div().size_full().child(panel)); }
};

// The pane at its usual size, at the narrow size of a 4-column dashboard in the smallest window,
// where the scale's labels must give way rather than run together, and narrower still.
WindowId open_fear_greed(TestAppContext& cx, Size<Pixels> size) {
    setenv("TZ", "UTC", 1);
    return quenril::open_in_root<FearGreedSample>(
               cx, size,
               [&](Context<FearGreedSample>& scx) {
                   auto panel = scx.new_entity<FearGreedPanel>([](Context<FearGreedPanel>&) { return FearGreedPanel{}; });
                   panel.update(scx, [&](FearGreedPanel& p, Context<FearGreedPanel>& pcx) {
                       p.set_size(size.width.value, size.height.value);
                       p.apply_result(orvane::data::FngResponse{{{"38", "Fear", "1714557600"}}}, pcx);
                   });
                   return FearGreedSample{std::move(panel)};
               })
        .first;
}

const bool fear_greed_panel_views = quenril::register_views({
    {"fear-greed", {px(320), px(220)}, open_fear_greed},
    {"fear-greed-narrow", {px(150), px(160)}, open_fear_greed},
    // Narrower than the scale's two ends side by side: they end in "…" inside the gauge's span.
    {"fear-greed-sliver", {px(110), px(160)}, open_fear_greed},
});

}  // namespace
