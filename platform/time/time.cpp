/*
 * Converts between Unix milliseconds, civil fields and text, with time zones layered on top of
 * plain UTC arithmetic. Text is read in two steps: parse_parts checks the shape and collects the
 * fields, then to_instant checks the ranges and applies the offset. A Zone gets its offset and
 * abbreviation from type_at, which asks either the zone database or the footer rule of the zone's
 * file. The zone methods then shift the instant by that offset and reuse the UTC functions on the
 * result. Footer rules sit in a process-wide map behind a mutex, so zones of the same name share
 * one rule.
 */
#include "platform/time/time.hpp"

#include "platform/expected/try.hpp"
#include "platform/time/zone_rule.hpp"

#include <date/date.h>
#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

namespace platform::time {

namespace {

using std::chrono::duration_cast;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::system_clock;
using std::chrono::time_point;
using Millis = time_point<system_clock, milliseconds>;

Millis to_point(std::int64_t ms) { return Millis(milliseconds(ms)); }

// Rounds towards the past, not towards zero, so -1 ms belongs to 1969-12-31 and not to 1970-01-01.
date::sys_days floor_days(std::int64_t ms) { return date::floor<date::days>(to_point(ms)); }

Civil civil_of(date::local_time<milliseconds> local) {
    // Flooring keeps the remainder below from going negative: -1 ms splits into 1969-12-31 and
    // 23:59:59.999.
    const auto day = date::floor<date::days>(local);
    const date::year_month_day ymd(day);
    const date::hh_mm_ss<milliseconds> tod(local - day);
    return Civil{static_cast<int>(ymd.year()),
                 static_cast<int>(static_cast<unsigned>(ymd.month())),
                 static_cast<int>(static_cast<unsigned>(ymd.day())),
                 static_cast<int>(tod.hours().count()),
                 static_cast<int>(tod.minutes().count()),
                 static_cast<int>(tod.seconds().count()),
                 static_cast<int>(tod.subseconds().count())};
}

// An exception while formatting becomes an empty string. The abbreviation and offset are what %Z
// and %z print, and the pointers need to live only for the call.
std::string format_local(date::local_seconds local, std::string_view pattern, const std::string* abbrev, const seconds* offset) {
    try {
        std::ostringstream out;
        // The copy supplies the terminating null that a string_view need not have; the temporary
        // lives until the call returns.
        date::to_stream(out, std::string(pattern).c_str(), local, abbrev, offset);
        return out.str();
    } catch (const std::exception&) {
        return {};
    }
}

// A read position over the input. Each read checks for the end first, and on failure the position
// stays at the character that did not fit.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }
    // Reads exactly `count` digits.
    Result<int> digits(int count) {
        int value = 0;
        for (int k = 0; k < count; ++k) {
            if (at_end()) return tl::unexpected(std::string("premature end of input"));
            const char c = text[pos];
            if (c < '0' || c > '9') return tl::unexpected(std::string("input contains invalid characters"));
            value = value * 10 + (c - '0');
            ++pos;
        }
        return value;
    }
    // Consumes one character, which may be any of those in `any_of`; the argument is a set, not a
    // sequence.
    Result<void> expect(std::string_view any_of) {
        if (at_end()) return tl::unexpected(std::string("premature end of input"));
        if (any_of.find(text[pos]) == std::string_view::npos)
            return tl::unexpected(std::string("input contains invalid characters"));
        ++pos;
        return {};
    }
};

struct Parsed {
    Civil civil;
    bool has_time = false;
    bool has_offset = false;
    // East of UTC is positive. It stays 0 when the text gives no offset, which is how such a text
    // comes to be read as UTC.
    int offset_minutes = 0;
};

// Strict: RFC 3339 (time and offset required). Lenient: ISO 8601 (both may be left off).
Result<Parsed> parse_parts(std::string_view text, bool lenient) {
    Cursor c{text};
    Parsed p;
    ORVANE_TRY_BIND(auto year, c.digits(4));
    ORVANE_TRY(c.expect("-"));
    ORVANE_TRY_BIND(auto month, c.digits(2));
    ORVANE_TRY(c.expect("-"));
    ORVANE_TRY_BIND(auto day, c.digits(2));
    p.civil.year = year;
    p.civil.month = month;
    p.civil.day = day;
    // A date alone keeps the zero time fields of Civil, hence midnight. In strict mode the next
    // expect reports the premature end instead.
    if (lenient && c.at_end()) return p;
    ORVANE_TRY(c.expect("Tt "));
    ORVANE_TRY_BIND(auto hour, c.digits(2));
    ORVANE_TRY(c.expect(":"));
    ORVANE_TRY_BIND(auto minute, c.digits(2));
    ORVANE_TRY(c.expect(":"));
    ORVANE_TRY_BIND(auto second, c.digits(2));
    p.civil.hour = hour;
    p.civil.minute = minute;
    p.civil.second = second;
    p.has_time = true;
    if (!c.at_end() && c.text[c.pos] == '.') {
        ++c.pos;
        int digits = 0;
        int millis = 0;
        while (!c.at_end() && c.text[c.pos] >= '0' && c.text[c.pos] <= '9') {
            // Only the first three digits count, so ".6789" gives 678; the rest are consumed but
            // dropped, without rounding.
            if (digits < 3) millis = millis * 10 + (c.text[c.pos] - '0');
            ++digits;
            ++c.pos;
        }
        if (digits == 0) {
            return tl::unexpected(std::string(c.at_end() ? "premature end of input" : "input contains invalid characters"));
        }
        // Scales a short fraction up to milliseconds: ".5" reads as 5 and becomes 500.
        for (int k = digits; k < 3; ++k) millis *= 10;
        p.civil.millisecond = millis;
    }
    if (lenient && c.at_end()) return p;
    if (c.at_end()) return tl::unexpected(std::string("premature end of input"));
    const char z = c.text[c.pos];
    if (z == 'Z' || z == 'z') {
        ++c.pos;
    } else if (z == '+' || z == '-') {
        ++c.pos;
        ORVANE_TRY_BIND(auto oh, c.digits(2));
        ORVANE_TRY(c.expect(":"));
        ORVANE_TRY_BIND(auto om, c.digits(2));
        // The offset is checked here because to_instant sees only the combined minutes: "+23:59"
        // passes, "+24:00" does not.
        if (oh > 23 || om > 59) return tl::unexpected(std::string("input is out of range"));
        // The sign covers hours and minutes together, so "-05:30" is -330.
        p.offset_minutes = (oh * 60 + om) * (z == '-' ? -1 : 1);
    } else {
        return tl::unexpected(std::string("input contains invalid characters"));
    }
    p.has_offset = true;
    if (!c.at_end()) return tl::unexpected(std::string("trailing input"));
    return p;
}

// The month test must come before days_in_month, which needs a month from 1 to 12. Negative values
// need no test for the time fields, since the parser reads digits without a sign. The offset is
// subtracted to reach UTC: 03:04 at +02:00 is 01:04.
Result<std::int64_t> to_instant(const Parsed& p) {
    const Civil& v = p.civil;
    // A leap second (60) is accepted and counted as the next second's start.
    if (v.month < 1 || v.month > 12 || v.day < 1 || v.day > days_in_month(v.year, v.month) || v.hour > 23 || v.minute > 59 ||
        v.second > 60) {
        return tl::unexpected(std::string("input is out of range"));
    }
    return from_civil_utc(v) - static_cast<std::int64_t>(p.offset_minutes) * 60'000;
}

// Where the system keeps its zone files, the ones the database was read from.
constexpr std::string_view kZoneFolder = "/usr/share/zoneinfo";

// The footer rule of a zone's file, read once per zone for the process; none when the file is
// missing, does not read or has no rule (its transitions then stand alone, as before).
std::shared_ptr<const ZoneTail> zone_tail(const std::string& zone) {
    // Both objects are allocated once and never destroyed, so they remain usable while other
    // statics are torn down at exit.
    static auto* const mutex = new std::mutex;
    static auto* const tails = new std::map<std::string, std::shared_ptr<const ZoneTail>, std::less<>>;
    // Held during the file read as well, so two threads asking for the same new zone do not both
    // read it.
    std::lock_guard lock(*mutex);
    // A stored null counts as found: a zone without a rule is not looked up on disk again.
    if (auto found = tails->find(zone); found != tails->end()) return found->second;
    std::shared_ptr<const ZoneTail> tail;
    // A name with ".." could lead out of the zone folder, so it is never made into a path and is
    // stored without a rule.
    if (zone.find("..") == std::string::npos) {
        std::string path{kZoneFolder};
        path += '/';
        path += zone;
        std::ifstream file(path, std::ios::binary);
        // A file that did not open gives no bytes, which read_zone_tail reports as an error,
        // leaving the tail null.
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // The first test is for a file that did not read, the second for one that read but has no
        // rule.
        if (auto read = read_zone_tail(bytes); read && *read) tail = std::make_shared<const ZoneTail>(std::move(**read));
    }
    tails->emplace(zone, tail);
    return tail;
}

}  // namespace

std::int64_t now_ms() { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); }

std::uint64_t unix_seconds() {
    const auto seconds = duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count();
    // Clamped before the cast, as a negative count would turn into a huge unsigned number.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::int64_t unix_now_ms() { return std::max<std::int64_t>(0, now_ms()); }

Civil to_civil_utc(std::int64_t ms) { return civil_of(date::local_time<milliseconds>(milliseconds(ms))); }

// The date must exist; the parser checks it and add_months_utc clamps it. Time fields are simply
// added, so 23:59:60 carries into the next day's midnight.
std::int64_t from_civil_utc(const Civil& v) {
    const date::sys_days day =
        date::year(v.year) / date::month(static_cast<unsigned>(v.month)) / date::day(static_cast<unsigned>(v.day));
    const auto t = day + hours(v.hour) + minutes(v.minute) + seconds(v.second) + milliseconds(v.millisecond);
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

int weekday_utc(std::int64_t ms) { return static_cast<int>(date::weekday(floor_days(ms)).c_encoding()); }

std::int64_t start_of_day_utc(std::int64_t ms) { return duration_cast<milliseconds>(floor_days(ms).time_since_epoch()).count(); }

// The month must be 1 to 12. Leap years are accounted for: February 2024 gives 29.
int days_in_month(int year, int month) {
    const auto last = date::year(year) / date::month(static_cast<unsigned>(month)) / date::last;
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

std::int64_t add_months_utc(std::int64_t ms, int months) {
    Civil c = to_civil_utc(ms);
    // Counts months from year 0 with January as 0, so a step across a year's end is plain
    // addition.
    const int total = c.year * 12 + (c.month - 1) + months;
    // Division truncates towards zero, so negative totals are adjusted to round down: -1 gives
    // year -1 and then month 12.
    c.year = total >= 0 ? total / 12 : (total - 11) / 12;
    c.month = total - c.year * 12 + 1;
    // Needs the new year and month already set. January 31, 2024 plus one month becomes February
    // 29; going back one month then gives January 29, not 31.
    c.day = std::min(c.day, days_in_month(c.year, c.month));
    return from_civil_utc(c);
}

Result<std::int64_t> parse_rfc3339(std::string_view text) {
    ORVANE_TRY_BIND(auto parts, parse_parts(text, false));
    return to_instant(parts);
}

Result<std::int64_t> parse_iso8601(std::string_view text) {
    ORVANE_TRY_BIND(auto parts, parse_parts(text, true));
    return to_instant(parts);
}

std::string format_rfc3339(std::int64_t ms, bool millis) {
    const Civil c = to_civil_utc(ms);
    char buffer[48];
    if (millis) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", c.year, c.month, c.day, c.hour, c.minute,
                      c.second, c.millisecond);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                      c.second);
    }
    return buffer;
}

std::string format_utc(std::int64_t ms, std::string_view pattern) {
    const std::string abbrev = "UTC";
    const seconds offset{0};
    // Whole seconds unless the pattern asks otherwise: %S would print the milliseconds.
    return format_local(date::floor<seconds>(date::local_time<milliseconds>(milliseconds(ms))), pattern, &abbrev, &offset);
}

// ---------------------------------------------------------------------------------------------

Result<Zone> Zone::by_name(std::string_view name) {
    // Answered without the database, so UTC is available even when the database cannot be loaded.
    if (name == "UTC") return utc();
    // The settings offer "Asia/Mumbai", which the database does not hold: it keeps India's time
    // under Asia/Kolkata, so that a Mumbai label shows Indian times rather than UTC.
    const std::string_view located = name == "Asia/Mumbai" ? std::string_view("Asia/Kolkata") : name;
    try {
        const date::time_zone* zone = date::locate_zone(located);
        // The zone keeps the name that was asked for, while its times come from the located entry:
        // "Asia/Mumbai" still reports that name.
        return Zone(zone, std::string(name));
    } catch (const std::exception&) {
        return tl::unexpected("unknown time zone: " + std::string(name));
    }
}

// The footer rule is looked up under the database's own name for the zone, not under `name`, which
// may be a label with no file.
Zone::Zone(const date::time_zone* zone, std::string name)
    : zone_(zone), name_(std::move(name)), tail_(zone ? zone_tail(std::string(zone->name())) : nullptr) {}

Zone Zone::utc() { return Zone(nullptr, "UTC"); }

Zone Zone::local() {
    try {
        const date::time_zone* zone = date::current_zone();
        return Zone(zone, std::string(zone->name()));
    } catch (const std::exception&) {
        return utc();
    }
}

// Without a zone, or when the database lookup throws, the answer is UTC with offset 0, so the
// callers need no error path.
LocalTimeType Zone::type_at(std::int64_t ms) const {
    LocalTimeType utc{0, "UTC", false};
    if (!zone_) return utc;
    // Rounds down to whole seconds: -1 ms is second -1, where plain division would give 0.
    const std::int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    // Strictly after: at the last transition itself the database still answers, and the rule takes
    // over one second later.
    if (tail_ && seconds > tail_->last_transition) return tail_->rule.at(seconds);
    try {
        const auto info = zone_->get_info(to_point(ms));
        return {info.offset.count(), info.abbrev, info.save.count() != 0};
    } catch (const std::exception&) {
        return utc;
    }
}

std::int64_t Zone::offset_seconds(std::int64_t ms) const { return type_at(ms).offset_seconds; }

std::string Zone::abbreviation(std::int64_t ms) const { return type_at(ms).abbreviation; }

// The shifted value is no longer a real instant, only a way to read local fields with the UTC
// functions; it must not be passed on as a time.
Civil Zone::to_civil(std::int64_t ms) const { return to_civil_utc(ms + offset_seconds(ms) * 1000); }

int Zone::weekday(std::int64_t ms) const { return weekday_utc(ms + offset_seconds(ms) * 1000); }

std::string Zone::format(std::int64_t ms, std::string_view pattern) const {
    // One lookup supplies both offset and abbreviation, so the printed time, %z and %Z agree even
    // next to a transition.
    const LocalTimeType type = type_at(ms);
    const seconds offset{type.offset_seconds};
    const std::string& abbrev = type.abbreviation;
    return format_local(date::floor<seconds>(date::local_time<milliseconds>(milliseconds(ms))) + offset, pattern, &abbrev,
                        &offset);
}

std::vector<std::string> zone_names() {
    std::vector<std::string> names;
    try {
        const auto& db = date::get_tzdb();
        for (const auto& zone : db.zones) names.emplace_back(zone.name());
    } catch (const std::exception&) {
        return {"UTC"};
    }
    // Sorting must come first, because unique drops only neighbouring duplicates.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace platform::time
