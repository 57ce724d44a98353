/*
 * Checks the label made from a keystroke and the look of the box drawn around it. Labels are
 * compared directly, first for keystrokes built by hand and then for one parsed from a binding.
 * The framed look is examined as a style value, then in a dump of a rendered window, where a
 * framed and a bare version of the same key are compared.
 */
#include "quenril/src/kbd.hpp"

#include "platform/ui/test_platform.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/theme.hpp"

#include <gtest/gtest.h>

namespace quenril {
namespace {

using platform::ui::Keystroke;
using platform::ui::Modifiers;

Keystroke stroke(std::string key, Modifiers modifiers = {}) { return Keystroke{modifiers, std::move(key), {}}; }

TEST(KbdFormat, Labels) {
    const Modifiers ctrl{.control = true};
    const Modifiers ctrl_shift{.control = true, .shift = true};
    const Modifiers all{.control = true, .alt = true, .shift = true, .platform = true, .function = true};
    struct Case {
        Keystroke keystroke;
        const char* label;
    };
    // Modifiers come out in the fixed order Ctrl, Alt, Shift, Win, and the function modifier adds
    // nothing. Each one brings its own plus sign, hence "Ctrl+" for an empty key. Key names are
    // matched by exact case: "pageup" becomes "Page Up", but "PageUp" passes through. Other keys
    // get a capital first letter by Unicode rules, so ß grows to "SS".
    const Case cases[] = {
        {stroke("p", ctrl_shift), "Ctrl+Shift+P"},
        {stroke("escape", {.alt = true}), "Alt+Esc"},
        {stroke("pagedown", {.platform = true}), "Win+Page Down"},
        {stroke("f5"), "F5"},
        {stroke("tab", ctrl_shift), "Ctrl+Shift+Tab"},
        {stroke("", ctrl), "Ctrl+"},
        {stroke(""), ""},
        {stroke("Escape"), "Escape"},
        {stroke("PageUp"), "PageUp"},
        {stroke("pageup"), "Page Up"},
        {stroke("shift", ctrl), "Ctrl+Shift"},
        {stroke("cmd"), "Win"},
        {stroke("x", all), "Ctrl+Alt+Shift+Win+X"},
        {stroke("f1", {.function = true}), "F1"},
        {stroke("z"), "Z"},
        {stroke("1"), "1"},
        {stroke("-"), "-"},
        {stroke("home"), "Home"},
        {stroke("ß"), "SS"},
        {stroke("émoji"), "Émoji"},
    };
    for (const Case& c : cases) EXPECT_EQ(Kbd::format(c.keystroke), c.label) << c.keystroke.key;
}

TEST(KbdFormat, ReadsParsedBindings) {
    auto keystroke = Keystroke::parse("shift-ctrl-left");
    ASSERT_TRUE(keystroke);
    // The binding names shift first, yet the label starts with Ctrl: the order comes from the
    // formatter, not from the text parsed.
    EXPECT_EQ(Kbd::format(*keystroke), "Ctrl+Shift+Left");
}

TEST(KbdLook, FramedLookTakesTheThemeAndTheCallersStyleLast) {
    const ThemeColor& colors = *ThemeColor::default_light();
    Kbd kbd(stroke("k"));
    const platform::ui::StyleRefinement plain = kbd.framed_look(colors);
    EXPECT_EQ(plain.text.color, colors.muted_foreground);
    EXPECT_EQ(plain.border_fill, colors.border);
    EXPECT_EQ(plain.background, colors.background);
    EXPECT_EQ(plain.shrink, 0.0f);

    const Hsla red = parse_color_text("#ff0000").value();
    // Sets the text colour alone, so the background must still come from the theme: the caller's
    // style is laid over the framed look field by field.
    kbd.style.text_color(red);
    const platform::ui::StyleRefinement styled = kbd.framed_look(colors);
    EXPECT_EQ(styled.text.color, red);
    EXPECT_EQ(styled.background, colors.background);
}

// A minimal view that renders one key. It builds a new Kbd on each render, since the Kbd is moved
// into the element tree.
struct KbdRow {
    bool framed = true;
    platform::ui::AnyElement render(platform::ui::Window&, platform::ui::Context<KbdRow>&) {
        Kbd kbd(stroke("p", {.control = true}));
        kbd.framed = framed;
        // Red is set in both modes, so its absence from the bare dump shows that the style is
        // ignored there and not merely unset.
        kbd.style.text_color(platform::ui::rgb(0xff0000));
        return platform::ui::into_any_element(platform::ui::div().child(std::move(kbd)));
    }
};

TEST(KbdRender, FramedBoxOrBareLabel) {
    platform::ui::TestAppContext cx;
    // The registry is set up before the theme that is initialised from it, and both before a
    // window draws with theme colours.
    ThemeRegistry::init_default(cx.app());
    Theme::init_from_registry(nullptr, cx.app());
    auto [framed, unused] = cx.open_window<KbdRow>({platform::ui::px(100), platform::ui::px(40)},
                                                   [](platform::ui::Context<KbdRow>&) { return KbdRow{}; });
    const std::string boxed = cx.scene_dump(framed);
    EXPECT_NE(boxed.find("Ctrl+P"), std::string::npos) << boxed;
    EXPECT_NE(boxed.find("#ff0000"), std::string::npos) << "the caller's colour wins: " << boxed;
    EXPECT_NE(boxed.find("#e5e5e5"), std::string::npos) << "the border: " << boxed;

    auto [bare, unused2] = cx.open_window<KbdRow>({platform::ui::px(100), platform::ui::px(40)},
                                                  [](platform::ui::Context<KbdRow>&) { return KbdRow{false}; });
    const std::string plain = cx.scene_dump(bare);
    EXPECT_NE(plain.find("Ctrl+P"), std::string::npos) << plain;
    // The bare label keeps its text but loses both the caller's colour and the border.
    EXPECT_EQ(plain.find("#ff0000"), std::string::npos) << "no own style when bare: " << plain;
    EXPECT_EQ(plain.find("#e5e5e5"), std::string::npos) << plain;
}

}  // namespace
}  // namespace quenril
