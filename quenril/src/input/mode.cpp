/*
 * Answers questions about whichever alternative an input's mode holds by visiting the variant, and
 * passes text changes on to the code editor's highlighter and diagnostics. In the other modes
 * those text calls do nothing. The highlighter sits in an optional behind a shared pointer, so
 * copies of a mode share one slot. An edit or a whole-text pass fills the slot and a drop empties
 * it.
 */
#include "quenril/src/input/mode.hpp"

#include <algorithm>

#include "platform/ui/fatal.hpp"

namespace quenril::input {

// An auto-growing field counts as multi-line only if it may reach two rows, so with a max_rows of
// 1 set_rows leaves it alone.
bool InputMode::is_multi_line() const {
    return std::visit(
        [](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, AutoGrow>) return m.max_rows >= 2;
            else return m.multi_line;
        },
        variant);
}

std::uint64_t InputMode::rows() const {
    return std::visit([](const auto& m) { return m.rows; }, variant);
}

std::uint64_t InputMode::tab_size() const {
    return std::visit(
        [](const auto& m) -> std::uint64_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(m)>, AutoGrow>) return 2;
            else return m.tab_size;
        },
        variant);
}

bool InputMode::hard_tabs() const {
    return std::visit(
        [](const auto& m) {
            if constexpr (std::is_same_v<std::decay_t<decltype(m)>, AutoGrow>) return false;
            else return m.hard_tabs;
        },
        variant);
}

std::string InputMode::indent_unit() const { return hard_tabs() ? std::string("\t") : std::string(tab_size(), ' '); }

void InputMode::set_rows(std::uint64_t row_count) {
    if (!is_multi_line()) return;
    std::visit(
        [row_count](auto& m) {
            if constexpr (std::is_same_v<std::decay_t<decltype(m)>, AutoGrow>) {
                // std::clamp is undefined for crossed bounds, so this check has to come first.
                // With bounds 2 to 5, a count of 9 gives 5 and 0 gives 2.
                if (m.min_rows > m.max_rows) platform::ui::fatal("min > max. min = {}, max = {}", m.min_rows, m.max_rows);
                m.rows = std::clamp(row_count, m.min_rows, m.max_rows);
            } else {
                m.rows = row_count;
            }
        },
        variant);
}

namespace {

TextPoint text_point(const Rope& text, std::size_t offset) {
    Point p = RopeExt::offset_to_point(text, offset);
    return {static_cast<uint32_t>(p.row), static_cast<uint32_t>(p.column)};
}

}  // namespace

void InputMode::update_highlighter(Range range, const Rope& old_text, const Rope& new_text, std::string_view inserted) {
    CodeEditor* editor = code_editor();
    if (!editor) return;
    auto& slot = *editor->highlighter;
    if (!slot) slot = SyntaxHighlighter::create(editor->language);
    // Replacing bytes 4 to 7 with "ab" gives a new end of 6. The start and old end are located in
    // the old text, the new end in the new one.
    const std::size_t new_end = range.start + inserted.size();
    slot->edit(InputEdit{static_cast<uint32_t>(range.start), static_cast<uint32_t>(range.end), static_cast<uint32_t>(new_end),
                         text_point(old_text, range.start), text_point(old_text, range.end), text_point(new_text, new_end)},
               new_text);
}

void InputMode::highlight_whole(const Rope& text) {
    CodeEditor* editor = code_editor();
    if (!editor) return;
    auto& slot = *editor->highlighter;
    slot = SyntaxHighlighter::create(editor->language);
    // The whole text is described as an insertion into an empty one: the old range is 0 to 0 and
    // the new end is the text's length.
    slot->edit(InputEdit{0, 0, static_cast<uint32_t>(text.len()), {}, {}, text_point(text, text.len())}, text);
}

void InputMode::drop_highlighter() {
    if (CodeEditor* editor = code_editor()) editor->highlighter->reset();
}

void InputMode::update_code_mode_text(const Rope& text) {
    if (CodeEditor* editor = code_editor()) editor->diagnostics->reset(text);
}

}  // namespace quenril::input
