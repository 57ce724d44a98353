// ListState: the long-lived state of a scrollable list of rows grouped in sections, generic over
// its delegate (a plain type, called directly: each delegate gets its own copy of this code). The
// delegate supplies the rows and reacts to the selection; the state owns the selection, the row
// cache that rendering fills and the request to bring the selected row into view. It is its own
// view: `List` places it in an owner's tree each frame, and the virtual list builds only the rows in
// view. A list made by `create` has a search box, shown while `searchable`: a changed query runs the
// delegate's search, selects the first row and keeps the box's loading mark on until 100 ms after
// the search completed. Keys of context "List": up, down, enter, secondary-enter, escape. Emits
// `ListEvent`. UI thread only.
//
// A delegate satisfies `ListDelegate`; `ListDelegateDefaults` gives it the members a plain list
// leaves empty.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "platform/text/unicode.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/focus.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/actions.hpp"
#include "quenril/src/i18n.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/input/input.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/scroll/scrollbar.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/virtual_list.hpp"

namespace quenril::list {

struct IndexPath {
    std::uint64_t section = 0;
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    // The same row: section and row equal (what the selected mark compares).
    bool same_row(const IndexPath& o) const { return section == o.section && row == o.row; }
    bool operator==(const IndexPath&) const = default;
};

std::string to_string(const IndexPath& path);

struct ListEvent {
    enum class Kind : std::uint8_t { Select, Confirm, Cancel };
    Kind kind;
    IndexPath index;
};

struct ListRow {
    enum class Kind : std::uint8_t { Header, Item, Footer };
    Kind kind;
    IndexPath index;  // the item's path; for a header or footer, its section
};

struct ListRowCache {
    std::shared_ptr<const std::vector<ListRow>> rows = std::make_shared<const std::vector<ListRow>>();
    std::shared_ptr<const std::vector<std::uint64_t>> section_counts = std::make_shared<const std::vector<std::uint64_t>>();
    ItemSizes row_sizes = std::make_shared<const std::vector<platform::ui::Size<platform::ui::Pixels>>>();
    std::uint64_t items_count = 0;
    struct RowMeasures {
        platform::ui::Size<platform::ui::Pixels> item{}, header{}, footer{};
        bool operator==(const RowMeasures&) const = default;
    } measures;

    // The position in `rows` of the item row at `path` (all three fields compared).
    std::optional<std::size_t> position_of(const IndexPath& path) const;
    // A new cache when the counts or the measured sizes changed; none when this one holds.
    std::optional<ListRowCache> build_list_rows(std::vector<std::uint64_t> counts, RowMeasures measures) const;
};

struct ListLayoutOptions {
    std::optional<std::string> search_placeholder;
    ComponentSize size = ComponentSize::medium();
    std::optional<platform::ui::Length> max_height;
    platform::ui::Edges<std::optional<platform::ui::Length>> paddings{};
    bool scrollbar_visible = true;
};

// Where a move from `from` lands over sections of `counts` items (none: no move).
std::optional<IndexPath> next_index(const std::vector<std::uint64_t>& counts, const std::optional<IndexPath>& from);
std::optional<IndexPath> prev_index(const std::vector<std::uint64_t>& counts, const std::optional<IndexPath>& from);

// The rows the row callback builds for [first, end) over `row_count` rows ask for more when they
// reach within 20 rows of the end.
inline bool wants_more(std::size_t end, std::size_t row_count) { return end >= (row_count < 20 ? 0 : row_count - 20); }

template <typename D>
struct ListState;

// What a list's delegate supplies, `cx` being the list state's context: the sections and their
// item counts, an item's element (none leaves the row empty), a section's header and footer (none
// draws nothing), the element of an empty list; it hears the selection, runs a search (its items
// reflect the query when `search` returns), a confirm (secondary or not), a cancel, and a request
// for more items when the rows in view near the end.
template <typename D>
concept ListDelegate = requires(D& d, const D& view, const IndexPath& path, std::optional<IndexPath> index, std::size_t section,
                                bool flag, std::string_view query, platform::ui::Window& window, platform::ui::App& app,
                                platform::ui::Context<ListState<D>>& cx) {
    { view.section_count() } -> std::convertible_to<std::size_t>;
    { view.item_count(section) } -> std::convertible_to<std::size_t>;
    { view.render_item(path, flag, window, app) } -> std::same_as<std::optional<platform::ui::AnyElement>>;
    { view.render_section_header(section, window, app) } -> std::same_as<std::optional<platform::ui::AnyElement>>;
    { view.render_section_footer(section, window, app) } -> std::same_as<std::optional<platform::ui::AnyElement>>;
    { view.render_empty(window, app) } -> std::same_as<platform::ui::AnyElement>;
    d.set_selected_index(index);
    d.search(query, cx);
    d.confirm(flag, window, cx);
    d.cancel(window, cx);
    d.load_more(cx);
};

// The members a delegate of one section without header, footer, search, cancel or paging would
// write as no-ops; a delegate derives from it and writes only what it does.
struct ListDelegateDefaults {
    std::size_t section_count() const { return 1; }
    std::optional<platform::ui::AnyElement> render_section_header(std::size_t, platform::ui::Window&, platform::ui::App&) const {
        return std::nullopt;
    }
    std::optional<platform::ui::AnyElement> render_section_footer(std::size_t, platform::ui::Window&, platform::ui::App&) const {
        return std::nullopt;
    }
    // The items stay as they are whatever the query.
    template <typename Cx>
    void search(std::string_view, Cx&) {}
    template <typename Cx>
    void cancel(platform::ui::Window&, Cx&) {}
    // Everything is loaded already.
    template <typename Cx>
    void load_more(Cx&) {}
};

template <typename D>
struct ListState : platform::ui::EventEmitter<ListEvent> {
    static_assert(ListDelegate<D>, "a list's delegate supplies what ListDelegate names");

    D delegate;
    platform::ui::FocusHandle focus_handle;
    std::optional<IndexPath> selected_index;
    std::optional<IndexPath> right_clicked_index;
    std::optional<std::pair<IndexPath, ScrollAlignment>> pending_scroll;
    IndexPath measured_index;
    ListLayoutOptions options;
    VirtualListScrollHandle scroll_handle;
    ListRowCache row_cache;
    bool reset_on_cancel = true;
    bool searchable = false;
    bool selectable = true;
    // Replacing a pending load-more drops it: only the newest request runs.
    std::uint64_t load_more_generation = 0;
    std::optional<platform::ui::Entity<input::InputState>> query_input;
    std::optional<platform::ui::Subscription> query_subscription;
    // The trimmed query whose search last completed.
    std::optional<std::string> last_query;
    // Replacing it cancels the search in flight.
    platform::ui::Task<void> search_task;

    explicit ListState(D d) : delegate(std::move(d)) {}

    // A list with its search box, whose events it hears in `window`.
    static platform::ui::Entity<ListState> create(D d, platform::ui::Window& window, platform::ui::App& app) {
        auto list = app.new_entity<ListState>([&](platform::ui::Context<ListState>&) { return ListState(std::move(d)); });
        list.update(app, [&](ListState& s, platform::ui::Context<ListState>& cx) {
            auto box = cx.template new_entity<input::InputState>([&](input::InputState::Cx& icx) {
                return input::InputState(window, icx).placeholder_text(translate("List.search_placeholder"));
            });
            s.query_subscription = cx.template subscribe_in<input::InputEvent>(
                window, box,
                [](ListState& s, const platform::ui::Entity<input::InputState>&, const input::InputEvent& e,
                   platform::ui::Window& w, platform::ui::Context<ListState>& cx) { s.on_query_input_event(e, w, cx); });
            s.query_input = std::move(box);
        });
        return list;
    }

    // Where the owner sends the focus: the search box while it shows, else the list.
    const platform::ui::FocusHandle& focus_target(const platform::ui::App& app) const {
        if (searchable && query_input) return query_input->read(app).focus_handle_ref();
        return focus_handle;
    }
    bool is_focused(const platform::ui::Window& window, const platform::ui::App& app) const {
        return focus_handle.is_focused(window) || (query_input && query_input->read(app).focus_handle_ref().is_focused(window));
    }
    void set_searchable(bool on, platform::ui::Context<ListState>& cx) {
        if (searchable == on) return;
        searchable = on;
        cx.notify();
    }

    void on_query_input_event(const input::InputEvent& e, platform::ui::Window& window, platform::ui::Context<ListState>& cx) {
        using namespace platform::ui;
        // Enter in the box also reaches the list's own Confirm binding (the box sits inside the
        // list), which confirms once; its PressEnter event would confirm a second time.
        if (e.kind != input::InputEvent::Kind::Change || !query_input) return;
        std::string query(platform::text::trim(query_input->read(cx.app()).value()));
        if (last_query == query) return;
        query_input->update(cx.app(), [](input::InputState& in, input::InputState::Cx& icx) { in.set_loading(true, icx); });
        delegate.search(query, cx);
        set_selected_index(row_cache.items_count > 0 ? std::optional<IndexPath>(IndexPath{}) : std::nullopt, window, cx);
        search_task = cx.spawn([query, box = query_input->downgrade()](WeakEntity<ListState> self, AsyncApp acx) -> Task<void> {
            auto applied = self.update(acx, [&](ListState& s, Context<ListState>& cx) {
                s.scroll_handle.scroll_to_item(0, ScrollAlignment::Nearest);
                s.last_query = query;
                cx.notify();
            });
            if (!applied) co_return;
            // Held a little longer than the search, so fast searches do not flicker the mark.
            co_await acx.foreground_executor().timer(std::chrono::milliseconds(100));
            (void)box.update(acx, [](input::InputState& in, input::InputState::Cx& icx) { in.set_loading(false, icx); });
        });
    }

    void set_selected_index(std::optional<IndexPath> index, platform::ui::Window& window, platform::ui::Context<ListState>& cx) {
        if (!selectable) return;
        selected_index = index;
        delegate.set_selected_index(index);
        scroll_to_selected(window, cx);
    }

    void scroll_to_selected(platform::ui::Window&, platform::ui::Context<ListState>& cx) {
        if (!selected_index) return;
        pending_scroll = std::pair{*selected_index, ScrollAlignment::Nearest};
        cx.notify();
    }

    void select_next(platform::ui::Window& window, platform::ui::Context<ListState>& cx) {
        move(next_index(*row_cache.section_counts, selected_index), window, cx);
    }
    void select_prev(platform::ui::Window& window, platform::ui::Context<ListState>& cx) {
        move(prev_index(*row_cache.section_counts, selected_index), window, cx);
    }

    void confirm(bool secondary, platform::ui::Window& window, platform::ui::Context<ListState>& cx) {
        // No item rows (a section without items still has its header and footer): nothing to act on.
        if (row_cache.items_count == 0 || !selected_index) return;
        delegate.set_selected_index(selected_index);
        delegate.confirm(secondary, window, cx);
        cx.emit(ListEvent{ListEvent::Kind::Confirm, *selected_index});
        cx.notify();
    }

    void cancel(platform::ui::Window& window, platform::ui::Context<ListState>& cx) {
        // An owner around the list (a popover, a select) still hears the cancel.
        cx.propagate();
        if (reset_on_cancel && selectable) {
            selected_index.reset();
            delegate.set_selected_index(std::nullopt);
        }
        delegate.cancel(window, cx);
        cx.emit(ListEvent{ListEvent::Kind::Cancel, {}});
        cx.notify();
    }

    void clear_right_clicked_row(platform::ui::Context<ListState>& cx) {
        right_clicked_index.reset();
        cx.notify();
    }

    platform::ui::AnyElement render_list_item(const IndexPath& path, platform::ui::Window& window,
                                              platform::ui::Context<ListState>& cx) {
        auto row =
            platform::ui::div().id(platform::ui::ElementId("list-item-" + to_string(path))).w_full().relative().overflow_hidden();
        const bool selected = selected_index && selected_index->same_row(path);
        if (auto item = delegate.render_item(path, selected, window, cx.app())) row.child(std::move(*item));
        if (selectable) {
            row.on_click(cx.listener([path](ListState& s, const platform::ui::ClickEvent& e, platform::ui::Window& w,
                                            platform::ui::Context<ListState>& cx) {
                s.right_clicked_index.reset();
                s.selected_index = path;
                s.confirm(!e.is_keyboard() && e.modifiers().secondary(), w, cx);
            }));
            row.on_mouse_down(platform::ui::MouseButton::Right,
                              cx.listener([path](ListState& s, const platform::ui::MouseDownEvent&, platform::ui::Window&,
                                                 platform::ui::Context<ListState>& cx) {
                                  s.right_clicked_index = path;
                                  cx.notify();
                              }));
        }
        return platform::ui::into_any_element(std::move(row));
    }

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<ListState>& cx);

private:
    void move(std::optional<IndexPath> target, platform::ui::Window& window, platform::ui::Context<ListState>& cx) {
        if (!target || !selectable || row_cache.items_count == 0) return;
        set_selected_index(target, window, cx);
        cx.emit(ListEvent{ListEvent::Kind::Select, *target});
        cx.notify();
    }
    void refresh_row_cache(platform::ui::Window& window, platform::ui::Context<ListState>& cx);
    std::vector<platform::ui::AnyElement> render_visible_rows(std::pair<std::size_t, std::size_t> range,
                                                              platform::ui::Window& window, platform::ui::Context<ListState>& cx);
};

// The list in an owner's tree: hands its options to the state and places the state's view.
template <typename D>
class List : public platform::ui::StyleMethods<List<D>> {
public:
    explicit List(platform::ui::Entity<ListState<D>> state) : state_(std::move(state)) {}
    List max_h(platform::ui::Length height) && {
        options_.max_height = height;
        return std::move(*this);
    }
    List p(platform::ui::Length padding) && {
        options_.paddings = {padding, padding, padding, padding};
        return std::move(*this);
    }
    List scrollbar_visible(bool on) && {
        options_.scrollbar_visible = on;
        return std::move(*this);
    }
    List size(ComponentSize s) && {
        options_.size = s;
        return std::move(*this);
    }
    List search_placeholder(std::optional<std::string> text) && {
        options_.search_placeholder = std::move(text);
        return std::move(*this);
    }
    platform::ui::StyleRefinement& style() { return style_; }

    platform::ui::AnyElement render(platform::ui::Window&, platform::ui::App& app) && {
        state_.update(app, [&](ListState<D>& s, platform::ui::Context<ListState<D>>&) { s.options = std::move(options_); });
        auto outer = platform::ui::div().id("list").size_full();
        outer.refine_style(style_);
        return platform::ui::into_any_element(std::move(outer).child(state_));
    }

private:
    platform::ui::Entity<ListState<D>> state_;
    ListLayoutOptions options_;
    platform::ui::StyleRefinement style_;
};

// ---- template definitions -----------------------------------------------------------------------

template <typename D>
void ListState<D>::refresh_row_cache(platform::ui::Window& window, platform::ui::Context<ListState>& cx) {
    const platform::ui::Size<platform::ui::AvailableSpace> space{platform::ui::AvailableSpace::min_content(),
                                                                 platform::ui::AvailableSpace::min_content()};
    ListRowCache::RowMeasures measures;
    auto measured = render_list_item(measured_index, window, cx);
    measures.item = measured.layout_as_root(space, window, cx.app());

    if (auto header = delegate.render_section_header(0, window, cx.app()))
        measures.header = header->layout_as_root(space, window, cx.app());
    if (auto footer = delegate.render_section_footer(0, window, cx.app()))
        measures.footer = footer->layout_as_root(space, window, cx.app());
    std::vector<std::uint64_t> counts;
    const std::size_t sections = delegate.section_count();
    counts.reserve(sections);
    for (std::size_t s = 0; s < sections; ++s) counts.push_back(delegate.item_count(s));
    if (auto fresh = row_cache.build_list_rows(std::move(counts), measures)) row_cache = std::move(*fresh);
}

template <typename D>
std::vector<platform::ui::AnyElement> ListState<D>::render_visible_rows(std::pair<std::size_t, std::size_t> range,
                                                                        platform::ui::Window& window,
                                                                        platform::ui::Context<ListState>& cx) {
    const auto& rows = *row_cache.rows;
    if (wants_more(range.second, rows.size())) {
        const std::uint64_t generation = ++load_more_generation;
        cx.defer([generation](ListState& s, platform::ui::Context<ListState>& cx) {
            if (s.load_more_generation != generation) return;
            s.delegate.load_more(cx);
        });
    }
    std::vector<platform::ui::AnyElement> out;
    out.reserve(range.second - range.first);
    for (std::size_t i = range.first; i < range.second; ++i) {
        auto wrapper = platform::ui::div();
        if (i < rows.size()) {
            const auto& row = rows[i];
            if (row.kind == ListRow::Kind::Item) {
                wrapper.child(render_list_item(row.index, window, cx));
            } else if (row.kind == ListRow::Kind::Header) {
                if (auto e = delegate.render_section_header(row.index.section, window, cx.app())) wrapper.child(std::move(*e));
            } else if (auto e = delegate.render_section_footer(row.index.section, window, cx.app())) {
                wrapper.child(std::move(*e));
            }
        }
        out.push_back(platform::ui::into_any_element(std::move(wrapper)));
    }
    return out;
}

template <typename D>
platform::ui::AnyElement ListState<D>::render(platform::ui::Window& window, platform::ui::Context<ListState>& cx) {
    using namespace platform::ui;
    refresh_row_cache(window, cx);
    if (auto request = std::exchange(pending_scroll, std::nullopt))
        if (auto at = row_cache.position_of(request->first)) scroll_handle.scroll_to_item(*at, request->second);

    if (searchable && query_input && options.search_placeholder) {
        // Handed over only when it differs: notifying on every render would redraw for ever.
        const std::string& wanted = *options.search_placeholder;
        if (query_input->read(cx.app()).placeholder != wanted)
            query_input->update(cx.app(), [&](input::InputState& in, input::InputState::Cx& icx) {
                in.placeholder = wanted;
                icx.notify();
            });
    }
    auto root = div()
                    .id("list-state")
                    .key_context("List")
                    .track_focus(focus_handle)
                    .flex()
                    .flex_col()
                    .size_full()
                    .relative()
                    .overflow_hidden();
    root.template on_action<ui::Cancel>(
        cx.listener([](ListState& s, const ui::Cancel&, Window& w, Context<ListState>& cx) { s.cancel(w, cx); }));
    root.template on_action<ui::Confirm>(cx.listener(
        [](ListState& s, const ui::Confirm& a, Window& w, Context<ListState>& cx) { s.confirm(a.secondary, w, cx); }));
    root.template on_action<ui::SelectDown>(
        cx.listener([](ListState& s, const ui::SelectDown&, Window& w, Context<ListState>& cx) { s.select_next(w, cx); }));
    root.template on_action<ui::SelectUp>(
        cx.listener([](ListState& s, const ui::SelectUp&, Window& w, Context<ListState>& cx) { s.select_prev(w, cx); }));
    if (searchable && query_input) {
        const auto& c = Theme::global(cx.app()).colors;
        root.child(div()
                       .p_x(rems(options.size == ComponentSize::small() ? 0.375f : 0.5f))
                       .border_b(px(1))
                       .border_color(c.border)
                       .child(input::Input(*query_input)
                                  .size(options.size)
                                  .prefix(into_any_element(Icon::from_name(IconName::Search).with_text_color(c.muted_foreground)))
                                  .cleanable(true)
                                  .appearance(false)
                                  .p(px(0))));
    }
    auto rows = div().flex().flex_col().flex_grow().relative().size_full().overflow_hidden();
    if (options.max_height) rows.max_h(*options.max_height);
    if (row_cache.items_count == 0) {
        rows.child(delegate.render_empty(window, cx.app()));
    } else {
        auto list = VirtualList("virtual-list", Axis::Vertical, row_cache.row_sizes,
                                [weak = cx.weak_entity()](std::pair<std::size_t, std::size_t> range, Window& w, App& app) {
                                    auto built = weak.update(app, [&](ListState& s, Context<ListState>& cx) {
                                        return s.render_visible_rows(range, w, cx);
                                    });
                                    return built ? std::move(*built) : std::vector<AnyElement>{};
                                })
                        .track_scroll(scroll_handle)
                        .with_sizing(options.max_height ? VirtualListSizing::FitContent : VirtualListSizing::Fill);
        // Fitting its content, the list still stops at the container's cap: beyond it the rows
        // scroll instead of all being built.
        if (options.max_height) list.style().extents.edit().max_size.height = *options.max_height;
        const auto& p = options.paddings;
        list.style().padding = {p.top.value_or(px(0)), p.right.value_or(px(0)), p.bottom.value_or(px(0)), p.left.value_or(px(0))};
        rows.child(std::move(list));
    }
    if (options.scrollbar_visible)
        rows.child(Scrollbar(std::make_shared<VirtualListScrollHandle>(scroll_handle), std::source_location::current())
                       .axes(ScrollAxes::Vertical));
    root.child(std::move(rows));
    if (right_clicked_index)
        root.on_mouse_down_out(cx.listener(
            [](ListState& s, const MouseDownEvent&, Window&, Context<ListState>& cx) { s.clear_right_clicked_row(cx); }));
    return into_any_element(std::move(root));
}

}  // namespace quenril::list
