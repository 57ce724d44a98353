// The news pane for tools/render-view, on a fixed wire of articles.
#include "platform/ui/ui.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/testing/view_registry.hpp"
#include "src/components/ui/newsfeed_panel/newsfeed_panel.hpp"

namespace {

using namespace platform::ui;
using orvane::data::Article;
using orvane::ui::NewsfeedPanel;

// Listed in falling priority (82, 64, 55, 41, 38) because the vector is assigned to the panel as
// it stands, and nothing here sorts it. The entries differ on purpose-relevant points: n1 has tags
// in its title and an entity in its summary, n3 has an entity too, and n4 has no summary at all.
std::vector<Article> sample_articles() {
    return {
        {"n1", "Spot <b>Bitcoin</b> ETFs record their largest daily inflow since March", "https://news.example/n1",
         "Business - Market Desk", "2026-03-07T14:02:00Z",
         "Issuers took in $1.2&nbsp;billion on Friday as the price pushed back above $67,000, led by the two largest "
         "funds; analysts point to basis trades unwinding and fresh allocations from advisers.",
         "business", 82},
        {"n2", "Central bank holds rates, signals two cuts before year end", "https://news.example/n2", "World | Wire",
         "2026-03-07T13:48:00Z", "Policy makers kept the benchmark range unchanged for a fifth meeting.", "world", 64},
        {"n3", "Ethereum developers set a date for the next network upgrade", "https://news.example/n3", "Tech Journal",
         "2026-03-07T13:15:00Z", "The upgrade brings cheaper data for rollups &amp; a new account model.", "science-tech", 55},
        {"n4", "Exchange volumes climb as volatility returns to altcoins", "https://news.example/n4", "Markets Daily",
         "2026-03-07T12:40:00Z", std::nullopt, "business", 41},
        {"n5", "Regulators publish draft rules for stablecoin reserves", "https://news.example/n5", "Politics - Capitol",
         "2026-03-07T11:05:00Z", "Comment period runs for sixty days; issuers would report holdings monthly.", "politics", 38},
    };
}

// Root view that only wraps the panel and stretches it over the whole window.
struct NewsSample {
    Entity<NewsfeedPanel> panel;
    AnyElement render(Window&, Context<NewsSample>&) { return into_any_element(div().size_full().child(panel)); }
};

// The constant exists for its initialiser: registering happens while namespace-scope objects are
// initialised, so linking this object file in is enough and no call is needed.
const bool newsfeed_panel_views = quenril::register_views({
    {"newsfeed",
     {px(520), px(520)},
     [](TestAppContext& cx, Size<Pixels> size) {
         // Both inner callbacks capture `size` by reference, and it is a parameter of this lambda,
         // so they may use it only until the lambda returns.
         return quenril::open_in_root<NewsSample>(cx, size,
                                                  [&](Context<NewsSample>& scx) {
                                                      auto panel = scx.new_entity<NewsfeedPanel>([](Context<NewsfeedPanel>& pcx) {
                                                          return NewsfeedPanel("news-sample", "latest", "", pcx);
                                                      });
                                                      // The state is set by hand since `start_feed` is not
                                                      // called here: the list stays the fixed one and no
                                                      // news task is started.
                                                      panel.update(scx, [&](NewsfeedPanel& p, Context<NewsfeedPanel>& pcx) {
                                                          p.set_size(size.width.value, size.height.value, pcx);
                                                          // These flags start out false, false and true.
                                                          // Without this one the body would show the guest
                                                          // message instead of the articles.
                                                          p.service_configured = true;
                                                          p.connected = true;
                                                          p.loading = false;
                                                          p.articles = sample_articles();
                                                      });
                                                      return NewsSample{std::move(panel)};
                                                  })
             .first;
     }},
});

}  // namespace
