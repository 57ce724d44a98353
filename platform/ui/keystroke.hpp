// Keystrokes in the "ctrl-shift-left" notation and the names of keys.
//
// Modifier words: "ctrl" (also "control"), "alt", "shift", "fn", "platform" (also "super", "win",
// "cmd"; the Super key) and "secondary" (Ctrl on this platform). The last word is the key: a named
// key in lower case ("escape", "pageup", "f2", "space") or the character a printable key types
// without Shift ("/", "=", "-"). "ctrl--" is Ctrl with the minus key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace platform::ui {

struct Modifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool platform = false;  // Super, shown as "Win"
    bool function = false;

    bool operator==(const Modifiers&) const = default;
    bool any() const { return control || alt || shift || platform || function; }
    // The modifier that carries shortcuts here: Ctrl.
    bool secondary() const { return control; }
};

struct Keystroke {
    Modifiers modifiers;
    std::string key;                      // "a", "escape", "-"
    std::optional<std::string> key_char;  // the text the key types, when known

    // Equal when the key and modifiers agree; key_char is not compared.
    bool matches(const Keystroke& other) const { return key == other.key && modifiers == other.modifiers; }
    bool operator==(const Keystroke& o) const { return matches(o); }

    static tl::expected<Keystroke, std::string> parse(std::string_view text);
    // The notation `parse` reads: "ctrl-shift-left".
    std::string to_string() const;
};

// The key name of an SDL keycode (SDL_Keycode), or empty when the key has no name here.
std::string key_name_for_sdl_keycode(std::int32_t keycode);

}  // namespace platform::ui
