/*
 * Maps a component size to the geometry of trigger and rows; a pixel size takes Small's trigger
 * box and scales only the text, so 20 px gives 17.5 px.
 */
#include "quenril/src/select/select.hpp"

namespace quenril::select {

SelectMetrics select_metrics(const ComponentSize& size) {
    switch (size.kind) {
        case ComponentSize::Kind::XSmall: return {4, 2, 1.25f, 12, 0.75f, 0.25f};
        case ComponentSize::Kind::Small: return {8, 4, 1.5f, 14, 0.5f, 0.125f};
        case ComponentSize::Kind::Medium: return {12, 8, 2.0f, 14, 0.75f, 0.25f};
        case ComponentSize::Kind::Large: return {16, 10, 2.75f, 16, 0.75f, 0.5f};
        case ComponentSize::Kind::Pixels: return {8, 4, 1.5f, 0.875f * size.pixels, 0.75f, 0.25f};
    }
    return {12, 8, 2.0f, 14, 0.75f, 0.25f};
}

}  // namespace quenril::select
