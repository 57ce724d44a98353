/*
 * Turns keystrokes into readable labels and finds the keystroke bound to an action. The lookups
 * return a `Kbd` holding only the keystroke; the text is made when it is rendered, and the colours
 * are read from the theme then, if it is framed.
 */
#include "quenril/src/kbd.hpp"

#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/theme/theme.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace quenril {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kKeyTexts = {{
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"enter", "Enter"},
    {"escape", "Esc"},
    {"delete", "Delete"},
    {"backspace", "Backspace"},
    {"pageup", "Page Up"},
    {"pagedown", "Page Down"},
    {"alt", "Alt"},
    {"ctrl", "Ctrl"},
    {"shift", "Shift"},
    {"cmd", "Win"},
}};

// Table names are matched exactly; other keys get an upper-case first character, so "p" becomes
// "P" and "f5" becomes "F5".
std::string key_text(std::string_view key) {
    for (const auto& [name, text] : kKeyTexts) {
        if (name == key) return std::string(text);
    }
    if (key.empty()) return {};
    // The first character may take several bytes, so its whole UTF-8 sequence is upper-cased. The
    // minimum keeps the length within the key if the sequence is cut short.
    std::size_t first = std::min(platform::rope::utf8::sequence_length(static_cast<unsigned char>(key[0])), key.size());
    return platform::text::to_upper(key.substr(0, first)) + std::string(key.substr(first));
}

}  // namespace

std::string Kbd::format(const platform::ui::Keystroke& keystroke) {
    const platform::ui::Modifiers& m = keystroke.modifiers;
    std::string label;
    // Each modifier brings its own "+", so control, shift and "p" build up as "Ctrl+",
    // "Ctrl+Shift+", "Ctrl+Shift+P".
    if (m.control) label += "Ctrl+";
    if (m.alt) label += "Alt+";
    if (m.shift) label += "Shift+";
    if (m.platform) label += "Win+";
    label += key_text(keystroke.key);
    return label;
}

platform::ui::StyleRefinement Kbd::framed_look(const ThemeColor& colors) const {
    using platform::ui::rems;
    platform::ui::StyleRefinement look;
    look.border_1()
        .border_color(colors.border)
        .text_color(colors.muted_foreground)
        .bg(colors.background)
        .p_y(rems(0.125f))
        .p_x(rems(0.25f))
        .min_w(rems(1.25f))
        .text_center()
        .rounded(rems(0.25f))
        .line_height(platform::ui::relative(1.0f))
        .text_size(rems(0.75f))
        .whitespace_normal()
        .flex_shrink_0();
    // Must stay after the defaults above, or they would override the caller's style.
    look.refine(style);
    return look;
}

platform::ui::AnyElement Kbd::render(platform::ui::Window&, platform::ui::App& app) && {
    // The label is made before the branch because both forms show the same text; it is then moved
    // into whichever element is returned.
    std::string label = format(keystroke);
    if (!framed) return platform::ui::into_any_element(std::move(label));
    return platform::ui::into_any_element(
        platform::ui::div().refine_style(framed_look(Theme::global(app).colors)).child(std::move(label)));
}

std::optional<Kbd> Kbd::for_action(const platform::ui::Action& action, std::optional<std::string_view> context,
                                   platform::ui::Window& window) {
    const platform::ui::KeyBinding* found = nullptr;
    if (context && !context->empty()) {
        // The given text is parsed as the only level of the context stack, so the window's focus
        // plays no part in this branch.
        const platform::ui::KeyContext stack[] = {platform::ui::KeyContext::parse(*context)};
        std::size_t best_depth = 0;
        for (const auto* binding : window.app().keymap().bindings_for_action(action)) {
            // A binding without a depth does not match and is skipped. The first match is taken at
            // any depth, later ones only if at least as deep: depths 1, 2, 2, 1 select the third.
            auto depth = binding->match_depth(stack);
            // Later bindings win ties, as in key dispatch.
            if (depth && (!found || *depth >= best_depth)) found = binding, best_depth = *depth;
        }
    } else {
        found = window.highest_precedence_binding_for_action(action);
    }
    if (!found) return std::nullopt;
    return Kbd(found->keystroke);
}

std::optional<Kbd> Kbd::for_action_in(const platform::ui::Action& action, const platform::ui::FocusHandle& handle,
                                      platform::ui::Window& window) {
    const auto* found = window.highest_precedence_binding_for_action_in(action, handle);
    if (!found) return std::nullopt;
    return Kbd(found->keystroke);
}

}  // namespace quenril
