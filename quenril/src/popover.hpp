// Popover: a floating panel attached to a corner of its trigger and drawn above the window. The
// view rebuilds the `Popover` value on every render; whether it is open lives in a `PopoverState`
// entity that the window keeps under the popover's id, so the panel survives re-renders. A press
// on the trigger toggles it; a press outside the panel (with `overlay_closable`), escape inside it,
// the state's own closed event or `PopoverState::dismiss` close it. Closing leaves the keyboard
// focus where it is. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/div.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/unique_function.hpp"
#include "quenril/src/button/button.hpp"
#include "quenril/src/closed_event.hpp"

namespace quenril::popover {

using OpenChangeHandler = std::function<void(bool, platform::ui::Window&, platform::ui::App&)>;

// Emits `ClosedEvent` when code that holds its context asks the panel to close (a menu inside it
// does so through its own event; the popover hears its state's event only with `overlay_closable`).
struct PopoverState : platform::ui::EventEmitter<ClosedEvent> {
    bool open = false;
    platform::ui::FocusHandle focus_handle;
    std::optional<platform::ui::FocusHandle> tracked_focus_handle;
    // The trigger wrapper's rectangle, recorded in every prepaint: its top edge lies on the
    // trigger's bottom edge (see `Popover::render`).
    std::optional<platform::ui::Bounds<platform::ui::Pixels>> trigger_bounds;
    bool overlay_closable = true;
    std::shared_ptr<OpenChangeHandler> on_open_change;
    std::optional<platform::ui::Subscription> dismiss_subscription;

    explicit PopoverState(bool default_open) : open(default_open) {}

    // Opens or closes; opening focuses the panel (or the tracked handle) and listens for the
    // state's own closed event. Tells `on_open_change` and redraws.
    void toggle_open(platform::ui::Window& window, platform::ui::Context<PopoverState>& cx);
    // Closes when open.
    void dismiss(platform::ui::Window& window, platform::ui::Context<PopoverState>& cx);
};

using ContentBuilder =
    std::function<platform::ui::AnyElement(PopoverState&, platform::ui::Window&, platform::ui::Context<PopoverState>&)>;

class Popover : public platform::ui::StyleMethods<Popover> {
public:
    explicit Popover(platform::ui::ElementId id) : id_(std::move(id)) {}

    // Shown selected while the panel is open.
    Popover trigger(Button button) &&;
    Popover content(ContentBuilder content) &&;
    Popover anchor(platform::ui::Corner corner) &&;
    Popover mouse_button(platform::ui::MouseButton button) &&;
    Popover default_open(bool open) &&;
    // Forces the state's open flag on every render, without focusing or telling anyone.
    Popover open(bool open) &&;
    // Draws the panel's own frame (background, border, shadow, padding, 20 rem width).
    Popover appearance(bool on) &&;
    Popover overlay_closable(bool on) &&;
    // Attaches the panel by the trigger's bottom-right corner, one trigger height lower.
    Popover open_beside(bool on) &&;
    Popover track_focus(platform::ui::FocusHandle handle) &&;
    Popover on_open_change(OpenChangeHandler handler) &&;
    template <platform::ui::IntoElement C>
    Popover child(C&& c) && {
        children_.push_back(platform::ui::into_any_element(std::forward<C>(c)));
        return std::move(*this);
    }
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

    // Where the panel is attached for a trigger rectangle recorded as `at` (none: not yet).
    static std::optional<platform::ui::Point<platform::ui::Pixels>> attach_point(
        const std::optional<platform::ui::Bounds<platform::ui::Pixels>>& at, platform::ui::Corner anchor, bool open_beside);

private:
    platform::ui::Div panel(platform::ui::Entity<PopoverState> state, const platform::ui::FocusHandle& focus,
                            platform::ui::Window& window, platform::ui::App& app);

    platform::ui::ElementId id_;
    std::optional<Button> trigger_;
    std::shared_ptr<ContentBuilder> content_;
    std::vector<platform::ui::AnyElement> children_;
    platform::ui::StyleRefinement style_;
    platform::ui::Corner anchor_ = platform::ui::Corner::TopLeft;
    platform::ui::MouseButton mouse_button_ = platform::ui::MouseButton::Left;
    bool default_open_ = false;
    std::optional<bool> open_;
    bool appearance_ = true;
    bool overlay_closable_ = true;
    bool open_beside_ = false;
    std::optional<platform::ui::FocusHandle> tracked_focus_handle_;
    std::shared_ptr<OpenChangeHandler> on_open_change_;
};

}  // namespace quenril::popover
