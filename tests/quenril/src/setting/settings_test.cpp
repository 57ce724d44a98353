// The settings screen as a trader uses it: search, sidebar, pages, "Reset All" and every field kind.
#include <gtest/gtest.h>

#include "quenril/src/setting/fields/number.hpp"
#include "quenril/src/theme/theme.hpp"
#include "tests/quenril/src/setting/settings_host.hpp"

namespace {

using namespace settings_test;
using quenril::ComboboxOption;
using quenril::NumberFieldOptions;
using quenril::SettingGroup;
using quenril::SettingItem;
using quenril::SettingPage;
using quenril::Settings;

// The model's starting language and zone are both listed here, so the fields show a label from the
// beginning.
const std::vector<ComboboxOption> kLanguages = {{"en", "English"}, {"it", "Italiano"}};
const std::vector<ComboboxOption> kZones = {{"UTC", "UTC"}, {"Asia/Kolkata", "India Standard Time"}, {"Europe/Rome", "Rome"}};

// General: two titled groups and an untitled one; Region: one group; About: an element item only.
Settings standard(pui::WeakEntity<Screen> s) {
    // The sidebar entry of this page starts unfolded, so the tests can read and click its groups
    // without opening it. The third group has no title and so gets no entry there.
    auto general =
        SettingPage("General")
            .default_open(true)
            .group(
                SettingGroup()
                    .title("Interface")
                    .item(SettingItem(
                        "Sound",
                        field_of(s, "sound", &Model::sound, SettingFieldType::of(SettingFieldKind::Switch)).with_default(true)))
                    .item(SettingItem("Compact rows",
                                      field_of(s, "compact", &Model::compact, SettingFieldType::of(SettingFieldKind::Checkbox))
                                          .with_default(false))
                              .description("Denser tables")))
            .group(SettingGroup()
                       .title("Performance")
                       .item(SettingItem(
                           "Max FPS",
                           field_of(s, "fps", &Model::fps, SettingFieldType::number_input({1, 120, 10})).with_default(60.0)))
                       .item(SettingItem("Alert volume",
                                         field_of(s, "volume", &Model::volume, SettingFieldType::number_input({0, 10, 1})))))
            .group(SettingGroup()
                       .description("never shown")
                       .item(SettingItem("Display name",
                                         field_of(s, "name", &Model::name, SettingFieldType::of(SettingFieldKind::Input))
                                             .with_default(std::string("Trader")))));
    // Language has a default and Time zone has none. Both are on another page than General, which
    // a reset of General must leave alone.
    auto region =
        SettingPage("Region")
            .description("Where you trade from")
            .group(SettingGroup()
                       .title("Locale")
                       .item(SettingItem("Language",
                                         field_of(s, "language", &Model::language, SettingFieldType::dropdown(kLanguages))
                                             .with_default(std::string("en"))))
                       .item(SettingItem("Time zone", field_of(s, "zone", &Model::zone, SettingFieldType::combobox(kZones)))));
    // The element item has neither a title to search nor a default to reset, which makes this the
    // page that a query removes and that offers no reset.
    auto about = SettingPage("About").group(SettingGroup().title("Build").item(
        SettingItem::element([](const quenril::SettingRenderOptions&, pui::Window&, pui::App&) {
            return pui::into_any_element(pui::div().id("version").child(pui::text("1.0")));
        })));
    return Settings("settings").page(std::move(general)).page(std::move(region)).page(std::move(about));
}

TEST(Settings, SearchKeepsMatchingItemsPagesAndGroups) {
    Host host(standard);
    EXPECT_TRUE(host.shows("0/2/item")) << "three pages";
    // Capitals find a lower-case title; the lone match is numbered from 0 in its group.
    host.search("VOLUME");
    EXPECT_FALSE(host.shows("0/1/item")) << "only General is left";
    // Without a query the same item is group-1/item-1, so the group is renumbered as well as the
    // item. The text joins the title and the field's number.
    EXPECT_EQ(host.cx.text_of(host.window, "group-0/item-0"), "Alert volume 5");
    EXPECT_FALSE(host.shows("group-1"));
    host.search("");
    EXPECT_EQ(host.cx.text_of(host.window, "group-1/item-1"), "Alert volume 5");

    // A description matches; an element item goes with any query.
    host.search("denser");
    EXPECT_EQ(host.cx.text_of(host.window, "group-0/item-0"), "Compact rows Denser tables");
    host.search("1.0");
    // "1.0" is what the About page draws, yet the query finds nothing: the search does not look
    // into drawn elements.
    EXPECT_FALSE(host.shows("0/0/item"));

    // Nothing matches: an empty sidebar and an empty page.
    host.search("zzz");
    EXPECT_FALSE(host.shows("0/0/item"));
    EXPECT_FALSE(host.shows("group-0"));
}

TEST(Settings, GroupEntriesSelectAndScrollOnce) {
    // The window is only 240 px high, so that the second group begins partly below the visible
    // body and there is something to scroll.
    Host host(standard, {px(900), px(240)});
    // One entry per titled group of a page of two or more groups; none for a page of one group.
    EXPECT_EQ(host.cx.text_of(host.window, "0/0/submenu"), "Interface Performance");
    EXPECT_FALSE(host.shows("0/1/submenu"));
    // Kept from before the click, to show later that the group really moved up and was not in
    // place already.
    const float hidden_top = host.cx.bounds_of(host.window, "group-1").top().value;
    EXPECT_GT(host.cx.bounds_of(host.window, "group-1").bottom().value, host.cx.bounds_of(host.window, "body").bottom().value)
        << "not all in sight";

    // Entry 1 under page 0 is "Performance", the second titled group, which the page numbers as
    // group-1.
    host.click("0/0/submenu/1/item");
    const auto body = host.cx.bounds_of(host.window, "body");
    const auto group = host.cx.bounds_of(host.window, "group-1");
    EXPECT_LT(group.top().value, hidden_top);
    EXPECT_GE(group.top().value, body.top().value);
    // The whole group must now be in sight; half a pixel is allowed at the lower edge.
    EXPECT_LE(group.bottom().value, body.bottom().value + 0.5f);
    const auto& c = quenril::Theme::global(host.cx.app()).colors;
    // The active entry is known by its background. The page's own entry must have no box at all,
    // so only one of the two looks selected.
    EXPECT_EQ(widgets_test::box_of(host.cx, host.window, "0/0/submenu/1/item")->background, c.sidebar_accent);
    EXPECT_FALSE(widgets_test::box_of(host.cx, host.window, "0/0/item")) << "the page entry is not active";

    // Scrolling afterwards is not undone by the next frame.
    const float before = host.cx.bounds_of(host.window, "group-1").top().value;
    host.cx.simulate_scroll_wheel(host.window, body.center(), {pui::ScrollDelta::Unit::Pixels, {0.0f, 40.0f}});
    host.cx.run_until_parked();
    // Any change of the model makes the screen render again. If the chosen group were scrolled to
    // on each render, this would undo the 40 px of the wheel.
    host.change([](Model& m) { m.compact = true; });
    // The wheel moves the content down by 40 px; asking for more than 30 leaves some room.
    EXPECT_GT(host.cx.bounds_of(host.window, "group-1").top().value, before + 30.0f);

    // A page entry drops the group selection.
    host.click("0/1/item");
    // Page 1 is Region, and its first group is shown from the top although group 1 was selected
    // before.
    EXPECT_EQ(host.cx.text_of(host.window, "group-0/item-0"), "Language English");
}

TEST(Settings, ResetAllResetsWhatTheSearchShows) {
    Host host(standard);
    EXPECT_FALSE(host.shows("reset")) << "nothing modified";
    // Goes round the setters, so the log is still empty when the first reset is checked.
    host.change([](Model& m) {
        m.sound = false;
        m.name = "Bob";
    });
    ASSERT_TRUE(host.shows("reset"));

    host.search("sound");
    host.click("reset");
    EXPECT_EQ(host.take_log(), (std::vector<std::string>{"sound=true"}));
    EXPECT_EQ(host.model().name, "Bob") << "hidden by the query";
    // The name still differs from its default, but the only field the query leaves is now at its
    // own, so the button goes.
    EXPECT_FALSE(host.shows("reset"));

    // Unfiltered, every field with a default is reset, even one already at its default.
    host.search("");
    host.click("reset");
    // The calls follow the order of the items. Alert volume has no default and is missing, and so
    // is Language, which has one but stands on the Region page.
    EXPECT_EQ(host.take_log(), (std::vector<std::string>{"sound=true", "compact=false", "fps=60", "name=Trader"}));

    // A page of element items only never offers a reset.
    host.click("0/2/item");
    EXPECT_TRUE(host.shows("version"));
    EXPECT_FALSE(host.shows("reset"));
}

TEST(Settings, ThePageStaysPutWhenResetAllComesAndGoes) {
    Host host(standard);
    const float before = host.cx.bounds_of(host.window, "group-0").top().value;
    host.change([](Model& m) { m.sound = false; });
    ASSERT_TRUE(host.shows("reset"));
    // The button must not take height of its own above the groups, or they would jump each time it
    // comes or goes.
    EXPECT_FLOAT_EQ(host.cx.bounds_of(host.window, "group-0").top().value, before);
    host.click("reset");
    ASSERT_FALSE(host.shows("reset"));
    EXPECT_FLOAT_EQ(host.cx.bounds_of(host.window, "group-0").top().value, before);
}

TEST(Settings, SidebarDragsBetween260And360) {
    Host host(standard);
    EXPECT_FLOAT_EQ(host.cx.bounds_of(host.window, "resizable-panel-0").size.width.value, 260.0f);
    // The drag ends at x = 600, well past the upper limit, so the width stops at 360; the second
    // one ends at 100 and stops at 260.
    host.cx.simulate_drag_on(host.window, "resizable-handle-0", {px(600), px(300)});
    host.cx.run_until_parked();
    EXPECT_FLOAT_EQ(host.cx.bounds_of(host.window, "resizable-panel-0").size.width.value, 360.0f);
    host.cx.simulate_drag_on(host.window, "resizable-handle-0", {px(100), px(300)});
    host.cx.run_until_parked();
    EXPECT_FLOAT_EQ(host.cx.bounds_of(host.window, "resizable-panel-0").size.width.value, 260.0f);
}

TEST(SettingItem, HorizontalSlotsAre256WideAtTheRightAndWrapBelowTheLabel) {
    Host host(standard);
    // Group 1, item 0 is "Max FPS". The equal tops and right edges show that its field stands
    // beside the label, against the right end of the item.
    const auto item = host.cx.bounds_of(host.window, "group-1/item-0");
    const auto field = host.cx.bounds_of(host.window, "group-1/item-0/field");
    EXPECT_FLOAT_EQ(field.size.width.value, 256.0f);
    EXPECT_FLOAT_EQ(field.right().value, item.right().value);
    EXPECT_FLOAT_EQ(field.top().value, item.top().value);

    // 300 px of page: the label's 120 px and the field's 256 do not fit side by side.
    Host narrow(standard, {px(561), px(700)});
    const auto narrow_item = narrow.cx.bounds_of(narrow.window, "group-1/item-0");
    const auto narrow_field = narrow.cx.bounds_of(narrow.window, "group-1/item-0/field");
    EXPECT_FLOAT_EQ(narrow_field.size.width.value, 256.0f);
    // Side by side the two need 120 + 256 = 376 px. The field keeps its 256 and moves down
    // instead, so its top must lie clearly below the top of the item, where the label is.
    EXPECT_GT(narrow_field.top().value, narrow_item.top().value + 10.0f);
}

}  // namespace
