// Dates and times: RFC 3339 / ISO 8601 texts, UTC calendar arithmetic, time zones by name.
//
// Instants are Unix milliseconds (UTC). Zones come from the system time-zone database; a
// name the database lacks is an error value, never an exception. Past the last transition its
// zone file lists (2037 for most), a zone follows the rule the file ends with.
//
//   auto ms = platform::time::parse_rfc3339("2024-01-02T03:04:05.678+02:00");  // Result
//   std::string s = platform::time::format_rfc3339(*ms);     // "2024-01-02T01:04:05.678Z"
//   auto zone = platform::time::Zone::by_name("Europe/London");
//   std::string t = zone->format(*ms, "%b %d %H:%M");         // "Jan 02 01:04"
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace date {
class time_zone;
}

namespace platform::time {

struct ZoneTail;
struct LocalTimeType;

template <typename T>
using Result = tl::expected<T, std::string>;

// The current instant.
std::int64_t now_ms();
// The current Unix time in whole seconds (0 for a clock set before 1970).
std::uint64_t unix_seconds();
// The current Unix time in milliseconds (0 for a clock set before 1970).
std::int64_t unix_now_ms();

// A date and a time of day, without zone.
struct Civil {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const Civil&) const = default;
};

// UTC calendar arithmetic.
Civil to_civil_utc(std::int64_t ms);
std::int64_t from_civil_utc(const Civil& civil);
int weekday_utc(std::int64_t ms);  // 0 Sunday .. 6 Saturday
std::int64_t start_of_day_utc(std::int64_t ms);
// Adds calendar months; a day past the end of the new month becomes its last day.
std::int64_t add_months_utc(std::int64_t ms, int months);
int days_in_month(int year, int month);

// RFC 3339 date-time: "YYYY-MM-DD" then "T", "t" or a space, "hh:mm:ss", an optional fraction,
// then "Z", "z" or "+hh:mm" / "-hh:mm". Digits below the millisecond are dropped. The error is
// the reason: "premature end of input", "input contains invalid characters", "trailing input"
// or "input is out of range".
Result<std::int64_t> parse_rfc3339(std::string_view text);
// ISO 8601 as people write it: an RFC 3339 date-time, or a date-time without offset (taken
// as UTC), or a date alone (its midnight, UTC).
Result<std::int64_t> parse_iso8601(std::string_view text);
// "YYYY-MM-DDThh:mm:ss.mmmZ" (the fraction only when `millis`).
std::string format_rfc3339(std::int64_t ms, bool millis = true);
// strftime-like pattern ("%Y-%m-%d %H:%M:%S", "%b %d", "%a", ...) at UTC.
std::string format_utc(std::int64_t ms, std::string_view pattern);

// A time zone of the database.
class Zone {
public:
    static Result<Zone> by_name(std::string_view name);
    static Zone utc();
    // The machine's own zone; UTC when it cannot be determined.
    static Zone local();

    const std::string& name() const { return name_; }
    // Offset from UTC at the instant, in seconds (east positive).
    std::int64_t offset_seconds(std::int64_t ms) const;
    // Abbreviation in force at the instant ("BST", "UTC", "+0530").
    std::string abbreviation(std::int64_t ms) const;
    Civil to_civil(std::int64_t ms) const;
    int weekday(std::int64_t ms) const;
    // strftime-like pattern in this zone (%z and %Z give the zone's offset and abbreviation).
    std::string format(std::int64_t ms, std::string_view pattern) const;

private:
    Zone(const date::time_zone* zone, std::string name);
    LocalTimeType type_at(std::int64_t ms) const;

    const date::time_zone* zone_;  // nullptr is UTC
    std::string name_;
    // The zone file's rule for the times after its transitions; none when it has none.
    std::shared_ptr<const ZoneTail> tail_;
};

// Every zone name of the database, sorted.
std::vector<std::string> zone_names();

}  // namespace platform::time
