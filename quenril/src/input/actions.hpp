// The text input's keyboard commands. `input::Delete` (also the date picker's Delete and
// Backspace) and `input::Copy` (also the text view's Ctrl-C) are bound by other widgets too.
// Every command is a unit action except `input::Enter`, which carries its `secondary` flag.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/ui/action.hpp"

namespace quenril::input {

#define QUENRIL_INPUT_ACTION(NAME)                                 \
    struct NAME : platform::ui::ActionBase<NAME> {                 \
        static constexpr std::string_view kName = "input::" #NAME; \
    }

QUENRIL_INPUT_ACTION(Backspace);
QUENRIL_INPUT_ACTION(Delete);
QUENRIL_INPUT_ACTION(DeleteToPreviousWordStart);
QUENRIL_INPUT_ACTION(DeleteToNextWordEnd);
QUENRIL_INPUT_ACTION(DeleteToBeginningOfLine);
QUENRIL_INPUT_ACTION(DeleteToEndOfLine);
QUENRIL_INPUT_ACTION(Escape);
QUENRIL_INPUT_ACTION(MoveUp);
QUENRIL_INPUT_ACTION(MoveDown);
QUENRIL_INPUT_ACTION(MoveLeft);
QUENRIL_INPUT_ACTION(MoveRight);
QUENRIL_INPUT_ACTION(MovePageUp);
QUENRIL_INPUT_ACTION(MovePageDown);
QUENRIL_INPUT_ACTION(IndentInline);
QUENRIL_INPUT_ACTION(OutdentInline);
QUENRIL_INPUT_ACTION(Indent);
QUENRIL_INPUT_ACTION(Outdent);
QUENRIL_INPUT_ACTION(MoveHome);
QUENRIL_INPUT_ACTION(MoveEnd);
QUENRIL_INPUT_ACTION(SelectToStartOfLine);
QUENRIL_INPUT_ACTION(SelectToEndOfLine);
QUENRIL_INPUT_ACTION(SelectToPreviousWordStart);
QUENRIL_INPUT_ACTION(SelectToNextWordEnd);
QUENRIL_INPUT_ACTION(SelectAll);
QUENRIL_INPUT_ACTION(Copy);
QUENRIL_INPUT_ACTION(Cut);
QUENRIL_INPUT_ACTION(Paste);
QUENRIL_INPUT_ACTION(MoveToPreviousWord);
QUENRIL_INPUT_ACTION(MoveToNextWord);
QUENRIL_INPUT_ACTION(Undo);
QUENRIL_INPUT_ACTION(Redo);
QUENRIL_INPUT_ACTION(ToggleCodeActions);
QUENRIL_INPUT_ACTION(Search);
QUENRIL_INPUT_ACTION(MoveToStart);
QUENRIL_INPUT_ACTION(MoveToEnd);
QUENRIL_INPUT_ACTION(SelectToStart);
QUENRIL_INPUT_ACTION(SelectToEnd);
QUENRIL_INPUT_ACTION(ShowCharacterPalette);
QUENRIL_INPUT_ACTION(GoToDefinition);
// Named, but no input handles them.
QUENRIL_INPUT_ACTION(MoveToStartOfLine);
QUENRIL_INPUT_ACTION(MoveToEndOfLine);
QUENRIL_INPUT_ACTION(Tab);

#undef QUENRIL_INPUT_ACTION

// `secondary` is false for "enter" and true for "secondary-enter"; equality compares it.
struct Enter : platform::ui::ActionBase<Enter> {
    static constexpr std::string_view kName = "input::Enter";
    bool secondary = false;
    Enter() = default;
    explicit Enter(bool secondary) : secondary(secondary) {}
    bool operator==(const Enter&) const = default;
    // Bindings make it from code; a JSON text never builds it.
    static tl::expected<Enter, std::string> from_json(platform::ui::ActionJson json);
};

}  // namespace quenril::input
