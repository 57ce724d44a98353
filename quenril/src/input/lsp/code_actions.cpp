// The code-action request (every provider in order, answers combined for the menu) and running
// a chosen action on the provider that offered it.
#include "quenril/src/input/lsp/code_actions.hpp"

#include "quenril/src/input/popovers/code_action_menu.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

namespace pui = platform::ui;

namespace {

using Requests = std::vector<std::pair<std::string, lsp::Answer<std::vector<lsp::CodeAction>>>>;

// Asks all providers before any answer is awaited, so one provider's answer does not delay asking
// the next. Each task is paired with its provider's id, which `perform_code_action` later needs to
// find the provider again.
Requests request_code_actions_from_providers(const std::vector<std::shared_ptr<lsp::CodeActionProvider>>& providers,
                                             const pui::Entity<InputState>& input, quenril::Range range, pui::Window& window,
                                             pui::App& app) {
    Requests requests;
    for (const auto& provider : providers) {
        auto task = provider->code_actions(input, range, window, app);
        requests.emplace_back(provider->id(), std::move(task));
    }
    return requests;
}

}  // namespace

// Opens the menu at once, still without items, and lets the task fill or close it when the answers
// are in.
void InputState::show_code_actions(Window& window, Cx& cx) {
    auto providers = lsp.code_action_providers;
    // A code-action menu that is already active is reused; otherwise whatever popup is open is
    // closed before the new one takes its place.
    if (active_menu != ActiveMenu::CodeAction || !code_action_menu) {
        close_popup_menu();
        code_action_menu = CodeActionMenu::create(cx.weak_entity(), window, cx);
        active_menu = ActiveMenu::CodeAction;
    }
    // Copied now, so the request is about the selection at the time of the call even if the cursor
    // moves before the task runs.
    const quenril::Range range = selected_range;
    // The providers are asked in the first step of the task, once this update has ended: they
    // are handed the input and may read it.
    menu_task = cx.spawn_in(window,
                            [providers = std::move(providers), menu = code_action_menu->downgrade(), range](
                                pui::WeakEntity<InputState> self, pui::AsyncWindowContext acx) -> pui::Task<void> {
                                // Stays empty if the input is gone by the first step; the loop
                                // then adds nothing and the menu is closed.
                                Requests requests;
                                (void)acx.update([&](pui::Window& w, pui::App& app) {
                                    if (auto input = self.upgrade())
                                        requests = request_code_actions_from_providers(providers, *input, range, w, app);
                                });
                                std::vector<CodeActionItem> items;
                                // Awaited in provider order, so the items keep that order
                                // whichever provider answers first, and the menu waits for the
                                // slowest.
                                for (auto& request : requests) {
                                    auto answer = co_await request.second;
                                    // A provider without an answer is skipped: results of two
                                    // actions, a failure and one action still give three items.
                                    if (!answer) continue;
                                    for (auto& action : *answer)
                                        items.push_back(CodeActionItem{request.first, std::move(action)});
                                }
                                (void)acx.update([&](pui::Window& w, pui::App& app) {
                                    // Upgraded again, because the input may have been released
                                    // while the answers were awaited.
                                    auto input = self.upgrade();
                                    const bool focused = input && input->read(app).is_focused(w);
                                    (void)menu.update(app, [&](CodeActionMenu& m, CodeActionMenu::Cx& mcx) {
                                        // Items are shown only if the input still has focus, so
                                        // late answers do not bring up a menu after the user has
                                        // moved on.
                                        if (items.empty()) m.close(mcx);
                                        else if (focused) m.show_items(std::move(items), w, mcx);
                                    });
                                    if (input) input->update(app, [](InputState&, Cx& scx) { scx.notify(); });
                                });
                            });
}

void InputState::perform_code_action(const CodeActionItem& item, Window& window, Cx& cx) {
    // Works on a copy, so the loop stays valid even if the input's provider list changes during
    // the call.
    const auto providers = lsp.code_action_providers;
    auto self = cx.weak_entity().upgrade();
    if (!self) return;
    for (const auto& provider : providers) {
        // An item whose provider is no longer registered matches nothing, and the call ends
        // without effect.
        if (provider->id() != item.provider_id) continue;
        auto task = provider->perform_code_action(*self, item.action, true, window, cx);
        // The outcome, success or error, is not shown.
        cx.spawn([task = std::move(task)](pui::WeakEntity<InputState>, pui::AsyncApp) mutable -> pui::Task<void> {
              // Awaiting here keeps the moved-in task alive until it finishes; as a local it would
              // be destroyed on return.
              auto done = co_await task;
              (void)done;
          }).detach();
        // Stops at the first match, so with duplicate ids only the earliest provider runs the
        // action.
        return;
    }
}

}  // namespace quenril::input
