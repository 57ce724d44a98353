// The agent's conversations on disk: "agent_conversations.json" in the configuration folder, one
// JSON array of `ConversationRecord`, newest first. When that file cannot be read, the older
// per-conversation history folder "agent-history" is migrated into it.
//
// Every operation reads the file anew; nothing is cached. A list file that does not parse is
// never overwritten: the read that finds it (or else the next save) moves it aside as
// "agent_conversations.json.corrupt-<unix time>" and tells the trader (unreadable_files.hpp); an
// empty list takes its place, so the old history is not migrated a second time.
//
// Threads: the UI thread; operations work synchronously and take no lock.
#pragma once

#include "src/data/agent/agent_records.hpp"

#include <tl/expected.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data::agent {

// Local time as "%b %d, %H:%M" ("Mar 01, 14:05").
std::string conversation_time_label(std::chrono::system_clock::time_point when);

// A migrated conversation's title: the first line of the prompt holding a non-blank character
// (untrimmed, a carriage return before the line feed dropped), else the whole prompt; cut to 40
// characters.
std::string conversation_title_from_prompt(std::string_view prompt);

class ConversationStore {
public:
    // `config_root` is the folder that holds "orvane" (none: no configuration folder).
    explicit ConversationStore(std::optional<std::filesystem::path> config_root);
    // The store in the system's configuration folder.
    static ConversationStore system();

    // Newest first (a freshly migrated list in migration order). Never fails: what cannot be
    // read gives a shorter or empty list.
    std::vector<ConversationRecord> load_agent_conversations() const;
    // Writes the list in the given order. Errors: "Config directory unavailable", or the
    // system's text.
    tl::expected<void, std::string> save_agent_conversations(const std::vector<ConversationRecord>& list) const;
    std::optional<ConversationRecord> load_agent_conversation(std::string_view id) const;
    // Replaces the record with the same id in place, or puts it first; then sorts and writes.
    tl::expected<void, std::string> store_agent_conversation(const ConversationRecord& record) const;

private:
    std::optional<std::filesystem::path> folder() const;
    std::vector<ConversationRecord> migrate_history() const;

    std::optional<std::filesystem::path> config_root_;
};

}  // namespace orvane::data::agent
