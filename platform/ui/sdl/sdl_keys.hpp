// SDL's keyboard events as our keystrokes, kept apart from the event loop so they can be checked
// without a display.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/keystroke.hpp"

namespace platform::ui {

// Modifiers from SDL's modifier state (SDL_Keymod).
Modifiers modifiers_from_sdl(std::uint16_t mod);
// The keystroke of a key down or up (SDL_Keycode and SDL_Keymod); none for keys without a name
// here (media keys and the like).
std::optional<Keystroke> keystroke_from_sdl(std::int32_t keycode, std::uint16_t mod);
// Whether the key may type text: SDL then sends that text as a separate event after the key
// down. Ctrl and Super chords and named keys (enter, tab, arrows) type nothing; Alt may be AltGr.
bool key_may_type(const Keystroke& keystroke);

}  // namespace platform::ui
