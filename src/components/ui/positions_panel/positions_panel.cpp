/*
 * Draws the trade store as two tabs, positions and order history, and carries the panel's actions
 * back to the store. A render first fetches a snapshot, copied anew under the store's lock only if
 * the revision moved, then builds header, body and footer from that one copy, so their figures
 * agree. The row lists share ownership of the snapshot because they build rows after the render.
 * The polling task and the actions draw nothing themselves; they ask for a repaint. The snapshot
 * must be fetched before the body is built, as the body reads the stored pointer.
 */
#include "src/components/ui/positions_panel/positions_panel.hpp"

#include "quenril/src/button/button.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/theme/theme.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace orvane::ui {

namespace pui = platform::ui;
using data::OrderSide;

namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(100);
constexpr float kCardGap = 8;  // 0.5 rem

// Polls the store for as long as the panel exists; the weak handle keeps this loop from owning the
// panel. The last revision lives in the coroutine, so it tells what the previous poll saw, not
// what was drawn. It starts at 0: a store already at revision 7 brings one repaint at the first
// tick, a store still at 0 brings none.
pui::Task<void> positions_refresh_task(pui::WeakEntity<PositionsPanel> panel, pui::AsyncApp cx) {
    std::uint64_t last_revision = 0;
    for (;;) {
        co_await cx.foreground_executor().tick(kRefreshInterval);
        const auto polled = panel.update(cx, [&](PositionsPanel& p, PositionsPanel::Cx& pcx) {
            const std::uint64_t revision = p.store_revision();
            const bool changed = revision != last_revision;
            // Stored whether or not it changed: if three polls read 7, 9 and 9, the first two
            // repaint and the third does not.
            last_revision = revision;
            p.notify_if_changed(changed, pcx);
        });
        // The update fails once the panel is gone, and this is the loop's one way out.
        if (!polled) co_return;
    }
}

// Returns the div itself, not a finished element, so callers can override these defaults: the
// footer total enlarges its text and the empty state's text turns wrapping back on.
pui::Div small_text(std::string content, pui::Hsla color, std::uint16_t weight = 400) {
    return pui::div()
        .text_size(pui::rems(0.75f))
        .font_weight(weight)
        .text_color(color)
        .whitespace_nowrap()
        .child(std::move(content));
}

// Shared by header and footer so both margins read alike; the "$" is literal and only the braces
// are filled. The unsigned rules apply, so a margin carries no plus.
std::string margin_text(double margin) { return platform::text::figure_text("MRG: ${}", margin, 1, kPositionFigures); }

}  // namespace

// Reads the store several times, so the caller must hold its lock throughout; otherwise the
// revision, the rows and the totals could belong to different states.
PositionsSnapshot PositionsSnapshot::take(const data::TradeStore& store) {
    PositionsSnapshot s;
    s.revision = store.revision();
    s.position_rows.reserve(store.positions().size());
    for (const auto& position : store.positions()) {
        const double mark = store.mark_price(position);
        // A position without a P&L adds nothing to the total but still gets its row and its margin
        // counted: P&Ls of 12, none and -5 total 7 over three rows.
        s.total_pnl += data::unrealised_pnl(position, mark).value_or(0.0);
        s.total_margin += position.margin;
        s.position_rows.push_back({position, mark});
    }
    s.order_rows.assign(store.orders().begin(), store.orders().end());
    return s;
}

// ---- construction, refresh, actions ------------------------------------------------------------

PositionsPanel::PositionsPanel(Cx& cx, data::SharedTradeStore store) : store_(std::move(store)) {
    // The task is kept in a field of the panel, while the task itself gets only a weak handle, so
    // the two do not keep each other alive.
    refresh_task_ = cx.spawn(positions_refresh_task);
}

// The size is written straight into the fields, without a notify, before the panel is handed out.
// Its first render can then already pick between tables and cards; with the size still 0 it would
// draw tables even in a narrow pane.
pui::Entity<PositionsPanel> PositionsPanel::create_for_pane(pui::App& app, float w, float h, data::SharedTradeStore store) {
    auto panel = app.new_entity<PositionsPanel>([&](Cx& cx) { return PositionsPanel(cx, store); });
    panel.update(app, [&](PositionsPanel& p, Cx&) {
        p.width = w;
        p.height = h;
    });
    return panel;
}

// Holds the lock just long enough to read the counter, so a poll copies no positions or orders.
std::uint64_t PositionsPanel::store_revision() const { return store_.lock()->revision(); }

void PositionsPanel::notify_if_changed(bool changed, Cx& cx) {
    if (changed) cx.notify();
}

void PositionsPanel::set_size(float new_width, float new_height, Cx& cx) {
    width = new_width;
    height = new_height;
    // The layout may switch between tables and cards.
    cx.notify();
}

// Switching tabs does not touch the store, so the refresh task would not notice it; the notify is
// what brings the repaint. The snapshot is reused if the revision stayed the same.
void PositionsPanel::show_positions_tab(Cx& cx) {
    active_tab = PositionsTab::Positions;
    cx.notify();
}

void PositionsPanel::show_history_tab(Cx& cx) {
    active_tab = PositionsTab::OrderHistory;
    cx.notify();
}

void PositionsPanel::clear_order_history(Cx& cx) {
    // Open orders are cancelled first, so the cash they reserved comes back.
    store_.lock()->clear_order_history();
    // The lock was a temporary and is released by now. The notify repaints without waiting for the
    // next poll, and that render copies the store again if the revision moved.
    cx.notify();
}

void PositionsPanel::cancel_order(const std::string& order_id, Cx& cx) {
    (void)store_.lock()->cancel_order(order_id);  // an order no longer open: nothing to show
    cx.notify();
}

void PositionsPanel::close_position(const std::string& position_id, Cx& cx) {
    (void)store_.lock()->close_position(position_id, std::nullopt);  // at the store's last price
    cx.notify();
}

// ---- render --------------------------------------------------------------------------------------

const PositionsSnapshot& PositionsPanel::snapshot() {
    auto locked = store_.lock();
    // One hold of the lock covers both the comparison and the copy, so the stored revision matches
    // the rows. A new snapshot replaces the pointer and never edits the old object, which row
    // lists of an earlier render may still be reading. The returned reference holds until a later
    // call replaces the snapshot.
    if (!snapshot_ || snapshot_->revision != locked->revision()) {
        snapshot_ = std::make_shared<const PositionsSnapshot>(PositionsSnapshot::take(*locked));
    }
    return *snapshot_;
}

quenril::ItemSizes PositionsPanel::sizes_for(std::size_t count, float row_height, quenril::ItemSizes& cache) const {
    // The count is checked before `front()`, which an empty list does not have. Comparing the
    // first height is enough because all entries are equal: five positions going from table to
    // cards keep their count, but 46 becomes 86 and the list is rebuilt. The width of 1 px plays
    // no part in the check.
    if (!cache || cache->size() != count || (count > 0 && cache->front().height.value != row_height)) {
        cache = std::make_shared<const std::vector<pui::Size<pui::Pixels>>>(
            count, pui::Size<pui::Pixels>{pui::px(1), pui::px(row_height)});
    }
    return cache;
}

// Below 340 px (`compact`) the tab labels shorten; below 500 px (`narrow`) the margin is left out
// and the clear button's label shortens. At 400 px the tabs therefore read in full, but no margin
// is shown.
pui::AnyElement PositionsPanel::header(const PositionsSnapshot& s, bool compact, bool narrow, const RowContext& context, Cx& cx) {
    const auto& c = *context.colors;
    const bool on_positions = active_tab == PositionsTab::Positions;
    auto tab = [&](std::string id, std::string label, std::size_t count, bool active, pui::Hsla badge_bg, pui::Hsla badge_fg,
                   void (PositionsPanel::*show)(Cx&)) {
        // The click handler outlives this call, so it captures the member pointer by value; one
        // lambda thus serves both tabs, each with its own method.
        return pui::div()
            .id(std::move(id))
            .flex()
            .flex_row()
            .items_center()
            .gap(pui::rems(0.25f))
            .p_y(pui::rems(0.125f))
            .p_x(pui::rems(0.5f))
            .rounded(pui::px(4))
            .cursor_pointer()
            .text_size(pui::rems(0.75f))
            .font_weight(700)
            .whitespace_nowrap()
            .bg(active ? c.muted : c.background)
            .text_color(active ? c.foreground : c.muted_foreground)
            .hover(pui::StyleRefinement{}.bg(c.muted.opacity(0.6f)))
            .on_mouse_down(pui::MouseButton::Left, cx.listener([show](PositionsPanel& p, const pui::MouseDownEvent&, Window&,
                                                                      Cx& pcx) { (p.*show)(pcx); }))
            .child(std::move(label))
            .child(pui::div()
                       .p_y(pui::px(0.5f))
                       .p_x(pui::rems(0.25f))
                       .rounded(pui::px(8))
                       .bg(badge_bg)
                       .text_color(badge_fg)
                       .child(std::to_string(count)));
    };
    const std::size_t positions = s.position_rows.size(), orders = s.order_rows.size();
    pui::Hsla badge_bg = c.muted.opacity(0.5f), badge_fg = c.muted_foreground;
    // The positions badge takes the colour of the total P&L even while the history tab is active;
    // with no positions it stays neutral, since a total of 0 would otherwise count as a gain.
    if (positions > 0) {
        const bool gain = positions_pnl_is_gain(s.total_pnl);
        badge_bg = (gain ? c.bullish : c.bearish).opacity(0.2f);
        badge_fg = gain ? c.bullish : c.bearish;
    }
    auto left = pui::div()
                    .flex()
                    .flex_row()
                    .flex_shrink_0()
                    .items_center()
                    .gap(pui::rems(0.375f))
                    .child(tab("tab-positions", compact ? "POS" : "POSITIONS", positions, on_positions, badge_bg, badge_fg,
                               &PositionsPanel::show_positions_tab))
                    .child(tab("tab-history", compact ? "HIST" : "ORDER HISTORY", orders, !on_positions, c.muted.opacity(0.5f),
                               c.muted_foreground, &PositionsPanel::show_history_tab));

    // Where the row is short, the margin gives way first, then the label, never the total.
    // The label keeps 0.25 rem from its total, the margin 0.5 rem from the label.
    auto right = pui::fit_row().id("positions-header-totals").flex_1().justify_end().gap(pui::rems(0.25f));
    // Each tab fills the right side only when it has rows: totals for positions, the clear button
    // for history. With no rows the fit row stays empty.
    if (on_positions && positions > 0) {
        if (!narrow)
            right.item(
                0, small_text(margin_text(s.total_margin), c.muted_foreground).font_family(context.mono).pr(pui::rems(0.25f)));
        right.item(1, small_text("UNREALIZED:", c.muted_foreground));
        right.item(2, small_text(positions_pnl_text(s.total_pnl), positions_pnl_is_gain(s.total_pnl) ? c.bullish : c.bearish, 700)
                          .id("positions-header-pnl")
                          .font_family(context.mono));
    } else if (!on_positions && orders > 0) {
        right.item(0, quenril::Button("clear-orders-btn")
                          .label(narrow ? "Clear" : "Clear History")
                          .size(quenril::ComponentSize::xsmall())
                          .variant(quenril::ButtonVariant::Kind::Ghost)
                          .on_click(cx.listener(
                              [](PositionsPanel& p, const pui::ClickEvent&, Window&, Cx& pcx) { p.clear_order_history(pcx); })));
    }
    return pui::into_any_element(pui::div()
                                     .id("positions-header")
                                     .w_full()
                                     .flex()
                                     .flex_row()
                                     .items_center()
                                     .justify_between()
                                     .gap(pui::rems(0.5f))
                                     .p_y(pui::rems(0.375f))
                                     .p_x(pui::rems(0.75f))
                                     .bg(c.table_head)
                                     .border_b()
                                     .border_color(c.border)
                                     .child(std::move(left))
                                     .child(std::move(right)));
}

namespace {

// Where the pane is too low for all of it, the empty state keeps to the body below the tabs: its
// icon gives way, then its text, the title last, each whole. What is shown stays centred, which
// keeps it 3 rem from the body's edges wherever there is room for that; that room goes first.
pui::AnyElement empty_state(std::string icon, std::string title, std::string body, const quenril::ThemeColor& c) {
    return pui::into_any_element(pui::div().size_full().child(
        pui::fit_column()
            .size_full()
            .items_center()
            .justify_center()
            .gap(pui::rems(0.5f))
            .item(1, pui::div().id("positions-empty-icon").child(quenril::Icon::blank()
                                                                     .with_path(std::move(icon))
                                                                     .with_size(quenril::ComponentSize::px(32))
                                                                     .with_text_color(c.muted_foreground.opacity(0.6f))))
            .item(3, small_text(std::move(title), c.foreground, 700).id("positions-empty-title"))
            .item(2, small_text(std::move(body), c.muted_foreground)
                         .id("positions-empty-text")
                         .whitespace_normal()
                         .text_center())));
}

pui::AnyElement table_head(std::span<const TableColumn> columns, std::uint32_t shown, const quenril::ThemeColor& c) {
    auto row = pui::div()
                   .w_full()
                   .flex_shrink_0()
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(pui::rems(0.5f))
                   .p_y(pui::rems(0.5f))
                   .p_x(pui::rems(0.75f))
                   .bg(c.table_head)
                   .border_b()
                   .border_color(c.border);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The shift binds tighter than the `&`, so this tests bit i. Rows must be drawn with the
        // same mask as this head, or their cells would stand under the wrong titles.
        if ((shown >> i & 1u) == 0) continue;
        const TableColumn& column = columns[i];
        auto cell = small_text(std::string(column.title), c.muted_foreground, 700);
        // A width of 0 marks the column that takes the rest of the row. Its minimum of 0 lets it
        // shrink below its text, so a long title cannot push the fixed columns out.
        if (column.width > 0) {
            cell.w(pui::px(column.width)).flex_shrink_0();
        } else {
            cell.flex_1().min_w(pui::px(0));
        }
        // Matched by title text, so renaming either column in the tables would also lose its right
        // alignment.
        if (column.title == "STATUS" || column.title == "ACTION") cell.flex().justify_end();
        row.child(std::move(cell));
    }
    return pui::into_any_element(std::move(row));
}

}  // namespace

// Columns with a keep of 0 take their room first; the others compete for what is left. Positions
// table at 600 px: 576 inside the sides, less 145, 68, 138 and 98 for SYMBOL, SIDE, the P&L and
// ACTION, leaves 127. SIZE, ENTRY and MARK need 88 each, so one fits, and MARK has the highest
// keep. Bits 0, 1, 4, 5 and 6 are set, which is 115. From 737 px up all seven show.
std::uint32_t shown_columns(std::span<const TableColumn> columns, float width) {
    // Written as a negation so that a NaN width, like 0 or a negative one, also shows every
    // column.
    if (!(width > 0)) return ~0u;
    // The rows' sides (0.75 rem each) and the gaps between their cells (0.5 rem).
    constexpr float kSides = 24, kGap = 8;
    // The mask has 32 bits, so a column past the 32nd could not be marked as shown.
    constexpr std::size_t kMost = 32;
    float room = width - kSides;
    std::uint32_t shown = 0;
    std::array<float, kMost> sizes{};
    std::array<int, kMost> keeps{};
    std::array<std::size_t, kMost> at{};
    std::size_t optional = 0;
    for (std::size_t i = 0; i < std::min(columns.size(), kMost); ++i) {
        const TableColumn& column = columns[i];
        // The column that takes the rest of the row is counted at its least width, 130 px for the
        // P&L, so it cannot be squeezed below that by an optional column.
        const float size = column.width > 0 ? column.width : column.least;
        if (column.keep == 0) {
            shown |= 1u << i;
            room -= size + (i > 0 ? kGap : 0.0f);
        } else {
            // The gap is part of the optional column's size, because dropping the column frees
            // both.
            sizes[optional] = size + kGap;
            keeps[optional] = column.keep;
            at[optional++] = i;
        }
    }
    std::array<std::uint8_t, kMost> kept{};
    pui::FitStack::choose(std::span(sizes.data(), optional), std::span(keeps.data(), optional), room, 0,
                          std::span(kept.data(), optional));
    // The choice is indexed by optional column, so `at` leads back to the table's own index: for
    // positions, entry 2 is MARK, bit 4.
    for (std::size_t k = 0; k < optional; ++k)
        if (kept[k]) shown |= 1u << at[k];
    return shown;
}

pui::AnyElement PositionsPanel::body(const PositionsSnapshot& s, bool narrow, const RowContext& shared_context) {
    const bool history = active_tab == PositionsTab::OrderHistory;
    // Copied because the column mask belongs to this table alone. Cards have no columns, so in a
    // narrow pane the mask keeps its default of all bits.
    RowContext context = shared_context;
    using Columns = std::span<const TableColumn>;
    if (!narrow) context.columns = shown_columns(history ? Columns(kOrderColumns) : Columns(kPositionColumns), width);
    const auto& c = *context.colors;
    auto shared = snapshot_;  // the row lists build their rows after this render returned
    // Builds the virtual list for either tab and either layout. The row callback captures the
    // snapshot, the context and the builder by value, since the locals here are gone when it runs;
    // it is asked for a half-open range, so 3 to 6 builds rows 3, 4 and 5.
    auto list = [&](std::string id, std::size_t count, float height, quenril::ItemSizes& cache,
                    const quenril::VirtualListScrollHandle& scroll, auto build) {
        auto built =
            quenril::VirtualList(pui::ElementId(std::move(id)), quenril::Axis::Vertical, sizes_for(count, height, cache),
                                 [shared, context, build](std::pair<std::size_t, std::size_t> range, pui::Window&, pui::App&) {
                                     std::vector<pui::AnyElement> rows;
                                     rows.reserve(range.second - range.first);
                                     for (std::size_t i = range.first; i < range.second; ++i)
                                         rows.push_back(build(*shared, i, context));
                                     return rows;
                                 })
                .track_scroll(scroll);
        built.style().size = {pui::full(), pui::Length()};
        built.style().flex_grow = 1;
        built.style().flex_shrink = 1;
        // Without a minimum height of 0 the list could not shrink below its content, and would
        // outgrow the pane instead of scrolling.
        built.style().extents.edit().min_size.height = pui::px(0);
        // Only cards have padding and gaps; table rows touch. The gap is not in the size list, so
        // a position card takes 86 + 8 = 94 px of scroll length.
        if (narrow) {
            built.style().padding = pui::Edges<pui::Length>::all(pui::rems(0.5f));
            built.style().gap = {pui::px(kCardGap), pui::px(kCardGap)};
        }
        return built;
    };
    if (history && s.order_rows.empty()) {
        return empty_state("icons/calendar.svg", "NO ORDER HISTORY", "Orders executed on the Trade Desk will be logged here.", c);
    }
    if (!history && s.position_rows.empty()) {
        return empty_state("icons/square-terminal.svg", "NO OPEN POSITIONS",
                           "Execute an order ticket on the Trade Desk to monitor real-time positions and live PnL.", c);
    }
    // Both layouts of a tab share its scroll handle and size cache but have different element ids;
    // the two tabs share neither. The table head sits outside the list, so it stays in place while
    // the rows scroll.
    if (history) {
        if (narrow) {
            return pui::into_any_element(list("history-narrow-scroll", s.order_rows.size(), kOrderCardHeight, order_sizes_,
                                              history_scroll_,
                                              [](const PositionsSnapshot& snap, std::size_t i, const RowContext& rc) {
                                                  return render_order_card(snap.order_rows[i], rc);
                                              }));
        }
        return pui::into_any_element(
            pui::div()
                .size_full()
                .flex()
                .flex_col()
                .child(table_head(kOrderColumns, context.columns, c))
                .child(list("history-wide-scroll", s.order_rows.size(), kOrderRowHeight, order_sizes_, history_scroll_,
                            [](const PositionsSnapshot& snap, std::size_t i, const RowContext& rc) {
                                return render_order_row(snap.order_rows[i], i, rc);
                            })));
    }
    if (narrow) {
        return pui::into_any_element(list("positions-narrow-scroll", s.position_rows.size(), kPositionCardHeight, position_sizes_,
                                          positions_scroll_,
                                          [](const PositionsSnapshot& snap, std::size_t i, const RowContext& rc) {
                                              const auto& row = snap.position_rows[i];
                                              return render_position_card(row.position, row.mark, rc);
                                          }));
    }
    return pui::into_any_element(
        pui::div()
            .size_full()
            .flex()
            .flex_col()
            .child(table_head(kPositionColumns, context.columns, c))
            .child(list("positions-wide-scroll", s.position_rows.size(), kPositionRowHeight, position_sizes_, positions_scroll_,
                        [](const PositionsSnapshot& snap, std::size_t i, const RowContext& rc) {
                            const auto& row = snap.position_rows[i];
                            return render_position_row(row.position, row.mark, i, rc);
                        })));
}

pui::AnyElement PositionsPanel::render(Window&, Cx& cx) {
    // Fetched once and first: header, body and footer read this reference, and the body also
    // copies the pointer stored by this call.
    const PositionsSnapshot& s = snapshot();
    // A width of 0 means not known yet and counts as wide, so both flags stay false and the tables
    // are drawn with every column.
    const bool compact = width > 0 && width < 340;
    const bool narrow = width > 0 && width < 500;
    const auto& theme = quenril::Theme::global(cx.app());
    // The context holds a pointer to the colours, and rows read it after this render returned, so
    // it must point into the app's theme and not at a local copy.
    const RowContext context{cx.weak_entity(), &theme.colors, theme.mono_font_family};
    const auto& c = theme.colors;

    auto root = pui::div()
                    .id("positions-panel")
                    .size_full()
                    .flex()
                    .flex_col()
                    .bg(c.background)
                    .child(header(s, compact, narrow, context, cx));
    // Takes the height that header and footer leave. It is a flex column because the card lists
    // are returned bare and need such a parent to grow and shrink in.
    root.child(pui::div().w_full().flex_1().min_h(pui::px(0)).flex().flex_col().child(body(s, narrow, context)));
    // The footer repeats the positions' totals, so it is dropped on the history tab and when there
    // are no positions, and the body gets its height.
    if (active_tab == PositionsTab::Positions && !s.position_rows.empty()) {
        root.child(
            pui::div()
                .w_full()
                .flex()
                .flex_row()
                .items_center()
                .justify_between()
                .gap(pui::rems(0.75f))
                .p_y(pui::rems(0.5f))
                .p_x(pui::rems(0.75f))
                .bg(c.table_head)
                .border_t()
                .border_color(c.border)
                       // In a narrow pane the margin gives way, then the count, never the total.
                .child(
                    pui::fit_row()
                        .id("positions-footer-counts")
                        .flex_1()
                        .gap(pui::rems(0.75f))
                        .item(2, small_text(fmt::format("TOTAL ({} positions)", s.position_rows.size()), c.muted_foreground, 700))
                        .item(1, small_text(margin_text(s.total_margin), c.muted_foreground).font_family(theme.mono_font_family)))
                .child(
                    small_text(positions_pnl_text(s.total_pnl), positions_pnl_is_gain(s.total_pnl) ? c.bullish : c.bearish, 700)
                        .id("positions-footer-total")
                        .flex_shrink(0)
                        .text_size(pui::rems(0.875f))
                        .font_family(theme.mono_font_family)));
    }
    return pui::into_any_element(std::move(root));
}

}  // namespace orvane::ui
