// ScrollSource: what a scrollbar drives. Offsets are ≤ 0 (0 at the start, down to
// −(content − viewport) at the end). A scroll box's handle and a variable-height list each make one;
// the virtual list's scroll handle implements it too. UI thread only.
#pragma once

#include <memory>

#include "platform/ui/geometry.hpp"
#include "platform/ui/list.hpp"
#include "platform/ui/scroll.hpp"

namespace quenril {

class ScrollSource {
public:
    virtual ~ScrollSource() = default;
    virtual platform::ui::Point<platform::ui::Pixels> offset() const = 0;
    virtual void set_offset(platform::ui::Point<platform::ui::Pixels> offset) = 0;
    // The full size of what scrolls.
    virtual platform::ui::Size<platform::ui::Pixels> content_size() const = 0;
    // Around a drag of the scrollbar's thumb.
    virtual void begin_thumb_drag() {}
    virtual void end_thumb_drag() {}
};

// A scroll box's handle: its content is its largest offset plus its visible size.
std::shared_ptr<ScrollSource> scroll_source(platform::ui::ScrollHandle handle);
// A list: its offsets as a scrollbar sees them; it is told when a thumb drag starts and ends.
std::shared_ptr<ScrollSource> scroll_source(platform::ui::ListState list);

}  // namespace quenril
