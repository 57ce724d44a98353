// What one frame of the full chart view draws, as records in seven layers (background, grid,
// series, -, axis texts, crosshair, -), built by the view's painters at layout time and replayed
// onto the window at paint time, layer by layer and in order within a layer. UI thread only.
#pragma once

#include "platform/ui/color.hpp"
#include "platform/ui/fwd.hpp"
#include "platform/ui/text_system.hpp"
#include "quenril/src/chart/chart_series.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quenril {

class ChartTextCache;

struct SceneRect {
    float x = 0, y = 0, width = 0, height = 0;
    platform::ui::Hsla fill;
    float radius = 0;  // rounds every corner when above 0.5
};

struct SceneLine {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float width = 1;
    platform::ui::Hsla color;
    std::array<float, 2> dash{};  // dash and gap; none when the gap is 0
};

struct SceneSegment {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// One stroke for many unconnected segments.
struct SceneSegments {
    std::vector<SceneSegment> segments;
    platform::ui::Hsla color;
    float width = 1;
    std::array<float, 2> dash{};
};

struct ScenePolygon {
    std::vector<std::array<float, 2>> points;
    platform::ui::Hsla stroke;
    bool filled = false;
    platform::ui::Hsla fill;
    float stroke_width = 0;
    bool closed = false;
};

struct SceneCircle {
    platform::ui::Hsla color;
    float cx = 0, cy = 0, radius = 0;
};

struct SceneText {
    enum Anchor : std::uint8_t { Left = 0, Centre = 1, Right = 2 };
    std::string text;
    float x = 0, y = 0;
    platform::ui::Hsla color;
    float size = 11;
    std::uint16_t weight = 400;
    Anchor anchor = Left;
};

using ScenePrimitive = std::variant<SceneRect, SceneLine, SceneSegments, ScenePolygon, SceneCircle, SceneText>;

struct ChartScene {
    enum Layer : std::size_t { Background = 0, Grid = 1, Series = 2, AxisText = 4, Crosshair = 5 };
    std::array<std::vector<ScenePrimitive>, 7> layers;
    // A run of one layer's records that belongs to a pane and paints inside its rectangle.
    struct Clip {
        Layer layer = Background;
        std::size_t begin = 0, end = 0;
        PlotRect rect;
    };
    std::vector<Clip> clips;  // in the order of their records; the runs of a layer never overlap

    // Keeps the lists' room, so a steady chart rebuilds its scene without growing them.
    void clear() {
        for (auto& layer : layers) layer.clear();
        clips.clear();
    }
    // The records `layer` got from `begin` on belong to the pane of `rect`.
    void clip_from(Layer layer, std::size_t begin, const PlotRect& rect) {
        if (layers[layer].size() > begin) clips.push_back({layer, begin, layers[layer].size(), rect});
    }
    void add(Layer layer, ScenePrimitive primitive) { layers[layer].push_back(std::move(primitive)); }
    std::size_t size() const;
};

// Replays one record; texts are shaped through the cache in `font`. Coordinates are snapped to
// device pixels by the cache's scale factor.
void paint_primitive(const ScenePrimitive& primitive, const platform::ui::Font& font, ChartTextCache& cache,
                     platform::ui::Window& window);

// Every layer, clipped to the canvas, and each run of `clips` to its pane besides.
void paint_scene_layers(platform::ui::Window& window, const PlotRect& canvas, const ChartScene& scene,
                        const platform::ui::Font& font, ChartTextCache& cache);

}  // namespace quenril
