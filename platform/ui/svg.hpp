// svg(): a single-colour SVG asset drawn at the element's size, tinted with its colour (by
// default the current text colour), with an optional transformation about its centre. An empty
// path keeps its place and draws nothing. The scene records the path; the renderer loads and
// rasterises it through the App's asset source.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/animation.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/style.hpp"

namespace platform::ui {

class Svg final : public Element, public StyleMethods<Svg>, public AnimationMethods<Svg> {
public:
    // Its style, written in place by the setters (as a box's is): an icon is made every frame,
    // and a refinement to merge later would be built, moved and merged for each.
    Style& style() { return style_; }

    Svg&& path(std::string p) && {
        path_ = std::move(p);
        return std::move(*this);
    }
    Svg&& with_transformation(Transformation t) && {
        transformation_ = t;
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override;

private:
    Style style_;
    std::string path_;
    Transformation transformation_;
    Hsla color_;
};

inline Svg svg() { return Svg(); }

}  // namespace platform::ui
