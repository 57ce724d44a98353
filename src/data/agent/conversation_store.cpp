/*
 * Keeps the agent's conversations in one JSON list file and rebuilds that list from an older
 * folder of per-conversation files when the list file does not exist. Single-record lookups and
 * stores go through the full load, and a store then writes the whole list back, so each change is
 * a read, an edit in memory and a rewrite. Loading can itself write to disk, through migration or
 * by replacing a list that does not parse. Saving checks the file on disk once more before it
 * replaces it.
 */
#include "src/data/agent/conversation_store.hpp"

#include "platform/expected/try.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/os/folders.hpp"
#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/unreadable_files.hpp"

#include <cerrno>
#include <ctime>
#include <system_error>

namespace orvane::data::agent {

namespace {

constexpr std::string_view kConversationStoreLog = "orvane::data::agent";
constexpr std::string_view kListFile = "agent_conversations.json";
constexpr std::string_view kHistoryFolder = "agent-history";

// The first `count` Unicode scalar values of a valid UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
    // Steps from lead byte to lead byte, so the cut never splits a character: with count 2, "éab"
    // ends at byte 3, after "éa". The bound on `at` below covers a last sequence that claims more
    // bytes than the text has.
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        at += platform::rope::utf8::sequence_length(static_cast<unsigned char>(text[at]));
    }
    return std::string(text.substr(0, std::min(at, text.size())));
}

std::int64_t unix_millis(std::chrono::system_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

}  // namespace

std::string conversation_time_label(std::chrono::system_clock::time_point when) {
    // A fixed table keeps the month names English whatever locale the process runs in.
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s %02d, %02d:%02d", kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour,
                  local.tm_min);
    return buffer;
}

// Lines are tested trimmed but returned untrimmed: "\n  \r\nBuy ES\r\nnow" skips an empty and a
// blank line and gives "Buy ES". An entirely blank prompt falls through to its own first 40
// characters.
std::string conversation_title_from_prompt(std::string_view prompt) {
    std::string_view rest = prompt;
    while (!rest.empty()) {
        const auto feed = rest.find('\n');
        std::string_view line = rest.substr(0, feed);
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (!platform::text::trim(line).empty()) return first_characters(line, 40);
        if (feed == std::string_view::npos) break;
        rest.remove_prefix(feed + 1);
    }
    return first_characters(prompt, 40);
}

ConversationStore::ConversationStore(std::optional<std::filesystem::path> config_root) : config_root_(std::move(config_root)) {}

ConversationStore ConversationStore::system() { return ConversationStore(platform::os::config_dir()); }

std::optional<std::filesystem::path> ConversationStore::folder() const {
    if (!config_root_) return std::nullopt;
    return *config_root_ / "orvane";
}

std::vector<ConversationRecord> ConversationStore::load_agent_conversations() const {
    const auto dir = folder();
    if (!dir) return {};
    const std::filesystem::path path = *dir / kListFile;
    auto text = platform::os::read_file(path);
    // Only a missing file starts the migration. Any other read error, such as denied access, gives
    // an empty list and leaves the disk alone, since a list may well exist there.
    if (!text) return text.error() == ENOENT ? migrate_history() : std::vector<ConversationRecord>{};
    auto list = platform::json::from_text<std::vector<ConversationRecord>>(*text);
    if (!list) {
        // Kept aside (its text not UTF-8 included, which the reader refuses), and an empty list
        // takes its place: the old history was migrated once already and is not brought back.
        if (set_aside_unreadable(path, list.error().to_string(), kConversationStoreLog)) {
            // Reached only when setting the file aside reported success; otherwise the unreadable
            // file stays where it is and the next save has to deal with it. A failed write here is
            // logged and the load still returns an empty list.
            if (auto written = platform::os::write_file_atomically(path, "[]"); !written)
                platform::log::warn(kConversationStoreLog, "agent conversations: could not start an empty list: {}",
                                    written.error());
        }
        return {};
    }
    sort_conversations(*list);
    return std::move(*list);
}

// Must be called only with a configuration root present, because `dir` is dereferenced unchecked;
// the load has tested that before it gets here.
std::vector<ConversationRecord> ConversationStore::migrate_history() const {
    const auto dir = folder();
    std::error_code error;
    std::filesystem::directory_iterator entries(*dir / kHistoryFolder, error);
    // Without a history folder nothing is written, so a later load finds the list file still
    // missing and looks here again.
    if (error) return {};
    std::vector<ConversationRecord> list;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::filesystem::path& path = it->path();
        if (path.extension().native() != ".json") continue;
        auto text = platform::os::read_file(path);
        if (!text) continue;
        // The old history is only read, never replaced: a file of it that does not read stays.
        auto legacy = platform::json::from_text<std::vector<LegacyMsg>>(*text);
        // The emptiness test also protects the title below, which reads the first message.
        if (!legacy || legacy->empty()) continue;
        const std::string stem = path.stem().native();
        const auto now = std::chrono::system_clock::now();
        ConversationRecord record;
        // The file name becomes the id, which ends up in JSON text and so has to be valid UTF-8.
        record.id = platform::text::is_valid_utf8(stem) ? stem : "migrated";
        record.title = conversation_title_from_prompt(legacy->front().prompt);
        // Both times are those of the migration, not of the old conversation, and come from one
        // clock reading so that label and number agree.
        record.updated_at = conversation_time_label(now);
        record.updated_at_ts = unix_millis(now);
        record.messages = records_from_legacy_messages(*legacy);
        list.push_back(std::move(record));
    }
    if (!list.empty()) {
        // A failed save does not lose the result: the caller still gets the migrated list, and as
        // long as the list file is missing the next load migrates again.
        if (auto saved = save_agent_conversations(list); !saved) {
            platform::log::warn(kConversationStoreLog, "agent conversations: could not write the migrated list: {}",
                                saved.error());
        }
    }
    return list;
}

// Creates the folder, checks what is stored now, moves it aside if it does not read, and only then
// writes. The list is written as given, so a caller that wants it sorted does that first.
tl::expected<void, std::string> ConversationStore::save_agent_conversations(const std::vector<ConversationRecord>& list) const {
    const auto dir = folder();
    if (!dir) return tl::unexpected(std::string("Config directory unavailable"));
    std::error_code error;
    std::filesystem::create_directories(*dir, error);
    if (error) return tl::unexpected(error.message());
    const std::filesystem::path target = *dir / kListFile;
    // A list that exists but does not read is kept aside rather than replaced.
    std::string problem;
    if (auto text = platform::os::read_file(target); !text) {
        // A missing file is the normal first save and counts as no problem.
        if (text.error() != ENOENT) problem = platform::os::error_text(text.error());
    } else if (auto stored = platform::json::from_text<std::vector<ConversationRecord>>(*text); !stored) {
        problem = stored.error().to_string();
    }
    if (!problem.empty()) {
        // If the unreadable file cannot be kept aside, the save stops here with an error and the
        // file is not replaced.
        if (auto kept = keep_aside_before_replacing(target, problem, kConversationStoreLog); !kept)
            return tl::unexpected(not_kept_aside_text(kept.error()));
    }
    ORVANE_TRY(platform::os::write_file_atomically(target, platform::json::to_pretty(list)));
    // Comes after the write, so that the note about the file is dropped only once a new list has
    // taken its place.
    forget_unkept_file(target);
    return {};
}

// Reads the whole list, with the same possible migration as any load, and moves the first match
// out of that temporary copy.
std::optional<ConversationRecord> ConversationStore::load_agent_conversation(std::string_view id) const {
    for (auto& record : load_agent_conversations()) {
        if (record.id == id) return std::move(record);
    }
    return std::nullopt;
}

// An empty result from the load may mean an unreadable file rather than no conversations; the save
// makes its own check of the file before replacing it.
tl::expected<void, std::string> ConversationStore::store_agent_conversation(const ConversationRecord& record) const {
    auto list = load_agent_conversations();
    auto same = std::find_if(list.begin(), list.end(), [&](const ConversationRecord& r) { return r.id == record.id; });
    if (same != list.end()) *same = record;
    else list.insert(list.begin(), record);
    sort_conversations(list);
    return save_agent_conversations(list);
}

}  // namespace orvane::data::agent
