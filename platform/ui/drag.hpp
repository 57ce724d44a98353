// Drag and drop inside the app: a typed value and a preview view.
//
//   div().id("tab-3").on_drag(OpenTab{3}, [](const OpenTab& tab, Point<Pixels> offset, Window& w, App& app) {
//       return AnyView(w.new_entity<TabDragPreview>(app, ...));
//   })
//   div().id("edge").drag_over<OpenTab>(StyleRefinement{}.bg(hover)).on_drop<OpenTab>(cx.listener(...))
//
// - A left press on the source (bubble phase, hovered) records a pending drag in its element
//   state. A move with the left button held more than 4 px away starts it, during that move's
//   bubble dispatch: the source's constructor builds the preview (it may stop propagation).
// - The App holds the drag {type, value, preview, offset}. Drag-move and drop listeners see it
//   from the first frame painted after it started; `App::has_active_drag()` at once.
// - The preview is painted above everything at the pointer minus the offset (the press point
//   relative to the source), with no hitboxes and its own element id root.
// - `drag_over<T>(refinement)` applies while the element is hovered by a drag of T.
//   `on_drag_move<T>` runs for every move of a drag of T, for every registered listener, with
//   the listener's bounds. On release, `on_drop<T>` of the innermost hovered element that
//   accepts T gets the value.
// - The drag ends on release (over a target or not), on Escape and when its window is
//   deactivated or closes: the preview is released, the window redraws, and the source gets no
//   click.
#pragma once

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/events.hpp"
#include "platform/ui/fwd.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/unique_function.hpp"

namespace platform::ui {

// How far (px) the pointer moves with the button held before a press becomes a drag.
inline constexpr float kDragThreshold = 4.0f;

struct ActiveDrag {
    std::type_index type = typeid(void);
    std::shared_ptr<const void> value;
    AnyView view;                // the preview
    Point<Pixels> offset;        // the press point relative to the source's origin
    WindowId window;
    bool painted = false;        // a frame has been painted since the drag started
};

template <typename T>
struct DragMoveEvent {
    MouseMoveEvent event;
    Bounds<Pixels> bounds;  // of the element that registered the listener
    const T* value = nullptr;
    const T& drag() const { return *value; }
};

namespace detail {

// What a box does for drag and drop; allocated only for boxes that take part.
struct DragDrop {
    struct Source {
        std::type_index type;
        std::shared_ptr<const void> value;
        UniqueFunction<AnyView(const void*, Point<Pixels>, Window&, App&)> ctor;
    };
    struct Over {
        std::type_index type;
        StyleRefinement style;
    };
    struct Move {
        std::type_index type;
        UniqueFunction<void(const void*, const MouseMoveEvent&, Bounds<Pixels>, Window&, App&)> f;
    };
    struct Drop {
        std::type_index type;
        UniqueFunction<void(const void*, Window&, App&)> f;
    };
    std::optional<Source> source;
    std::vector<Over> over;
    std::vector<Move> moves;
    std::vector<Drop> drops;
};

}  // namespace detail

}  // namespace platform::ui
