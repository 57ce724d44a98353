#include "src/chart/chart_time.hpp"

// Time zones come straight from the date/tz library over the system's zone database.
#include <date/tz.h>
#include <fmt/format.h>

#include <array>
#include <chrono>

namespace orvane::chart {

namespace {

using Milliseconds = std::chrono::duration<std::int64_t, std::milli>;

struct LocalTime {
    int year = 1970;
    unsigned month = 1;
    unsigned day = 1;
    std::int64_t hour = 0;
    std::int64_t minute = 0;

    bool same_day(const LocalTime& other) const {
        return year == other.year && month == other.month && day == other.day;
    }
};

const date::time_zone* find_zone(std::string_view name) {
    if (name == "UTC") return nullptr;
    // Formatters run for every axis tick of every frame with the same zone name; remember the
    // last lookup so an unknown name does not cost an exception per label.
    thread_local std::string last_name;
    thread_local const date::time_zone* last_zone = nullptr;
    thread_local bool has_last = false;
    if (has_last && last_name == name) return last_zone;
    const date::time_zone* zone = nullptr;
    try {
        zone = date::locate_zone(name);
    } catch (const std::exception&) {
        zone = nullptr;  // not a known zone: UTC
    }
    last_name.assign(name);
    last_zone = zone;
    has_last = true;
    return zone;
}

bool in_calendar(std::int64_t day_number) {
    static const std::int64_t first =
        date::sys_days{date::year::min() / date::January / 1}.time_since_epoch().count();
    static const std::int64_t last =
        date::sys_days{date::year::max() / date::December / 31}.time_since_epoch().count();
    return day_number >= first && day_number <= last;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

LocalTime local_time(const date::time_zone* zone, std::int64_t timestamp) {
    constexpr std::int64_t kMsPerDay = 86400000;
    if (!in_calendar(floor_div(timestamp, kMsPerDay))) timestamp = 0;
    std::int64_t local = timestamp;
    if (zone != nullptr) {
        try {
            const auto instant = date::sys_seconds{std::chrono::seconds{floor_div(timestamp, 1000)}};
            local += std::chrono::duration_cast<Milliseconds>(zone->get_info(instant).offset).count();
        } catch (const std::exception&) {
            local = timestamp;
        }
        if (!in_calendar(floor_div(local, kMsPerDay))) local = timestamp;
    }
    const std::int64_t day_number = floor_div(local, kMsPerDay);
    const std::int64_t ms_of_day = local - day_number * kMsPerDay;
    const date::year_month_day ymd{date::sys_days{date::days{day_number}}};
    return LocalTime{static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()), ms_of_day / 3600000, ms_of_day / 60000 % 60};
}

std::string_view month_abbreviation(unsigned month) {
    static constexpr std::array<std::string_view, 12> kNames{
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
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

std::string time_tick(const date::time_zone* zone, std::int64_t timestamp, double step,
                      std::optional<std::int64_t> previous) {
    constexpr double kDay = 86400000.0;
    const LocalTime t = local_time(zone, timestamp);
    if (step >= 2592000000.0) return fmt::format("{}-{:02}", year_text(t.year), t.month);
    if (previous) {
        if (step < kDay && t.same_day(local_time(zone, *previous))) {
            return fmt::format("{:02}:{:02}", t.hour, t.minute);
        }
        return fmt::format("{:02}-{:02}", t.month, t.day);
    }
    if (step >= kDay) return fmt::format("{:02}-{:02}", t.month, t.day);
    return fmt::format("{:02}-{:02} {:02}:{:02}", t.month, t.day, t.hour, t.minute);
}

}  // namespace

std::string format_chart_time(std::string_view zone, std::int64_t timestamp) {
    return chart_time(local_time(find_zone(zone), timestamp));
}

std::string format_chart_time_utc(std::int64_t timestamp) {
    return chart_time(local_time(nullptr, timestamp)) + " UTC";
}

std::string format_time_tick(std::string_view zone, std::int64_t timestamp, double step,
                             std::optional<std::int64_t> previous) {
    return time_tick(find_zone(zone), timestamp, step, previous);
}

std::string format_time_tick_utc(std::int64_t timestamp, double step,
                                 std::optional<std::int64_t> previous) {
    return time_tick(nullptr, timestamp, step, previous);
}

}  // namespace orvane::chart
