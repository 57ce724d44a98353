/*
 * Reads the rule at the end of a zone file and works out which local time it puts in force at an
 * instant. read_zone_tail steps over the file's first data block, takes the last transition from
 * the second and hands the footer text to ZoneRule::parse. That method moves a RuleText cursor
 * through the text and fills in a standard time and, if one is named, a daylight time with its two
 * yearly changes. ZoneRule::at later turns those changes into instants and lets the latest one
 * decide. Malformed input comes back as an error value.
 */
#include "platform/time/zone_rule.hpp"

#include "platform/expected/try.hpp"

#include <date/date.h>

#include <limits>

namespace platform::time {

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

struct RuleText {
    std::string_view text;
    std::size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }
    bool next_is(char c) const { return !at_end() && text[pos] == c; }
    bool next_is_digit() const { return !at_end() && text[pos] >= '0' && text[pos] <= '9'; }
    // Moves on only when the character matches, so optional parts can be tried without stepping
    // back.
    bool take(char c) {
        if (!next_is(c)) return false;
        ++pos;
        return true;
    }
    tl::unexpected<std::string> fail(std::string_view what) const {
        return tl::unexpected(std::string(what) + " at " + std::to_string(pos) + " in \"" + std::string(text) + "\"");
    }

    // "EST", or anything but '>' between angle brackets ("<+0530>").
    Result<std::string> name() {
        const std::size_t from = pos;
        if (take('<')) {
            while (!at_end() && text[pos] != '>') ++pos;
            // The length still includes both brackets, so "<>" counts 2 and is refused, while
            // "<+05>" counts 5 and yields the three characters inside.
            if (!take('>') || pos - from < 3) return fail("unclosed or empty quoted name");
            return std::string(text.substr(from + 1, pos - from - 2));
        }
        while (!at_end() && ((text[pos] >= 'A' && text[pos] <= 'Z') || (text[pos] >= 'a' && text[pos] <= 'z'))) ++pos;
        // Letters end at the first other character, so in "EST5EDT" the first name is "EST" and
        // the offset starts at the 5.
        if (pos - from < 3) return fail("a name of fewer than three letters");
        return std::string(text.substr(from, pos - from));
    }

    // Stops after `max_digits` and leaves further digits for the next step to refuse. With the
    // three digits at most that callers allow, the value cannot overflow.
    Result<int> number(int max_digits, int max) {
        if (!next_is_digit()) return fail("a number expected");
        int value = 0;
        for (int digits = 0; digits < max_digits && next_is_digit(); ++digits) value = value * 10 + (text[pos++] - '0');
        if (value > max) return fail("a number out of range");
        return value;
    }

    // [+-]hh[:mm[:ss]] in seconds, hours up to `max_hours`.
    Result<std::int64_t> duration(int max_hours) {
        // The sign is remembered and applied to the whole sum: "-1:30" is -(3600 + 1800) = -5400,
        // not -3600 + 1800.
        const bool negative = take('-');
        if (!negative) take('+');
        ORVANE_TRY_BIND(auto hours, number(3, max_hours));
        std::int64_t seconds = hours * kHour;
        if (take(':')) {
            ORVANE_TRY_BIND(auto minutes, number(2, 59));
            seconds += minutes * 60;
            if (take(':')) {
                ORVANE_TRY_BIND(auto secs, number(2, 59));
                seconds += secs;
            }
        }
        return negative ? -seconds : seconds;
    }
};

// Rounds down for a positive divisor: second -1 falls on day -1, where plain division would give
// day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

std::int64_t days_since_epoch(date::year_month_day day) { return date::sys_days(day).time_since_epoch().count(); }

// Big-endian readers over a zone file.
struct FileReader {
    // The reading methods do not check bounds, so callers ask has() first. That test subtracts
    // unsigned values and needs `pos` never to pass the end, so `pos` may move only by amounts
    // already checked.
    std::string_view bytes;
    std::size_t pos = 0;

    bool has(std::size_t count) const { return bytes.size() - pos >= count; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        // The cast to unsigned char keeps a byte of 0x80 or above from being sign-extended over
        // the higher bits.
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[pos++]);
        return v;
    }
    std::int64_t i64() {
        // Built up unsigned so that the shifts are well defined, then converted: eight 0xFF bytes
        // become -1.
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[pos++]);
        return static_cast<std::int64_t>(v);
    }
};

struct TzifCounts {
    // The raw byte from the file: 0 for version 1, otherwise a digit character such as '2'.
    char version = 0;
    std::uint32_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;

    // The bytes of the data block that follows the header, with `time_size`-byte times.
    std::uint64_t block_size(std::uint64_t time_size) const {
        // Computed in 64 bits because the counts are 32-bit values from the file and their
        // products could wrap. With 2 transitions, 2 types, 8 name bytes and 8-byte times the
        // block is 16 + 2 + 12 + 8 = 38 bytes.
        return std::uint64_t{time} * time_size + time + std::uint64_t{type} * 6 + chars + std::uint64_t{leap} * (time_size + 4) +
               isstd + isut;
    }
};

Result<TzifCounts> read_header(FileReader& in) {
    // The header is 44 bytes: 20 for the magic, version and reserved bytes, then six 4-byte
    // counts. This one check covers all the reads below, which must follow the file's order.
    if (!in.has(44) || in.bytes.substr(in.pos, 4) != "TZif") return tl::unexpected(std::string("not a zone file"));
    TzifCounts counts;
    counts.version = in.bytes[in.pos + 4];
    in.pos += 20;
    counts.isut = in.u32();
    counts.isstd = in.u32();
    counts.leap = in.u32();
    counts.time = in.u32();
    counts.type = in.u32();
    counts.chars = in.u32();
    return counts;
}

}  // namespace

Result<ZoneRule> ZoneRule::parse(std::string_view text) {
    RuleText in{text};
    ZoneRule rule;
    ORVANE_TRY_BIND(auto standard_name, in.name());
    // POSIX offsets count west of UTC.
    ORVANE_TRY_BIND(auto standard_west, in.duration(24));
    // The sign is turned round here, once, so everything after counts east as positive: "EST5"
    // gives -18000 and "<+0530>-5:30" gives 19800.
    rule.standard_ = {-standard_west, std::move(standard_name), false};
    if (in.at_end()) return rule;

    ORVANE_TRY_BIND(auto daylight_name, in.name());
    // Without an offset of its own, daylight time is one hour ahead of standard: -18000 becomes
    // -14400 for "EST5EDT".
    LocalTimeType daylight{rule.standard_.offset_seconds + kHour, std::move(daylight_name), true};
    if (in.next_is_digit() || in.next_is('+') || in.next_is('-')) {
        ORVANE_TRY_BIND(auto daylight_west, in.duration(24));
        daylight.offset_seconds = -daylight_west;
    }
    rule.daylight_ = std::move(daylight);

    // Reads one change date into `out`. When no "/time" follows, `out.time` keeps its default of
    // 02:00.
    auto change = [&](Change& out) -> Result<void> {
        if (in.take('M')) {
            out.kind = Change::Kind::month_week_day;
            auto month = in.number(2, 12);
            // A failed number and a zero both end up here; number() checks only the upper limit.
            if (!month || *month < 1 || !in.take('.')) return in.fail("a month expected");
            auto week = in.number(1, 5);
            if (!week || *week < 1 || !in.take('.')) return in.fail("a week expected");
            // Zero is valid, as it stands for Sunday, so no lower check follows.
            ORVANE_TRY_BIND(auto weekday, in.number(1, 6));
            out.month = *month;
            out.week = *week;
            out.day = weekday;
        } else if (in.take('J')) {
            out.kind = Change::Kind::julian;
            auto day = in.number(3, 365);
            if (!day || *day < 1) return in.fail("a day from 1 to 365 expected");
            out.day = *day;
        } else {
            out.kind = Change::Kind::day_of_year;
            ORVANE_TRY_BIND(auto day, in.number(3, 365));
            out.day = day;
        }
        if (in.take('/')) {
            // The time may be negative or exceed a day: "/-1" means 23:00 on the day before the
            // date.
            ORVANE_TRY_BIND(auto time, in.duration(167));
            out.time = time;
        }
        return {};
    };
    if (in.at_end()) {
        // The values follow the field order of Change: kind, day, month, week, time.
        rule.start_ = {Change::Kind::month_week_day, 0, 3, 2, 2 * kHour};
        rule.end_ = {Change::Kind::month_week_day, 0, 11, 1, 2 * kHour};
        return rule;
    }
    if (!in.take(',')) return in.fail("',' expected");
    ORVANE_TRY(change(rule.start_));
    if (!in.take(',')) return in.fail("',' expected");
    ORVANE_TRY(change(rule.end_));
    if (!in.at_end()) return in.fail("trailing text");
    return rule;
}

std::int64_t ZoneRule::instant(int year, const Change& change, std::int64_t offset) {
    using namespace date;
    std::int64_t days = 0;
    const auto y = date::year(year);
    switch (change.kind) {
        case Change::Kind::julian:
            // February 29 is never counted: day 60 is March 1 in every year.
            days = days_since_epoch(y / January / 1) + change.day - 1 + (y.is_leap() && change.day >= 60 ? 1 : 0);
            break;
        // Counts from 0 and includes February 29: day 59 is February 29 in a leap year and March 1
        // otherwise.
        case Change::Kind::day_of_year: days = days_since_epoch(y / January / 1) + change.day; break;
        case Change::Kind::month_week_day: {
            const auto month = date::month(static_cast<unsigned>(change.month));
            const auto weekday = date::weekday(static_cast<unsigned>(change.day));
            // Week 5 is the month's last such weekday, whether the month has four or five.
            const auto nth = change.week == 5 ? sys_days(y / month / weekday[last])
                                              : sys_days(y / month / weekday[static_cast<unsigned>(change.week)]);
            days = nth.time_since_epoch().count();
            break;
        }
    }
    // Subtracting the offset turns local time into UTC. For "EST5EDT,M3.2.0,M11.1.0" in 2024 the
    // start is March 10, and 7200 + 18000 = 25200 puts it at 07:00 UTC.
    return days * kDay + change.time - offset;
}

LocalTimeType ZoneRule::at(std::int64_t unix_seconds) const {
    if (!daylight_) return standard_;
    // The year of the local standard time; its neighbours' changes settle the times near a
    // year's end and the changes that a rule's times push across it.
    const std::int64_t local_day = floor_div(unix_seconds + standard_.offset_seconds, kDay);
    const int year = static_cast<int>(date::year_month_day(date::sys_days(date::days(local_day))).year());
    // The last change at or before the instant decides. At equal instants the start wins, so a
    // rule that ends one year as the next begins keeps daylight all year.
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    bool in_daylight = false;
    auto consider = [&](std::int64_t at, bool daylight) {
        // Skips changes still to come and those older than the best so far, so the order of the
        // calls does not matter.
        if (at > unix_seconds || at < latest || (at == latest && !daylight)) return;
        latest = at;
        in_daylight = daylight;
    };
    // The year before is needed whenever no change has happened yet this year: with daylight from
    // October to April, an instant in January is decided by the previous October's start.
    for (int y = year - 1; y <= year + 1; ++y) {
        // Daylight starts in standard time and ends in daylight time.
        consider(instant(y, start_, standard_.offset_seconds), true);
        consider(instant(y, end_, daylight_->offset_seconds), false);
    }
    return in_daylight ? *daylight_ : standard_;
}

Result<std::optional<ZoneTail>> read_zone_tail(std::string_view file) {
    FileReader in{file};
    ORVANE_TRY_BIND(auto first, read_header(in));
    // A version 1 file ends after its first block and has neither 64-bit times nor a footer.
    if (first.version == 0) return std::optional<ZoneTail>();
    // The first block stores 4-byte times, the second 8-byte ones; the wrong size would misplace
    // the second header.
    const std::uint64_t first_block = first.block_size(4);
    if (!in.has(first_block)) return tl::unexpected(std::string("a truncated zone file"));
    in.pos += first_block;
    ORVANE_TRY_BIND(auto second, read_header(in));
    // Checked before any transition is read, as i64() and the jumps below rely on it.
    if (!in.has(second.block_size(8))) return tl::unexpected(std::string("a truncated zone file"));

    ZoneTail tail;
    // With no transitions listed, the smallest value lets the rule answer for every later second.
    tail.last_transition = std::numeric_limits<std::int64_t>::min();
    if (second.time > 0) {
        // The times open the block in ascending order, so the last one is wanted. Reading it
        // leaves the position `time` * 8 bytes in, and the step back returns to the block's start
        // for the jump past it.
        in.pos += (second.time - 1) * std::size_t{8};
        tail.last_transition = in.i64();
        in.pos -= second.time * std::size_t{8};
    }
    in.pos += second.block_size(8);
    // The footer stands between two newlines; the first must directly follow the block.
    if (!in.has(1) || in.bytes[in.pos] != '\n') return tl::unexpected(std::string("a zone file without its footer"));
    const std::size_t end = in.bytes.find('\n', in.pos + 1);
    if (end == std::string_view::npos) return tl::unexpected(std::string("an unterminated zone file footer"));
    const std::string_view footer = in.bytes.substr(in.pos + 1, end - in.pos - 1);
    if (footer.empty()) return std::optional<ZoneTail>();
    ORVANE_TRY_BIND(auto rule, ZoneRule::parse(footer));
    tail.rule = std::move(rule);
    return std::optional<ZoneTail>(std::move(tail));
}

}  // namespace platform::time
