/*
 * Translates SDL key codes and modifier bits into keystrokes, and judges from a keystroke's name
 * and modifiers whether it may produce text.
 */
#include "platform/ui/sdl/sdl_keys.hpp"

#include <SDL2/SDL_keyboard.h>

#include "platform/rope/utf8.hpp"

namespace platform::ui {

Modifiers modifiers_from_sdl(std::uint16_t mod) {
    return Modifiers{(mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_GUI) != 0, false};
}

std::optional<Keystroke> keystroke_from_sdl(std::int32_t keycode, std::uint16_t mod) {
    std::string key = key_name_for_sdl_keycode(keycode);
    // A key without a name yields no keystroke.
    if (key.empty()) return std::nullopt;
    return Keystroke{modifiers_from_sdl(mod), std::move(key), std::nullopt};
}

bool key_may_type(const Keystroke& keystroke) {
    if (keystroke.modifiers.control || keystroke.modifiers.platform) return false;
    // This name is five bytes long, so the length test below would reject it.
    if (keystroke.key == "space") return true;
    // A printable key's name is the character it types: one ASCII byte or one UTF-8 sequence.
    const auto lead = static_cast<unsigned char>(keystroke.key.empty() ? 0 : keystroke.key[0]);
    // "é" is two bytes and its lead byte announces two, so it passes; "enter" is five bytes where
    // its lead announces one.
    return lead != 0 && keystroke.key.size() == rope::utf8::sequence_length(lead);
}

}  // namespace platform::ui
