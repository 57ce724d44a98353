// Input events as listeners see them.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "platform/ui/geometry.hpp"
#include "platform/ui/keystroke.hpp"

namespace platform::ui {

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

// Mouse listeners run in two phases: capture in paint order (back to front), then bubble in
// reverse (front to back). `stop_propagation` ends both.
enum class DispatchPhase : std::uint8_t { Capture, Bubble };

struct MouseDownEvent {
    MouseButton button = MouseButton::Left;
    Point<Pixels> position;
    Modifiers modifiers;
    std::uint32_t click_count = 1;
};

struct MouseUpEvent {
    MouseButton button = MouseButton::Left;
    Point<Pixels> position;
    Modifiers modifiers;
    std::uint32_t click_count = 1;
};

struct MouseMoveEvent {
    Point<Pixels> position;
    std::optional<MouseButton> pressed_button;  // the button held during the move, if any
    Modifiers modifiers;
    bool dragging() const { return pressed_button == MouseButton::Left; }
};

// The pointer left the window.
struct MouseExitEvent {
    Point<Pixels> position;
    Modifiers modifiers;
};

struct ScrollDelta {
    enum class Unit : std::uint8_t { Lines, Pixels };
    Unit unit = Unit::Pixels;
    Point<float> delta;  // positive y: wheel up, content moves down
    // In pixels; lines are multiplied by `line_height`.
    Point<Pixels> pixel_delta(Pixels line_height) const {
        float f = unit == Unit::Lines ? line_height.value : 1.0f;
        return {px(delta.x * f), px(delta.y * f)};
    }
};

struct ScrollWheelEvent {
    Point<Pixels> position;
    ScrollDelta delta;
    Modifiers modifiers;
};

struct KeyDownEvent {
    Keystroke keystroke;
    bool is_held = false;
};

struct KeyUpEvent {
    Keystroke keystroke;
};

// A click: from the mouse (the press and the release) or from the keyboard. A default-built one
// is a keyboard click.
struct ClickEvent {
    struct Mouse {
        MouseDownEvent down;
        MouseUpEvent up;
    };
    std::optional<Mouse> mouse;
    Modifiers keyboard_modifiers;

    bool is_keyboard() const { return !mouse.has_value(); }
    std::uint32_t click_count() const { return mouse ? mouse->up.click_count : 1; }
    Modifiers modifiers() const { return mouse ? mouse->up.modifiers : keyboard_modifiers; }
    Point<Pixels> position() const { return mouse ? mouse->up.position : Point<Pixels>{}; }
};

}  // namespace platform::ui
