// Setting fields: the kind dispatch, number texts, and typing, stepping and choosing in each kind.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quenril/src/setting/fields/number.hpp"
#include "tests/quenril/src/setting/settings_host.hpp"

namespace {

using namespace settings_test;
using quenril::ComboboxOption;
using quenril::SettingGroup;
using quenril::SettingItem;
using quenril::SettingPage;
using quenril::Settings;
namespace number = quenril::setting::fields::number;

// One page of one group holding `items`.
template <typename F>
Build one_group(F items) {
    // The screen calls this on each render, so `items` is held by value and builds a new group
    // each time.
    return [items](pui::WeakEntity<Screen> s) {
        return Settings("settings").page(SettingPage("Fields").group(items(SettingGroup(), s)));
    };
}

TEST(NumberText, FormatsShortestWithoutExponentAndReadsOnlyWholeNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    // The expected values are texts, so NaN can be checked here; as a number it would not even
    // equal itself. Minus zero keeps its sign, and very large or small numbers are written out in
    // digits.
    const std::vector<std::pair<double, std::string>> formats = {{5, "5"},
                                                                 {0.5, "0.5"},
                                                                 {0.1, "0.1"},
                                                                 {-0.0, "-0"},
                                                                 {1e21, "1000000000000000000000"},
                                                                 {1e-7, "0.0000001"},
                                                                 {std::nan(""), "NaN"},
                                                                 {inf, "inf"},
                                                                 {-inf, "-inf"}};
    for (const auto& [value, text] : formats) EXPECT_EQ(number::format_number(value), text) << text;

    // The whole text must form a number: a blank at either end, a comma or an unfinished exponent
    // makes it unreadable. A bare point before or after the digits and a leading plus are
    // accepted. A number too large for a double reads as infinity, while NaN in any case of
    // letters is refused.
    const std::vector<std::pair<std::string, std::optional<double>>> reads = {{"5", 5},
                                                                              {"5.", 5},
                                                                              {".5", 0.5},
                                                                              {"+2", 2},
                                                                              {"-2.5e1", -25},
                                                                              {"1e400", inf},
                                                                              {"INF", inf},
                                                                              {"-Infinity", -inf},
                                                                              {"", std::nullopt},
                                                                              {" 5", std::nullopt},
                                                                              {"5 ", std::nullopt},
                                                                              {"abc", std::nullopt},
                                                                              {"1e", std::nullopt},
                                                                              {"+-1", std::nullopt},
                                                                              {"0x10", std::nullopt},
                                                                              {"nan", std::nullopt},
                                                                              {"NaN", std::nullopt},
                                                                              {"1,5", std::nullopt}};
    for (const auto& [text, value] : reads) EXPECT_EQ(number::parse_number(text), value) << '"' << text << '"';
}

TEST(SettingField, ModifiedAndResetFollowTheDefault) {
    pui::TestAppContext cx;
    double value = std::nan("");
    std::vector<double> set;
    // Builds a new field for each check; all of them share `value` and `set` by reference. The
    // setter only records its argument, so a reset does not change what the getter returns.
    auto field = [&] {
        return SettingField<double>(
            SettingFieldType::number_input({}), [&](pui::App&) { return value; }, [&](double v, pui::App&) { set.push_back(v); });
    };
    EXPECT_FALSE(field().is_modified(cx.app())) << "no default";
    // With no default there is nothing to go back to, so the setter is not called.
    field().reset(cx.app());
    EXPECT_TRUE(set.empty());
    EXPECT_TRUE(field().with_default(1.0).is_modified(cx.app())) << "NaN differs from everything";
    value = 1.0;
    EXPECT_FALSE(field().with_default(1.0).is_modified(cx.app()));
    field().with_default(1.0).reset(cx.app());
    EXPECT_EQ(set, std::vector<double>{1.0}) << "reset calls the setter even at the default";
}

TEST(SettingField, KindDispatch) {
    // Four fields share the one bool, each with another kind, so a click on one must show in the
    // others. The fifth holds a double and draws its own element.
    Host host(one_group([](SettingGroup g, pui::WeakEntity<Screen> s) {
        auto flag = [&](SettingFieldKind kind) {
            return SettingItem("flag", field_of(s, "sound", &Model::sound, SettingFieldType::of(kind)));
        };
        return std::move(g)
            .item(flag(SettingFieldKind::Switch))
            .item(flag(SettingFieldKind::Checkbox))
            .item(flag(SettingFieldKind::Input))
            .item(SettingItem("flag", field_of(s, "sound", &Model::sound, SettingFieldType::element_of([](auto&, auto&, auto&) {
                                                   return pui::into_any_element(pui::div());
                                               }))))
            .item(SettingItem("custom", field_of(s, "fps", &Model::fps, SettingFieldType::element_of([](auto&, auto&, auto&) {
                                                     return pui::into_any_element(pui::div().id("custom"));
                                                 }))));
    }));
    EXPECT_TRUE(host.shows("item-0/field/check/track")) << "a switch";
    // A bool that is not a Switch falls back to a checkbox. That holds for Input and even for the
    // element kind, whose own function is not used for a bool. The track is the part that only the
    // switch has.
    for (const char* item : {"item-1", "item-2", "item-3"}) {
        EXPECT_TRUE(host.shows(std::string(item) + "/field/check")) << item;
        EXPECT_FALSE(host.shows(std::string(item) + "/field/check/track")) << item << " is a checkbox";
    }
    EXPECT_TRUE(host.shows("item-4/field/custom"));
    host.click("item-1/field/check");
    // The model starts with sound on, so one click logs false, and it logs it once although four
    // fields show the value.
    EXPECT_EQ(host.take_log(), std::vector<std::string>{"sound=false"});
    EXPECT_TRUE(host.shows("item-0/field/check")) << "every flag field shows the new value";
}

TEST(SettingFieldDeathTest, UnsupportedPairsStop) {
    // In this style the child process starts the test binary afresh and runs only up to the death
    // statement, instead of going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Building the Host is enough to stop: the field is drawn when the window opens, with no click
    // or key. A double has no plain Input field.
    EXPECT_DEATH(Host(one_group([](SettingGroup g, pui::WeakEntity<Screen> s) {
                     return std::move(g).item(
                         SettingItem("x", field_of(s, "fps", &Model::fps, SettingFieldType::of(SettingFieldKind::Input))));
                 })),
                 "not implemented: Unsupported setting type: double");
    // The message names the value's type and not the kind asked for, here a text with a Switch.
    EXPECT_DEATH(Host(one_group([](SettingGroup g, pui::WeakEntity<Screen> s) {
                     return std::move(g).item(
                         SettingItem("x", field_of(s, "name", &Model::name, SettingFieldType::of(SettingFieldKind::Switch))));
                 })),
                 "not implemented: Unsupported setting type: std::string");
}

// Three fields for the typing tests: item-0 is limited to 1 to 120 in steps of 10 and has a
// default, item-1 to 0 to 10 in steps of 1 without one, and item-2 is plain text with a default.
// Only the fields with a default take part in a reset.
Build numbers = one_group([](SettingGroup g, pui::WeakEntity<Screen> s) {
    return std::move(g)
        .item(SettingItem("Max FPS",
                          field_of(s, "fps", &Model::fps, SettingFieldType::number_input({1, 120, 10})).with_default(60.0)))
        .item(SettingItem("Volume", field_of(s, "volume", &Model::volume, SettingFieldType::number_input({0, 10, 1}))))
        .item(SettingItem("Name", field_of(s, "name", &Model::name, SettingFieldType::of(SettingFieldKind::Input))
                                      .with_default(std::string("Trader"))));
});

TEST(NumberField, TypingCommitsClampedNumbersAndIgnoresTheRest) {
    Host host(numbers);
    const std::string volume = "item-1/field";
    // Reads the text box alone, because the field also holds the step buttons.
    auto text = [&] { return host.cx.text_of(host.window, host.path_under(volume, "input-state")); };
    EXPECT_EQ(text(), "5");

    // One row of typing: the keys typed over the old text, the setter calls they cause in order,
    // and the text left in the box. The rows share one Host, so each starts from the state the row
    // before it left.
    struct Case {
        const char* typed;
        std::vector<std::string> log;
        const char* shown;
    };
    // Above the maximum the text is replaced at once: "1" commits 1, then "12" is cut to 10 and
    // the box shows "10". Text that does not read, the empty text included, stays as typed and
    // commits nothing.
    const std::vector<Case> cases = {
        {"5.0", {"volume=5", "volume=5"}, "5.0"},  // "5" is the value already; "5." and "5.0" read as 5
        {"12", {"volume=1", "volume=10"}, "10"},
        {"abc", {}, "abc"},
        {"nan", {}, "nan"},
        {"-inf", {"volume=0"}, "-inf"},  // "-" alone does not read; below the minimum, shown on leaving
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        host.type_into(volume, c.typed);
        EXPECT_EQ(host.take_log(), c.log);
        EXPECT_EQ(text(), c.shown);
    }
    // The last commit was the 0 from "-inf"; emptying the box afterwards did not touch the model.
    EXPECT_EQ(host.model().volume, 0);

    // Below the minimum the text stays while the field is focused, and shows the minimum once left.
    host.type_into(volume, "-3");
    host.click("item-2/field");
    // Typing and leaving make one setter call between them: "-" does not read and "-3" is raised
    // to 0.
    EXPECT_EQ(host.take_log(), std::vector<std::string>{"volume=0"});
    EXPECT_EQ(text(), "0");
}

TEST(NumberField, StepsAddToTheTextAndLandOnTheBounds) {
    Host host(numbers);
    const std::string fps = "item-0/field";
    // Looks the button up before each click, so the path comes from the scene as it is then.
    auto plus = [&] { host.click(host.path_under(fps, "plus")); };
    host.type_into(fps, "115");
    // Typing "115" commits on the way to the full number; those entries are dropped so that the
    // next check sees the step alone.
    host.take_log();
    plus();
    EXPECT_EQ(host.take_log(), std::vector<std::string>{"fps=120"}) << "125 commits as the maximum";
    EXPECT_EQ(host.cx.text_of(host.window, host.path_under(fps, "input-state")), "120");
    plus();
    EXPECT_EQ(host.take_log(), std::vector<std::string>{"fps=120"}) << "and again from the maximum";
    // The Down key steps by the same 10 as the buttons: 120 - 10 = 110.
    host.cx.simulate_keystrokes(host.window, "down");
    host.cx.run_until_parked();
    EXPECT_EQ(host.take_log(), std::vector<std::string>{"fps=110"});

    // A step starts from the text in the box and not from the model, so with "x" there is no
    // number to add 10 to, although the model still holds one.
    host.type_into(fps, "x");
    host.take_log();
    plus();
    EXPECT_TRUE(host.take_log().empty()) << "no step from a text that does not read";
}

TEST(TextField, EveryKeyCommitsTheWholeText) {
    Host host(numbers);
    // The old name is selected before typing, so "A" replaces "Trader" whole. Unlike in a number
    // field, the empty text is a value too and is committed.
    host.type_into("item-2/field", "Al");
    host.cx.simulate_keystrokes(host.window, "backspace backspace");
    host.cx.run_until_parked();
    EXPECT_EQ(host.take_log(), (std::vector<std::string>{"name=A", "name=Al", "name=A", "name="}));
}

TEST(NumberAndTextFields, ShowAResetAndTheNextKeyKeepsIt) {
    Host host(numbers);
    host.type_into("item-0/field", "90");
    host.type_into("item-2/field", "Bob");
    host.take_log();
    host.click("reset");
    // Volume has no default, so the reset passes it by. The calls come in the order of the items.
    EXPECT_EQ(host.take_log(), (std::vector<std::string>{"fps=60", "name=Trader"}));
    EXPECT_EQ(host.cx.text_of(host.window, host.path_under("item-0/field", "input-state")), "60");
    EXPECT_EQ(host.cx.text_of(host.window, "item-2/field"), "Trader");

    host.click("item-2/field");
    // The click may put the caret anywhere in the name, so End moves it behind the last letter
    // before the next key.
    host.cx.simulate_keystrokes(host.window, "end");
    host.cx.simulate_input(host.window, "s");
    host.cx.run_until_parked();
    // "Traders" shows that the reset reached the text being edited and not just what is drawn;
    // otherwise the key would have given "Bobs".
    EXPECT_EQ(host.take_log(), std::vector<std::string>{"name=Traders"});

    // A value changed elsewhere shows without going back through the setter.
    host.change([](Model& m) { m.volume = 7; });
    EXPECT_EQ(host.cx.text_of(host.window, host.path_under("item-1/field", "input-state")), "7");
    EXPECT_TRUE(host.take_log().empty());
}

// The value "a" occurs twice, to show which label wins and that both rows count as current.
// "India" has the value "k", so a search for its name can match the label only.
const std::vector<ComboboxOption> kChoices = {{"a", "Alpha"}, {"b", "Beta"}, {"a", "Again"}, {"k", "India"}};

// The model starts with "en" and "UTC", which no option here holds, so both fields begin with a
// value that has no label.
Build choices = one_group([](SettingGroup g, pui::WeakEntity<Screen> s) {
    return std::move(g)
        .item(SettingItem("Language", field_of(s, "language", &Model::language, SettingFieldType::dropdown(kChoices))))
        .item(SettingItem("Zone", field_of(s, "zone", &Model::zone, SettingFieldType::combobox(kChoices))));
});

TEST(DropdownField, ShowsTheFirstMatchingLabelAndSetsOnEveryChoice) {
    Host host(choices);
    EXPECT_EQ(host.cx.text_of(host.window, "item-0/field"), "en") << "a value no option holds shows itself";
    host.change([](Model& m) { m.language = "a"; });
    EXPECT_EQ(host.cx.text_of(host.window, "item-0/field"), "Alpha");

    host.click("item-0/field");
    // Row 2 is "Again", the second option with the value "a". Choosing it sets the value the model
    // already has, and the setter is still called.
    host.click("popup-menu/items/2");
    EXPECT_EQ(host.take_log(), std::vector<std::string>{"language=a"}) << "the current value again";
    EXPECT_FALSE(host.shows("popup-menu"));
    host.click("item-0/field");
    host.click("popup-menu/items/1");
    EXPECT_EQ(host.take_log(), std::vector<std::string>{"language=b"});
    EXPECT_EQ(host.cx.text_of(host.window, "item-0/field"), "Beta");
}

// A choice's name wider than the field's 256 px: the trigger cuts it with "…" inside its padding,
// caret and all within its border; a name that fits is shown whole.
TEST(DropdownField, ATriggerKeepsItsNameInsideItsBox) {
    // Static storage lets the lambda below use the list without capturing it, and keeps it alive
    // for as long as the screen is rendered.
    static const std::vector<ComboboxOption> names = {{"long", "Open the selected dashboards of every folder"},
                                                      {"short", "Restore"}};
    Host host(one_group([](SettingGroup g, pui::WeakEntity<Screen> s) {
        return std::move(g).item(
            SettingItem("Tabs", field_of(s, "language", &Model::language, SettingFieldType::dropdown(names))));
    }));
    // An empty name marks the case that must be cut; otherwise the name must appear exactly as
    // given.
    for (const auto& [value, name] : std::vector<std::pair<std::string, std::string>>{{"long", ""}, {"short", "Restore"}}) {
        SCOPED_TRACE(value);
        host.change([&](Model& m) { m.language = value; });
        const auto box = host.cx.bounds_of(host.window, "item-0/field/popover:dropdown-menu:btn/btn");
        const auto label = host.cx.bounds_of(host.window, "item-0/field/popover:dropdown-menu:btn/btn/label");
        EXPECT_LE(box.size.width.value, 256.0f);
        // Both comparisons are strict, so the label may not even touch the edges of the box.
        EXPECT_GT(label.origin.x.value, box.origin.x.value);
        EXPECT_LT(label.origin.x.value + label.size.width.value, box.origin.x.value + box.size.width.value);
        const std::string shown = host.cx.text_of(host.window, "item-0/field");
        if (name.empty()) {
            const std::string_view ellipsis = "\xE2\x80\xA6";
            // At least one byte of the name must be left before the ellipsis. The check also has
            // to stop the test here, because the subtraction below would wrap round on a shorter
            // text.
            ASSERT_GT(shown.size(), ellipsis.size());
            EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << shown;
            // rfind with position 0 looks at the start only, so this asks whether the text before
            // the ellipsis is a prefix of the full label.
            EXPECT_EQ(names[0].label.rfind(shown.substr(0, shown.size() - ellipsis.size()), 0), 0u) << shown;
        } else {
            EXPECT_EQ(shown, name);
        }
    }
}

TEST(ComboboxField, SearchesValuesAndLabelsAndChoosesOnPress) {
    Host host(choices);
    EXPECT_EQ(host.cx.text_of(host.window, "item-1/field"), "UTC");
    // The string is newly allocated, so finding "Alpha" for it must rest on the text and not on
    // the same pointer.
    host.change([](Model& m) { m.zone = std::make_shared<const std::string>("a"); });
    EXPECT_EQ(host.cx.text_of(host.window, "item-1/field"), "Alpha");

    host.click("item-1/field");
    const std::string list = "rows";
    EXPECT_EQ(host.cx.text_of(host.window, list), "Alpha Beta Again India");
    // Both rows of the current value are marked.
    int checks = 0;
    for (const auto& svg : widgets_test::primitives_of<pui::SvgPrimitive>(host.cx.scene(host.window)))
        checks += svg.path == "icons/check.svg";
    EXPECT_EQ(checks, 2);

    // The caret is in the search box: keys only filter.
    host.cx.simulate_input(host.window, "INDIA");
    host.cx.run_until_parked();
    EXPECT_EQ(host.cx.text_of(host.window, list), "India") << "by its label only";
    // Selects the old query, so the next input replaces it and does not add to it.
    host.cx.simulate_keystrokes(host.window, "ctrl-a");
    host.cx.simulate_input(host.window, "zzz");
    host.cx.run_until_parked();
    EXPECT_EQ(host.cx.text_of(host.window, list), "No options found");
    // Clears the query, so rows are there to be chosen, then presses Down and Enter. The empty log
    // that follows shows that these keys set nothing.
    host.cx.simulate_keystrokes(host.window, "ctrl-a backspace down enter");
    host.cx.run_until_parked();
    EXPECT_TRUE(host.take_log().empty());

    // Only the button press is sent and no release, which is what shows that the choice is made on
    // the press. Row 1 of the full list is "Beta".
    host.cx.simulate_mouse_down(host.window, host.cx.center_of(host.window, "rows/1"));
    host.cx.run_until_parked();
    EXPECT_EQ(host.take_log(), std::vector<std::string>{"zone=b"});
    EXPECT_FALSE(host.shows("rows")) << "closed";
    EXPECT_EQ(host.cx.text_of(host.window, "item-1/field"), "Beta");
}

}  // namespace
