/*
 * Turns an icon without end: the setters fill in one setting each and pass the spinner on by
 * value, and the render consumes it, wrapping the icon in a repeating animation.
 */
#include "quenril/src/spinner.hpp"

#include <numbers>
#include <utility>

#include "platform/ui/animation.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/window.hpp"

namespace quenril {

namespace pui = platform::ui;

Spinner Spinner::icon(Icon icon) && {
    icon_ = std::move(icon);
    return std::move(*this);
}

Spinner Spinner::size(ComponentSize size) && {
    size_ = size;
    return std::move(*this);
}

Spinner Spinner::speed(pui::Duration speed) && {
    speed_ = speed;
    return std::move(*this);
}

Spinner Spinner::color(pui::Hsla color) && {
    color_ = color;
    return std::move(*this);
}

float Spinner::eased_turn(float p) { return pui::easing::ease_in_out(p); }

pui::AnyElement Spinner::render(pui::Window&, pui::App&) && {
    // Size and colour are applied here, so `size` holds whether it was called before or after
    // `icon`; without a colour the icon keeps its own.
    Icon icon = std::move(icon_).with_size(size_);
    if (color_) icon = std::move(icon).with_text_color(*color_);
    auto turning = pui::with_animation(
        std::move(icon), pui::ElementId("circle"), pui::Animation(speed_).repeat().with_easing(&eased_turn),
        [](Icon icon, float t) {
            // At t = 0.25 the angle is π/2; t = 1 gives 2π, which looks the same as 0, so the
            // repeat shows no jump.
            return std::move(icon).with_transformation({t * 2.0f * std::numbers::pi_v<float>, {1.0f, 1.0f}, {}});
        });
    return pui::into_any_element(pui::div().child(std::move(turning)));
}

}  // namespace quenril
