#include "platform/time/zone_rule.hpp"

#include "platform/time/time.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace t = platform::time;

std::int64_t at(const char* text) { return *t::parse_rfc3339(text) / 1000; }

TEST(ZoneRule, ReadsTheFormsZoneFilesEndWith) {
    struct Case {
        const char* rule;
        const char* when;
        std::int64_t offset;
        const char* abbreviation;
        bool daylight;
    };
    const Case cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0", "2038-07-04T12:00:00Z", -4 * 3600, "EDT", true},
        {"EST5EDT,M3.2.0,M11.1.0", "2038-12-01T12:00:00Z", -5 * 3600, "EST", false},
        // The second Sunday of March 2038 is the 14th: 02:00 EST is 07:00 UTC.
        {"EST5EDT,M3.2.0,M11.1.0", "2038-03-14T06:59:59Z", -5 * 3600, "EST", false},
        {"EST5EDT,M3.2.0,M11.1.0", "2038-03-14T07:00:00Z", -4 * 3600, "EDT", true},
        // The first Sunday of November 2038 is the 7th: 02:00 EDT is 06:00 UTC.
        {"EST5EDT,M3.2.0,M11.1.0", "2038-11-07T05:59:59Z", -4 * 3600, "EDT", true},
        {"EST5EDT,M3.2.0,M11.1.0", "2038-11-07T06:00:00Z", -5 * 3600, "EST", false},
        {"EST5EDT", "2060-07-01T00:00:00Z", -4 * 3600, "EDT", true},  // no dates: the common ones
        {"<+0530>-5:30", "2060-01-01T00:00:00Z", 19800, "+0530", false},
        {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", "2060-01-15T00:00:00Z", 49500, "+1345", true},
        // Southern: daylight over the turn of the year.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2060-01-15T00:00:00Z", 11 * 3600, "AEDT", true},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2060-07-15T00:00:00Z", 10 * 3600, "AEST", false},
        // Daylight behind standard time, in winter.
        {"IST-1GMT0,M10.5.0,M3.5.0/1", "2060-01-15T00:00:00Z", 0, "GMT", true},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", "2060-07-15T00:00:00Z", 3600, "IST", false},
        // A change at a negative hour: the eve's 23:00 at -02 is 01:00 UTC on the last Sunday.
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2038-03-28T00:59:59Z", -2 * 3600, "-02", false},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2038-03-28T01:00:00Z", -1 * 3600, "-01", true},
        // And one past midnight: the next day's 00:00.
        {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", "2060-01-15T00:00:00Z", -3 * 3600, "-03", true},
        // Julian days skip February 29 (day 60 is March 1 in a leap year); plain days count it.
        {"AAA0BBB,J60/0,J300/0", "2060-03-01T00:00:00Z", 3600, "BBB", true},
        {"AAA0BBB,J60/0,J300/0", "2060-02-29T23:59:59Z", 0, "AAA", false},
        {"AAA0BBB,59/0,299/0", "2060-02-29T00:00:00Z", 3600, "BBB", true},
        // Daylight all year: the end meets the next start.
        {"EST5EDT,0/0,J365/25", "2060-01-01T05:00:00Z", -4 * 3600, "EDT", true},
        {"EST5EDT,0/0,J365/25", "2060-12-31T23:00:00Z", -4 * 3600, "EDT", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} at {}", c.rule, c.when));
        const auto rule = t::ZoneRule::parse(c.rule);
        ASSERT_TRUE(rule) << rule.error();
        EXPECT_EQ(rule->at(at(c.when)), (t::LocalTimeType{c.offset, c.abbreviation, c.daylight}));
    }
    for (const char* bad : {"", "EST", "E5", "EST5ED", "<+05", "<>5", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.6.0,M11.1.0",
                            "EST5EDT,M3.2.0", "EST5EDT,J0,J100", "EST5EDT,M3.2.0/168,M11.1.0", "EST25", "EST5 trailing"}) {
        EXPECT_FALSE(t::ZoneRule::parse(bad)) << bad;
    }
}

TEST(ZoneRule, ZoneFileFooters) {
    // A version 2 file: empty version 1 block, one transition at 1000 s, two types, its footer.
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
    };
    auto header = [&](std::uint32_t times, std::uint32_t types, std::uint32_t chars) {
        return std::string("TZif2") + std::string(15, '\0') + be32(0) + be32(0) + be32(0) + be32(times) + be32(types) +
               be32(chars);
    };
    const std::string v1 = header(0, 1, 4) + std::string(6, '\0') + std::string("UTC\0", 4);
    const std::string v2_block = std::string(6, '\0') + "\x03\xe8" + std::string(1, '\x01') +  // time 1000, type 1
                                 std::string(6, '\0') + std::string("\0\0\x0e\x10\x01\x04", 6) + std::string("UTC\0XST\0", 8);
    const std::string file = v1 + header(1, 2, 8) + v2_block + "\nXST-1\n";
    const auto tail = t::read_zone_tail(file);
    ASSERT_TRUE(tail) << tail.error();
    ASSERT_TRUE(*tail);
    EXPECT_EQ((*tail)->last_transition, 1000);
    EXPECT_EQ((*tail)->rule.at(5000).offset_seconds, 3600);

    EXPECT_FALSE(*t::read_zone_tail(v1 + header(1, 2, 8) + v2_block + "\n\n")) << "an empty footer: no rule";
    std::string v1_only = v1;
    v1_only[4] = '\0';
    EXPECT_FALSE(*t::read_zone_tail(v1_only)) << "version 1: no footer";
    for (const std::string& bad : {std::string(), std::string("TZif"), v1 + header(1, 2, 8), v1 + header(1, 2, 8) + v2_block,
                                   v1 + header(1, 2, 8) + v2_block + "\nXST-1", std::string("JUNK") + file.substr(4)}) {
        EXPECT_FALSE(t::read_zone_tail(bad)) << bad.size();
    }
}

// The system's own reading of a zone: the C library's local time with TZ naming the zone.
class SystemZone {
public:
    explicit SystemZone(const std::string& name) {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        ::setenv("TZ", (":" + name).c_str(), 1);
        ::tzset();
    }
    ~SystemZone() {
        if (saved_) ::setenv("TZ", saved_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    SystemZone(const SystemZone&) = delete;
    SystemZone& operator=(const SystemZone&) = delete;

    std::pair<long, std::string> at(std::int64_t seconds) const {
        const std::time_t time = seconds;
        std::tm local{};
        ::localtime_r(&time, &local);
        return {local.tm_gmtoff, local.tm_zone ? local.tm_zone : ""};
    }

private:
    std::optional<std::string> saved_;
};

// Every zone of the database reads as the system reads it through 2024, 2038 and 2060, the
// years of listed transitions, of the first after them and of rules alone: every fifth day, and
// the second of every change of offset the system finds between two of them.
TEST(Zones, EveryZoneReadsAsTheSystemDoesIn2024And2038And2060) {
    if (!t::Zone::by_name("America/New_York")) GTEST_SKIP() << "no time-zone database";
    std::vector<std::string> mismatches;
    std::size_t compared = 0;
    for (const std::string& name : t::zone_names()) {
        const auto zone = t::Zone::by_name(name);
        ASSERT_TRUE(zone) << name;
        const SystemZone system(name);
        auto compare = [&](std::int64_t seconds) {
            ++compared;
            const auto [offset, abbreviation] = system.at(seconds);
            const std::int64_t ms = seconds * 1000;
            if (zone->offset_seconds(ms) == offset && zone->abbreviation(ms) == abbreviation) return;
            mismatches.push_back(fmt::format("{} at {}: {} {} read, the system {} {}", name, t::format_rfc3339(ms, false),
                                             zone->offset_seconds(ms), zone->abbreviation(ms), offset, abbreviation));
        };
        for (int year : {2024, 2038, 2060}) {
            const std::int64_t start = t::from_civil_utc({year, 1, 1}) / 1000;
            for (std::int64_t from = start; from < start + 366 * 86400; from += 5 * 86400) {
                const std::int64_t to = from + 5 * 86400;
                compare(from);
                if (system.at(from).first == system.at(to).first) continue;
                std::int64_t before = from, after = to;  // the offset differs at `after`
                while (after - before > 1) {
                    const std::int64_t mid = before + (after - before) / 2;
                    (system.at(mid).first == system.at(from).first ? before : after) = mid;
                }
                compare(before);
                compare(after);
            }
        }
    }
    EXPECT_GT(compared, 100'000u) << "hundreds of zones";
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " differences, the first: "
                                    << fmt::format(
                                           "{}",
                                           fmt::join(mismatches.begin(),
                                                     mismatches.begin() + std::min<std::size_t>(mismatches.size(), 20), "\n"));
}

TEST(Zones, DaylightSavingGoesOnPast2037) {
    struct Case {
        const char* zone;
        const char* when;
        std::int64_t offset;
        const char* abbreviation;
    };
    const Case cases[] = {
        {"America/New_York", "2038-07-04T12:00:00Z", -4 * 3600, "EDT"},
        {"America/New_York", "2060-01-04T12:00:00Z", -5 * 3600, "EST"},
        {"Europe/London", "2060-07-01T12:00:00Z", 3600, "BST"},
        {"Australia/Sydney", "2060-01-15T12:00:00Z", 11 * 3600, "AEDT"},
        {"Asia/Tokyo", "2060-07-01T12:00:00Z", 9 * 3600, "JST"},
    };
    for (const auto& c : cases) {
        const auto zone = t::Zone::by_name(c.zone);
        if (!zone) GTEST_SKIP() << "no time-zone database";
        const std::int64_t ms = *t::parse_rfc3339(c.when);
        EXPECT_EQ(zone->offset_seconds(ms), c.offset) << c.zone << " " << c.when;
        EXPECT_EQ(zone->abbreviation(ms), c.abbreviation) << c.zone << " " << c.when;
    }
    EXPECT_EQ(t::Zone::by_name("America/New_York")->format(*t::parse_rfc3339("2038-07-04T16:00:00Z"), "%H:%M %z"), "12:00 -0400");
}

}  // namespace
