// FocusHandle: something that can hold the keyboard focus of a window.
//
// A handle is reference-counted (copies share one focus target) and has a weak form. It carries
// a tab index and whether it is a tab stop. A window remembers its focused handle weakly:
// dropping the last copy of the focused handle blurs the window.
//
// Elements track a handle (`div().track_focus(handle)`); the focus path and `contains_focused`
// come from the last drawn frame. Focus, blur, focus-in and focus-out listeners
// (`window.on_focus(…)` …) run after the next drawn frame, and only when something changed.
#pragma once

#include "platform/ui/fwd.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::ui {

using FocusId = std::uint64_t;

namespace detail {
struct FocusData {
    FocusId id = 0;
    int tab_index = 0;
    bool tab_stop = false;
};
}  // namespace detail

class WeakFocusHandle;

class FocusHandle {
public:
    // A new focus target.
    FocusHandle();
    FocusId id() const { return data_->id; }

    int tab_index() const { return data_->tab_index; }
    bool is_tab_stop() const { return data_->tab_stop; }
    FocusHandle& tab_index(int index) & {
        data_->tab_index = index;
        return *this;
    }
    FocusHandle&& tab_index(int index) && { return std::move(tab_index(index)); }
    FocusHandle& tab_stop(bool stop) & {
        data_->tab_stop = stop;
        return *this;
    }
    FocusHandle&& tab_stop(bool stop) && { return std::move(tab_stop(stop)); }

    // Focuses this handle in `window` (is_focused holds at once; listeners run after the next frame).
    void focus(Window& window) const;
    bool is_focused(const Window& window) const;
    // This handle is focused or an element tracking it contains the focused one (last frame).
    bool contains_focused(const Window& window) const;
    // This handle is focused or lies inside the element tracking the focused one.
    bool within_focused(const Window& window) const;

    WeakFocusHandle downgrade() const;
    const std::shared_ptr<detail::FocusData>& data() const { return data_; }
    bool operator==(const FocusHandle& o) const { return id() == o.id(); }

private:
    friend class WeakFocusHandle;
    explicit FocusHandle(std::shared_ptr<detail::FocusData> data) : data_(std::move(data)) {}
    std::shared_ptr<detail::FocusData> data_;
};

class WeakFocusHandle {
public:
    WeakFocusHandle() = default;
    explicit WeakFocusHandle(const std::shared_ptr<detail::FocusData>& data) : data_(data), id_(data ? data->id : 0) {}
    FocusId id() const { return id_; }
    std::optional<FocusHandle> upgrade() const {
        if (auto d = data_.lock()) return FocusHandle(std::move(d));
        return std::nullopt;
    }

private:
    std::weak_ptr<detail::FocusData> data_;
    FocusId id_ = 0;
};

inline WeakFocusHandle FocusHandle::downgrade() const { return WeakFocusHandle(data_); }

}  // namespace platform::ui
