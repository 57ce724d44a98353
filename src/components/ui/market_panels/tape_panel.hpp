// The tape pane: the latest executed trades of one market, newest first (time, side, price,
// amount, value, size badge), under a live/paused badge, four filters, a trade-sound toggle, a
// pause button and, on wide panes, the buy and sell value totals.
//
// The pane grid starts the trades-only bridge and hands the feed in (the latest 500 trades and a
// count of all received). Every render recomputes rows and totals from the feed, or from the copy
// frozen by a pause, and first checks for new trades to sound (at most one request per render,
// none for the first check, none for trades that came during a pause). A poll task on the UI
// thread repaints every 100 ms when the count moved and the tape is live.
//
// Threads: UI thread only; the feed is filled on the runtime, the sound player is process-wide.
#pragma once

#include "platform/json/json.hpp"
#include "platform/ui/ui.hpp"
#include "quenril/src/theme/theme_color.hpp"
#include "quenril/src/virtual_list.hpp"
#include "src/components/ui/pane_grid/snapshot_part_cache.hpp"
#include "src/data/feed_watch.hpp"
#include "src/data/terminal_audio/terminal_audio.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ui {

enum class TapeFilter : std::uint8_t { All = 0, Buys = 1, Sells = 2, Whales = 3 };
std::string_view tape_filter_label(TapeFilter filter);
bool tape_filter_keeps(TapeFilter filter, const data::UnifiedTick& trade);

// A trade's value (price x amount) from which it is a whale, and a mega whale.
inline constexpr double kWhaleValue = 10'000;
inline constexpr double kMegaValue = 50'000;

// 2 decimals from 1000, 4 from 1, 6 from 0.0001, else 8.
std::string tape_price_text(double price);
std::string tape_amount_text(double amount);
// "$1.23M", "$45.6K", "$512.40"; a negative amount by its size, with the minus after the dollar
// sign as the program's other money figures carry it ("$-2.50M").
std::string tape_money_text(double amount);
// A trade's value, or the value of a side's trades, as money; a value too small to show a cent
// reads "<$0.01", never "$0.00" as if nothing had traded. The net, a difference, stays money.
std::string tape_value_text(double value);
// "HH:MM:SS" of the day in UTC.
std::string tape_time_text(std::int64_t timestamp_ms);

struct TapeTotals {
    double buy = 0, sell = 0;
};
// Over every trade of the list, whatever the filter.
TapeTotals tape_totals(const std::vector<data::TickHandle>& trades);
// The newest trades the filter keeps, at most 120.
void select_tape_rows(const std::vector<data::TickHandle>& trades, TapeFilter filter, std::vector<data::TickHandle>& rows);
// The sound for trades that arrived since the last check: the chime when one is a mega trade,
// else the tone of the oldest with a known side.
std::optional<data::SoundKind> sound_for_new_trades(const std::vector<data::TickHandle>& fresh);

struct TapeRowTexts;

class TapePanel {
public:
    using SoundRequest = std::function<void(data::SoundKind)>;

    // `request_sound` defaults to the terminal's process-wide sound player.
    TapePanel(std::string title, data::TickFeed feed, std::string rest_base, platform::ui::Context<TapePanel>& cx,
              SoundRequest request_sound = {});

    void set_size(float width, float height);
    // The `alertSoundEnabled` setting; switching it off also turns this pane's sounds off.
    void set_sound_allowed(bool allowed);
    void toggle_pause() { view_.toggle_pause(); }
    void toggle_sound();
    void set_filter(TapeFilter filter) { filter_ = filter; }
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::Context<TapePanel>& cx);
    platform::json::Value pane_state() const;

    bool paused() const { return view_.paused(); }
    bool sound_enabled() const { return sound_enabled_; }
    TapeFilter filter() const { return filter_; }

private:
    void sound_check();
    platform::ui::AnyElement header(const TapeTotals& totals, std::size_t count, bool narrow, bool very_narrow,
                                    platform::ui::Context<TapePanel>& cx) const;
    platform::ui::AnyElement sound_toggle(platform::ui::Context<TapePanel>& cx) const;

    std::string title_;
    std::string rest_base_;  // decides the waiting texts
    data::TapeFeedView view_;
    SoundRequest request_sound_;
    platform::ui::Task<void> poll_task_;
    std::vector<data::TickHandle> rows_;  // reused by every render
    // The rows' sizes for the virtual list, made again only when their count changes.
    std::shared_ptr<const std::vector<platform::ui::Size<platform::ui::Pixels>>> row_sizes_;
    // The list's offset, kept by the panel: it stays where the trader left it in another window.
    quenril::VirtualListScrollHandle list_scroll_;
    // The cells of the rows in view, formatted once per trade while it stays in view.
    std::shared_ptr<TapeRowTexts> row_texts_;
    // The last trades of `pane_state`, by the feed's count (the feed is the pane's for its life).
    mutable SnapshotListCache<std::uint64_t, data::TickHandle> state_ticks_;
    float width_ = 0, height_ = 0;
    bool sound_enabled_ = false;
    bool sound_allowed_ = true;
    TapeFilter filter_ = TapeFilter::All;
};

}  // namespace orvane::ui
