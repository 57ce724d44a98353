// ElementInputHandler: a view's text-input operations offered to the platform for one frame.
//
// A text input implements the operations below on its entity (the `EntityInputHandler`
// concept) and registers, while painting and focused:
//
//   window.handle_input(focus_handle,
//       std::make_shared<ElementInputHandler<InputState>>(state_entity, content_bounds, window, app));
//
// Each operation then runs as an update of the entity, with the window at hand; once the entity
// or the window is gone, queries answer none and edits do nothing.
//
// A masked input (a password, a secret) sets the password mode: the input method reads no text
// from it (`text_for_range` answers none) and composes nothing in it (no marked text reaches the
// entity); only committed text arrives.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/app.hpp"
#include "platform/ui/input_handler.hpp"
#include "platform/ui/window_types.hpp"

namespace platform::ui {

template <typename V>
concept EntityInputHandler = requires(V& v, Window& w, Context<V>& cx, Utf16Range r, std::optional<Utf16Range> o,
                                      std::string_view text, Bounds<Pixels> b, Point<Pixels> p) {
    { v.selected_text_range(w, cx) } -> std::same_as<std::optional<Utf16Range>>;
    { v.marked_text_range(w, cx) } -> std::same_as<std::optional<Utf16Range>>;
    { v.text_for_range(r, o, w, cx) } -> std::same_as<std::optional<std::string>>;
    v.replace_text_in_range(o, text, w, cx);
    v.replace_and_mark_text_in_range(o, text, o, w, cx);
    v.unmark_text(w, cx);
    // `b` is the element's bounds as registered; the answer is in window coordinates.
    { v.bounds_for_range(r, b, w, cx) } -> std::same_as<std::optional<Bounds<Pixels>>>;
    { v.character_index_for_point(p, w, cx) } -> std::same_as<std::optional<std::size_t>>;
};

template <EntityInputHandler V>
class ElementInputHandler final : public InputHandler {
public:
    ElementInputHandler(const Entity<V>& entity, Bounds<Pixels> element_bounds, Window& window, App& app)
        : entity_(entity.downgrade()), element_bounds_(element_bounds), window_(window_id(window)), app_(&app) {}

    std::optional<Utf16Range> selected_text_range() override {
        return query([&](V& v, Window& w, Context<V>& cx) { return v.selected_text_range(w, cx); });
    }
    void set_password_mode(bool on) { password_mode_ = on; }
    bool password_mode() const { return password_mode_; }

    std::optional<Utf16Range> marked_text_range() override {
        if (password_mode_) return std::nullopt;
        return query([&](V& v, Window& w, Context<V>& cx) { return v.marked_text_range(w, cx); });
    }
    std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted) override {
        if (password_mode_) return std::nullopt;
        return query([&](V& v, Window& w, Context<V>& cx) { return v.text_for_range(range, adjusted, w, cx); });
    }
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) override {
        edit([&](V& v, Window& w, Context<V>& cx) { v.replace_text_in_range(range, text, w, cx); });
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                        std::optional<Utf16Range> new_selected_range) override {
        if (password_mode_) return;
        edit([&](V& v, Window& w, Context<V>& cx) { v.replace_and_mark_text_in_range(range, text, new_selected_range, w, cx); });
    }
    void unmark_text() override {
        if (password_mode_) return;
        edit([&](V& v, Window& w, Context<V>& cx) { v.unmark_text(w, cx); });
    }
    std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range) override {
        return query([&](V& v, Window& w, Context<V>& cx) { return v.bounds_for_range(range, element_bounds_, w, cx); });
    }
    std::optional<std::size_t> character_index_for_point(Point<Pixels> point) override {
        return query([&](V& v, Window& w, Context<V>& cx) { return v.character_index_for_point(point, w, cx); });
    }

private:
    template <typename F>
    auto query(F&& f) -> std::invoke_result_t<F&, V&, Window&, Context<V>&> {
        Window* w = app_->window(window_);
        if (!w) return std::nullopt;
        auto result = entity_.update(*app_, [&](V& v, Context<V>& cx) { return f(v, *w, cx); });
        if (!result) return std::nullopt;
        return *result;
    }
    template <typename F>
    void edit(F&& f) {
        Window* w = app_->window(window_);
        if (!w) return;
        (void)entity_.update(*app_, [&](V& v, Context<V>& cx) { f(v, *w, cx); });
    }

    WeakEntity<V> entity_;
    Bounds<Pixels> element_bounds_;
    WindowId window_;
    App* app_;  // the App outlives its windows, and a handler lives no longer than a frame
    bool password_mode_ = false;
};

}  // namespace platform::ui
