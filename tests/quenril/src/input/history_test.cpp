/*
 * Pushes text changes with made-up times and checks how the undo history groups, returns and
 * limits them. A change gets a group number, its version, from the pause since the push before it;
 * undo() takes the newest group off one stack and puts it on the other, and redo() moves it back.
 * The last test applies the returned changes to a rope, which shows that their order is right for
 * replaying.
 */
#include "quenril/src/input/history.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

using namespace std::chrono_literals;
using Clock = History::Clock;

// A fixed starting point. Times are passed in with each push, so the tests need no waiting and
// give the same result on a slow machine.
const Clock::time_point t0{};

// A pure insertion: the old range is empty, and the new one covers the inserted bytes.
Change typed(std::size_t at, std::string_view text) { return Change({at, at}, "", {at, at + text.size()}, text); }

std::vector<std::string> texts(const std::vector<Change>& changes) {
    std::vector<std::string> out;
    for (const auto& c : changes) out.push_back(c.new_text);
    return out;
}

TEST(History, EmptyStacksGiveNothing) {
    History history(t0);
    EXPECT_FALSE(history.undo().has_value());
    EXPECT_FALSE(history.redo().has_value());
    history.push(typed(0, "a"), t0);
    EXPECT_FALSE(history.redo().has_value());
    EXPECT_EQ(history.undos().size(), 1u);
}

TEST(History, GroupsByThePauseSinceThePreviousPush) {
    struct Case {
        const char* name;
        std::vector<Clock::duration> gaps;  // before each push; the first counts from creation
        std::vector<std::uint64_t> versions;
    };
    // A new group starts only when the pause is longer than one second. The pause counts from the
    // previous push and not from the start of the group, so ten pushes 900ms apart stay together
    // although they span nine seconds. In the last case 2s gives 1, 0s keeps 1, 3s gives 2 and 10s
    // gives 3.
    const std::vector<Case> cases = {
        {"exactly one second keeps the group", {0s, 1s}, {0, 0}},
        {"one nanosecond more starts a new one", {0s, 1s + 1ns}, {0, 1}},
        {"steady typing forms one group", std::vector<Clock::duration>(10, 900ms), std::vector<std::uint64_t>(10, 0)},
        {"first change soon after creation is group 0", {500ms}, {0}},
        {"first change long after creation is group 1", {1500ms}, {1}},
        {"each pause adds one", {2s, 0s, 3s, 10s}, {1, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        History history(t0);
        Clock::time_point now = t0;
        for (std::size_t i = 0; i < c.gaps.size(); ++i) {
            now += c.gaps[i];
            history.push(typed(i, "x"), now);
        }
        std::vector<std::uint64_t> versions;
        for (const auto& change : history.undos()) versions.push_back(change.version);
        EXPECT_EQ(versions, c.versions);
        EXPECT_EQ(history.last_changed_at(), now);
    }
}

TEST(History, ClockGoingBackwardsCountsAsNoPause) {
    // The push comes ten seconds before the creation time. The negative pause must not open a
    // group.
    History history(t0 + 10s);
    history.push(typed(0, "a"), t0);
    EXPECT_EQ(history.undos().back().version, 0u);
}

TEST(History, HoldGroupKeepsPushesTogetherAndStillMovesTheClock) {
    History history(t0);
    history.hold_group = true;
    history.push(typed(0, "a"), t0 + 5s);
    history.push(typed(1, "b"), t0 + 50s);
    EXPECT_EQ(history.version(), 0u);
    EXPECT_EQ(history.last_changed_at(), t0 + 50s);
    history.hold_group = false;
    // Only 500ms after the last held push. Had the held pushes not moved the clock, the pause
    // would count from creation and start a new group.
    history.push(typed(2, "c"), t0 + 50s + 500ms);
    EXPECT_EQ(history.undos().back().version, 0u) << "measured from the last held push";
}

TEST(History, UndoAndRedoMoveWholeGroupsInReplayOrder) {
    History history(t0);
    history.push(typed(0, "a"), t0 + 2s);  // group 1
    history.push(typed(1, "b"), t0 + 2500ms);
    history.push(typed(2, "c"), t0 + 3s);
    history.push(typed(3, "d"), t0 + 9s);  // group 2

    // undo() returns a group newest first and redo() returns it oldest first, the orders in which
    // the changes have to be replayed. On the redo stack the last element is the next to go, so
    // after two undos "a" is at the end.
    EXPECT_EQ(texts(*history.undo()), std::vector<std::string>({"d"}));
    EXPECT_EQ(texts(*history.undo()), std::vector<std::string>({"c", "b", "a"}));
    EXPECT_TRUE(history.undos().empty());
    EXPECT_EQ(texts(history.redos()), std::vector<std::string>({"d", "c", "b", "a"}));

    EXPECT_EQ(texts(*history.redo()), std::vector<std::string>({"a", "b", "c"}));
    EXPECT_EQ(texts(history.undos()), std::vector<std::string>({"a", "b", "c"}));
    EXPECT_EQ(texts(*history.redo()), std::vector<std::string>({"d"}));
    EXPECT_EQ(texts(history.undos()), std::vector<std::string>({"a", "b", "c", "d"})) << "as before the undos";
    EXPECT_TRUE(history.redos().empty());
}

TEST(History, PushAfterUndoKeepsTheRedoStack) {
    History history(t0);
    history.push(typed(0, "a"), t0);
    history.undo();
    // A new change does not clear what was undone: "a" can still be redone after "z" was typed.
    history.push(typed(0, "z"), t0 + 5s);
    EXPECT_EQ(texts(history.redos()), std::vector<std::string>({"a"}));
    EXPECT_EQ(texts(*history.redo()), std::vector<std::string>({"a"}));
}

TEST(History, KeepsAtMostMaxUndos) {
    History history(t0);
    // All pushes share one time and so one group. The limit counts single changes, so it can cut
    // off the beginning of a group.
    for (std::size_t i = 0; i < 1000; ++i) history.push(typed(i, "x"), t0);
    EXPECT_EQ(history.undos().size(), 1000u);
    history.push(typed(1000, "y"), t0);
    ASSERT_EQ(history.undos().size(), 1000u);
    EXPECT_EQ(history.undos().front().old_range.start, 1u) << "the oldest change was dropped";
    EXPECT_EQ(history.undos().back().new_text, "y");
}

// The input's side, reduced to the rope: replaying what undo and redo return, in their order,
// must walk the text back and forth exactly.
TEST(History, ReplayingGroupsRestoresTheText) {
    History history(t0);
    Rope text("hello");
    const auto edit = [&](std::size_t start, std::size_t end, std::string_view new_text, Clock::time_point at) {
        // Has to be read before the replacement below, which removes it from the rope.
        const std::string old_text = text.substr(start, end);
        RopeExt::replace_range(text, start, end, new_text);
        history.push(Change({start, end}, old_text, {start, start + new_text.size()}, new_text), at);
    };
    edit(5, 5, " world", t0);
    edit(0, 1, "J", t0 + 100ms);
    edit(6, 11, "", t0 + 200ms);      // "Jello "
    edit(6, 6, "there", t0 + 5s);     // a new group
    ASSERT_EQ(text.to_string(), "Jello there");

    const auto undo = [&] {
        history.ignore = true;
        const auto group = history.undo();
        // Each range describes the text right after its own change, so the newest has to be
        // reversed first. From "Jello ", putting back "world" gives "Jello world", then "h" gives
        // "hello world", and removing 5..11 leaves "hello".
        for (const auto& c : *group) RopeExt::replace_range(text, c.new_range.start, c.new_range.end, c.old_text);
        history.ignore = false;
    };
    const auto redo = [&] {
        history.ignore = true;
        const auto group = history.redo();
        // Forwards, the old range and the new text are used, oldest change first, so that each
        // range again meets the text it was recorded against.
        for (const auto& c : *group) RopeExt::replace_range(text, c.old_range.start, c.old_range.end, c.new_text);
        history.ignore = false;
    };
    undo();
    EXPECT_EQ(text.to_string(), "Jello ");
    undo();
    EXPECT_EQ(text.to_string(), "hello");
    redo();
    EXPECT_EQ(text.to_string(), "Jello ");
    redo();
    EXPECT_EQ(text.to_string(), "Jello there");
}

}  // namespace
}  // namespace quenril
