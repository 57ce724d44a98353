// File directives of an agent reply: the "file" blocks read into actions, the agent's reads of
// workspace text files, its writes and appends, and the text that carries what it read back to
// the model.
//
// Every path is workspace-relative and stays inside the workspace (the workspace layer refuses
// absolute paths, ".." and links leaving the root before anything is created); any component
// beginning with "." is refused as well, so hidden files and folders stay out of the agent's
// reach, and so is any path holding a control character. Layout files change only through the
// pane and terminal directives.
//
// Threads: the parser is pure; the rest runs on the UI thread, synchronously (reads are bounded
// to five files of 64 KiB per reply, writes to 2 MiB).
#pragma once

#include "src/data/agent/agent_directives.hpp"
#include "src/data/agent/agent_records.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::data::agent {

inline constexpr std::size_t kMaxFileWriteBytes = 2'097'152;
inline constexpr std::size_t kMaxFileReadsPerReply = 5;
inline constexpr std::size_t kMaxFileReadBytes = 65'536;
inline constexpr std::string_view kReadTruncatedMarker = "\n…[truncated]";
inline constexpr std::string_view kHiddenPathRefusal = "Hidden files and folders are not available to the Agent.";
inline constexpr std::string_view kControlCharacterRefusal =
    "Names cannot hold control characters (line breaks, tabs, NUL and the like).";
inline constexpr std::string_view kWorkspaceNotAvailable = "The workspace is not available yet.";

// A parsed block: the action, or "malformed file directive: {reader's error}".
using FileDirective = std::variant<FileAction, std::string>;

// True when a line opens a file block ("file" or "orvane-file" as the fence's first word).
bool is_file_directive_fence(std::string_view line);
// The closed file blocks of a reply, in order.
std::vector<FileDirective> parse_file_directives(std::string_view reply);

// True when a "/"-separated component of `path` other than "." and ".." begins with ".".
bool is_hidden_workspace_path(std::string_view path);

// What a file directive needs of the main view.
class FileDirectiveHost {
public:
    virtual ~FileDirectiveHost() = default;
    // The workspace-relative path of the file on show, none unless a file tab is the page.
    virtual std::optional<std::string> active_file_path() const = 0;
    // An editor is open for exactly this path and its buffer has unsaved changes.
    virtual bool has_unsaved_editor(std::string_view path) const = 0;
    // After a successful write or append: the editor of the path reloads, the cached active file
    // is dropped, the workspace is scanned again and a new snapshot goes to the agents.
    virtual void file_written(const std::string& path) = 0;
};

// One "write" or "append" (a "read" is refused: reads go through `run_agent_file_directives`).
UiActionResult execute_file_directive(const FileAction& action, FileDirectiveHost& host);

// The text of one workspace file for the agent, cut to 64 KiB on a character boundary with
// "\n…[truncated]" added; or the refusal.
tl::expected<std::string, std::string> read_workspace_file_for_agent(std::string_view path);

struct FileRead {
    std::string path;
    std::optional<std::string> content;
    std::optional<std::string> error;
    bool operator==(const FileRead&) const = default;
};

struct AgentFileBatch {
    std::vector<UiActionResult> results;  // in directive order
    std::vector<FileRead> reads;          // in reading order
    bool read_requested = false;
};

// Every file directive of a reply; reads only when `reads_allowed`, five per reply at most.
// Without a host the single result "The workspace is not available yet.". Its texts go back to
// the AI service: they name workspace paths relative to the workspace, never where it lies.
AgentFileBatch run_agent_file_directives(std::string_view reply, bool reads_allowed, FileDirectiveHost* host);

// "Workspace file tool results. ..." followed by each read under its "--- path ---" header.
std::string format_workspace_file_results(const std::vector<FileRead>& reads);

}  // namespace orvane::data::agent
