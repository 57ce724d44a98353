#include "platform/ui/svg.hpp"

#include "platform/ui/window.hpp"

namespace platform::ui {

LayoutId Svg::request_layout(Window& window, App&) {
    // The colour is read now: the text style in force here is the one that tints the icon.
    color_ = style_.text->color.value_or(window.text_style().color);
    return window.request_layout(style_, {});
}

void Svg::paint(Bounds<Pixels> bounds, Window& window, App&) {
    if (path_.empty()) return;
    window.paint_svg(SvgPrimitive{bounds, path_, color_, transformation_, {}});
}

}  // namespace platform::ui
