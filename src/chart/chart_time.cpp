/*
 * Formats millisecond timestamps as chart labels. The public functions look up the zone, or pass a
 * null pointer for UTC, and hand over to shared helpers; local_time shifts the timestamp by the
 * zone's offset and splits it into calendar fields, which the helpers then print. The zone of the
 * last lookup is kept per thread, so formatting takes no lock here.
 */
#include "src/chart/chart_time.hpp"

#include "platform/time/time.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <array>
#include <chrono>

namespace orvane::chart {

namespace {

struct LocalTime {
    int year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;

    // Year and month count too, since the day number alone repeats every month.
    bool same_day(const LocalTime& other) const { return year == other.year && month == other.month && day == other.day; }
};

// None is UTC.
const platform::time::Zone* find_zone(std::string_view name) {
    if (name == "UTC") return nullptr;
    // Formatters run for every axis tick of every frame with the same zone name; remember the
    // last lookup so the zone database is searched once per name.
    thread_local std::string last_name;
    // The returned pointer leads into this variable. It holds until the same thread looks up a
    // different name, so it must not be stored or passed to another thread.
    thread_local std::optional<platform::time::Zone> last_zone;
    thread_local bool has_last = false;
    if (!has_last || last_name != name) {
        auto zone = platform::time::Zone::by_name(name);
        last_zone = zone ? std::optional(std::move(*zone)) : std::nullopt;  // unknown: UTC
        last_name.assign(name);
        // An unknown name is remembered as well, so it does not search the database again on each
        // call.
        has_last = true;
    }
    return last_zone ? &*last_zone : nullptr;
}

// Takes days since 1970-01-01 and checks them against the years the date library can represent.
bool in_calendar(std::int64_t day_number) {
    static const std::int64_t first = date::sys_days{date::year::min() / date::January / 1}.time_since_epoch().count();
    static const std::int64_t last = date::sys_days{date::year::max() / date::December / 31}.time_since_epoch().count();
    return day_number >= first && day_number <= last;
}

// Plain division rounds toward zero, which would put -1 ms on day 0; this gives day -1, the last
// day of 1969.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

LocalTime local_time(const platform::time::Zone* zone, std::int64_t timestamp) {
    constexpr std::int64_t kMsPerDay = 86400000;
    // Checked before the offset is added, so that a timestamp near the limits of the integer
    // cannot overflow in the sum.
    if (!in_calendar(floor_div(timestamp, kMsPerDay))) timestamp = 0;
    std::int64_t local = timestamp;
    if (zone != nullptr) {
        local += zone->offset_seconds(timestamp) * 1000;
        // The offset can push a time on the first or last day out of the calendar; the UTC time is
        // used then.
        if (!in_calendar(floor_div(local, kMsPerDay))) local = timestamp;
    }
    const platform::time::Civil c = platform::time::to_civil_utc(local);
    return LocalTime{c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day), c.hour, c.minute, c.second};
}

std::string_view month_abbreviation(unsigned month) {
    static constexpr std::array<std::string_view, 12> kNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The remainder keeps the index inside the table for any number.
    return kNames[(month - 1) % 12];
}

// Four digits for years 0 to 9999; a sign before others ("-0001", "+10000").
std::string year_text(int year) {
    if (year >= 0 && year <= 9999) return fmt::format("{:04}", year);
    if (year < 0) return fmt::format("-{:04}", -year);
    return fmt::format("+{}", year);
}

std::string chart_time(const LocalTime& t) {
    return fmt::format("{} {:02} {:02}:{:02}", month_abbreviation(t.month), t.day, t.hour, t.minute);
}

// "%H:%M", with ":%S" for ticks under a minute apart.
std::string clock_of_tick(const LocalTime& t, double step) {
    if (step < 60000.0) return fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
    return fmt::format("{:02}:{:02}", t.hour, t.minute);
}

std::string time_tick(const platform::time::Zone* zone, std::int64_t timestamp, double step,
                      std::optional<std::int64_t> previous) {
    constexpr double kDay = 86400000.0;
    const LocalTime t = local_time(zone, timestamp);
    // 30 days of 86400000 ms each.
    if (step >= 2592000000.0) return fmt::format("{}-{:02}", year_text(t.year), t.month);
    if (previous) {
        // With hourly ticks, 23:00 is followed by the new date instead of 00:00, and the tick
        // after that reads 01:00.
        if (step < kDay && t.same_day(local_time(zone, *previous))) return clock_of_tick(t, step);
        return fmt::format("{:02}-{:02}", t.month, t.day);
    }
    if (step >= kDay) return fmt::format("{:02}-{:02}", t.month, t.day);
    return fmt::format("{:02}-{:02} {}", t.month, t.day, clock_of_tick(t, step));
}

}  // namespace

std::string format_chart_time(std::string_view zone, std::int64_t timestamp) {
    return chart_time(local_time(find_zone(zone), timestamp));
}

std::string format_chart_time_utc(std::int64_t timestamp) { return chart_time(local_time(nullptr, timestamp)) + " UTC"; }

std::string format_time_tick(std::string_view zone, std::int64_t timestamp, double step, std::optional<std::int64_t> previous) {
    return time_tick(find_zone(zone), timestamp, step, previous);
}

std::string format_time_tick_utc(std::int64_t timestamp, double step, std::optional<std::int64_t> previous) {
    return time_tick(nullptr, timestamp, step, previous);
}

}  // namespace orvane::chart
