// Chart layout files: one JSON file per exchange, symbol and timeframe in the "charts" folder of
// the configuration directory.
//
// The functions do file work and block: callers keep them off the UI thread.
#pragma once

#include "platform/runtime/join_handle.hpp"
#include "src/chart/chart_layout.hpp"

#include <tl/expected.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::chart {

// Every character other than an ASCII letter, digit or "-" becomes "_" (one per character, so a
// non-ASCII character of several bytes becomes one "_").
std::string chart_layout_path_part(std::string_view text);

// base / "charts" / exchange / symbol / (timeframe + ".json"), each part made safe as above.
std::filesystem::path chart_layout_path(const std::filesystem::path& base, std::string_view exchange, std::string_view symbol,
                                        std::string_view timeframe);

// Reads a whole layout file strictly: the first error rejects it, and only white space may
// follow the layout.
json::Result<ChartLayout> parse_chart_layout(std::string_view bytes);

// The stored layout of the market (one still on its way to the file first, see
// `PendingChartLayouts`) when its file reads and has version 1 or 2, else the new
// layout. A file that exists but is rejected is moved aside ("<name>.corrupt-<unix time>") with a
// warning, so the next save cannot overwrite what the trader drew. An empty base reads nothing.
ChartLayout load_chart_layout(const std::filesystem::path& base, std::string_view exchange, std::string_view symbol,
                              std::string_view timeframe);

// Writes the layout, pretty-printed, to its market's path through a temporary file beside it,
// creating the folders. An empty base (no configuration directory) writes nothing and fails.
tl::expected<void, std::string> save_chart_layout(const std::filesystem::path& base, const ChartLayout& layout);

// Layouts on their way to their files, process-wide: a chart asks for a write on the UI thread and
// the file is written later on the blocking pool. A read of a market whose write has not finished
// gets the newest layout handed over instead of the file, so a chart opened while another chart
// of that market is still writing (panes rebuilt, a restart of the pane) sees what it last had.
// Thread-safe; the global instance lives until the process ends, as the pool's threads do.
class PendingChartLayouts {
public:
    static PendingChartLayouts& global();
    // Notes the layout before its write is started (UI thread); returns the ticket to write it with.
    std::uint64_t begin(const std::filesystem::path& base, const ChartLayout& layout);
    // The write asked for with `ticket` (blocks: run it off the UI thread). Writes end in the order
    // they were asked for: one overtaken by a newer layout of its market leaves the file to that
    // one and succeeds. Afterwards the layout is handed to reads no more, unless a newer one of
    // the market came in since.
    tl::expected<void, std::string> write(const std::filesystem::path& base, const ChartLayout& layout, std::uint64_t ticket);
    std::optional<ChartLayout> find(const std::filesystem::path& base, std::string_view exchange, std::string_view symbol,
                                    std::string_view timeframe) const;
    // The ticket of the newest layout of the market asked to be written in this process, 0 when
    // none was: a chart holding the market's layout from before that ticket reads it again.
    std::uint64_t newest_ticket(const std::filesystem::path& base, std::string_view exchange, std::string_view symbol,
                                std::string_view timeframe) const;
    // The newest ticket of any market, without a lock: unchanged, nothing was asked since.
    std::uint64_t last_ticket() const { return last_ticket_.load(std::memory_order_acquire); }

private:
    struct Entry {
        std::uint64_t ticket = 0;
        ChartLayout layout;
    };
    std::mutex writing_;        // held through one write; taken before `mutex_`
    mutable std::mutex mutex_;  // guards the three below; never held through file work
    std::uint64_t next_ticket_ = 0;
    std::map<std::filesystem::path, Entry> entries_;
    std::map<std::filesystem::path, std::uint64_t> newest_;  // by market, kept after the write
    std::atomic<std::uint64_t> last_ticket_{0};
};

// `load_chart_layout` as a job on the process-wide runtime's blocking pool.
platform::runtime::JoinHandle<ChartLayout> spawn_load_chart_layout(std::filesystem::path base, std::string exchange,
                                                                   std::string symbol, std::string timeframe);
// Notes `layout` with the global `PendingChartLayouts` now (so a read of its market gets it until
// the write ends) and writes it as a job on the process-wide runtime's blocking pool.
platform::runtime::JoinHandle<tl::expected<void, std::string>> spawn_chart_layout_write(std::filesystem::path base,
                                                                                        ChartLayout layout);

}  // namespace orvane::chart
