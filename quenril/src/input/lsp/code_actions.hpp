// Code actions: the providers a text input asks for the actions that apply to its selection,
// the action record (handed back whole to the provider that offered it), and the request task
// that gathers every provider's answer, in provider order, for the code-action menu.
// UI thread only; a provider's own work may run elsewhere.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/lsp/types.hpp"

namespace quenril::input {
class InputState;
class CodeActionMenu;
}// namespace quenril::input

namespace quenril::input::lsp {

struct CodeAction {
    std::string title;
    std::optional<std::string> kind;
    std::optional<bool> is_preferred;
    // Why the action cannot run now, when it cannot.
    std::optional<std::string> disabled_reason;
    // The provider's own data, carried back to it untouched.
    std::optional<std::string> data;
};

class CodeActionProvider {
public:
    virtual ~CodeActionProvider() = default;
    // Routes a chosen action back to the provider that offered it.
    virtual std::string id() const = 0;
    // `range`: the selection in byte offsets, start not after end.
    virtual Answer<std::vector<CodeAction>> code_actions(platform::ui::Entity<InputState> input, quenril::Range range,
                                                         platform::ui::Window& window, platform::ui::App& app) = 0;
    virtual Answer<void> perform_code_action(platform::ui::Entity<InputState> input, CodeAction action, bool push_to_history,
                                             platform::ui::Window& window, platform::ui::App& app) = 0;
};

}  // namespace quenril::input::lsp

namespace quenril::input {

// An action with the id of the provider that returned it.
struct CodeActionItem {
    std::string provider_id;
    lsp::CodeAction action;
};

// Asks every provider, in list order, for actions on `range` and hands the combined answer to
// `menu`; a provider's error only drops that provider's actions.
platform::ui::Task<void> request_code_actions(std::vector<std::shared_ptr<lsp::CodeActionProvider>> providers,
                                              platform::ui::Entity<InputState> input,
                                              platform::ui::WeakEntity<CodeActionMenu> menu, quenril::Range range,
                                              platform::ui::Window& window, platform::ui::App& app);

}  // namespace quenril::input
