// Platform text input and window-control areas: what the window does with typed text and
// compositions, and with presses on the parts of a client-drawn caption.
#include <cmath>

#include "platform/ui/app.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

// ---- platform text input ----------------------------------------------------------------------

void Window::handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler) {
    next_frame_.input_handlers.emplace_back(handle.id(), std::move(handler));
}

InputHandler* Window::focused_input_handler() const {
    auto focused = focused_id();
    if (!focused) return nullptr;
    // The last registration of the frame wins.
    const auto& handlers = rendered_frame_.input_handlers;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        if (it->first == *focused) return it->second.get();
    return nullptr;
}

bool Window::dispatch_text_input(std::string_view text) {
    bool delivered = false;
    app_.update([&] {
        if (InputHandler* handler = focused_input_handler()) {
            TextInputBridge::commit(*handler, text);
            delivered = true;
        }
    });
    return delivered;
}

bool Window::dispatch_text_composition(std::string_view text, int cursor, int selection_length) {
    bool delivered = false;
    app_.update([&] {
        if (InputHandler* handler = focused_input_handler()) {
            TextInputBridge::composition(*handler, text, cursor, selection_length);
            delivered = true;
        }
    });
    return delivered;
}

void Window::update_text_input_area() {
    std::optional<Bounds<Pixels>> area;
    if (InputHandler* handler = focused_input_handler()) {
        std::optional<Bounds<Pixels>> selection;
        if (auto range = handler->selected_text_range()) selection = handler->bounds_for_range(*range);
        // A handler that cannot place its selection still takes text.
        area = selection.value_or(Bounds<Pixels>{});
    }
    if (text_input_area_ && *text_input_area_ == area) return;
    text_input_area_ = area;
    platform_window_->set_text_input_area(area);
}

// ---- window-control areas ---------------------------------------------------------------------

void Window::insert_window_control_hitbox(WindowControlArea area, const Hitbox& hitbox) {
    next_frame_.window_control_hitboxes.emplace_back(hitbox.id, area);
}

auto Window::control_hit() const -> std::optional<ControlHit> {
    // Only the top-most hovered hitbox counts: a control drawn over a drag area is not a drag
    // area.
    if (hovered_hitboxes_.empty()) return std::nullopt;
    return control_hit_on(hovered_hitboxes_.front());
}

auto Window::control_hit_on(HitboxId top) const -> std::optional<ControlHit> {
    for (const auto& [id, area] : rendered_frame_.window_control_hitboxes) {
        if (id != top) continue;
        for (const auto& record : rendered_frame_.hitboxes)
            if (record.hitbox.id == top)
                return ControlHit{area, record.owner ? std::optional<GlobalElementId>(*record.owner) : std::nullopt};
        return ControlHit{area, std::nullopt};
    }
    return std::nullopt;
}

std::optional<WindowControlArea> Window::window_control_area_under_pointer() const {
    if (auto hit = control_hit()) return hit->area;
    return std::nullopt;
}

std::optional<WindowControlArea> Window::window_control_area_at(Point<Pixels> point) const {
    const auto& hitboxes = rendered_frame_.hitboxes;
    for (auto it = hitboxes.rbegin(); it != hitboxes.rend(); ++it) {
        const Hitbox& h = it->hitbox;
        if (!h.bounds.intersect(h.content_mask.bounds).contains(point)) continue;
        if (auto hit = control_hit_on(h.id)) return hit->area;
        return std::nullopt;
    }
    return std::nullopt;
}

void Window::control_area_press(const MouseDownEvent& e) {
    control_press_.reset();
    if (e.button != MouseButton::Left || default_prevented_) return;
    auto hit = control_hit();
    if (!hit) return;
    if (hit->area == WindowControlArea::Drag && e.click_count == 2) {
        app_.update([&] { zoom_window(); });
        return;
    }
    control_press_ = ControlPress{hit->area, std::move(hit->owner), e.position};
}

void Window::control_area_move(const MouseMoveEvent& e) {
    if (!control_press_ || control_press_->area != WindowControlArea::Drag) return;
    if (e.pressed_button != MouseButton::Left) {
        control_press_.reset();
        return;
    }
    const float dx = (e.position.x - control_press_->position.x).value;
    const float dy = (e.position.y - control_press_->position.y).value;
    if (std::hypot(dx, dy) <= kWindowDragThreshold) return;
    control_press_.reset();
    // The window manager takes the pointer from here; the release may never reach us.
    if (!active_elements_.empty()) {
        active_elements_.clear();
        refresh();
    }
    app_.update([&] { start_window_move(); });
}

void Window::control_area_release(const MouseUpEvent& e) {
    if (!control_press_ || e.button != MouseButton::Left) return;
    const ControlPress press = *std::exchange(control_press_, std::nullopt);
    // A button acts when released over the control it was pressed on.
    if (press.area == WindowControlArea::Drag) return;
    auto hit = control_hit();
    if (!hit || hit->area != press.area || hit->owner != press.owner) return;
    switch (press.area) {
        case WindowControlArea::Min: app_.update([&] { minimize_window(); }); break;
        case WindowControlArea::Max: app_.update([&] { zoom_window(); }); break;
        case WindowControlArea::Close:
            // Closes when this stage of the release ends; no stage runs after it.
            app_.remove_window(id_);
            break;
        case WindowControlArea::Drag: break;
    }
}

}  // namespace platform::ui
