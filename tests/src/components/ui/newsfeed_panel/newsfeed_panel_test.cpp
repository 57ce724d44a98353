/*
 * Runs the news panel against InfoSim, which serves the article list over HTTP and plays scripted
 * messages over a web socket. The panel loads the list first, and live articles then join it by
 * priority. Most checks poll until the panel's state or its drawn text shows the result, because
 * the answers arrive asynchronously. The dashboard tests use a GridHost with its own app context
 * and check the stored pane configuration and the data handed to the agent's snapshot.
 */
#include "src/components/ui/newsfeed_panel/newsfeed_panel.hpp"

#include "quenril/src/lib.hpp"
#include "src/components/pages/home.hpp"
#include "src/components/pane_kinds.hpp"
#include "src/components/ui/pane_grid/pane_modules.hpp"
#include "tests/src/components/ui/pane_grid/grid_host.hpp"
#include "tests/support/panel_window.hpp"
#include "tools/info-sim/info_sim.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace pui = platform::ui;
using namespace orvane::ui;
using orvane::data::Article;
using orvane::testing::open_panel_window;
using orvane::testing::settle;
using orvane::tools::InfoSim;
using orvane::tools::WsStep;

// The values are pasted in without escaping, so a title or URL with a quote or backslash would
// give invalid JSON.
std::string article_json(const std::string& id, int priority, const std::string& title = "Headline",
                         const std::string& category = "business", const std::string& url = "https://news.example/a") {
    return fmt::format(R"({{"id":"{}","title":"{}","url":"{}","source":"Wire","published_at":"2024-05-01T10:05:00Z",)"
                       R"("summary":"Summary","category":"{}","priority":{}}})",
                       id, title, url, category, priority);
}

TEST(LiveArticleFilter, KeepsTheCategoryAndEveryKeyword) {
    const auto article = [](std::string category, std::string title, std::optional<std::string> summary) {
        return Article{"id", std::move(title), "https://x", "Wire", std::nullopt, std::move(summary), std::move(category), 50};
    };
    // Keywords are split at commas, trimmed and compared without regard to case: " Bitcoin ,, ETF
    // " asks for bitcoin and etf, and the empty piece between the commas asks for nothing.
    // Cleaning doesn't join the text around a tag, so "bit<i>coin</i>" isn't found as bitcoin.
    struct Case {
        const char* name;
        Article article;
        const char* category;
        const char* keywords;
        bool passes;
    } const cases[] = {
        {"latest takes any category", article("World", "t", {}), "latest", "", true},
        {"categories compare exactly", article("World", "t", {}), "world", "", false},
        {"one keyword in the title, one in the summary", article("business", "<b>BITCOIN</b> rallies", "spot etf&amp;flows"),
         "latest", " Bitcoin ,, ETF ", true},
        {"every keyword must occur", article("business", "Bitcoin rallies", std::nullopt), "latest", " Bitcoin ,, ETF ", false},
        {"tags are cleaned before matching", article("business", "bit<i>coin</i>", std::nullopt), "latest", "bitcoin", false},
    };
    for (const auto& c : cases) EXPECT_EQ(live_article_passes(c.article, c.category, c.keywords), c.passes) << c.name;
}

// Points the panel at the simulator through environment variables. They belong to the whole
// process, so TearDown removes them before another test can read them.
struct NewsPane : ::testing::Test {
    void SetUp() override {
        // The simulator has to run first, because its addresses go into the variables below. If it
        // doesn't start, gtest skips the test body.
        ASSERT_TRUE(sim.start());
        setenv("ORVANE_REST_URL", sim.base_url().c_str(), 1);
        setenv("ORVANE_NEWS_API_URL", sim.base_url().c_str(), 1);
        setenv("ORVANE_NEWS_WS_URL", (sim.ws_url() + "/ws").c_str(), 1);
        quenril::init_component_library(cx.app());
    }
    void TearDown() override {
        for (const char* name : {"ORVANE_REST_URL", "ORVANE_NEWS_API_URL", "ORVANE_NEWS_WS_URL"}) unsetenv(name);
    }
    // Set the simulator's articles, script or error response before this call, since it waits for
    // the first load to end. A second call replaces the window and the panel.
    void open(float width, float height = 400, std::string category = "latest") {
        window = open_panel_window(cx, width, height, [&](pui::App& app) {
            panel = create_newsfeed_panel(app, "news", category, "", width, height);
            return *panel;
        });
        ASSERT_TRUE(settle(cx, [&] {
            cx.advance_clock(std::chrono::milliseconds(100));
            return !state().loading;
        }));
    }
    // Needs open() first, because it dereferences the optional panel. The result refers to the
    // panel's own state and isn't a copy.
    const NewsfeedPanel& state() { return panel->read(cx.app()); }
    bool shows(std::string_view id) { return orvane::testing::shows(cx, window, id); }

    // Members are destroyed in reverse order, so the panel handle is released while the app
    // context still exists, and the simulator goes last.
    InfoSim sim;
    pui::TestAppContext cx;
    pui::WindowId window{};
    std::optional<pui::Entity<NewsfeedPanel>> panel;
};

TEST_F(NewsPane, ASnapshotKeepsTheFiftyOfHighestPriority) {
    std::vector<std::string> articles;
    // a0 to a39 take the priorities 20 to 59, and a40 to a79 take them again. With flash, 81
    // articles compete for 50 places: flash, the 24 pairs from 59 down to 36, and one of priority
    // 35.
    for (int i = 0; i < 80; ++i) articles.push_back(article_json(fmt::format("a{}", i), 20 + i % 40));  // 20..59 twice
    articles.push_back(article_json("flash", 60));
    sim.set_articles(articles);
    open(500);
    const auto& listed = state().articles;
    ASSERT_EQ(listed.size(), 50u);
    EXPECT_EQ(listed[0].id, "flash");
    EXPECT_EQ(listed[1].id, "a39") << "equal priorities keep the snapshot's order";
    EXPECT_EQ(listed[2].id, "a79");
    EXPECT_FALSE(state().failed);
    // A row's name is "news-" plus the article's id, so the id "flash" gives the row the same name
    // as the badge inside it. Hence the doubled path here and the count of 2 below.
    EXPECT_EQ(cx.text_of(window, "news-flash/news-flash"), "FLASH") << "priority 60";
    EXPECT_EQ(orvane::testing::count_named(cx, window, "news-flash"), 2) << "the row and its badge: priority 59 has none";
}

TEST_F(NewsPane, LiveArticlesJoinTheWireOnce) {
    sim.set_articles({article_json("old", 10)});
    // The script waits for the subscription before it sends, and its last step waits again instead
    // of ending after the second article. Both messages carry the id "new"; the titles tell which
    // one was kept.
    sim.queue_script(
        "/ws", {WsStep::receive(),
                WsStep::send(fmt::format(R"({{"event":"article.created","article":{}}})", article_json("new", 90, "First"))),
                WsStep::send(fmt::format(R"({{"event":"article.created","article":{}}})", article_json("new", 95, "Second"))),
                WsStep::receive()});
    open(500);
    ASSERT_TRUE(settle(cx, [&] {
        cx.advance_clock(std::chrono::milliseconds(100));
        return state().articles.size() == 2 && cx.text_of(window, "news-status") == "LIVE WIRE";
    }));
    EXPECT_EQ(cx.text_of(window, "news-new/news-title"), "First") << "a repeated id is dropped";
    EXPECT_EQ(state().articles[0].id, "new");
    // The category "latest" and an empty filter become empty lists in the subscription.
    EXPECT_EQ(sim.received("/ws").at(0), R"({"action":"subscribe","categories":[],"keywords":[]})");
}

TEST_F(NewsPane, AFullWireTakesOnlyALiveArticleOfHigherPriority) {
    std::vector<std::string> full;
    for (int i = 0; i < 50; ++i) full.push_back(article_json(fmt::format("a{}", i), 70));
    sim.set_articles(full);
    const auto live = [](const std::string& id, int priority) {
        return WsStep::send(fmt::format(R"({{"event":"article.created","article":{}}})", article_json(id, priority)));
    };
    // "equal" is sent before "higher", so once "higher" is listed the other has had its turn, and
    // its absence means it was refused.
    sim.queue_script("/ws", {WsStep::receive(), live("equal", 70), live("higher", 71), WsStep::receive()});
    open(500);
    ASSERT_TRUE(settle(cx, [&] {
        cx.advance_clock(std::chrono::milliseconds(100));
        return state().articles.front().id == "higher";
    }));
    EXPECT_EQ(state().articles.size(), 50u);
    EXPECT_EQ(state().articles.back().id, "a48") << "the last listed article made room";
    EXPECT_FALSE(shows("news-equal"));
}

TEST_F(NewsPane, TheBodyTellsWhyNothingIsListed) {
    // A failed load also ends the loading state, so open() returns as usual and the error text can
    // be read.
    sim.set_response("/api/newsfeed/articles", {.status = 500, .body = "down"});
    open(500);
    EXPECT_EQ(cx.text_of(window, "news-body"), "Unable to load headlines Failed to fetch headlines from news feed");
    EXPECT_TRUE(state().failed);
}

TEST_F(NewsPane, ARowClickOpensItsWebLinkOnly) {
    // Both rows are listed and clicked. The test platform records the URLs it is asked to open, so
    // a javascript: link that got through would be a second entry.
    sim.set_articles({article_json("web", 50, "Web", "business", "https://news.example/web"),
                      article_json("script", 40, "Script", "business", "javascript:alert(1)")});
    open(500);
    cx.simulate_click_on(window, "news-web");
    cx.simulate_click_on(window, "news-script");
    EXPECT_EQ(cx.platform().opened_urls(), (std::vector<std::string>{"https://news.example/web"}));
}

TEST_F(NewsPane, ANarrowHeaderShortensItsControls) {
    sim.set_articles({article_json("a", 50, "Headline", "science-tech")});
    open(330);
    EXPECT_EQ(cx.text_of(window, "news-status"), "");
    EXPECT_EQ(cx.text_of(window, "news-category"), "LAT");
    EXPECT_EQ(cx.text_of(window, "news-refresh"), "↻");
    EXPECT_EQ(cx.text_of(window, "news-a/news-category-chip"), "SCIENCE/TECH");

    // The list is capped at 1100 wide, which leaves (1200 - 1100) / 2 = 50 on the left.
    open(1200);
    const auto column = cx.bounds_of(window, "news-column");
    EXPECT_EQ(column.size.width.value, 1100) << "a wide pane centres the list";
    EXPECT_EQ(column.origin.x.value, 50);
}

// In a dashboard: the panel's filter and category go into the pane's configuration, which
// rebuilds it, and its state reaches the agent's snapshot.
TEST_F(NewsPane, FilterAndCategoryAreStoredInThePaneAndRebuildIt) {
    using namespace grid_test;
    sim.set_articles({article_json("a", 50)});
    // The dashboard starts empty so that the news kind is registered before a pane asks for it.
    GridHost host(std::nullopt);
    quenril::init_component_library(host.cx.app());
    register_newsfeed_pane(pane_module_registry(host.cx.app()));
    register_home_view(host.cx.app(), host.handles.home);
    // The configuration key "priority" holds the panel's category, not an article's priority; the
    // change to "world" below writes the same key.
    host.install(pane("n", "newsfeed", config(R"({"priority":"latest"})")));
    auto& app = host.cx.app();
    // The entity id changes when the pane gets a new panel and stays the same when the panel
    // merely reloads.
    const auto view_of = [&] { return host.handles.renderer.read(app).panel_for("n")->view.entity_id(); };
    const auto first = view_of();

    host.cx.simulate_click_on(host.window, "news-filter");
    host.cx.simulate_input(host.window, " btc, etf ");
    host.cx.simulate_keystrokes(host.window, "enter");
    host.cx.run_until_parked();
    // Relies on the layout being a single pane, since std::get throws when the root is a split.
    const auto stored = [&] {
        return platform::json::to_text(std::get<PaneNode::Pane>(host.model().layout()->node).data.config);
    };
    EXPECT_EQ(stored(), R"({"priority":"latest","filter":"btc, etf"})");
    EXPECT_NE(view_of(), first) << "a new panel for the new filter";
    // Loads of the filtered feed only: the first panel's own load may still arrive, and the
    // old panel's restart may or may not get its request out before the panel is replaced.
    const auto filtered_loads = [&] {
        std::size_t n = 0;
        for (const auto& r : sim.requests("/api/newsfeed/articles")) n += r.query_param("query") == "btc, etf";
        return n;
    };
    EXPECT_TRUE(settle(host.cx, [&] { return filtered_loads() >= 1; }));

    // REFRESH with the same text restarts the feed in the same panel.
    const auto rebuilt = view_of();
    const auto loads = filtered_loads();
    host.cx.simulate_click_on(host.window, "news-refresh");
    host.cx.run_until_parked();
    EXPECT_EQ(view_of(), rebuilt);
    EXPECT_TRUE(settle(host.cx, [&] { return filtered_loads() > loads; }));

    newsfeed_home_view_update(app, "n", "world");
    host.cx.run_until_parked();
    EXPECT_EQ(stored(), R"({"priority":"world","filter":"btc, etf"})");

    // The new category built another panel, whose own load must end before the snapshot can report
    // "loading":false.
    ASSERT_TRUE(settle(host.cx, [&] {
        host.cx.advance_clock(std::chrono::milliseconds(100));
        return !host.handles.renderer.read(app).panel_for("n")->view.downcast<NewsfeedPanel>()->read(app).loading;
    }));
    const auto snapshot = host.handles.renderer.read(app).market_data_snapshot(app);
    // The expected article is parsed and written by the real converters, so a new JSON field needs
    // no change here. It is a business article without the filter's words, yet it is listed under
    // "world": the panel doesn't filter a loaded list again.
    EXPECT_EQ(platform::json::to_text(*snapshot.find("news")),
              fmt::format(R"([{{"pane_id":"n","type":"newsfeed","data":{{"articles":[{}],"loading":false}}}}])",
                          platform::json::to_text(
                              orvane::data::article_to_json(*platform::json::from_text<Article>(article_json("a", 50))))));
}

}  // namespace

namespace {

// The start-up registration serves the four information kinds, and the fear and greed pane
// reports to the agent's snapshot beside the news pane.
TEST_F(NewsPane, InformationKindsServeTheirPanesInADashboard) {
    using namespace grid_test;
    setenv("ORVANE_FNG_URL", (sim.base_url() + "/fng/?limit=1").c_str(), 1);
    setenv("TZ", "UTC", 1);
    // 1714557600 seconds after the epoch is 10:00 UTC on 2024-05-01, as expected below. The value
    // arrives as the text "45" and leaves as the number 45.0.
    sim.set_fear_greed("45", "Neutral", "1714557600");
    GridHost host(std::nullopt);
    quenril::init_component_library(host.cx.app());
    register_pane_kinds(pane_module_registry(host.cx.app()));
    // "time" and "Clock" both lead to a clock panel, as the body names below show.
    host.install(split("s", Axis::Vertical, 0.5f, split("l", Axis::Horizontal, 0.5f, pane("t", "time"), pane("f", "feargreed")),
                       split("r", Axis::Horizontal, 0.5f, pane("m", "marketcap"), pane("c", "Clock"))));
    for (const char* body :
         {"pane-body-t/clock-panel", "pane-body-f/fear-greed-panel", "pane-body-m/market-cap-panel", "pane-body-c/clock-panel"})
        EXPECT_GT(host.cx.bounds_of(host.window, body).size.width.value, 100) << body;  // stops the test when absent
    auto& app = host.cx.app();
    // The entry is dereferenced on the first poll, so it has to be in the snapshot while the value
    // is still loading.
    ASSERT_TRUE(settle(host.cx, [&] {
        return platform::json::to_text(*host.handles.renderer.read(app).market_data_snapshot(app).find("fear_greed"))
                   .find("\"loading\":false") != std::string::npos;
    }));
    const auto snapshot = host.handles.renderer.read(app).market_data_snapshot(app);
    EXPECT_EQ(platform::json::to_text(*snapshot.find("fear_greed")),
              R"([{"pane_id":"f","type":"fear_greed","data":{"value":45.0,"classification":"Neutral",)"
              R"("updated_at":"2024-05-01T10:00:00+00:00","loading":false}}])");
    EXPECT_EQ(platform::json::to_text(*snapshot.find("news")), "[]");
    // TearDown doesn't clear this variable, so the test does it itself.
    unsetenv("ORVANE_FNG_URL");
}

}  // namespace
