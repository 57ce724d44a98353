// The tab model's primitives and the main window's small pure rules: path remapping, the split
// title row's first cell, avatar initials, the update banner's texts and the guest banner's
// message.
#include "src/components/mainview/tab_groups.hpp"
#include "src/components/mainview/main_view.hpp"
#include "src/components/mainview/tab_drops.hpp"
#include "src/components/ui/sidebar.hpp"
#include "src/components/ui/update_banner.hpp"
#include "tests/src/components/mainview/tab_shorthands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvane::ui {
namespace {

using test::d;
using test::f;

// Passing a right-hand list, rather than std::nullopt, is what makes set_tab_groups start with two
// groups.
TabGroups split_of(std::vector<OpenTab> left, std::vector<OpenTab> right) {
    TabGroups groups;
    groups.set_tab_groups(std::move(left), std::move(right));
    return groups;
}

TEST(TabGroups, MovingIntoGroupOneCreatesTheSplitAndEmptyingItEndsIt) {
    TabGroups groups;
    groups.set_tab_groups({d("a"), d("b"), f("n.md")}, std::nullopt);
    // The tab b is made active on purpose: it must survive the move below, and after the collapse
    // the result has to be a, so the two outcomes can be told apart.
    groups.active_tabs[0] = d("b");
    ASSERT_TRUE(groups.move_tab_to_group(f("n.md"), 1, std::nullopt));
    // Both groups share one flat list, and split_index is where group 1 begins. With a and b left
    // in front of n.md, that is 2.
    EXPECT_EQ(groups.split_index, 2u);
    EXPECT_EQ(groups.active_tabs[0], d("b")) << "group 0 keeps its active tab";
    EXPECT_EQ(groups.active_tabs[1], f("n.md"));

    // Focus sits on the group about to vanish, so the collapse has to bring it back to 0 or it
    // would point at a group that no longer exists.
    groups.focused_group = 1;
    groups.remove_tab_from_groups(f("n.md"));
    EXPECT_FALSE(groups.split_index);
    EXPECT_EQ(groups.focused_group, 0u);
    EXPECT_EQ(groups.active_tabs[0], d("a")) << "group 1's active tab moved over and was not in the list";
    EXPECT_FALSE(groups.active_tabs[1]);
    EXPECT_FALSE(groups.move_tab_to_group(d("gone"), 1, 0)) << "a tab in neither group";
}

TEST(TabGroups, InsertBeyondTheEndAppendsAndGroupOneWithoutSplitGoesToGroupZero) {
    auto groups = split_of({d("a")}, {d("b")});
    // The index counts within the group and is cut to its length, so 99 lands after b. The split
    // stays at 1 because only the right side grew.
    groups.insert_tab_into_group(1, 99, d("c"));
    EXPECT_EQ(groups.tabs, (std::vector<OpenTab>{d("a"), d("b"), d("c")}));
    EXPECT_EQ(groups.split_index, 1u);
    TabGroups single;
    // Unlike move_tab_to_group, an insert into group 1 doesn't open a split; the tab falls back to
    // group 0.
    single.insert_tab_into_group(1, 0, d("x"));
    EXPECT_EQ(single.tabs, std::vector<OpenTab>{d("x")});
    EXPECT_FALSE(single.split_index);
}

TEST(TabGroups, SyncDropsDeletedAndRepeatedTabsAndAddsTheMissingToTheFocusedGroup) {
    // The first a wins, so the one in group 1 goes, and gone isn't in the dashboard list. The file
    // tab n.md isn't in that list either but stays, since only dashboard tabs are checked. The
    // left side shrinks from three tabs to two, which moves the split from 3 to 2.
    auto groups = split_of({d("a"), f("n.md"), d("gone")}, {d("b"), d("a")});
    // With group 1 focused, the missing c joins the right side; on the left it would push the
    // split to 3.
    groups.focused_group = 1;
    groups.sync_dashboard_tabs({"a", "b", "c"});
    EXPECT_EQ(groups.tabs, (std::vector<OpenTab>{d("a"), f("n.md"), d("b"), d("c")}));
    EXPECT_EQ(groups.split_index, 2u);
}

TEST(TabGroups, OrderingPutsTabbedDashboardsFirstInTabOrder) {
    // Modules without a tab keep their relative order behind the tabbed ones: x, then the one
    // without an id. The file tab between a and b matches no module and leaves no gap.
    std::vector<data::DashboardModule> modules(4);
    modules[0].id = "x";
    modules[1].id = "b";
    modules[2].name = "no id";
    modules[3].id = "a";
    order_dashboards_by_tabs(modules, {d("a"), f("n.md"), d("b")});
    EXPECT_EQ(modules[0].id, "a");
    EXPECT_EQ(modules[1].id, "b");
    EXPECT_EQ(modules[2].id, "x");
    EXPECT_EQ(modules[3].name, "no id");
}

// The hover side flips only past the 15 % and 85 % lines of a group; the divider stays within
// 0.18-0.82 and a fraction that is not a number puts it in the middle.
TEST(TabDrops, HoverSideLinesAndDividerClamp) {
    const struct {
        float fraction;
        TabDropSide side;
    } sides[] = {{0.0f, TabDropSide::Left},  {0.149f, TabDropSide::Left},  {0.15f, TabDropSide::None}, {0.5f, TabDropSide::None},
                 {0.85f, TabDropSide::None}, {0.851f, TabDropSide::Right}, {1.0f, TabDropSide::Right}};
    for (const auto& c : sides) EXPECT_EQ(tab_drop_side_at(c.fraction), c.side) << c.fraction;
    EXPECT_FLOAT_EQ(divider_ratio_at(0.05f), 0.18f);
    EXPECT_FLOAT_EQ(divider_ratio_at(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(divider_ratio_at(0.95f), 0.82f);
    // NaN needs its own check, because every ordered comparison with it is false and a plain clamp
    // would let it through.
    EXPECT_FLOAT_EQ(divider_ratio_at(std::nanf("")), 0.5f);
}

TEST(MainWindowRules, RemapPathPrefix) {
    struct Case {
        const char *path, *from, *to;
        std::optional<std::string> expected;
    };
    // A prefix matches only as a whole path or up to a slash, so a/bc is not inside a/b. Case
    // matters, and std::nullopt means the path is unaffected.
    const Case cases[] = {
        {"a/b", "a/b", "c", "c"},
        {"a/b/x.orvane.json", "a/b", "c/d", "c/d/x.orvane.json"},
        {"a/bc.orvane.json", "a/b", "c", std::nullopt},
        {"a", "a/b", "c", std::nullopt},
        {"A/b", "a/b", "c", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(remap_path_prefix(c.path, c.from, c.to), c.expected) << c.path;
}

TEST(MainWindowRules, FirstCellOfTheSplitTitleRow) {
    struct Case {
        float width;
        bool secondary;
        float ratio;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The secondary flag takes another 256 off before the ratio applies: 1300 - 60 - 256 = 984,
    // half of which is 492. At width 40 the remainder is -20, hence the floor of 1.
    const Case cases[] = {
        {300, false, 0.5f, 120.0f},            // (300 - 48 - 12) × r
        {1300, false, 0.05f, 1240 * 0.18f},    // clamped low
        {1300, false, 0.95f, 1240 * 0.82f},    // clamped high
        {1300, false, nan, 620.0f},            // not a number: even
        {1300, true, 0.5f, (1240 - 256) / 2.0f},
        {40, false, 0.5f, 1.0f},               // never below 1 px
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(split_title_cell_width(c.width, c.secondary, c.ratio), c.expected) << c.width;
}

TEST(MainWindowRules, AvatarInitials) {
    struct Case {
        std::optional<std::string> name, email;
        const char* expected;
    };
    // The initials come from the first and last word, so a middle name is skipped. A blank name
    // falls back to the email, and G stands in when both are empty. Uppercasing ß yields SS, so
    // the result can exceed two letters, and the em space U+2003 separates words too.
    const Case cases[] = {
        {"Sim Trader", "trader@example.com", "ST"},
        {"  ada  ", std::nullopt, "A"},
        {"ada  lovelace byron", std::nullopt, "AB"},
        {"   ", "trader@example.com", "T"},
        {"", "", "G"},
        {std::nullopt, std::nullopt, "G"},
        {"ßen émile", std::nullopt, "SSÉ"},
        {"Ana\u2003Lima", std::nullopt, "AL"},
    };
    for (const auto& c : cases) EXPECT_EQ(avatar_initials(c.name, c.email), c.expected) << c.name.value_or("(none)");
}

TEST(MainWindowRules, UpdateBannerTexts) {
    // Only a missing changelog gets the stock sentence; an empty one stays empty.
    EXPECT_EQ(changelog_summary(std::nullopt), "Bug fixes and improvements");
    EXPECT_EQ(changelog_summary("One\nTwo\nThree"), "One Two");
    EXPECT_EQ(changelog_summary("One\r\nTwo\r\nThree"), "One Two");
    EXPECT_EQ(changelog_summary("Only"), "Only");
    EXPECT_EQ(changelog_summary(""), "");
    // Percentages are cut, not rounded, so 0.999 shows 99 and 100 appears only on completion.
    EXPECT_EQ(progress_percent(0.4267), 42);
    EXPECT_EQ(progress_percent(1.0), 100);
    EXPECT_EQ(progress_percent(0.999), 99);
    EXPECT_EQ(progress_percent(0.0), 0);
    EXPECT_EQ(progress_percent(-0.5), 0);
}

TEST(MainWindowRules, GuestBannerMessage) {
    // A URL of nothing but spaces counts as not configured.
    EXPECT_EQ(guest_banner_message("  ", false),
              "Guest session: No API service URL configured. Remote market data streaming is disabled until an API "
              "endpoint is connected.");
    EXPECT_EQ(guest_banner_message("http://127.0.0.1:9", true),
              "Guest session: No data could be fetched from the configured API service. Check your connection or API "
              "URL in Settings.");
    // With a URL set and the flag false there is nothing to report, so no message comes back.
    EXPECT_EQ(guest_banner_message("http://127.0.0.1:9", false), std::nullopt);
}

}  // namespace
}  // namespace orvane::ui
