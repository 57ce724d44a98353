// Keyboard-shortcut labels: one keystroke as a short text such as "Ctrl+Shift+P", with the
// modifiers' Windows names. The element that frames the label lands with the widgets.
#pragma once

#include "platform/ui/keystroke.hpp"

#include <string>

namespace quenril {

struct Kbd {
    platform::ui::Keystroke keystroke;
    // False renders the label as bare text.
    bool framed = true;

    // "Ctrl", "Alt", "Shift" and "Win" in this order, then the key's text, joined by "+". Named
    // keys get their label ("escape" is "Esc", "pageup" "Page Up"); any other key has its first
    // character in upper case.
    static std::string format(const platform::ui::Keystroke& keystroke);
};

}  // namespace quenril
