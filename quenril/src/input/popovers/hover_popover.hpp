// HoverPopover: the hover provider's answer about the word under the pointer, shown as Markdown
// in a floating panel over the hovered range. HoverPopoverElement is the panel both the hover and
// the diagnostic popovers draw: above the range (below it when there is no room), aligned with
// its start (with its end near the window's right edge), kept inside the window, drawn above
// everything else. A press outside the panel hides it for as long as its id keeps being drawn.
//
// The popover is an entity the input holds until another answer replaces or removes it; the
// element is built every frame. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/lsp/hover.hpp"

namespace quenril::input {

class InputState;

class HoverPopover {
public:
    using Cx = platform::ui::Context<HoverPopover>;

    static platform::ui::Entity<HoverPopover> create(platform::ui::WeakEntity<InputState> state, std::size_t start,
                                                     std::size_t end, lsp::Hover hover, platform::ui::App& app);
    // The pointer here asks nothing new (the end is outside).
    bool contains(std::size_t offset) const { return offset >= range.start && offset < range.end; }
    platform::ui::AnyElement render(platform::ui::Window& window, Cx& cx);

    platform::ui::WeakEntity<InputState> state;
    std::shared_ptr<const lsp::Hover> hover;
    quenril::Range range;
};

class HoverPopoverElement final : public platform::ui::Element {
public:
    using ContentBuilder = std::function<platform::ui::AnyElement(platform::ui::Window&, platform::ui::App&)>;
    // Where the panel was drawn, in window coordinates, at each frame it is shown.
    using OnDrawn = std::function<void(platform::ui::Bounds<platform::ui::Pixels>, platform::ui::App&)>;

    HoverPopoverElement(platform::ui::ElementId id, platform::ui::WeakEntity<InputState> state, quenril::Range range,
                        ContentBuilder content)
        : id_(std::move(id)), state_(std::move(state)), range_(range), content_(std::move(content)) {}
    HoverPopoverElement&& refine_style(platform::ui::StyleRefinement style) && {
        style_ = std::move(style);
        return std::move(*this);
    }
    HoverPopoverElement&& on_drawn(OnDrawn f) && {
        on_drawn_ = std::move(f);
        return std::move(*this);
    }

    platform::ui::LayoutId request_layout(platform::ui::Window& window, platform::ui::App& app) override;
    void prepaint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window,
                  platform::ui::App& app) override;
    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window, platform::ui::App& app) override;

    static constexpr float kMaxWidth = 500;

private:
    platform::ui::ElementId id_;
    platform::ui::WeakEntity<InputState> state_;
    quenril::Range range_;
    ContentBuilder content_;
    platform::ui::StyleRefinement style_;
    OnDrawn on_drawn_;
    std::shared_ptr<bool> open_;
    platform::ui::AnyElement panel_;
    platform::ui::Point<platform::ui::Pixels> shift_{};
    std::optional<platform::ui::Bounds<platform::ui::Pixels>> drawn_;
};

// The window position of a byte offset of the input's text, from its last layout: the top-left
// of the offset's row. An offset above the first visible line counts as that line's start; one
// past the last visible line has none.
std::optional<platform::ui::Point<platform::ui::Pixels>> window_position_of(const InputState& state, std::size_t offset);

}  // namespace quenril::input
