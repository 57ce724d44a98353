// Completions: the completion provider of a text input, the records it answers with, and the
// steps of the input that ask it (after a typed edit) and apply its answers. The proposals open
// the completion menu; an inline suggestion shows after the cursor until it is accepted with Tab
// or dropped. UI thread only; a provider's own work may run elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/executor.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/lsp/types.hpp"

namespace quenril::input {
class InputState;
}

namespace quenril::input::lsp {

struct TextEdit {
    Range range;
    std::string new_text;
};

struct InsertReplaceEdit {
    std::string new_text;
    Range insert;
    Range replace;
};

struct CompletionItem {
    std::string label;
    std::optional<std::string> detail;
    std::optional<std::variant<std::string, MarkupContent>> documentation;
    std::optional<bool> deprecated;
    std::optional<std::string> filter_text;
    std::optional<std::string> insert_text;
    std::optional<std::variant<TextEdit, InsertReplaceEdit>> text_edit;

    // The documentation's text (a markup kind is ignored), none without documentation.
    std::optional<std::string_view> documentation_text() const;
};

struct CompletionList {
    bool is_incomplete = false;
    std::vector<CompletionItem> items;
};

using CompletionResponse = std::variant<std::vector<CompletionItem>, CompletionList>;

// Always asked as a trigger character (kind 2) carrying the typed query.
struct CompletionContext {
    std::uint32_t trigger_kind = 2;
    std::optional<std::string> trigger_character;
};

struct InlineCompletionItem {
    std::string insert_text;
    std::optional<Range> range;
};

struct InlineCompletionList {
    std::vector<InlineCompletionItem> items;
};

using InlineCompletionResponse = std::variant<std::vector<InlineCompletionItem>, InlineCompletionList>;

// Asked automatically (kind 2), with no completion selected.
struct InlineCompletionContext {
    std::uint32_t trigger_kind = 2;
};

class CompletionProvider {
public:
    virtual ~CompletionProvider() = default;
    // `offset` is the cursor after the edit.
    virtual Answer<CompletionResponse> completions(const Rope& text, std::size_t offset, CompletionContext context,
                                                   platform::ui::Window& window, platform::ui::App& app) = 0;
    virtual Answer<InlineCompletionResponse> inline_completion(const Rope& text, std::size_t offset,
                                                               InlineCompletionContext context, platform::ui::Window& window,
                                                               platform::ui::App& app) = 0;
    // How long after an edit to ask for an inline completion.
    virtual platform::ui::Duration inline_completion_debounce() const = 0;
    // Whether `new_text`, just inserted at `offset` (in the text before the edit), opens completions.
    virtual bool is_completion_trigger(std::size_t offset, std::string_view new_text, platform::ui::App& app) = 0;
};

std::vector<CompletionItem> items_of(CompletionResponse response);
std::optional<InlineCompletionItem> first_item_of(InlineCompletionResponse response);

// The follow-ups of an edit in `input` that replaced `replaced` (byte offsets of the text before
// it) by `new_text`: a new inline request, then, when the provider sees a trigger, the query
// handed to the completion menu and the proposals asked for.
void request_completions(InputState& input, quenril::Range replaced, std::string_view new_text, platform::ui::Window& window,
                         platform::ui::Context<InputState>& cx);

}  // namespace quenril::input::lsp
