// The select: a trigger showing the chosen item's title (or a placeholder) that opens a floating
// list of the items, right-aligned under it. `SelectState` owns the choice and the open flag and
// emits `SelectEvent` when a choice is confirmed or cleared; its `ListState` owns the dropdown's
// rows and the highlighted row, reached through `SelectListDelegate`; the `Select` element is what
// the owner puts in its tree each render. Keys of context "Select" open it (up, down, enter) and
// close it (escape); in the open list those of context "List" move and confirm. Closing without a
// confirmation by escape or focus loss puts the highlight back on the confirmed row; a press
// outside only closes. UI thread only.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/overlay.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/i18n.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/list/list.hpp"
#include "quenril/src/select/searchable_vec.hpp"
#include "quenril/src/select/select_fwd.hpp"
#include "quenril/src/styled.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril::select {

// The element's settings. Select gathers them through its builder methods and copies the whole
// struct into SelectState at each render, so a value written straight into the state's options
// lasts only until the next Select::render.
struct SelectOptions {
    ComponentSize size = ComponentSize::medium();
    std::optional<std::string> placeholder;
    std::optional<std::string> selected_prefix;
    std::optional<std::string> search_placeholder;
    // None: the trigger's width plus 2 px.
    std::optional<platform::ui::Length> dropdown_width = platform::ui::Length(platform::ui::rems(20));
    // A disabled trigger gets no click listener and no focus tracking; its text and icon are
    // dimmed and its shadow is left out.
    bool disabled = false;
    // Without a frame the trigger has no background, rounding, shadow or visible border at rest,
    // but the ring is still drawn when it is focused or open.
    bool framed = true;
    // Leaves out the title and the placeholder and centres the chevron on its own.
    bool icon_only = false;
};

// The trigger's and the rows' geometry for a size.
struct SelectMetrics {
    float pad_x, pad_y;  // trigger paddings, px
    float height_rem;
    // Render multiplies this by the window's rem over 16, so 14 becomes 17.5 px at a 20 px rem.
    // The paddings above stay fixed in px, while the rem fields scale by themselves.
    float text_size;     // px at a 16 px rem
    float row_pad_x_rem, row_pad_y_rem;
};
SelectMetrics select_metrics(const ComponentSize& size);

// Connects the list to the select: it supplies the rows from the matches and turns the list's
// confirm and cancel into deferred updates of SelectState. Both are deferred because they run
// while the list is itself being updated, and the follow-up changes the select, the focus and, on
// cancel, the list again.
template <typename I>
struct SelectListDelegate : list::ListDelegateDefaults {
    SearchableVec<I> items;
    // Weak because the state owns the list and the list owns this delegate; a strong handle back
    // would form a cycle that keeps all three alive.
    platform::ui::WeakEntity<SelectState<I>> state;
    // The delegate's copy of the highlighted row, used for drawing rows and for confirming. The
    // ListState has its own selected_index, which the trigger's title reads, so code that changes
    // one directly must change the other too.
    std::optional<list::IndexPath> selected_index;
    // An id rather than a reference, since the deferred steps run after the call that supplied the
    // window has returned; they look the window up again and accept a null result.
    platform::ui::WindowId window;

    // The section argument is ignored because a select has a single section, and the count covers
    // the matches, not all items.
    std::size_t item_count(std::size_t) const { return items.matches.size(); }
    std::optional<platform::ui::AnyElement> render_item(const list::IndexPath& path, bool, platform::ui::Window&,
                                                        platform::ui::App& app) const;
    platform::ui::AnyElement render_empty(platform::ui::Window&, platform::ui::App& app) const;
    void set_selected_index(std::optional<list::IndexPath> index) { selected_index = index; }
    template <typename Cx>
    void search(std::string_view query, Cx&) {
        items.search(query);
    }
    template <typename Cx>
    void confirm(bool secondary, platform::ui::Window& window, Cx& cx);
    template <typename Cx>
    void cancel(platform::ui::Window& window, Cx& cx);
};

template <typename I>
using SelectList = list::ListState<SelectListDelegate<I>>;

// Holds three related things: the list's selected_index is the highlight and moves while browsing,
// confirmed_index is the row last chosen, and selected_value is the text that identifies that
// item. Cancelling or losing focus copies confirmed_index back to the highlight; confirming stores
// the highlight as the new choice.
template <typename I>
struct SelectState : platform::ui::EventEmitter<SelectEvent> {
    platform::ui::FocusHandle focus_handle;
    platform::ui::Entity<SelectList<I>> list;
    // Unlike the row number, this still identifies the item after the items are replaced, so
    // replace_items looks the choice up by it.
    std::optional<std::string> selected_value;
    std::optional<list::IndexPath> confirmed_index;
    bool open = false;
    bool searchable = false;
    // Written by the canvas in render whenever the trigger is laid out, without asking for a
    // redraw. The dropdown is placed and sized from it, so it uses the bounds measured in an
    // earlier frame.
    platform::ui::Bounds<platform::ui::Pixels> trigger_bounds{};
    SelectOptions options;
    // Kept in the state so that the blur callbacks registered by create last as long as the state
    // does.
    std::vector<platform::ui::Subscription> blur_subscriptions;

    // Builds the state in two steps. The list's delegate needs a weak handle to the state, so the
    // list is made while the state is being constructed; the blur callbacks and the initial
    // selection need a finished state, so they follow in a separate update.
    static platform::ui::Entity<SelectState> create(SearchableVec<I> items, std::optional<list::IndexPath> selected,
                                                    platform::ui::Window& window, platform::ui::App& app) {
        using namespace platform::ui;
        auto state = app.new_entity<SelectState>([&](Context<SelectState>& cx) {
            auto list = SelectList<I>::create(
                SelectListDelegate<I>{{}, std::move(items), cx.weak_entity(), selected, window.id()}, window, app);
            list.update(app, [](SelectList<I>& l, Context<SelectList<I>>&) { l.reset_on_cancel = false; });
            SelectState s;
            s.focus_handle = FocusHandle().tab_stop(true);
            s.list = std::move(list);
            return s;
        });
        state.update(app, [&](SelectState& s, Context<SelectState>& cx) {
            // Focus can sit on the list, on its search input or on the trigger, so all three are
            // watched. Moving between them also fires a blur, which on_focus_lost recognises and
            // ignores.
            const auto& l = s.list.read(app);
            for (const FocusHandle& handle : {l.focus_handle, l.query_input->read(app).focus_handle_ref(), s.focus_handle})
                s.blur_subscriptions.push_back(window.on_blur(handle, [weak = cx.weak_entity()](Window& w, App& app) {
                    (void)weak.update(app, [&](SelectState& s, Context<SelectState>& cx) { s.on_focus_lost(w, cx); });
                }));
            // The delegate already received the index, but this call also sets confirmed_index and
            // derives selected_value from the item.
            s.set_selected_index(selected, window, cx);
        });
        return state;
    }

    // Sets the highlight and the confirmed choice together, without emitting SelectEvent. None
    // clears both, and selected_value with them.
    void set_selected_index(std::optional<list::IndexPath> index, platform::ui::Window& window,
                            platform::ui::Context<SelectState>& cx) {
        list.update(cx.app(), [&](SelectList<I>& l, platform::ui::Context<SelectList<I>>& lcx) {
            l.set_selected_index(index, window, lcx);
        });
        confirmed_index = index;
        const auto& l = list.read(cx.app());
        // Looks the item up through the index the list now holds. An index beyond the matches
        // finds no item and leaves selected_value empty: with 3 matches, row 3 gives none.
        const I* item = l.selected_index ? l.delegate.items.item(*l.selected_index) : nullptr;
        selected_value = item ? std::optional<std::string>(std::string(select_value(*item))) : std::nullopt;
    }
    // Takes the first match with this value when several share it; a value that is not among the
    // matches clears the choice.
    void select_item_by_value(std::string_view value, platform::ui::Window& window, platform::ui::Context<SelectState>& cx) {
        set_selected_index(list.read(cx.app()).delegate.items.position(value), window, cx);
    }
    // The choice follows its value into the new items (none when it is not among them), so the
    // trigger never shows another item at the old row.
    void replace_items(SearchableVec<I> items, platform::ui::Window& window, platform::ui::Context<SelectState>& cx) {
        list.update(cx.app(), [&](SelectList<I>& l, platform::ui::Context<SelectList<I>>& lcx) {
            l.delegate.items = std::move(items);
            lcx.notify();
        });
        // Passes a copy because the parameter is only a view and the call ends by overwriting
        // selected_value, the string it would otherwise point into.
        if (selected_value) select_item_by_value(std::string(*selected_value), window, cx);
        else set_selected_index(std::nullopt, window, cx);
    }
    void focus_trigger(platform::ui::Window& window) const { focus_handle.focus(window); }
    const platform::ui::FocusHandle& list_focus(const platform::ui::App& app) const { return list.read(app).focus_target(app); }
    // Shows the search box over the dropdown's rows.
    SelectState&& set_searchable(bool on) && {
        searchable = on;
        return std::move(*this);
    }

    // Handles both up and down: focus moves to the list, so later arrow keys reach its own
    // bindings. The action is passed on whether or not the dropdown was already open.
    void open_from_key(platform::ui::Window& window, platform::ui::Context<SelectState>& cx) {
        if (!open) open = true;
        list_focus(cx.app()).focus(window);
        cx.propagate();
    }
    void confirm_key(platform::ui::Window& window, platform::ui::Context<SelectState>& cx) {
        cx.propagate();
        // Only opens the dropdown and never chooses an item here; choosing goes through the
        // delegate's confirm once the list has the focus.
        if (!open) {
            open = true;
            cx.notify();
        }
        list_focus(cx.app()).focus(window);
    }
    void cancel_key(platform::ui::Context<SelectState>& cx) {
        // With nothing to close, Escape is passed on so that an enclosing element can use it; when
        // the dropdown is open the key is used up here.
        if (!open) cx.propagate();
        open = false;
        cx.notify();
    }
    void toggle_dropdown(platform::ui::Window& window, platform::ui::Context<SelectState>& cx) {
        cx.stop_propagation();
        open = !open;
        // Focus has to move into the list for its key bindings to work; closing through this path
        // leaves the focus where it is.
        if (open) list_focus(cx.app()).focus(window);
        cx.notify();
    }
    void on_focus_lost(platform::ui::Window& window, platform::ui::Context<SelectState>& cx) {
        const auto focused = window.focused();
        // Focus that merely moved to the trigger or stayed within the list is not a loss, so the
        // dropdown remains as it was.
        if (focused && (*focused == focus_handle || list.read(cx.app()).is_focused(window, cx.app()))) return;
        // Compared first so that the list is updated only if browsing moved the highlight:
        // confirmed row 2 with the highlight on row 5 goes back to 2, while an unmoved highlight
        // needs no update.
        if (list.read(cx.app()).selected_index != confirmed_index)
            list.update(cx.app(), [&](SelectList<I>& l, platform::ui::Context<SelectList<I>>& lcx) {
                l.set_selected_index(confirmed_index, window, lcx);
            });
        open = false;
        cx.notify();
    }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<SelectState>& cx);

private:
    platform::ui::AnyElement title(const platform::ui::App& app) const;
};

// The element an owner puts in its tree each render; its id is "select" with the state's id.
template <typename I>
class Select : public platform::ui::StyleMethods<Select<I>> {
public:
    explicit Select(platform::ui::Entity<SelectState<I>> state) : state_(std::move(state)) {}
    Select size(ComponentSize s) && {
        return set([&](SelectOptions& o) { o.size = s; });
    }
    Select placeholder(std::string text) && {
        return set([&](SelectOptions& o) { o.placeholder = std::move(text); });
    }
    Select selected_prefix(std::string text) && {
        return set([&](SelectOptions& o) { o.selected_prefix = std::move(text); });
    }
    Select search_placeholder(std::string text) && {
        return set([&](SelectOptions& o) { o.search_placeholder = std::move(text); });
    }
    Select dropdown_width(std::optional<platform::ui::Length> w) && {
        return set([&](SelectOptions& o) { o.dropdown_width = w; });
    }
    Select disabled(bool on) && {
        return set([&](SelectOptions& o) { o.disabled = on; });
    }
    Select framed(bool on) && {
        return set([&](SelectOptions& o) { o.framed = on; });
    }
    Select icon_only(bool on) && {
        return set([&](SelectOptions& o) { o.icon_only = on; });
    }
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    // Every builder method goes through here: it applies the change to options_ and moves the
    // whole element into the returned value, so calls must be chained or their result kept.
    template <typename F>
    Select set(F&& f) {
        f(options_);
        return std::move(*this);
    }
    platform::ui::Entity<SelectState<I>> state_;
    SelectOptions options_;
    platform::ui::StyleRefinement style_;
};

// The deferred steps of the list's confirm and cancel. A confirmation tells the subscribers first,
// then stores the choice, closes and refocuses the trigger (and redraws it: its title changed).
template <typename I>
void select_confirm_update(SelectState<I>& s, std::optional<list::IndexPath> index, std::optional<std::string> value,
                           platform::ui::Window* window, platform::ui::Context<SelectState<I>>& cx) {
    // The event gets a copy, because value is still needed below, where it is moved into the
    // state.
    cx.emit(SelectEvent{value});
    s.confirmed_index = index;
    s.selected_value = std::move(value);
    s.open = false;
    if (window) s.focus_trigger(*window);
    cx.notify();
}

// Closes without touching confirmed_index or selected_value, so the earlier choice stands. A null
// window skips the refocus, but the state is still closed.
template <typename I>
void select_dismiss_update(SelectState<I>& s, platform::ui::Window* window, platform::ui::Context<SelectState<I>>& cx) {
    s.open = false;
    if (window) s.focus_trigger(*window);
    cx.notify();
}

// Puts the list's selection back to `index` when `restore` is set (no index when nothing was
// confirmed, so the trigger shows the placeholder again), then dismisses the select if it lives.
template <typename I>
void select_list_dismiss_update(SelectList<I>& l, bool restore, std::optional<list::IndexPath> index,
                                const platform::ui::WeakEntity<SelectState<I>>& select, platform::ui::Window* window,
                                platform::ui::Context<SelectList<I>>& cx) {
    if (restore) {
        // Both copies of the highlight are written directly, because the list's set_selected_index
        // needs a window and the one here may be null.
        l.selected_index = index;
        l.delegate.selected_index = index;
        cx.notify();
    }
    (void)select.update(
        cx.app(), [&](SelectState<I>& s, platform::ui::Context<SelectState<I>>& scx) { select_dismiss_update(s, window, scx); });
}

// ---- template definitions -----------------------------------------------------------------------

template <typename I>
std::optional<platform::ui::AnyElement> SelectListDelegate<I>::render_item(const list::IndexPath& path, bool,
                                                                           platform::ui::Window& window,
                                                                           platform::ui::App& app) const {
    using namespace platform::ui;
    // A path beyond the current matches yields no row instead of reading outside the vector.
    const I* item = items.item(path);
    if (!item) return std::nullopt;
    const auto& theme = Theme::global(app);
    const auto& c = theme.colors;
    // Rows take the size set on the select; Medium is the fallback when the select no longer
    // exists.
    ComponentSize size = ComponentSize::medium();
    if (auto s = state.upgrade()) size = s->read(app).options.size;
    const auto m = select_metrics(size);
    // With no selection the comparison is false for every row, so none is drawn as highlighted.
    const bool selected = selected_index == path;
    auto row = div()
                   .id(ElementId("select-item", path.row))
                   .flex()
                   .flex_row()
                   .relative()
                   .items_center()
                   .justify_between()
                   .gap_x(rems(0.25))
                   .rounded(px(theme.radius))
                   .text_color(c.foreground)
                   .p_y(rems(m.row_pad_y_rem))
                   .p_x(rems(m.row_pad_x_rem))
                   .text_size(px(m.text_size * window.rem_size().value / 16.0f));
    // The highlighted row has the full accent and gets no hover style, so hovering cannot make it
    // paler; other rows take a 70 % accent under the pointer.
    if (selected) row.bg(c.accent);
    else row.hover(StyleRefinement{}.bg(c.accent.alpha(0.7f)));
    return into_any_element(std::move(row).child(
        div()
            .flex()
            .flex_row()
            .w_full()
            .items_center()
            .justify_between()
            .gap_x(rems(0.25))
            .child(div().w_full().child(div().whitespace_nowrap().child(std::string(select_title(*item)))))));
}

template <typename I>
platform::ui::AnyElement SelectListDelegate<I>::render_empty(platform::ui::Window&, platform::ui::App& app) const {
    using namespace platform::ui;
    const auto& c = Theme::global(app).colors;
    return into_any_element(div()
                                .flex()
                                .flex_row()
                                .justify_center()
                                .items_center()
                                .p_y(rems(1.5))
                                .text_color(c.muted_foreground)
                                .opacity(0.6f)
                                .child(Icon::from_name(IconName::Inbox).with_size(ComponentSize::px(28))));
}

// Index and value are captured now, so the choice is the one highlighted at the moment of
// confirming, even if the highlight moves before the deferred step runs. With no item highlighted
// the value is none, and the select still emits, stores that and closes.
template <typename I>
template <typename Cx>
void SelectListDelegate<I>::confirm(bool, platform::ui::Window&, Cx& cx) {
    const I* item = selected_index ? items.item(*selected_index) : nullptr;
    std::optional<std::string> value = item ? std::optional<std::string>(std::string(select_value(*item))) : std::nullopt;
    cx.app().defer([weak = state, index = selected_index, value = std::move(value), window = window](platform::ui::App& app) {
        platform::ui::Window* w = app.window(window);
        (void)weak.update(app, [&](SelectState<I>& s, platform::ui::Context<SelectState<I>>& scx) {
            select_confirm_update(s, index, value, w, scx);
        });
    });
}

// Works out here whether browsing moved the highlight, resets the delegate's copy at once and
// leaves the list's own copy, the closing and the refocus to the deferred step. If confirmed is
// row 2 and the highlight is row 5, restore is true and both copies return to 2.
template <typename I>
template <typename Cx>
void SelectListDelegate<I>::cancel(platform::ui::Window&, Cx& cx) {
    std::optional<list::IndexPath> confirmed;
    // If the select is gone, confirmed stays empty, and the deferred dismissal finds no state to
    // update.
    if (auto s = state.upgrade()) confirmed = s->read(cx.app()).confirmed_index;
    const bool restore = confirmed != selected_index;
    if (restore) selected_index = confirmed;
    cx.defer([restore, confirmed, weak = state, window = window](SelectList<I>& l, platform::ui::Context<SelectList<I>>& lcx) {
        select_list_dismiss_update(l, restore, confirmed, weak, lcx.app().window(window), lcx);
    });
}

// Follows the list's highlight rather than selected_value, so the trigger previews the row being
// browsed while the dropdown is open, and putting the highlight back also puts the title back.
// Without an item it shows the placeholder, or the translated default when none was set.
template <typename I>
platform::ui::AnyElement SelectState<I>::title(const platform::ui::App& app) const {
    using namespace platform::ui;
    const auto& c = Theme::global(app).colors;
    const auto& l = list.read(app);
    if (const I* item = l.selected_index ? l.delegate.items.item(*l.selected_index) : nullptr) {
        auto box = div();
        if (options.disabled) box.text_color(c.muted_foreground);
        return into_any_element(std::move(box).child(options.selected_prefix.value_or("") + std::string(select_title(*item))));
    }
    std::string text = options.placeholder ? *options.placeholder : translate("Select.placeholder");
    return into_any_element(div().text_color(options.disabled ? c.muted_foreground : c.accent_foreground).child(std::move(text)));
}

// Draws the trigger, an invisible canvas over it that records its bounds and, while open, the
// dropdown anchored to those bounds.
template <typename I>
platform::ui::AnyElement SelectState<I>::render(platform::ui::Window& window, platform::ui::Context<SelectState>& cx) {
    using namespace platform::ui;
    // The searchable flag lives on the state, so it is handed to the list at each render, before
    // the list is drawn.
    list.update(cx.app(), [&](SelectList<I>& l, Context<SelectList<I>>& lcx) { l.set_searchable(searchable, lcx); });
    const auto& theme = Theme::global(cx.app());
    const auto& c = theme.colors;
    const auto m = select_metrics(options.size);
    const bool focused = focus_handle.is_focused(window);
    // An open select keeps its ring although the focus has moved from the trigger into the list.
    const bool outline = open || (focused && !options.disabled);
    // An open trigger gets no click listener, so a press on it counts only as a press outside the
    // dropdown, which closes it.
    const bool can_open = !open && !options.disabled;

    // The transparent 1 px border reserves the space of the ring and the frame, so neither shifts
    // the content when it appears.
    auto trigger =
        div().id("input").relative().flex().flex_row().items_center().border_1().border_color(transparent()).overflow_hidden();
    if (options.icon_only) trigger.justify_center();
    else trigger.justify_between();
    if (options.framed) {
        trigger.bg(c.background).border_color(c.input_border).rounded(px(theme.radius));
        if (theme.shadow && !options.disabled) trigger.shadow(shadow_xs());
    }
    trigger.p_x(px(m.pad_x)).p_y(px(m.pad_y)).h(rems(m.height_rem)).text_size(px(m.text_size * window.rem_size().value / 16.0f));
    // Must come after the framed branch, whose border colour it replaces.
    if (outline) trigger.border_color(c.ring);
    if (can_open)
        trigger.on_click(cx.listener(
            [](SelectState& s, const ClickEvent&, Window& w, Context<SelectState>& cx) { s.toggle_dropdown(w, cx); }));
    auto icon = Icon::from_name(IconName::ChevronDown)
                    .with_size(ComponentSize::xsmall())
                    .with_text_color(options.disabled ? c.muted_foreground.alpha(0.5f) : c.muted_foreground);
    if (options.icon_only) {
        trigger.child(std::move(icon));
    } else {
        trigger.child(div()
                          .id("inner")
                          .flex()
                          .flex_row()
                          .w_full()
                          .items_center()
                          .justify_between()
                          .gap_x(rems(0.25))
                          .child(div().id("title").w_full().overflow_hidden().whitespace_nowrap().child(title(cx.app())))
                          .child(std::move(icon)));
    }
    // The root holds only the trigger: its bounds are the trigger's, border included.
    auto root = div()
                    .size_full()
                    .relative()
                    .child(std::move(trigger))
                    .child(canvas(
                               [weak = cx.weak_entity()](Bounds<Pixels> b, Window&, App& app) {
                                   (void)weak.update(app, [&](SelectState& s, Context<SelectState>&) { s.trigger_bounds = b; });
                               },
                               [](Bounds<Pixels>, Window&, App&) {})
                               .absolute()
                               .top(px(0))
                               .left(px(0))
                               .size_full());
    // A closed select stops here, so the list and its rows are built only while the dropdown is
    // open.
    if (!open) return into_any_element(std::move(root));

    // The default 20 rem is 320 px at a 16 px rem. With no width set, a 200 px wide trigger gives
    // a 202 px dropdown.
    const Pixels width = options.dropdown_width ? options.dropdown_width->to_pixels(trigger_bounds.size.width, window.rem_size())
                                                : trigger_bounds.size.width + px(2);
    auto panel = div()
                     .flex()
                     .flex_col()
                     .occlude()
                     .mt(rems(0.375))
                     .bg(c.background)
                     .border_1()
                     .border_color(c.border)
                     .rounded(px(std::min(theme.radius, 8.0f)))
                     .shadow(shadow_md())
                     .child(list::List<SelectListDelegate<I>>(list)
                                .size(options.size)
                                .max_h(rems(20))
                                .p(px(4))
                                .search_placeholder(options.search_placeholder));
    // This element exists only while the select is open, so cancel_key closes it here instead of
    // passing the event on.
    auto dropdown = div()
                        .id("dropdown")
                        .occlude()
                        .w(width)
                        .on_mouse_down_out(cx.listener(
                            [](SelectState& s, const MouseDownEvent&, Window&, Context<SelectState>& cx) { s.cancel_key(cx); }));
    // The trigger's bottom right corner, to which the dropdown's top right corner is pinned: an
    // origin of (100, 50) and a size of 200 by 32 give (300, 82), and the dropdown extends left
    // and down from there.
    const platform::ui::Point<Pixels> corner{trigger_bounds.origin.x + trigger_bounds.size.width,
                                             trigger_bounds.origin.y + trigger_bounds.size.height};
    return into_any_element(std::move(root).child(deferred(anchored()
                                                               .position(corner)
                                                               .anchor(Corner::TopRight)
                                                               .snap_to_window_with_margin(px(8))
                                                               .child(std::move(dropdown).child(std::move(panel))))
                                                      .priority(1)));
}

// Hands the options to the state, then wraps it in a root that carries the key context and the
// action listeners.
template <typename I>
platform::ui::AnyElement Select<I>::render(platform::ui::Window& window, platform::ui::App& app) && {
    using namespace platform::ui;
    auto weak = state_.downgrade();
    // The options must be stored before the state is drawn as a child below, because its render
    // and the list's rows read them from the state.
    const bool open = state_.update(app, [&](SelectState<I>& s, Context<SelectState<I>>&) {
        s.options = options_;
        return s.open;
    });
    const auto& s = state_.read(app);
    auto root = div().id(ElementId("select", state_.entity_id().value)).key_context("Select").size_full();
    // Adapts a function on the state to an action listener. It holds a weak handle, so the
    // listeners in the element tree do not keep the state alive.
    auto on = [weak](auto f) {
        return [weak, f](const auto&, Window& w, App& app) {
            (void)weak.update(app, [&](SelectState<I>& s, Context<SelectState<I>>& cx) { f(s, w, cx); });
        };
    };
    root.template on_action<ui::SelectUp>(
        on([](SelectState<I>& s, Window& w, Context<SelectState<I>>& cx) { s.open_from_key(w, cx); }));
    root.template on_action<ui::SelectDown>(
        on([](SelectState<I>& s, Window& w, Context<SelectState<I>>& cx) { s.open_from_key(w, cx); }));
    root.template on_action<ui::Confirm>(
        on([](SelectState<I>& s, Window& w, Context<SelectState<I>>& cx) { s.confirm_key(w, cx); }));
    root.template on_action<ui::Cancel>(on([](SelectState<I>& s, Window&, Context<SelectState<I>>& cx) { s.cancel_key(cx); }));
    // While open the list, drawn inside this element, holds the focus and its keys come first.
    if (!options_.disabled && !open) root.track_focus(s.focus_handle);
    (void)window;
    return into_any_element(std::move(root).child(state_));
}

}  // namespace quenril::select
