/*
 * Checks the text and the style of a key label. A `Keystroke` goes through `Kbd::format` to a
 * string such as `Ctrl+Shift+P`; the framed look is built from theme colours with the label's own
 * style laid on top.
 */
#include "quenril/src/kbd.hpp"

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
    // Modifiers come out in the fixed order Ctrl, Alt, Shift, Win, each with a plus sign after it,
    // even before an empty key; the function modifier is not shown. Named keys match in exact
    // lower case: `escape` gives `Esc`, while `Escape` stays as it is. Other keys get a capital
    // first letter by Unicode rules, so `ß` grows to `SS`.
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
    // The binding names shift first, but the label still starts with Ctrl.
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
    // `plain` is a value of its own, so this change shows only in the second call.
    kbd.style.text_color(red);
    const platform::ui::StyleRefinement styled = kbd.framed_look(colors);
    EXPECT_EQ(styled.text.color, red);
    EXPECT_EQ(styled.background, colors.background);
}

}  // namespace
}  // namespace quenril
