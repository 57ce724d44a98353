// What a zone file says of the times after its last listed transition: the rule in its footer,
// a POSIX TZ string such as "EST5EDT,M3.2.0,M11.1.0" (RFC 8536, section 3.3).
//
//   auto tail = platform::time::read_zone_tail(file_bytes);   // the footer's rule, if any
//   auto type = (*tail)->rule.at(unix_seconds);                // offset, abbreviation, daylight
//
// Plain values; every function may be called from any thread.
#pragma once

#include "platform/time/time.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::time {

// A local time as a rule gives it.
struct LocalTimeType {
    std::int64_t offset_seconds = 0;  // east of UTC positive
    std::string abbreviation;
    bool daylight = false;

    bool operator==(const LocalTimeType&) const = default;
};

// A POSIX TZ rule: a standard time, and optionally a daylight time with the two dates (and local
// times) it starts and ends on. A daylight time without dates takes the common default
// (second Sunday of March to first Sunday of November, at 02:00).
class ZoneRule {
public:
    // The forms zone files write: names of three or more letters or in angle brackets, offsets
    // of up to 24 hours, dates as "Jn", "n" or "Mm.w.d", times of day from -167 to 167 hours.
    static Result<ZoneRule> parse(std::string_view text);

    LocalTimeType at(std::int64_t unix_seconds) const;

private:
    struct Change {
        enum class Kind : std::uint8_t { julian, day_of_year, month_week_day } kind = Kind::month_week_day;
        int day = 0;  // Jn: 1..365 (no February 29); n: 0..365; Mm.w.d: the weekday, 0 Sunday
        int month = 0, week = 0;
        std::int64_t time = 7200;  // local seconds after the day's midnight
    };
    // The instant of `change` in `year`, while the local time in force is `offset` east of UTC.
    static std::int64_t instant(int year, const Change& change, std::int64_t offset);

    LocalTimeType standard_;
    std::optional<LocalTimeType> daylight_;
    Change start_, end_;
};

// A zone file's footer rule and the last instant its transitions list; the rule holds after it.
struct ZoneTail {
    std::int64_t last_transition = 0;  // Unix seconds; the smallest value when none is listed
    ZoneRule rule;
};

// The footer of a zone file (TZif, version 2 or later); none for a version 1 file or an empty
// footer. An error names what is wrong with a file that does not read.
Result<std::optional<ZoneTail>> read_zone_tail(std::string_view file);

}  // namespace platform::time
