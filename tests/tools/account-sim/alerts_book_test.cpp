/*
 * Feeds prices to an AlertsBook and checks which rules fire, what is logged and what state the
 * rules are left in. Rules enter through add_alert or a POST to answer, on_price evaluates them
 * and returns the ids of the new logs, and logs_of and alerts_of show the result for one user. The
 * book remembers earlier prices and firings, so the order of on_price calls matters and each test
 * starts with a new book.
 */
#include "tools/account-sim/alerts_book.hpp"

#include "platform/json/json.hpp"
#include "platform/time/time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using orvane::data::Alert;
using orvane::data::AlertRuleRequest;
using orvane::tools::AlertsBook;

constexpr std::int64_t kNow = 1'766'300'000'000;  // 2025-12-21T06:53:20Z

// An enabled BTC/USDT rule on binance, the market that firings feeds. Tests set the original
// condition or an expiry themselves.
Alert rule(std::string condition, std::optional<std::string> mode, double target = 100) {
    Alert a;
    a.exchange = "binance";
    a.symbol = "BTC/USDT";
    a.condition = std::move(condition);
    a.price = target;
    a.enabled = true;
    a.triggerMode = std::move(mode);
    return a;
}

// The indices of the prices at which the rule fired.
std::vector<int> firings(AlertsBook& book, const std::vector<double>& prices) {
    std::vector<int> fired;
    for (int i = 0; i < static_cast<int>(prices.size()); ++i) {
        // Each price comes one millisecond after the one before. The book keeps its state between
        // calls, so a second call carries on from where the first ended.
        if (!book.on_price("binance", "BTC/USDT", prices[static_cast<std::size_t>(i)], kNow + i).empty()) fired.push_back(i);
    }
    return fired;
}

// The original condition, when present and not empty, is the one evaluated in place of condition.
struct Case {
    const char* condition;
    std::optional<std::string> original;
    std::optional<std::string> mode;
    std::vector<double> prices;  // against a target of 100
    std::vector<int> fired;
};

// In the first row 99 to 101 crosses at index 1, and 99 to 100 at index 3 because reaching the
// target counts; 100 to 100.5 does not, as the price was no longer below. In the first
// greater_than row 101 fires at once, 102 is still beyond, 100 brings the price back and 101 fires
// again at index 3.
TEST(AlertsBookEvaluation, ConditionsAndTriggerModesAgainstAPriceSequence) {
    const std::optional<std::string> once = "once", every = "every_time", none;
    const std::vector<Case> cases = {
        // Crossings need a previous price on the other side; reaching the target counts.
        {"crossing_up", none, every, {99, 101, 99, 100, 100.5}, {1, 3}},
        {"crossing_up", none, every, {101, 102, 99}, {}},
        {"crossing_down", none, every, {101, 99, 101, 100}, {1, 3}},
        {"crossing", none, every, {99, 101, 102, 98, 98, 100}, {1, 3, 5}},
        {"crossing", none, once, {99, 101, 98}, {1}},
        // A level fires when the price gets beyond the target, the first price included, and
        // again only after it came back.
        {"greater_than", none, every, {101, 102, 100, 101}, {0, 3}},
        {"above", none, once, {99, 101, 99, 101}, {1}},
        {"less_than", none, every, {99, 98, 100, 99}, {0, 3}},
        {"below", none, every, {101, 100, 99}, {2}},
        // No trigger mode, or another spelling of it, fires once.
        {"greater_than", none, none, {101, 99, 101}, {0}},
        {"greater_than", none, std::string("Every_time"), {101, 99, 101}, {0}},
        // The trader's own choice of condition counts.
        {"crossing", std::string("crossing_down"), every, {99, 101, 99}, {2}},
        {"crossing", std::string(""), every, {99, 101, 99}, {1, 2}},
        // Words outside the vocabulary fire nothing.
        {"Above", none, every, {99, 101}, {}},
        {"", none, every, {99, 101, 99}, {}},
    };
    for (const Case& c : cases) {
        // A new book for each case, or the last price of one would count as the previous price of
        // the next.
        AlertsBook book;
        Alert a = rule(c.condition, c.mode);
        a.originalCondition = c.original;
        book.add_alert("user-1", a);
        EXPECT_EQ(firings(book, c.prices), c.fired)
            << c.condition << " / " << c.original.value_or("-") << " / " << c.mode.value_or("-");
    }
}

// Both rules fire on the same price: going from 99 to 101 crosses 100 and is also above 100.5.
// on_price returns the ids in the order the rules were added, while logs_of turns that round, so
// first[1] is logs[0].
TEST(AlertsBookEvaluation, AFiringIsLoggedNewestFirstAndStampsTheRule) {
    AlertsBook book;
    Alert repeat = rule("crossing_up", "every_time");
    repeat.originalCondition = "crossing_up";
    const std::string repeat_id = book.add_alert("user-1", repeat);
    const std::string once_id = book.add_alert("user-1", rule("above", "once", 100.5));

    // Fires nothing, but gives crossing_up the previous price it needs.
    book.on_price("binance", "BTC/USDT", 99, kNow);
    const auto first = book.on_price("binance", "BTC/USDT", 101, kNow + 1000);
    ASSERT_EQ(first.size(), 2u);

    const auto logs = book.logs_of("user-1");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].id, first[1]) << "newest first";
    const auto& log = logs[1];
    EXPECT_EQ(log.id, first[0]);
    EXPECT_EQ(log.alertId, repeat_id);
    EXPECT_EQ(log.exchange, "binance");
    EXPECT_EQ(log.symbol, "BTC/USDT");
    EXPECT_EQ(log.condition, "crossing_up");
    EXPECT_EQ(log.originalCondition, "crossing_up");
    // The log holds the target of 100, not the 101 that set the rule off.
    EXPECT_EQ(log.price, 100) << "the rule's target";
    EXPECT_EQ(platform::time::parse_rfc3339(log.triggered_at), kNow + 1000);
    EXPECT_NE(log.id, logs[0].id);

    const auto alerts = book.alerts_of("user-1");
    EXPECT_TRUE(alerts[0].enabled) << "a repeating rule stays live";
    EXPECT_EQ(alerts[0].triggered_at, log.triggered_at);
    EXPECT_FALSE(alerts[1].enabled) << "a rule that fires once is paused";
    EXPECT_EQ(alerts[1].id, once_id);
    EXPECT_TRUE(alerts[1].triggered_at);

    // The log is what the terminal reads.
    platform::net::ServerRequest get;
    get.method = "GET";
    get.path = get.target = "/api/alerts/logs";
    auto answer = book.answer(get, "user-1");
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find(first[0]), std::string::npos);
}

// A rule that fires every time near a wandering price keeps only the newest logs, which every
// sync of the terminal is sent whole.
TEST(AlertsBookEvaluation, ARepeatingRuleKeepsOnlyTheNewestLogs) {
    // Prices alternate between 101 and 99, so each one after the first crosses the target of 100.
    // If three logs were kept, i would run from 0 to 4: five prices, four firings, and the oldest
    // log dropped.
    AlertsBook book;
    book.add_alert("user-1", rule("crossing", "every_time"));
    std::string newest;
    // The first price fires no crossing: one firing more than are kept.
    for (std::size_t i = 0; i <= AlertsBook::kKeptLogs + 1; ++i) {
        const auto fired = book.on_price("binance", "BTC/USDT", i % 2 ? 99 : 101, kNow + static_cast<std::int64_t>(i));
        // The book holds a single rule, so a price adds at most one log and back is the latest.
        if (!fired.empty()) newest = fired.back();
    }
    const auto logs = book.logs_of("user-1");
    ASSERT_EQ(logs.size(), AlertsBook::kKeptLogs);
    EXPECT_EQ(logs.front().id, newest);
}

// Six rules that differ in one respect each meet a price of 101, above their target. The expired,
// the paused and the bybit rule stay silent, and an expiry that cannot be parsed counts as none.
TEST(AlertsBookEvaluation, OnlyLiveRulesOfTheMarketFire) {
    AlertsBook book;
    Alert past = rule("greater_than", "every_time");
    past.expiration = platform::time::format_rfc3339(kNow - 1);
    Alert later = rule("greater_than", "every_time");
    later.expiration = platform::time::format_rfc3339(kNow + 60'000);
    Alert unreadable = rule("greater_than", "every_time");
    unreadable.expiration = "next week";
    Alert paused = rule("greater_than", "every_time");
    paused.enabled = false;
    Alert elsewhere = rule("greater_than", "every_time");
    elsewhere.exchange = "bybit";
    Alert other_user = rule("greater_than", "every_time");

    book.add_alert("user-1", past);
    const std::string later_id = book.add_alert("user-1", later);
    const std::string unreadable_id = book.add_alert("user-1", unreadable);
    book.add_alert("user-1", paused);
    book.add_alert("user-1", elsewhere);
    const std::string other_id = book.add_alert("user-2", other_user);

    book.on_price("binance", "BTC/USDT", 101, kNow);
    // The same price on another symbol must fire nothing.
    book.on_price("binance", "ETH/USDT", 101, kNow);
    std::vector<std::string> fired;
    for (const auto& log : book.logs_of("user-1")) fired.push_back(*log.alertId);
    // Newest first again: the unreadable rule was added after the later one, so its log leads.
    EXPECT_EQ(fired, (std::vector<std::string>{unreadable_id, later_id}));
    ASSERT_EQ(book.logs_of("user-2").size(), 1u);
    EXPECT_EQ(book.logs_of("user-2")[0].alertId, other_id);

    // Each market is listed once although several rules and two users share binance. The bybit
    // rule is enabled, so its market is watched even with no price seen.
    EXPECT_EQ(book.watched_markets(), (std::vector<AlertsBook::Market>{{"binance", "BTC/USDT"}, {"bybit", "BTC/USDT"}}))
        << "paused rules are not watched";
}

// The listener is called when a request creates or changes a rule. The firing in between pauses
// the rule without a call, so the count goes from 1 straight to 2.
TEST(AlertsBookEvaluation, ResumingAFiredRuleArmsItAgainFromTheNextPrice) {
    AlertsBook book;
    int listened = 0;
    book.set_rules_listener([&] { ++listened; });

    platform::net::ServerRequest create;
    create.method = "POST";
    create.path = create.target = "/api/alerts";
    AlertRuleRequest request = AlertRuleRequest::from_alert(rule("crossing_up", "once"));
    create.body = platform::json::to_text(request);
    ASSERT_TRUE(book.answer(create, "user-1"));
    EXPECT_EQ(listened, 1);
    const std::string id = book.alerts_of("user-1").at(0).id;

    // Only the first crossing fires. The rule is paused by then, so the second rise to 101 at
    // index 3 does nothing.
    EXPECT_EQ(firings(book, {99, 101, 99, 101}), (std::vector<int>{1}));
    EXPECT_FALSE(book.alerts_of("user-1")[0].enabled);

    // The terminal resumes it while the price is above: no crossing until it has seen one.
    platform::net::ServerRequest resume;
    resume.method = "PATCH";
    resume.path = resume.target = "/api/alerts/" + id;
    // The request built for the creation is sent again, so the rule keeps its condition, target
    // and mode.
    request.enabled = true;
    resume.body = platform::json::to_text(request);
    ASSERT_TRUE(book.answer(resume, "user-1"));
    EXPECT_EQ(listened, 2);
    // 101 is no crossing, 99 puts the price below the target, and 100 reaches it at index 2.
    EXPECT_EQ(firings(book, {101, 99, 100}), (std::vector<int>{2}));
    // Resuming keeps the log of the earlier firing.
    EXPECT_EQ(book.logs_of("user-1").size(), 2u);
}

}  // namespace
