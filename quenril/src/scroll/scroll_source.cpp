/*
 * Adapts two kinds of scrolling, a scroll box's handle and a list, to the one interface a
 * scrollbar reads and drives. Each adapter owns its handle or list state and forwards offsets to
 * it, and the `scroll_source` overloads pick the adapter from the argument's type.
 */
#include "quenril/src/scroll/scroll_source.hpp"

namespace quenril {

namespace pui = platform::ui;

namespace {

class HandleSource final : public ScrollSource {
public:
    explicit HandleSource(pui::ScrollHandle handle) : handle_(std::move(handle)) {}
    pui::Point<pui::Pixels> offset() const override { return handle_.offset(); }
    void set_offset(pui::Point<pui::Pixels> offset) override { handle_.set_offset(offset); }
    // The largest offset is positive here, unlike `offset()`: 800 of travel over a visible 200
    // gives a content size of 1000.
    pui::Size<pui::Pixels> content_size() const override {
        const auto max = handle_.max_offset();
        const auto visible = handle_.bounds().size;
        return {max.x + visible.width, max.y + visible.height};
    }

private:
    pui::ScrollHandle handle_;
};

class ListSource final : public ScrollSource {
public:
    explicit ListSource(pui::ListState list) : list_(std::move(list)) {}
    pui::Point<pui::Pixels> offset() const override { return {pui::px(0), list_.scroll_px_offset_for_scrollbar()}; }
    void set_offset(pui::Point<pui::Pixels> offset) override { list_.set_offset_from_scrollbar(offset.y); }
    // The width equals the viewport's, so a list reports nothing to scroll sideways, in keeping
    // with the zero x offset.
    pui::Size<pui::Pixels> content_size() const override {
        const auto viewport = list_.state()->viewport;
        return {viewport.width, viewport.height + list_.max_offset_for_scrollbar()};
    }
    void begin_thumb_drag() override { list_.scrollbar_drag_started(); }
    void end_thumb_drag() override { list_.scrollbar_drag_ended(); }

private:
    pui::ListState list_;
};

}  // namespace

std::shared_ptr<ScrollSource> scroll_source(pui::ScrollHandle handle) {
    return std::make_shared<HandleSource>(std::move(handle));
}
std::shared_ptr<ScrollSource> scroll_source(pui::ListState list) { return std::make_shared<ListSource>(std::move(list)); }

}  // namespace quenril
