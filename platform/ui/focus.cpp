/*
 * Numbers each new focus target and answers focus questions by that number, through the window,
 * which holds the focus.
 */
#include "platform/ui/focus.hpp"

#include <atomic>

#include "platform/ui/window.hpp"

namespace platform::ui {

namespace {
// Starts at 1, as 0 is the id of an empty WeakFocusHandle.
std::atomic<FocusId> next_focus_id{1};
}

FocusHandle::FocusHandle() : data_(std::make_shared<detail::FocusData>()) { data_->id = next_focus_id++; }

void FocusHandle::focus(Window& window) const { window.focus(*this); }
bool FocusHandle::is_focused(const Window& window) const { return window.focused_id() == id(); }
bool FocusHandle::contains_focused(const Window& window) const { return window.contains_focused(id()); }
bool FocusHandle::within_focused(const Window& window) const { return window.within_focused(id()); }

}  // namespace platform::ui
