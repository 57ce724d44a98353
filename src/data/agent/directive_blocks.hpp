// Fenced directive blocks inside an agent reply: which fence opens which kind of block, where a
// block ends, and the reply as the trader sees it with the blocks taken out.
//
// A reply is read line by line, each line with its line feed; the last line may lack one. An
// opening line is three backticks (after leading white space) followed by a tag word; the
// block ends at the next line that begins with three backticks, whatever follows them. Fences
// of other languages are not tracked, so a directive fence inside a code block still opens.
//
// Pure functions of their text; any thread may call them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::data::agent {

enum class DirectiveKind : std::uint8_t { chart = 0, trade = 1, ui = 2, terminal = 3, file = 4 };

// The kind a fence opening line names, or none ("```Trade json" opens a trade block, "````chart"
// opens nothing).
std::optional<DirectiveKind> directive_kind_of_fence(std::string_view line);

// True when a line opens a terminal block ("terminal" or "orvane-terminal").
bool is_terminal_fence(std::string_view line);

// True when a line, after its leading white space, begins with three backticks.
bool is_fence_close(std::string_view line);

// The reply without its directive blocks. An unclosed block hides everything from its opening
// line on, and an unfinished last line that may still become a directive fence is hidden.
std::string strip_directive_blocks(std::string_view reply);

// A stretch [start, end) of bytes of a reply.
struct ReplyRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const ReplyRange&) const = default;
};
// The stretches of `reply` that `strip_directive_blocks` keeps, in order, adjacent ones joined.
std::vector<ReplyRange> ranges_outside_directive_blocks(std::string_view reply);

// The reply cut after each line feed; every piece keeps its line feed.
std::vector<std::string_view> reply_lines(std::string_view reply);

// One closed block: the opening line, the body (the lines strictly between, as one view) and
// the closing line.
struct DirectiveBlock {
    std::string_view opening;
    std::string_view body;
    std::string_view closing;
};

// The closed blocks whose opening lines `opens` accepts, in reply order. Scanning resumes after
// each closing line; a block still open at the end of the reply is dropped.
std::vector<DirectiveBlock> closed_blocks(std::string_view reply, const std::function<bool(std::string_view)>& opens);

// The closed blocks of one kind, found while walking every directive block of the reply, so a
// fence line inside another kind's block never opens one.
std::vector<DirectiveBlock> closed_blocks_of_kind(std::string_view reply, DirectiveKind kind);

}  // namespace orvane::data::agent
