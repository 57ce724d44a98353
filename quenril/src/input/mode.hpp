// InputMode: what kind of field an input is (single line, multi line, auto-growing, code
// editor) with the options of each, and the code editor's syntax highlighter kept in step with
// the text. UI thread only, inside its input state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/rope/rope.hpp"
#include "quenril/src/highlighter/diagnostics.hpp"
#include "quenril/src/highlighter/highlighter.hpp"
#include "quenril/src/input/rope_ext.hpp"

namespace quenril::input {

struct PlainText {
    std::uint64_t rows = 1;
    std::uint64_t tab_size = 2;
    bool hard_tabs = false;
    bool multi_line = false;
};

struct AutoGrow {
    std::uint64_t rows = 1;
    std::uint64_t min_rows = 1;
    std::uint64_t max_rows = 1;
};

struct CodeEditor {
    std::string language;
    std::shared_ptr<DiagnosticSet> diagnostics = std::make_shared<DiagnosticSet>();
    std::uint64_t tab_size = 2;
    bool hard_tabs = false;
    // Created on first use, dropped when the whole text is replaced.
    std::shared_ptr<std::optional<SyntaxHighlighter>> highlighter = std::make_shared<std::optional<SyntaxHighlighter>>();
    std::uint64_t rows = 2;
    bool multi_line = true;
    bool line_number = true;
    bool indent_guides = true;
};

struct InputMode {
    std::variant<PlainText, AutoGrow, CodeEditor> variant;

    bool is_multi_line() const;
    bool is_code_editor() const { return std::holds_alternative<CodeEditor>(variant); }
    bool is_auto_grow() const { return std::holds_alternative<AutoGrow>(variant); }
    CodeEditor* code_editor() { return std::get_if<CodeEditor>(&variant); }
    const CodeEditor* code_editor() const { return std::get_if<CodeEditor>(&variant); }
    std::uint64_t rows() const;
    std::uint64_t tab_size() const;
    bool hard_tabs() const;
    // A tab with hard tabs, else `tab_size` spaces.
    std::string indent_unit() const;

    // The rows step after a re-wrap: multi-line modes only; auto-grow clamps to its bounds and
    // stops the program when they are crossed.
    void set_rows(std::uint64_t row_count);

    // The code editor's highlighter told of an edit of `range` (in the old text) by `inserted`;
    // created on first use. Its tree follows the edit at once and is re-parsed later, off the
    // UI thread (`InputState::reparse_highlighter`).
    void update_highlighter(Range range, const Rope& old_text, const Rope& new_text, std::string_view inserted);
    // A new highlighter for the whole text, parsed later like an edit.
    void highlight_whole(const Rope& text);
    // Whole-text reset: the highlighter is made again on next use.
    void drop_highlighter();
    // The diagnostics start again on the new text.
    void update_code_mode_text(const Rope& text);
};

}  // namespace quenril::input
