// Keyboard-shortcut labels: one keystroke as a short text such as "Ctrl+Shift+P", with the
// modifiers' Windows names, framed like a key cap or as bare text.
#pragma once

#include "platform/ui/action.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/keystroke.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/theme/theme_color.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quenril {

struct Kbd {
    platform::ui::Keystroke keystroke;
    // False renders the label as bare text, without a box, colours or the own style.
    bool framed = true;
    // Laid over the framed look last, so that whatever the caller set wins.
    platform::ui::StyleRefinement style;

    explicit Kbd(platform::ui::Keystroke keystroke) : keystroke(std::move(keystroke)) {}

    // The label of the binding that would dispatch `action`: without a context text, the window's
    // highest-precedence binding; with one, the highest-precedence binding that holds in that
    // context (an empty text counts as none given). None when no binding fits.
    static std::optional<Kbd> for_action(const platform::ui::Action& action, std::optional<std::string_view> context,
                                         platform::ui::Window& window);
    // The same on the focus path of the element tracking `handle`.
    static std::optional<Kbd> for_action_in(const platform::ui::Action& action, const platform::ui::FocusHandle& handle,
                                            platform::ui::Window& window);

    // "Ctrl", "Alt", "Shift" and "Win" in this order, then the key's text, joined by "+". Named
    // keys get their label ("escape" is "Esc", "pageup" "Page Up"); any other key has its first
    // character in upper case.
    static std::string format(const platform::ui::Keystroke& keystroke);

    // The key cap: a 1 px border in `border`, muted text on `background`, small centred text
    // with a minimum width, then the own style. Read from the colour set at every render.
    platform::ui::StyleRefinement framed_look(const ThemeColor& colors) const;

    // A box holding the label in the framed look, or the label alone when not framed.
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;
};

}  // namespace quenril
