// Language-service doubles for the text input's extension point: a completion provider over a
// word list, two kinds of code-action providers, hover, definitions and "#rrggbb" colours. No
// view of the program installs a provider; the tests and the editor's sample renders use these.
// Each records what it was asked; answers come after a delay on the executor's clock (the
// virtual clock in tests). UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quenril/src/input/lsp/code_actions.hpp"
#include "quenril/src/input/lsp/completions.hpp"
#include "quenril/src/input/lsp/definitions.hpp"
#include "quenril/src/input/lsp/document_colors.hpp"
#include "quenril/src/input/lsp/hover.hpp"

namespace editor_providers {

namespace lsp = quenril::input::lsp;
using Duration = platform::ui::Duration;

// Offers the items whose label starts with the typed word (a leading "." dropped). "." and
// word characters trigger it.
class WordCompletionProvider final : public lsp::CompletionProvider {
public:
    lsp::Answer<lsp::CompletionResponse> completions(const quenril::Rope& text, std::size_t offset,
                                                     lsp::CompletionContext context, platform::ui::Window& window,
                                                     platform::ui::App& app) override;
    lsp::Answer<lsp::InlineCompletionResponse> inline_completion(const quenril::Rope& text, std::size_t offset,
                                                                 lsp::InlineCompletionContext context,
                                                                 platform::ui::Window& window, platform::ui::App& app) override;
    Duration inline_completion_debounce() const override { return debounce; }
    bool is_completion_trigger(std::size_t offset, std::string_view new_text, platform::ui::App& app) override;

    std::vector<lsp::CompletionItem> items;
    Duration delay = std::chrono::milliseconds(20);
    bool fail = false;
    std::optional<std::string> suggestion;  // the inline suggestion, when there is one
    Duration debounce = std::chrono::milliseconds(200);
    std::vector<std::string> queries;  // the query of every completion request
    int inline_requests = 0;
};

// Offers one action per title on any range; `fail` answers an error instead.
class ListedCodeActions final : public lsp::CodeActionProvider {
public:
    ListedCodeActions(std::string id, std::vector<std::string> titles, bool fail = false)
        : id_(std::move(id)), titles_(std::move(titles)), fail_(fail) {}
    std::string id() const override { return id_; }
    lsp::Answer<std::vector<lsp::CodeAction>> code_actions(platform::ui::Entity<quenril::input::InputState> input,
                                                           quenril::Range range, platform::ui::Window& window,
                                                           platform::ui::App& app) override;
    lsp::Answer<void> perform_code_action(platform::ui::Entity<quenril::input::InputState> input, lsp::CodeAction action,
                                          bool push_to_history, platform::ui::Window& window, platform::ui::App& app) override;

    std::vector<quenril::Range> asked;
    std::vector<std::string> performed;

private:
    std::string id_;
    std::vector<std::string> titles_;
    bool fail_;
};

// Says "**word**" (or `text` when set) about the word under the pointer, nothing between words;
// over `range` when set.
class WordHover final : public lsp::HoverProvider {
public:
    lsp::Answer<std::optional<lsp::Hover>> hover(const quenril::Rope& text, std::size_t offset, platform::ui::Window& window,
                                                 platform::ui::App& app) override;
    std::optional<lsp::Range> range;
    std::optional<std::string> text;
    std::vector<std::size_t> asked;
};

// Answers `links` wherever it is asked.
class FixedDefinitions final : public lsp::DefinitionProvider {
public:
    lsp::Answer<std::vector<lsp::LocationLink>> definitions(const quenril::Rope& text, std::size_t offset,
                                                            platform::ui::Window& window, platform::ui::App& app) override;
    std::vector<lsp::LocationLink> links;
    std::vector<std::size_t> asked;
};

// Every "#rrggbb" of the text, or `fixed` when set.
class HexColors final : public lsp::DocumentColorProvider {
public:
    lsp::Answer<std::vector<lsp::ColorInformation>> document_colors(const quenril::Rope& text, platform::ui::Window& window,
                                                                    platform::ui::App& app) override;
    std::optional<std::vector<lsp::ColorInformation>> fixed;
    int asked = 0;
};

// A location link into the input's own text, or to a web address.
lsp::LocationLink link_to(std::string uri, lsp::Range target, std::optional<lsp::Range> origin = std::nullopt);

}  // namespace editor_providers
