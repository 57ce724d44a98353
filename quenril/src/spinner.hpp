// The busy indicator: an icon that keeps turning, a value built on every frame. The window keeps
// only its animation's progress, under the element id "circle" of the enclosing element.
#pragma once

#include <optional>

#include "platform/ui/color.hpp"
#include "platform/ui/dispatcher.hpp"
#include "platform/ui/element.hpp"
#include "quenril/src/icon.hpp"

namespace quenril {

class Spinner {
public:
    static Spinner make() { return Spinner(); }

    Spinner icon(Icon icon) &&;
    Spinner size(ComponentSize size) &&;
    Spinner speed(platform::ui::Duration speed) &&;
    Spinner color(platform::ui::Hsla color) &&;

    // The turned fraction of a full turn at linear progress `p` of a cycle: slow at both ends.
    static float eased_turn(float p);

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    Spinner() = default;

    Icon icon_ = Icon::from_name(IconName::Loader);
    ComponentSize size_ = ComponentSize::medium();
    platform::ui::Duration speed_ = std::chrono::milliseconds(800);
    std::optional<platform::ui::Hsla> color_;
};

}  // namespace quenril
