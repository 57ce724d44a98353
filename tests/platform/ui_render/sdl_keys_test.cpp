// SDL key events translated to keystrokes, without a display.
#include "platform/ui/sdl/sdl_keys.hpp"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// Runs tables of SDL keycodes and modifier masks through keystroke_from_sdl, with no window or
// event involved. The first table checks the keystroke's text, then parses the expected text back
// and matches it against the key. The second passes the keystroke to key_may_type to see whether
// it may produce text.
TEST(SdlKeys, KeycodesAndModifiersBecomeKeystrokes) {
    struct Case {
        SDL_Keycode keycode;
        // Left and right modifiers give the same name, and lock bits drop out: SDLK_LEFT with
        // KMOD_LALT | KMOD_NUM is "alt-left".
        std::uint16_t mod;
        const char* keystroke;  // as Keystroke::to_string writes it; "" when the key has no name
    } cases[] = {
        {SDLK_ESCAPE, KMOD_NONE, "escape"},
        {SDLK_RETURN, KMOD_NONE, "enter"},
        {SDLK_KP_ENTER, KMOD_NONE, "enter"},
        {SDLK_PAGEUP, KMOD_NONE, "pageup"},
        {SDLK_SPACE, KMOD_NONE, "space"},
        {SDLK_F2, KMOD_NONE, "f2"},
        {SDLK_F13, KMOD_NONE, "f13"},
        {SDLK_a, KMOD_LCTRL | KMOD_LSHIFT, "ctrl-shift-a"},
        {SDLK_s, KMOD_RCTRL, "ctrl-s"},
        {SDLK_SLASH, KMOD_NONE, "/"},
        {SDLK_RIGHTBRACKET, KMOD_LCTRL, "ctrl-]"},
        {SDLK_MINUS, KMOD_LCTRL, "ctrl--"},
        {SDLK_KP_PLUS, KMOD_NONE, "+"},
        {SDLK_KP_7, KMOD_NONE, "7"},
        {SDLK_TAB, KMOD_LSHIFT, "shift-tab"},
        {SDLK_LEFT, KMOD_LALT | KMOD_NUM, "alt-left"},
        {SDLK_q, KMOD_LGUI | KMOD_CAPS, "platform-q"},
        {0xE9, KMOD_NONE, "\xC3\xA9"},
        {SDLK_VOLUMEUP, KMOD_NONE, ""},
    };
    for (const auto& c : cases) {
        auto k = keystroke_from_sdl(c.keycode, c.mod);
        EXPECT_EQ(k ? k->to_string() : "", c.keystroke) << c.keycode;
        if (!k) continue;
        // The parser must cope with "ctrl--", where the first hyphen separates and the second is
        // the key.
        auto parsed = Keystroke::parse(c.keystroke);
        ASSERT_TRUE(parsed) << c.keystroke;
        EXPECT_TRUE(k->matches(*parsed)) << "a binding written as \"" << c.keystroke << "\" matches the key";
    }
}

TEST(SdlKeys, OnlyPrintableKeysWithoutCtrlOrSuperType) {
    struct Case {
        SDL_Keycode keycode;
        std::uint16_t mod;
        // Shift and right Alt leave a letter able to type; Ctrl and Super do not.
        bool types;
    } cases[] = {
        {SDLK_a, KMOD_NONE, true},          {SDLK_a, KMOD_LSHIFT, true},       {SDLK_SPACE, KMOD_NONE, true},
        {SDLK_SLASH, KMOD_NONE, true},      {SDLK_KP_PLUS, KMOD_NONE, true},   {0xE9, KMOD_NONE, true},
        {SDLK_q, KMOD_RALT, true},  // AltGr on many layouts
        {SDLK_a, KMOD_LCTRL, false},        {SDLK_a, KMOD_LGUI, false},        {SDLK_RETURN, KMOD_NONE, false},
        {SDLK_TAB, KMOD_NONE, false},       {SDLK_ESCAPE, KMOD_NONE, false},   {SDLK_F2, KMOD_NONE, false},
        {SDLK_BACKSPACE, KMOD_NONE, false}, {SDLK_LSHIFT, KMOD_LSHIFT, false},
    };
    for (const auto& c : cases) {
        auto k = keystroke_from_sdl(c.keycode, c.mod);
        // Even a bare SDLK_LSHIFT must give a keystroke, so a false below is key_may_type's own
        // answer.
        ASSERT_TRUE(k) << c.keycode;
        EXPECT_EQ(key_may_type(*k), c.types) << k->to_string();
    }
}

}  // namespace
}  // namespace platform::ui
