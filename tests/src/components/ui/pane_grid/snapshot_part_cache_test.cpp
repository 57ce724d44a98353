/*
 * Runs one cache through a sequence of marks and record windows, so each step starts from what the
 * previous one left behind. For every step it counts the calls to the turning callback and
 * compares the returned list with one built afresh by the helper. A new mark may reuse entries
 * whose records line up with the previous window; an unchanged mark returns the held list
 * untouched.
 */
#include <gtest/gtest.h>

#include "src/components/ui/pane_grid/snapshot_part_cache.hpp"

#include <string>
#include <vector>

namespace {

namespace json = platform::json;
using orvane::ui::SnapshotListCache;

// Records are (id, price); the list turns each into "id:price" and counts what it turned.
struct Record {
    int id;
    int price;
    bool operator==(const Record&) const = default;
};

json::Value whole(const std::vector<Record>& records) {
    json::Array out;
    for (const Record& r : records) out.push_back(json::Value(std::to_string(r.id) + ":" + std::to_string(r.price)));
    return json::Value(std::move(out));
}

TEST(SnapshotListCache, AMovedMarkTurnsOnlyTheRecordsTheLastListDidNotHold) {
    struct Step {
        const char* name;
        int mark;
        std::vector<Record> records;
        int turned;
    };
    const Step steps[] = {
        {"the first list turns every record", 1, {{1, 10}, {2, 20}, {3, 30}}, 3},
        {"the same mark keeps the list, whatever is passed", 1, {}, 0},
        {"the newest record changed", 2, {{1, 10}, {2, 20}, {3, 31}}, 1},
        {"the window moved on by one", 3, {{2, 20}, {3, 31}, {4, 40}}, 1},
        {"by two with its first record changed: nothing lines up", 4, {{4, 41}, {5, 50}, {6, 60}}, 3},
        {"moved on by two, nothing else", 5, {{6, 60}, {7, 70}, {8, 80}}, 2},
        {"a record repeated lines up once", 6, {{6, 60}, {6, 60}, {7, 70}, {8, 80}}, 3},
        {"shorter", 7, {{7, 70}}, 0},
        {"empty", 8, {}, 0},
        {"after empty, nothing to keep", 9, {{7, 70}}, 1},
        {"a new window lining up nowhere", 10, {{20, 1}, {21, 2}}, 2},
    };
    SnapshotListCache<int, Record> cache;
    std::vector<Record> shown;
    int last_mark = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        int turned = 0;
        const json::Value& list = cache.get(step.mark, step.records, [&](const Record& r) {
            ++turned;
            // Going through the same helper as the expected list keeps both in one format; the
            // lambda returns a copy, made before the temporary array is gone.
            return whole({r}).as_array()->front();
        });
        // With an unchanged mark the expectation stays put: step two passes no records, yet 1:10,
        // 2:20, 3:30 must come back.
        if (step.mark != last_mark) shown = step.records;
        last_mark = step.mark;
        EXPECT_EQ(turned, step.turned);
        EXPECT_EQ(list, whole(shown));
        EXPECT_TRUE(cache.holds(step.mark));
    }
}

}  // namespace
