/*
 * Finds fenced blocks in a reply whose opening line carries a known tag, and either returns them
 * or returns the text around them. The reply is first split into lines that are views into it, and
 * the scans walk those lines by index, jumping from an opening line to its closing one. Because
 * lines, blocks and ranges refer to the reply's own bytes, the reply must outlive the views and
 * stay unchanged while they are used. An unclosed block is hidden from the remaining text but is
 * not returned as a block.
 */
#include "src/data/agent/directive_blocks.hpp"

#include "platform/text/ascii.hpp"
#include "platform/text/unicode.hpp"

#include <array>
#include <utility>

namespace orvane::data::agent {

namespace {

// Names must be lower case, since they are compared with a lowered tag. Matching is on the whole
// word, so the order is free; a new entry also needs the array size raised.
constexpr std::array<std::pair<std::string_view, DirectiveKind>, 14> kTags = {{
    {"chart", DirectiveKind::chart},
    {"orvane-chart", DirectiveKind::chart},
    {"trade", DirectiveKind::trade},
    {"orvane-trade", DirectiveKind::trade},
    {"agent-action", DirectiveKind::trade},
    {"orvane-agent-action", DirectiveKind::trade},
    {"ui", DirectiveKind::ui},
    {"orvane-ui", DirectiveKind::ui},
    {"pane", DirectiveKind::ui},
    {"orvane-pane", DirectiveKind::ui},
    {"terminal", DirectiveKind::terminal},
    {"orvane-terminal", DirectiveKind::terminal},
    {"file", DirectiveKind::file},
    {"orvane-file", DirectiveKind::file},
}};

using platform::text::ascii_lower;

// The first white-space separated word of an already trimmed text.
std::string_view first_word(std::string_view text) {
    // Moves a whole UTF-8 character at a time, so the white-space test always starts on a
    // character: "chart btc" stops at 5 and gives "chart".
    std::size_t at = 0;
    while (at < text.size()) {
        std::string_view rest = text.substr(at);
        if (platform::text::trim_start(rest).size() != rest.size()) break;
        const auto lead = static_cast<unsigned char>(text[at]);
        at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return text.substr(0, std::min(at, text.size()));
}

}  // namespace

// Indentation, letter case and words after the tag do not matter: "  ```Chart BTC" is a chart
// fence. A fourth backtick becomes part of the tag, so "````chart" matches nothing.
std::optional<DirectiveKind> directive_kind_of_fence(std::string_view line) {
    line = platform::text::trim_start(line);
    if (!line.starts_with("```")) return std::nullopt;
    const std::string rest = ascii_lower(platform::text::trim(line.substr(3)));
    const std::string_view tag = first_word(rest);
    if (tag.empty()) return std::nullopt;
    for (const auto& [name, kind] : kTags) {
        if (name == tag) return kind;
    }
    return std::nullopt;
}

bool is_terminal_fence(std::string_view line) { return directive_kind_of_fence(line) == DirectiveKind::terminal; }

// Whatever follows the backticks is ignored, so a line like "```chart" inside an open block closes
// that block instead of starting another.
bool is_fence_close(std::string_view line) { return platform::text::trim_start(line).starts_with("```"); }

// Each line keeps its line feed, so the views joined give back the reply exactly: "a\nb" becomes
// "a\n" and "b". A final line feed adds no empty line.
std::vector<std::string_view> reply_lines(std::string_view reply) {
    std::vector<std::string_view> lines;
    while (!reply.empty()) {
        const auto feed = reply.find('\n');
        const std::size_t length = feed == std::string_view::npos ? reply.size() : feed + 1;
        lines.push_back(reply.substr(0, length));
        reply.remove_prefix(length);
    }
    return lines;
}

namespace {

// Whether an unfinished last line could still grow into a directive fence.
bool may_become_fence(std::string_view line) {
    line = platform::text::trim_start(line);
    // Two backticks are enough, as the third may not have arrived yet.
    if (!line.starts_with("``")) return false;
    const auto text_start = line.find_first_not_of('`');
    const std::string rest =
        ascii_lower(platform::text::trim(text_start == std::string_view::npos ? std::string_view{} : line.substr(text_start)));
    if (rest.empty()) return true;
    for (const auto& entry : kTags) {
        // A prefix test, unlike the exact match for a finished fence: "```orv" may still become
        // "orvane-chart", while "```cpp" fits no tag.
        if (entry.first.starts_with(rest)) return true;
    }
    return false;
}

}  // namespace

std::vector<ReplyRange> ranges_outside_directive_blocks(std::string_view reply) {
    const auto lines = reply_lines(reply);
    std::vector<ReplyRange> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (directive_kind_of_fence(line)) {
            // Without a closing line this runs to the end, so everything after the opening fence
            // is left out.
            std::size_t close = i + 1;
            while (close < lines.size() && !is_fence_close(lines[close])) ++close;
            i = close;  // past the closing line, or the end
            continue;
        }
        // Only a last line without a line feed can still grow. It is held back while it might
        // become a directive fence, and is judged afresh on the next call with more text.
        const bool unfinished = i + 1 == lines.size() && !line.ends_with('\n');
        if (unfinished && may_become_fence(line)) continue;
        const std::size_t start = static_cast<std::size_t>(line.data() - reply.data());
        // Adjacent lines merge into one range: "a\nb\n```chart\nx\n```\nc" gives {0, 4} and {19,
        // 20}.
        if (!kept.empty() && kept.back().end == start) kept.back().end += line.size();
        else kept.push_back({start, start + line.size()});
    }
    return kept;
}

std::string strip_directive_blocks(std::string_view reply) {
    std::string out;
    out.reserve(reply.size());
    for (const ReplyRange& range : ranges_outside_directive_blocks(reply))
        out.append(reply.substr(range.start, range.end - range.start));
    return out;
}

namespace {

// Views of consecutive lines of one reply make one view.
std::string_view span_of(const std::vector<std::string_view>& lines, std::size_t first, std::size_t last) {
    // An empty block gives an empty view placed where its content would start, so its pointer
    // still lies within the reply.
    if (first >= last) return first < lines.size() ? lines[first].substr(0, 0) : std::string_view{};
    const char* begin = lines[first].data();
    const char* end = lines[last - 1].data() + lines[last - 1].size();
    return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::vector<DirectiveBlock> closed_blocks(std::string_view reply, const std::function<bool(std::string_view)>& opens) {
    const auto lines = reply_lines(reply);
    std::vector<DirectiveBlock> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!opens(lines[i])) continue;
        std::size_t close = i + 1;
        while (close < lines.size() && !is_fence_close(lines[close])) ++close;
        // With no closing line left, no later opening could be closed either, so the search ends.
        if (close == lines.size()) break;
        blocks.push_back({lines[i], span_of(lines, i + 1, close), lines[close]});
        i = close;
    }
    return blocks;
}

// Blocks of other kinds are recognized and skipped whole. When charts are asked for, a "```chart"
// line that closes a trade block is therefore not mistaken for the start of a chart.
std::vector<DirectiveBlock> closed_blocks_of_kind(std::string_view reply, DirectiveKind kind) {
    const auto lines = reply_lines(reply);
    std::vector<DirectiveBlock> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto opened = directive_kind_of_fence(lines[i]);
        if (!opened) continue;
        std::size_t close = i + 1;
        while (close < lines.size() && !is_fence_close(lines[close])) ++close;
        if (close == lines.size()) break;
        if (*opened == kind) blocks.push_back({lines[i], span_of(lines, i + 1, close), lines[close]});
        // The loop's increment then resumes after the closing line, which can never open a block
        // itself.
        i = close;
    }
    return blocks;
}

}  // namespace orvane::data::agent
