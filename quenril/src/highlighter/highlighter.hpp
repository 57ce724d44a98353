// The code highlighter: parses one text in one language, keeps the syntax tree current as the
// text is edited, and answers which styles lie on a byte range as contiguous runs.
//
// Owned by one user and used by one thread at a time; nothing in it is locked.
#pragma once

#include "platform/markup/tree_sitter.hpp"
#include "platform/rope/rope.hpp"
#include "quenril/src/highlighter/highlight_theme.hpp"
#include "quenril/src/highlighter/registry.hpp"
#include "quenril/src/highlighter/text_style_override.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace quenril {

struct ByteRange {
    size_t start = 0;
    size_t end = 0;

    bool operator==(const ByteRange&) const = default;
};

struct TextPoint {
    uint32_t row = 0;
    uint32_t column = 0;  // bytes
};

// One edit of the text, as the parser takes it.
struct InputEdit {
    uint32_t start_byte = 0;
    uint32_t old_end_byte = 0;
    uint32_t new_end_byte = 0;
    TextPoint start_point;
    TextPoint old_end_point;
    TextPoint new_end_point;
};

struct HighlightRun {
    ByteRange range;
    TextStyleOverride style;

    bool operator==(const HighlightRun&) const = default;
};

class SyntaxHighlighter {
public:
    // Fails with "language {} is not registered in `LanguageRegistry`", "parse set_language" or
    // "new query" (each followed by the cause).
    static tl::expected<SyntaxHighlighter, std::string> build(std::string_view language,
                                                              const LanguageRegistry& registry = LanguageRegistry::global());

    // Builds for `language`; when that fails, logs a warning and builds for "text".
    static SyntaxHighlighter create(std::string_view language, const LanguageRegistry& registry = LanguageRegistry::global());

    SyntaxHighlighter(SyntaxHighlighter&&) noexcept;
    SyntaxHighlighter& operator=(SyntaxHighlighter&&) noexcept;
    ~SyntaxHighlighter();

    // Brings the tree up to date with the new full text. Without an edit the whole text counts
    // as inserted at the start. A text equal to the current one costs only the comparison.
    void update(const std::optional<InputEdit>& edit, const platform::rope::Rope& text);

    // An edit applied to the tree without parsing: what follows the edit moves with it and the
    // edited node stretches over it, so highlighting stays close until a re-parse brings the
    // tree up to date. An editor types into a long text this way and re-parses off the UI thread.
    void edit(const InputEdit& edit, const platform::rope::Rope& text);
    bool needs_reparse() const { return stale_; }

    // A re-parse carried out elsewhere: it takes the parser and a copy of the tree with it, so
    // until it is finished the highlighter neither parses nor starts another.
    struct ReparseJob {
        platform::markup::ParserHandle parser;
        platform::markup::TreeHandle tree;  // the tree to reuse, then the new one
        platform::rope::Rope text;
        uint64_t id = 0;  // unique in the process: a result goes back only to its highlighter
    };
    // None when the tree is current or a job is already out.
    std::optional<ReparseJob> start_reparse();
    // Runs on any thread; touches nothing but the job.
    static void run(ReparseJob& job);
    // Takes the new tree and replays on it the edits made while the job ran; a job this
    // highlighter did not start is dropped.
    void finish_reparse(ReparseJob job);

    // The runs covering `range` from its start to its end, in order and without gaps.
    std::vector<HighlightRun> highlight(ByteRange range, const HighlightTheme& theme) const;

    // The runs of `range` of `text` from a parse of the text's start alone, so that the start of a
    // long text is coloured long before the whole is parsed. In the JSON grammar the start is cut
    // at the first comma after the range that stands between values (within `reach` bytes) and
    // closed with the brackets open there; every byte a capture of the whole text covers in the
    // range then has the style that the whole text's runs give it (only the spaces between
    // captures may run differently). None for another grammar, with no such cut in reach, or when
    // the closed start does not parse without an error.
    static std::optional<std::vector<HighlightRun>> highlight_start(std::string_view language, std::string_view text,
                                                                    ByteRange range, const HighlightTheme& theme,
                                                                    size_t reach = 64 * 1024);

    const std::string& language_name() const { return language_name_; }
    const platform::rope::Rope& text() const { return text_; }
    bool has_tree() const { return tree_ != nullptr; }
    // How many parses have run; lets callers see that an unchanged text was not parsed again.
    size_t parse_count() const { return parse_count_; }

    struct CompiledQuery;

private:
    struct Record {
        uint32_t start;
        uint32_t end;
        std::string_view name;
    };

    SyntaxHighlighter() = default;

    void collect_injection(const TSQueryMatch& match, const TSNode& content, const std::string& language,
                           std::vector<Record>& records) const;

    std::string language_name_;
    platform::rope::Rope text_;
    platform::markup::ParserHandle parser_;
    std::shared_ptr<const CompiledQuery> query_;
    std::optional<uint32_t> content_capture_;
    std::map<std::string, std::shared_ptr<const CompiledQuery>, std::less<>> injection_queries_;
    platform::markup::TreeHandle tree_;
    const LanguageRegistry* registry_ = nullptr;
    size_t parse_count_ = 0;
    bool stale_ = false;
    bool job_out_ = false;
    uint64_t job_id_ = 0;
    std::vector<TSInputEdit> edits_during_job_;
};

}  // namespace quenril
