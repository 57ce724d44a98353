/*
 * Feeds alert-log lists, newest entry first, to an AlertTriggers and checks which entries count as
 * new, which ask for a sound and which wait in the announce queue. The fixture keeps one trigger
 * state, the current rules and a record of sound requests, so each detect call is judged against
 * the list given before it. Its tests therefore hand over a starting list and then look at what a
 * later one changes. The last test covers SharedAlerts, whose version number moves when a
 * published list differs from the one held.
 */
#include "src/data/alerts/alert_triggers.hpp"
#include "src/data/alerts/shared_alerts.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane::data {
namespace {

// An entry without an alert_id belongs to no rule. `original` matters because it can give a plain
// "crossing" a direction, as "crossing_down" does below.
AlertLog entry(std::string id, std::optional<std::string> alert_id = std::nullopt, std::string condition = "crossing",
               std::optional<std::string> original = std::nullopt) {
    AlertLog log;
    log.id = std::move(id);
    log.alertId = std::move(alert_id);
    log.exchange = "binance";
    log.symbol = "BTC/USDT";
    log.condition = std::move(condition);
    log.originalCondition = std::move(original);
    log.price = 65000;
    log.triggered_at = "2026-01-01T00:00:00Z";
    return log;
}

// Both switches are optional, so a test can tell a rule that leaves one unset from a rule that
// turns it off.
Alert rule(std::string id, std::optional<bool> play_sound, std::optional<bool> show_toast) {
    Alert a;
    a.id = std::move(id);
    a.exchange = "binance";
    a.symbol = "BTC/USDT";
    a.price = 65000;
    a.playSound = play_sound;
    a.showToast = show_toast;
    return a;
}

std::vector<std::string> ids(const std::vector<AlertLog>& logs) {
    std::vector<std::string> out;
    for (const auto& l : logs) out.push_back(l.id);
    return out;
}

struct TriggersFixture : ::testing::Test {
    AlertTriggers triggers;
    std::vector<SoundKind> sounds;
    SoundRequest sound = [this](SoundKind k) { sounds.push_back(k); };
    std::vector<Alert> alerts;

    // Passes the current `alerts` and `sound`, so a test may replace either one between two calls.
    void detect(std::vector<AlertLog> logs) { triggers.detect_new_triggers(std::move(logs), alerts, sound); }
};

TEST_F(TriggersFixture, FirstListIsTheBaselineAndRepeatsAnnounceNothing) {
    alerts = {rule("r", true, true)};
    detect({entry("5", "r"), entry("4", "r"), entry("3", "r"), entry("2", "r"), entry("1", "r")});
    EXPECT_EQ(triggers.history.size(), 5u);
    EXPECT_EQ(triggers.last_seen_log_id, "5");
    EXPECT_TRUE(triggers.announce_queue.empty());
    detect({entry("5", "r"), entry("4", "r")});
    EXPECT_TRUE(triggers.announce_queue.empty());
    EXPECT_TRUE(sounds.empty());
    // The history is the latest list and not a merge of both, so it shrinks from five entries to
    // two.
    EXPECT_EQ(triggers.history.size(), 2u);
}

TEST_F(TriggersFixture, NewEntriesAskForSoundAndQueueNewestFirst) {
    alerts = {rule("up", true, true), rule("down", true, true), rule("quiet", std::nullopt, true),
              rule("silent-toast", true, false)};
    detect({entry("1")});
    // Entry "1" is the last one seen, so the six before it are new. Each of them differs in rule,
    // switches or condition.
    detect({entry("7", "up"), entry("6", "down", "crossing", "crossing_down"), entry("5", "quiet"),
            entry("4", "silent-toast", "below"), entry("3", "gone"), entry("2"), entry("1")});
    // Entry 7 ticks up, 6 ticks down through its original condition, and 4 ticks down because it
    // is "below". Entry 5 has no sound setting, 3 names a rule that is not in the list and 2 has
    // no rule, so these three stay silent.
    EXPECT_EQ(sounds, (std::vector<SoundKind>{SoundKind::RisingTick, SoundKind::FallingTick, SoundKind::FallingTick}));
    // Only 4 is left out, since its rule has toasts off. Entries 3 and 2 are queued although no
    // rule is found for them.
    EXPECT_EQ(ids(triggers.announce_queue), (std::vector<std::string>{"7", "6", "5", "3", "2"}));
    EXPECT_EQ(triggers.last_seen_log_id, "7");

    const auto first = triggers.take_announcements();
    // One call hands out at most three entries, so the five queued here leave as three, then two,
    // then none.
    EXPECT_EQ(ids(first), (std::vector<std::string>{"7", "6", "5"}));
    EXPECT_EQ(trigger_message(first[0]), "BTC/USDT ⇄ 65,000");
    EXPECT_EQ(trigger_notification_kind(first[0]), 1);
    EXPECT_EQ(trigger_message(first[1]), "BTC/USDT ↘ 65,000");
    EXPECT_EQ(trigger_notification_kind(first[1]), 2);
    EXPECT_EQ(ids(triggers.take_announcements()), (std::vector<std::string>{"3", "2"}));
    EXPECT_TRUE(triggers.take_announcements().empty());
}

TEST_F(TriggersFixture, TwoFiringsAtOnceAreHeardAsOneTick) {
    std::atomic<bool> enabled{true};
    // The clock stands still, so both requests fall on the same instant. Without the player's
    // thread the accepted request stays pending and can be inspected.
    const TerminalAudio::Instant now{};
    TerminalAudio player({.now = [now] { return now; }, .sounds_enabled = &enabled, .start_thread = false});
    sound = [&](SoundKind kind) { player.request_sound(kind); };
    alerts = {rule("down", true, true), rule("up", true, true)};
    detect({entry("1")});
    detect({entry("3", "down", "below"), entry("2", "up", "above"), entry("1")});
    ASSERT_TRUE(player.pending());
    EXPECT_EQ(player.pending()->kind, SoundKind::FallingTick);  // the newest; the second is refused
    // Refusing the second sound does not touch the queue: both entries are still announced.
    EXPECT_EQ(triggers.announce_queue.size(), 2u);
}

TEST_F(TriggersFixture, QueueKeepsTwentyAfterABurst) {
    alerts = {rule("r", true, true)};
    detect({entry("0", "r")});
    std::vector<AlertLog> burst;
    // Builds the list newest first, 25 down to 1. The known entry "0" then goes last and marks
    // where the new ones end.
    for (int i = 25; i >= 1; --i) burst.push_back(entry(std::to_string(i), "r"));
    burst.push_back(entry("0", "r"));
    detect(burst);
    // The limit of twenty holds for the queue only; each of the 25 firings still asks for its
    // sound.
    EXPECT_EQ(sounds.size(), 25u);
    ASSERT_EQ(triggers.announce_queue.size(), 20u);
    EXPECT_EQ(triggers.announce_queue.front().id, "20");  // the five queued first are gone
    EXPECT_EQ(triggers.announce_queue.back().id, "1");
    int renders = 0;
    while (!triggers.take_announcements().empty()) ++renders;
    // Twenty entries at three a call make six full calls and a seventh with two.
    EXPECT_EQ(renders, 7);
}

TEST_F(TriggersFixture, LostHistoryStartsANewBaseline) {
    detect({entry("2"), entry("1")});
    // Nothing in this list marks where the new entries would end, so both count as already known
    // and "9" becomes the new mark.
    detect({entry("9"), entry("8")});  // "2" no longer listed
    EXPECT_TRUE(triggers.announce_queue.empty());
    EXPECT_EQ(triggers.last_seen_log_id, "9");
}

// A known empty history is no baseline to wait for: the firings that follow it are new, so the
// first alert a new account sees fire, and the first after a cleared history, are announced.
TEST_F(TriggersFixture, FiringsAfterAnEmptyHistoryAreNew) {
    alerts = {rule("r", true, true)};
    detect({});
    detect({entry("1", "r", "below")});
    EXPECT_EQ(ids(triggers.announce_queue), (std::vector<std::string>{"1"}));
    EXPECT_EQ(sounds, (std::vector<SoundKind>{SoundKind::FallingTick}));
    EXPECT_EQ(triggers.last_seen_log_id, "1");

    detect({entry("3", "r"), entry("2", "r"), entry("1", "r")});
    // An empty list also drops the last seen id, so the next firing is not compared with "3".
    detect({});  // emptied in the service
    EXPECT_FALSE(triggers.last_seen_log_id);
    EXPECT_TRUE(triggers.history.empty());
    // The queue holds 3, 2 and 1 at this point, so a single call empties it and the next check
    // sees "4" alone.
    triggers.take_announcements();
    detect({entry("4", "r")});
    EXPECT_EQ(ids(triggers.announce_queue), (std::vector<std::string>{"4"}));

    triggers.take_announcements();
    // Works like receiving an empty list: both entries of the next list are announced, with no
    // baseline in between.
    triggers.history_cleared();
    detect({entry("6", "r"), entry("5", "r")});
    EXPECT_EQ(ids(triggers.announce_queue), (std::vector<std::string>{"6", "5"}));
    EXPECT_EQ(triggers.last_seen_log_id, "6");

    // A sign-out forgets the account: its next list is a baseline again.
    triggers.reset();
    detect({entry("7", "r")});
    EXPECT_TRUE(triggers.announce_queue.empty());
}

TEST(SharedAlerts, VersionMovesOnlyOnRealChanges) {
    SharedAlerts shared;
    std::vector<Alert> list = {rule("a", true, true), rule("b", std::nullopt, false)};
    shared.publish(list);
    EXPECT_EQ(shared.version(), 1u);
    // A separate vector with the same contents, so the comparison goes by value and not by
    // identity.
    shared.publish(std::vector<Alert>(list));  // equal in every field
    EXPECT_EQ(shared.version(), 1u);
    list[1].enabled = true;
    shared.publish(list);
    EXPECT_EQ(shared.version(), 2u);
    list[0].price = std::nan("");
    shared.publish(list);
    // The price differs from itself, so both publishes count and the version goes from 2 to 4.
    shared.publish(list);  // NaN never compares equal
    EXPECT_EQ(shared.version(), 4u);
    {
        // Reads the list and its version under one lock, so the two belong together. The block
        // ends the lock before clear() changes the list.
        auto lock = shared.lock();
        EXPECT_EQ(lock.alerts().size(), 2u);
        EXPECT_EQ(lock.version(), 4u);
    }
    shared.clear();
    // Clearing a list that is already empty is no change, so the two calls raise the version once,
    // from 4 to 5.
    shared.clear();
    EXPECT_EQ(shared.version(), 5u);
    EXPECT_TRUE(shared.alerts().empty());
}

}  // namespace
}  // namespace orvane::data
