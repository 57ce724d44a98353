/*
 * Runs the news feed task against a local double that serves both the article request and the
 * WebSocket, and checks the updates a pane would receive. The fixture points the environment at
 * the double, start() spawns the task with the sending end of a channel, and next() takes updates
 * from the receiving end one at a time. The order of updates is part of the contract: a snapshot
 * or an unavailable notice first, then connection changes and live articles. The double also
 * records what it was sent, so requests and subscriptions are checked too.
 */
#include "platform/runtime/runtime.hpp"
#include "src/data/newsfeed.hpp"
#include "tools/info-sim/info_sim.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace orvane::data;
using orvane::tools::InfoSim;
using orvane::tools::WsStep;
namespace rt = platform::runtime;

// The markup in the title is deliberate input: the live article is expected to carry it through
// unstripped.
const std::string kArticle =
    R"({"id":"n1","title":"<b>BTC</b> up","url":"https://x/1","source":"Wire","category":"btc","priority":2})";

// A news pane's end of the channel, with the task started against the double.
class NewsStream : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.start());
        // The environment belongs to the whole process, so it must be set before start() spawns
        // the task and is cleared again in TearDown. The double must already be running, as its
        // addresses are read here.
        setenv("ORVANE_NEWS_API_URL", sim_.base_url().c_str(), 1);
        setenv("ORVANE_NEWS_WS_URL", (sim_.ws_url() + "/ws").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ORVANE_NEWS_API_URL");
        unsetenv("ORVANE_NEWS_WS_URL");
    }

    void start(std::string category, std::string query) {
        // The sender moves into the task, so the pane side holds only the receiver. Calling
        // start() again replaces the receiver and destroys the earlier one, which cuts off the
        // earlier task's deliveries.
        auto [tx, rx] = rt::mpsc::channel<NewsfeedUpdate>(kNewsfeedChannelCapacity);
        rx_.emplace(std::move(rx));
        task_ = runtime_.spawn([tx = std::move(tx), category = std::move(category), query = std::move(query)] {
            return fetch_newsfeed(category, query, tx, NewsfeedOptions{.reconnect_delay = std::chrono::milliseconds(50)});
        });
    }

    // The next update, waiting up to ten seconds.
    std::optional<NewsfeedUpdate> next() {
        std::optional<NewsfeedUpdate> got;
        // The test body is outside the runtime, so it polls with try_recv instead of awaiting. A
        // timeout leaves the result empty, which is why callers assert on it before use.
        InfoSim::wait_until([&] {
            auto taken = rx_->try_recv();
            if (taken) got = std::move(*taken);
            return got.has_value();
        });
        return got;
    }

    // Members are destroyed in reverse order: the handle and receiver go first, then the runtime,
    // and the double last, so it outlives whatever still talks to it.
    InfoSim sim_;
    rt::Runtime runtime_;
    std::optional<rt::mpsc::Receiver<NewsfeedUpdate>> rx_;
    rt::JoinHandle<void> task_;
};

TEST_F(NewsStream, SnapshotThenLiveArticlesAcrossReconnects) {
    sim_.set_articles({kArticle, kArticle});
    // Only the JSON ping is answered; the bare "ping" text gets no reply, and an article.created
    // event without an article yields no update. The drop ends the first connection, and the
    // second script serves the reconnect.
    sim_.queue_script("/ws", {WsStep::receive(), WsStep::send(R"({"event":"ping"})"), WsStep::receive(), WsStep::send("ping"),
                              WsStep::send(R"({"event":"article.created"})"),
                              WsStep::send(R"({"event":"article.created","article":)" + kArticle + "}"), WsStep::drop()});
    sim_.queue_script("/ws", {WsStep::receive()});
    // For the subscription the query is cut at commas, trimmed and freed of blanks, giving btc and
    // eth. The article request below carries it untouched.
    start("BTC News", " btc, ,eth ,,");

    auto snapshot = next();
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(std::holds_alternative<NewsfeedUpdate::Snapshot>(snapshot->value));
    EXPECT_EQ(std::get<NewsfeedUpdate::Snapshot>(snapshot->value).articles.size(), 2u);  // duplicates kept

    const auto expect_connection = [&](bool connected) {
        auto update = next();
        ASSERT_TRUE(update);
        const auto* c = std::get_if<NewsfeedUpdate::Connection>(&update->value);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->connected, connected);
    };
    expect_connection(true);
    auto live = next();
    ASSERT_TRUE(live);
    ASSERT_TRUE(std::holds_alternative<NewsfeedUpdate::ArticleCreated>(live->value));
    EXPECT_EQ(std::get<NewsfeedUpdate::ArticleCreated>(live->value).article.title, "<b>BTC</b> up");
    expect_connection(false);
    expect_connection(true);

    // The pane can hear of the new connection before the double has received its subscription, so
    // the third message is waited for before the exact list is compared.
    ASSERT_TRUE(InfoSim::wait_until([&] { return sim_.received("/ws").size() == 3; }));
    const auto subscribe = R"({"action":"subscribe","categories":["BTC News"],"keywords":["btc","eth"]})";
    EXPECT_EQ(sim_.received("/ws"), (std::vector<std::string>{subscribe, R"({"action":"pong"})", subscribe}));

    const auto request = sim_.requests("/api/newsfeed/articles").at(0);
    EXPECT_EQ(request.header("X-API-Key"), "plumed");
    EXPECT_EQ(request.header("User-Agent"), "Orvane Native");
    EXPECT_EQ(request.query_param("limit"), "50");
    EXPECT_EQ(request.query_param("category"), "BTC News");
    EXPECT_EQ(request.query_param("query"), " btc, ,eth ,,");

    // Once the pane lets go, the task ends at its next delivery: the end of its connection.
    rx_.reset();
    sim_.stop();
    EXPECT_TRUE(InfoSim::wait_until([&] { return task_.is_finished(); }));
}

TEST_F(NewsStream, UnreadableAnswerIsUnavailableAndTheStreamStillRuns) {
    // One article without a required field makes the whole answer unavailable; it is not skipped.
    // The stream opens regardless.
    sim_.set_articles({R"({"id":"1","title":"T","url":"u","source":"s","category":"c"})"});  // no priority
    start("latest", "");
    auto first = next();
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::holds_alternative<NewsfeedUpdate::Unavailable>(first->value));
    auto opened = next();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(std::holds_alternative<NewsfeedUpdate::Connection>(opened->value));
    const auto request = sim_.requests("/api/newsfeed/articles").at(0);
    // "latest" stands for no filter and is left out of the request, as is a blank query.
    EXPECT_FALSE(request.query_param("category"));
    EXPECT_FALSE(request.query_param("query"));

    sim_.set_response("/api/newsfeed/articles", {.status = 503, .body = "busy"});
    start("latest", "");
    auto refused = next();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(std::holds_alternative<NewsfeedUpdate::Unavailable>(refused->value));
}

TEST_F(NewsStream, NoAddressEndsTheTask) {
    unsetenv("ORVANE_NEWS_API_URL");
    unsetenv("ORVANE_REST_URL");
    unsetenv("ORVANE_API_URL");
    // With the address variables gone, this points the settings lookup at a folder that does not
    // exist, so no address can come from there either.
    setenv("APPDATA", "/nonexistent-orvane-test", 1);
    start("latest", "");
    auto only = next();
    ASSERT_TRUE(only);
    EXPECT_TRUE(std::holds_alternative<NewsfeedUpdate::Unavailable>(only->value));
    EXPECT_TRUE(InfoSim::wait_until([&] { return task_.is_finished(); }));
    // SetUp left the WebSocket address in place, so zero connections shows that the task ended
    // before trying the stream. Checking after it has finished makes the count final.
    EXPECT_EQ(sim_.connections("/ws"), 0);
}

TEST_F(NewsStream, KeyIsNotSentOverPlainHttpToARemoteHost) {
    // The .invalid top-level name is reserved and never resolves in public DNS, so the test cannot
    // reach a real host.
    setenv("ORVANE_NEWS_API_URL", "http://news.invalid", 1);
    unsetenv("ORVANE_NEWS_WS_URL");
    unsetenv("ORVANE_REST_URL");
    unsetenv("ORVANE_API_URL");
    setenv("APPDATA", "/nonexistent-orvane-test", 1);
    start("latest", "");
    auto only = next();
    ASSERT_TRUE(only);
    EXPECT_TRUE(std::holds_alternative<NewsfeedUpdate::Unavailable>(only->value));
}

}  // namespace
