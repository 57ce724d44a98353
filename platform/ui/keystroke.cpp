/*
 * Converts between the "ctrl-shift-left" notation and Keystroke, and gives SDL keycodes names in
 * the same vocabulary. Keystroke::matches compares key strings exactly, so a name changed in the
 * keycode table stops matching bindings that still spell it the old way. The functions share no
 * state and can be called in any order.
 */
#include "platform/ui/keystroke.hpp"

#include <SDL2/SDL_keycode.h>

#include <fmt/format.h>

namespace platform::ui {

tl::expected<Keystroke, std::string> Keystroke::parse(std::string_view text) {
    Keystroke out;
    std::string_view rest = text;
    if (rest.empty()) return tl::unexpected(std::string("empty keystroke"));
    // Each pass strips one modifier. For "ctrl--" the first dash is at 4, which leaves "-"; the
    // next dash is at 0, so the loop ends with the minus key.
    while (true) {
        std::size_t dash = rest.find('-');
        // The last component is the key; a "-" right at the start of it is the minus key.
        if (dash == std::string_view::npos || dash == 0) break;
        std::string_view word = rest.substr(0, dash);
        // Words are compared case-sensitively, so "Ctrl-a" is rejected. Repeating a modifier just
        // sets its flag again.
        if (word == "ctrl" || word == "control" || word == "secondary") out.modifiers.control = true;
        else if (word == "alt") out.modifiers.alt = true;
        else if (word == "shift") out.modifiers.shift = true;
        else if (word == "fn" || word == "function") out.modifiers.function = true;
        else if (word == "platform" || word == "super" || word == "win" || word == "cmd") out.modifiers.platform = true;
        else return tl::unexpected(fmt::format("invalid keystroke \"{}\": unknown modifier \"{}\"", text, word));
        rest.remove_prefix(dash + 1);
    }
    // Reached by "ctrl-", where the dash ends the text.
    if (rest.empty()) return tl::unexpected(fmt::format("invalid keystroke \"{}\": missing key", text));
    // The loop can only leave a dash at the front here, so this rejects "-a" and "ctrl--a" but
    // lets a lone "-" through.
    if (rest.size() > 1 && rest.find('-') != std::string_view::npos)
        return tl::unexpected(fmt::format("invalid keystroke \"{}\"", text));
    // The key is stored as written, without a check against the known names: "ctrl-A" parses, but
    // its "A" differs from the "a" that key_name_for_sdl_keycode gives.
    out.key = std::string(rest);
    return out;
}

// Modifiers come out in a fixed order under one spelling each, so "shift-cmd-a" becomes
// "shift-platform-a"; key_char is not written.
std::string Keystroke::to_string() const {
    std::string out;
    if (modifiers.control) out += "ctrl-";
    if (modifiers.alt) out += "alt-";
    if (modifiers.shift) out += "shift-";
    if (modifiers.platform) out += "platform-";
    if (modifiers.function) out += "fn-";
    out += key;
    return out;
}

std::string key_name_for_sdl_keycode(std::int32_t keycode) {
    switch (keycode) {
        case SDLK_ESCAPE: return "escape";
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: return "enter";
        case SDLK_TAB: return "tab";
        case SDLK_BACKSPACE: return "backspace";
        case SDLK_DELETE: return "delete";
        case SDLK_INSERT: return "insert";
        case SDLK_HOME: return "home";
        case SDLK_END: return "end";
        case SDLK_PAGEUP: return "pageup";
        case SDLK_PAGEDOWN: return "pagedown";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_SPACE: return "space";
        case SDLK_CAPSLOCK: return "capslock";
        case SDLK_MENU:
        case SDLK_APPLICATION: return "menu";
        case SDLK_PRINTSCREEN: return "printscreen";
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return "shift";
        case SDLK_LCTRL:
        case SDLK_RCTRL: return "control";
        case SDLK_LALT:
        case SDLK_RALT: return "alt";
        case SDLK_LGUI:
        case SDLK_RGUI: return "platform";
        case SDLK_KP_PLUS: return "+";
        case SDLK_KP_MINUS: return "-";
        case SDLK_KP_MULTIPLY: return "*";
        case SDLK_KP_DIVIDE: return "/";
        case SDLK_KP_PERIOD:
        case SDLK_KP_DECIMAL: return ".";
        case SDLK_KP_COMMA: return ",";
        case SDLK_KP_EQUALS: return "=";
        // SDL numbers keypad 0 after keypad 9, so it falls outside the 1 to 9 arithmetic below.
        case SDLK_KP_0: return "0";
        default: break;
    }
    if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) return std::string(1, static_cast<char>('1' + (keycode - SDLK_KP_1)));
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return fmt::format("f{}", keycode - SDLK_F1 + 1);
    // SDL's codes for F13 to F24 do not follow on from F12, hence a second range with its own
    // base.
    if (keycode >= SDLK_F13 && keycode <= SDLK_F24) return fmt::format("f{}", keycode - SDLK_F13 + 13);
    // Printable keys: SDL's keycode is the character the layout types without Shift.
    if (keycode > 0x20 && keycode < 0x7F) {
        char c = static_cast<char>(keycode);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return std::string(1, c);
    }
    // Keycodes with the scancode mask bit stand for keys without a character and must not be
    // encoded as text.
    if (keycode >= 0x80 && keycode < SDLK_SCANCODE_MASK) {
        // A non-ASCII layout character: its UTF-8 form.
        std::string out;
        auto c = static_cast<char32_t>(keycode);
        // For example, 0xE9 becomes the bytes C3 A9.
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    }
    // No parsed keystroke has an empty key, so an unnamed key matches none of them.
    return {};
}

}  // namespace platform::ui
