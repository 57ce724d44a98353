// The positions pane: the open positions of both books with their unrealised P&L and totals on
// one tab, the order history of both books on the other; tables on a pane 500 px wide or more,
// cards below that. Close, Cancel and Clear History change the trade store directly.
//
// Data: a copy of the store's positions, marks and orders, taken under the store's lock when its
// revision moved and shared with the row lists, which build only the rows in view. A task on the
// UI thread's executor reads the revision every 100 ms and repaints only when it changed, so
// orders placed anywhere show within about 100 ms. UI thread only; emits nothing.
#pragma once

#include "platform/text/figure_text.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/virtual_list.hpp"
#include "src/data/trade_store.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quenril {
struct ThemeColor;
}

namespace orvane::ui {

enum class PositionsTab : std::uint8_t { Positions = 0, OrderHistory = 1 };

// "%H:%M:%S" in UTC of Unix seconds; "--:--:--" for 0 or a time no calendar date holds.
std::string format_order_time(std::uint64_t unix_seconds);

// The panel's figures: a negative zero, and a loss that rounds to zero at the decimals shown,
// read as zero ("0.00", "+0.00" where figures carry a plus); a value that is not finite as "—".
inline constexpr platform::text::FigureRules kPositionFigures{};
inline constexpr platform::text::FigureRules kSignedPositionFigures{.sign = platform::text::Sign::Plus};
// A P&L: "+{:.2}" from 0 up, else "{:.2}".
std::string positions_pnl_text(double pnl);
// Whether a P&L is drawn as a gain: as its text reads (a loss under a cent is "+0.00", a gain);
// a P&L that is not finite is a gain only when it is +inf.
bool positions_pnl_is_gain(double pnl);

// A column of the wide tables: its header text, its width (0: the rest of the row, at least
// `least` wide), and how long it stays in a row too narrow for every column (0: always).
struct TableColumn {
    std::string_view title;
    float width;
    int keep = 0;
    float least = 0;
};
inline constexpr TableColumn kOrderColumns[] = {{"TIME", 70, 1},  {"SIDE", 55},   {"SYMBOL", 145},        {"TYPE", 65, 2},
                                                {"PRICE", 85, 4}, {"QTY", 80, 3}, {"NOTIONAL", 0, 0, 90}, {"STATUS", 75}};
inline constexpr TableColumn kPositionColumns[] = {{"SYMBOL", 145},  {"SIDE", 60},    {"SIZE", 80, 2},
                                                   {"ENTRY", 80, 1}, {"MARK", 80, 3}, {"UNREALIZED P&L", 0, 0, 130},
                                                   {"ACTION", 90}};
// The columns a table shows in a pane `width` wide, bit i for column i: where the fixed widths,
// their gaps and the rest column's least width do not fit, the columns that may give way drop,
// lowest first, so that no figure is cut. Every column while the width is not known (0).
std::uint32_t shown_columns(std::span<const TableColumn> columns, float width);

// What one render of the panel shows, copied from the store in one hold of its lock.
struct PositionsSnapshot {
    struct Row {
        data::TradePosition position;
        double mark = 0;
    };
    std::uint64_t revision = 0;
    std::vector<Row> position_rows;         // oldest first
    std::vector<data::TradeOrder> order_rows;  // newest first
    double total_pnl = 0;
    double total_margin = 0;

    static PositionsSnapshot take(const data::TradeStore& store);
};

struct PositionsPanel {
    using Cx = platform::ui::Context<PositionsPanel>;
    using Window = platform::ui::Window;

    explicit PositionsPanel(Cx& cx, data::SharedTradeStore store = data::TradeStore::global());
    // The pane grid's way in: the panel at the pane's content size.
    static platform::ui::Entity<PositionsPanel> create_for_pane(platform::ui::App& app, float width, float height,
                                                                data::SharedTradeStore store = data::TradeStore::global());

    // Fixed heights, so the row lists know every row's place without building it.
    static constexpr float kOrderRowHeight = 34, kPositionRowHeight = 46, kOrderCardHeight = 62, kPositionCardHeight = 86;

    platform::ui::FocusHandle focus_handle;
    float width = 0, height = 0;  // the pane's content size; 0 until the grid gives it
    PositionsTab active_tab = PositionsTab::Positions;

    void show_positions_tab(Cx& cx);
    void show_history_tab(Cx& cx);
    void clear_order_history(Cx& cx);
    void cancel_order(const std::string& order_id, Cx& cx);
    void close_position(const std::string& position_id, Cx& cx);
    void notify_if_changed(bool changed, Cx& cx);
    // The grid's write of a new size (0.5 px or more away from the stored one).
    void set_size(float new_width, float new_height, Cx& cx);
    std::uint64_t store_revision() const;

    platform::ui::AnyElement render(Window& window, Cx& cx);

    // Row and card builders: one record each, given a copy; the buttons call back through the
    // weak handle.
    struct RowContext {
        platform::ui::WeakEntity<PositionsPanel> panel;
        const quenril::ThemeColor* colors = nullptr;
        std::string mono;
        std::uint32_t columns = ~0u;  // of the table drawn (shown_columns)
        bool shows(std::size_t column) const { return (columns >> column & 1u) != 0; }
    };
    static platform::ui::AnyElement render_position_row(const data::TradePosition& position, double mark, std::size_t index,
                                                        const RowContext& context);
    static platform::ui::AnyElement render_position_card(const data::TradePosition& position, double mark,
                                                         const RowContext& context);
    static platform::ui::AnyElement render_order_row(const data::TradeOrder& order, std::size_t index, const RowContext& context);
    static platform::ui::AnyElement render_order_card(const data::TradeOrder& order, const RowContext& context);

private:
    const PositionsSnapshot& snapshot();
    // The same size list for as long as the count and the row height stay, so the virtual list
    // keeps its offsets.
    quenril::ItemSizes sizes_for(std::size_t count, float row_height, quenril::ItemSizes& cache) const;
    platform::ui::AnyElement header(const PositionsSnapshot& s, bool compact, bool narrow, const RowContext& context, Cx& cx);
    platform::ui::AnyElement body(const PositionsSnapshot& s, bool narrow, const RowContext& context);

    data::SharedTradeStore store_;
    platform::ui::Task<void> refresh_task_;
    std::shared_ptr<const PositionsSnapshot> snapshot_;
    quenril::ItemSizes position_sizes_, order_sizes_;
    quenril::VirtualListScrollHandle positions_scroll_, history_scroll_;
};

}  // namespace orvane::ui
