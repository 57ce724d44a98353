/*
 * Loads and saves chart layouts as one JSON file per market, and keeps layouts that are still
 * waiting to be written. A save is first noted in PendingChartLayouts under its file path, then
 * written by a blocking job; a load asks there before it opens the file, so it never gets an older
 * state than the one last handed over. Files that exist but do not read are set aside, both at
 * loading and before a save replaces them. Tickets decide which of several writes to one path
 * counts.
 */
#include "src/chart/persistence.hpp"

#include "platform/expected/try.hpp"
#include "platform/os/files.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/runtime/jobs.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/unreadable_files.hpp"

#include <fmt/format.h>

#include <system_error>

namespace orvane::chart {

namespace {

constexpr std::string_view kChartPersistenceLog = "orvane::chart::persistence";

// Dots and slashes are left out on purpose: a part can then neither be ".." nor add a folder level
// to the path.
bool is_ascii_safe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The difference between missing and failed matters: a missing file is normal for a new market, a
// failed one gets set aside.
enum class ReadOutcome { ok, missing, failed };

ReadOutcome read_whole_file(const std::filesystem::path& path, std::string& out) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone counts as present and
    // fails in the read, instead of passing as no file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return ReadOutcome::missing;
    auto bytes = platform::os::read_file(path);
    if (!bytes) return ReadOutcome::failed;
    out = std::move(*bytes);
    return ReadOutcome::ok;
}

// Keeps a rejected file for the trader instead of letting the next save replace it.
void set_aside(const std::filesystem::path& path, std::string_view reason) {
    (void)data::set_aside_unreadable(path, reason, kChartPersistenceLog);
}

// The file at `path` as a chart layout: its layout when it reads, why not when it is there and
// does not (the reason it is set aside for), neither when there is no file.
struct FileReading {
    std::optional<ChartLayout> layout;
    std::optional<std::string> problem;
};

// Only reads and judges, and moves nothing, because its two callers treat a problem differently:
// loading sets the file aside, saving refuses to go on if the old file cannot be kept.
FileReading read_chart_layout_file(const std::filesystem::path& path) {
    std::string bytes;
    switch (read_whole_file(path, bytes)) {
        case ReadOutcome::missing: return {};
        case ReadOutcome::failed: return {std::nullopt, "cannot be read"};
        case ReadOutcome::ok: break;
    }
    // Checked before parsing, so that wrong bytes are reported as such rather than as a JSON
    // error.
    if (!platform::text::is_valid_utf8(bytes)) return {std::nullopt, "not UTF-8"};
    auto parsed = parse_chart_layout(bytes);
    if (!parsed) return {std::nullopt, parsed.error().to_string()};
    if (parsed->schema_version != 1 && parsed->schema_version != 2)
        return {std::nullopt, fmt::format("schema version {}", parsed->schema_version)};
    return {std::move(*parsed), std::nullopt};
}

}  // namespace

std::string chart_layout_path_part(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_ascii_safe(c)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // "BTC/USDT" becomes "BTC_USDT". A two-byte character such as C3 A9 gives one "_" for C3,
        // and the loop below skips A9.
        out.push_back('_');
        // The rest of a multi-byte character adds nothing more.
        if (c >= 0xC0) {
            while (i + 1 < text.size() && platform::rope::utf8::is_continuation(static_cast<unsigned char>(text[i + 1]))) ++i;
        }
    }
    return out;
}

std::filesystem::path chart_layout_path(const std::filesystem::path& base, std::string_view exchange, std::string_view symbol,
                                        std::string_view timeframe) {
    return base / "charts" / chart_layout_path_part(exchange) / chart_layout_path_part(symbol) /
           (chart_layout_path_part(timeframe) + ".json");
}

json::Result<ChartLayout> parse_chart_layout(std::string_view bytes) { return ChartLayout::from_json(bytes); }

ChartLayout load_chart_layout(const std::filesystem::path& base, std::string_view exchange, std::string_view symbol,
                              std::string_view timeframe) {
    ChartLayout fallback = ChartLayout::make(std::string(exchange), std::string(symbol), std::string(timeframe));
    if (base.empty()) return fallback;
    // Has to come before the file: until the write ends, the file is missing or still holds the
    // previous state.
    if (auto pending = PendingChartLayouts::global().find(base, exchange, symbol, timeframe)) return std::move(*pending);
    const auto path = chart_layout_path(base, exchange, symbol, timeframe);
    auto read = read_chart_layout_file(path);
    // A missing file has no problem text, so a market opened for the first time gets the new
    // layout without anything being moved.
    if (read.problem) set_aside(path, *read.problem);
    return read.layout ? std::move(*read.layout) : fallback;
}

tl::expected<void, std::string> save_chart_layout(const std::filesystem::path& base, const ChartLayout& layout) {
    if (base.empty()) return tl::unexpected(std::string("no configuration directory"));
    const auto path = chart_layout_path(base, layout.exchange, layout.symbol, layout.timeframe);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return tl::unexpected(ec.message());
    // A file changed behind the panel until it no longer reads (edited by hand, cut short) is
    // kept, as at loading, rather than replaced without a word. Costs a read of the old file per
    // save, off the UI thread.
    if (auto read = read_chart_layout_file(path); read.problem) {
        // When the old file cannot be kept, the save fails and the file stays where it is.
        if (auto kept = data::keep_aside_before_replacing(path, *read.problem, kChartPersistenceLog); !kept)
            return tl::unexpected(data::not_kept_aside_text(kept.error()));
    }
    ORVANE_TRY(platform::os::write_file_atomically(path, layout.to_json_pretty()));
    // Reached only after the new file is in place, since a failed write returns on the line above.
    data::forget_unkept_file(path);
    return {};
}

PendingChartLayouts& PendingChartLayouts::global() {
    static auto* const pending = new PendingChartLayouts();  // never destroyed: a write may end after exit began
    return *pending;
}

std::uint64_t PendingChartLayouts::begin(const std::filesystem::path& base, const ChartLayout& layout) {
    auto path = chart_layout_path(base, layout.exchange, layout.symbol, layout.timeframe);
    std::lock_guard lock(mutex_);
    // Counting starts at 1, which leaves 0 free for newest_ticket to mean that nothing was asked.
    const std::uint64_t ticket = ++next_ticket_;
    // The path is copied here and moved on the next line, so the two statements cannot change
    // places.
    newest_.insert_or_assign(path, ticket);
    entries_.insert_or_assign(std::move(path), Entry{ticket, layout});
    // Stored while the lock is held, so the published number only grows.
    last_ticket_.store(ticket, std::memory_order_release);
    return ticket;
}

tl::expected<void, std::string> PendingChartLayouts::write(const std::filesystem::path& base, const ChartLayout& layout,
                                                           std::uint64_t ticket) {
    const auto path = chart_layout_path(base, layout.exchange, layout.symbol, layout.timeframe);
    // Finds the entry of this path only if it still belongs to this ticket. Call it with `mutex_`
    // held, as it reads `entries_`.
    const auto holds = [&] {
        const auto found = entries_.find(path);
        return found != entries_.end() && found->second.ticket == ticket ? found : entries_.end();
    };
    // Lets one write run at a time, for all markets together, and stays held until the entry is
    // removed.
    std::lock_guard writing(writing_);
    {
        std::lock_guard lock(mutex_);
        // Say tickets 5 and 6 are for one market. If job 5 runs first, it finds the entry of 6 and
        // leaves. If job 6 ran first, its entry is gone, and job 5 leaves too instead of putting
        // the older layout back.
        if (holds() == entries_.end()) return {};  // overtaken: the newer write has the file
    }
    // `mutex_` is free during the file work, so begin on the UI thread does not wait for the disk.
    auto saved = save_chart_layout(base, layout);
    std::lock_guard lock(mutex_);
    // Looked up again because begin may have put in a newer layout during the write; that one
    // stays for its own job. The entry goes even if saving failed, and later reads then use the
    // file.
    if (const auto found = holds(); found != entries_.end()) entries_.erase(found);
    return saved;
}

std::optional<ChartLayout> PendingChartLayouts::find(const std::filesystem::path& base, std::string_view exchange,
                                                     std::string_view symbol, std::string_view timeframe) const {
    const auto path = chart_layout_path(base, exchange, symbol, timeframe);
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    if (found == entries_.end()) return std::nullopt;
    // The copy is made while the lock is held, so a write that ends meanwhile cannot remove the
    // entry under it.
    return found->second.layout;
}

std::uint64_t PendingChartLayouts::newest_ticket(const std::filesystem::path& base, std::string_view exchange,
                                                 std::string_view symbol, std::string_view timeframe) const {
    const auto path = chart_layout_path(base, exchange, symbol, timeframe);
    std::lock_guard lock(mutex_);
    const auto found = newest_.find(path);
    return found == newest_.end() ? 0 : found->second;
}

platform::runtime::JoinHandle<ChartLayout> spawn_load_chart_layout(std::filesystem::path base, std::string exchange,
                                                                   std::string symbol, std::string timeframe) {
    // The job owns its copies of the arguments, because it may run after the caller has returned.
    return platform::runtime::spawn_blocking(
        platform::runtime::http_runtime(),
        [base = std::move(base), exchange = std::move(exchange), symbol = std::move(symbol), timeframe = std::move(timeframe)] {
            return load_chart_layout(base, exchange, symbol, timeframe);
        });
}

platform::runtime::JoinHandle<tl::expected<void, std::string>> spawn_chart_layout_write(std::filesystem::path base,
                                                                                        ChartLayout layout) {
    auto& pending = PendingChartLayouts::global();
    // Runs on the calling thread before the job is queued, so a load started right afterwards
    // already finds the layout, and tickets follow the order of the calls. It also has to come
    // before base and layout are moved into the job.
    const std::uint64_t ticket = pending.begin(base, layout);
    // Capturing `pending` by reference is fine because the global instance is never destroyed.
    return platform::runtime::spawn_blocking(
        platform::runtime::http_runtime(),
        [&pending, base = std::move(base), layout = std::move(layout), ticket] { return pending.write(base, layout, ticket); });
}

}  // namespace orvane::chart
