// fit_row() and fit_column(): items side by side (or one above the other) that give way whole
// when there is no room for all of them, so that a figure is shown in full or not at all, never
// cut into a different number.
//
// Each item has a priority. The stack shows the items of highest priority that fit along its
// axis (with its gap), in their own order: lower-priority items give way first, and once one
// item gives way, none of lower priority is shown. An item that does not fit even alone is not
// shown. A label that must not stand without its figure is part of the figure's item, or an item
// of lower priority of its own (it then gives way before the figure does).
//
// Items are laid out at their natural size (no wrapping: the stack's text is nowrap; nor
// shrinking, even for an item that clips) and placed again in prepaint by the stack's
// justification: start, end, centre or space between (where an item shown alone stays at the
// start only if it is the first). The stack itself shrinks to any size along its axis (its
// minimum is 0) and clips along it; a column, whose width comes from its parent, also clips
// across. Items keep their ids, hitboxes and listeners; an item that gives way is neither
// prepainted nor painted.
//
// A growing item (a prompt beside optional buttons) never gives way: it comes first and counts
// as its least length when the stack chooses the others, and takes all the room they leave (all
// there is, in a stack shorter than its least length). It is laid out again, alone, in a room that
// long, which it fills when it is full length (w_full() in a row), so that an item giving way
// leaves no blank room behind. Several growing items each get their least length and an equal
// share of what is left over (of a shortfall, an equal cut, none below 0: in a stack too short
// for their least lengths, they may then run past its end, where it clips them).
//
// A cut item (a name that ends with "…" where its box is short) is cut rather than giving way:
// shown whole where it fits, as any item; where it is the first by priority that does not fit
// whole, it is laid out again, alone, in the room the items before it leave (none left: it gives
// way), and the items of lower priority give way. It must shrink to a box shorter than its text
// (min_w(0) and truncate() for a text in a row).
#pragma once

#include <cstdint>
#include <span>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"

namespace platform::ui {

class FitStack final : public Element, public StyleMethods<FitStack> {
public:
    explicit FitStack(FlexDirection direction);
    Style& style() { return style_; }
    const ElementId* element_id() const override { return id_ ? &*id_ : nullptr; }

    FitStack&& id(ElementId id) && {
        id_ = std::move(id);
        return std::move(*this);
    }
    // An item of `priority`: higher stays longer.
    template <IntoElement C>
    FitStack&& item(int priority, C&& c) && {
        items_.push_back({into_any_element(std::forward<C>(c)), priority});
        return std::move(*this);
    }
    template <IntoElement C>
    FitStack& item(int priority, C&& c) & {
        items_.push_back({into_any_element(std::forward<C>(c)), priority});
        return *this;
    }
    // An item of `priority` that is cut to the room left rather than giving way.
    template <IntoElement C>
    FitStack&& cut_item(int priority, C&& c) && {
        items_.push_back({into_any_element(std::forward<C>(c)), priority, -1, true});
        return std::move(*this);
    }
    template <IntoElement C>
    FitStack& cut_item(int priority, C&& c) & {
        items_.push_back({into_any_element(std::forward<C>(c)), priority, -1, true});
        return *this;
    }
    // An item that asks for `least` along the stack and grows into what the others leave.
    template <IntoElement C>
    FitStack&& growing_item(Pixels least, C&& c) && {
        items_.push_back({into_any_element(std::forward<C>(c)), 0, least.value});
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override;
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override;

    // Which items of these sizes and priorities a stack `available` long, with `gap` between
    // items, shows by the rule above: 1 or 0 in item order, written to `shown`.
    static void choose(std::span<const float> sizes, std::span<const int> priorities, float available, float gap,
                       std::span<std::uint8_t> shown);
    // The same where the items marked 1 in `cuts` are cut items: the one shown cut is written 2,
    // and the length it is shown at returned (a negative value when none is cut).
    static float choose(std::span<const float> sizes, std::span<const int> priorities, float available, float gap,
                        std::span<const std::uint8_t> cuts, std::span<std::uint8_t> shown);

private:
    struct Item {
        AnyElement element;
        int priority = 0;
        float least = -1;  // a growing item's least length; negative for an item of natural length
        bool cuts = false;  // a cut item
        LayoutId slot{};   // a growing or cut item's box on the track, which is never laid out again
        bool shown = false;
        Point<Pixels> shift{};  // from where the layout put it to where it is shown
    };
    bool vertical() const { return style_.flex_direction == FlexDirection::Column; }
    // Whether the item is laid out again in prepaint, in a room of the stack's choosing.
    static bool laid_out_again(const Item& item) { return item.least >= 0 || item.cuts; }

    Style style_;
    std::optional<ElementId> id_;
    detail::FrameVector<Item> items_;
};

inline FitStack fit_row() { return FitStack(FlexDirection::Row); }
inline FitStack fit_column() { return FitStack(FlexDirection::Column); }

}  // namespace platform::ui
