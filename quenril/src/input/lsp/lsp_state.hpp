// LspState: the language-service providers of one text input (all optional; no view of the
// program installs any), the document colours in force, and the one task slot shared by the
// hover, definition and colour requests, so a request of one kind cancels a pending one of the
// others. Owned by its input state; UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/task.hpp"
#include "quenril/src/input/lsp/code_actions.hpp"
#include "quenril/src/input/lsp/completions.hpp"
#include "quenril/src/input/lsp/definitions.hpp"
#include "quenril/src/input/lsp/document_colors.hpp"
#include "quenril/src/input/lsp/hover.hpp"

namespace quenril::input::lsp {

struct LspState {
    std::shared_ptr<CompletionProvider> completion_provider;
    std::vector<std::shared_ptr<CodeActionProvider>> code_action_providers;
    std::shared_ptr<HoverProvider> hover_provider;
    std::shared_ptr<DefinitionProvider> definition_provider;
    std::shared_ptr<DocumentColorProvider> document_color_provider;
    std::vector<DocumentColor> document_colors;
    platform::ui::Task<void> provider_task;

    // Cancels the pending request and forgets the colours; repaints nothing.
    void reset_tasks() {
        provider_task = {};
        document_colors.clear();
    }
};

}  // namespace quenril::input::lsp
