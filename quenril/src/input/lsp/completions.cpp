// The completion follow-ups of an edit: the inline suggestion after the provider's delay, and the
// proposals for the completion menu when the edit triggers them.
#include "quenril/src/input/lsp/completions.hpp"

#include "platform/text/unicode.hpp"
#include "quenril/src/input/popovers/completion_menu.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input::lsp {

namespace pui = platform::ui;

// The view points into this item's own string, so it must not outlive the item or a change to its
// documentation.
std::optional<std::string_view> CompletionItem::documentation_text() const {
    if (!documentation) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&*documentation)) return *text;
    return std::get<MarkupContent>(*documentation).value;
}

// The response is taken by value so that its items can be moved out of either form. The
// `is_incomplete` flag is lost here, so a partial list is handled like a full one.
std::vector<CompletionItem> items_of(CompletionResponse response) {
    if (auto* list = std::get_if<CompletionList>(&response)) return std::move(list->items);
    return std::move(std::get<std::vector<CompletionItem>>(response));
}

// An empty list gives no item, and the test must come before `front()`, which is undefined on an
// empty vector.
std::optional<InlineCompletionItem> first_item_of(InlineCompletionResponse response) {
    auto* items = std::get_if<std::vector<InlineCompletionItem>>(&response);
    if (!items) items = &std::get<InlineCompletionList>(response).items;
    if (items->empty()) return std::nullopt;
    return std::move(items->front());
}

namespace {

// Asks for an inline suggestion once the delay has passed, if the cursor is still at `at` and no
// popup is open, and shows the first one under the same conditions.
void start_inline_completion(InputState& input, std::shared_ptr<CompletionProvider> provider, pui::Window& window,
                             pui::Context<InputState>& cx) {
    // The cursor position stands for the state the request belongs to: a suggestion asked for at
    // 12 is dropped if the cursor is elsewhere when the delay ends or the answer arrives.
    const std::size_t at = input.cursor();
    const pui::Duration delay = provider->inline_completion_debounce();
    input.inline_completion_task = cx.spawn_in(
        window, [provider, at, delay](pui::WeakEntity<InputState> self, pui::AsyncWindowContext acx) -> pui::Task<void> {
            auto wait = acx.foreground_executor().timer(delay);
            co_await wait;
            // Filled inside the update, where window and input can be reached, but awaited outside
            // it. It stays empty when the callback does not run or its conditions fail, and the
            // task then ends without asking.
            std::optional<Answer<InlineCompletionResponse>> request;
            (void)acx.update([&](pui::Window& w, pui::App& app) {
                (void)self.update(app, [&](InputState& s, pui::Context<InputState>& scx) {
                    // The provider gets the text as it stands after the delay, not a copy from the
                    // time of the edit.
                    if (s.cursor() == at && !s.popup_open(scx))
                        request = provider->inline_completion(s.text, at, InlineCompletionContext{}, w, scx);
                });
            });
            if (!request) co_return;
            auto answer = co_await *request;
            if (!answer) co_return;
            auto item = first_item_of(std::move(*answer));
            if (!item) co_return;
            (void)acx.update([&](pui::Window&, pui::App& app) {
                (void)self.update(app, [&](InputState& s, pui::Context<InputState>& scx) {
                    // Checked a second time because the cursor may have moved or a popup opened
                    // while the provider was working.
                    if (s.cursor() != at || s.popup_open(scx)) return;
                    s.inline_completion = std::move(*item);
                    scx.notify();
                });
            });
        });
}

}  // namespace

void request_completions(InputState& input, quenril::Range replaced, std::string_view new_text, pui::Window& window,
                         pui::Context<InputState>& cx) {
    // This return comes before the resets below, so an edit made under either flag leaves a
    // standing suggestion and its task as they are.
    if (input.suppress_completion || input.applying_text_edit || !input.lsp.completion_provider) return;
    const auto provider = input.lsp.completion_provider;
    // The old suggestion belonged to the text before the edit, so it goes at once, together with
    // its pending task, and does not wait for the new answer.
    input.inline_completion.reset();
    input.inline_completion_task = {};
    cx.notify();
    start_inline_completion(input, provider, window, cx);

    if (!provider->is_completion_trigger(replaced.end, new_text, cx)) return;
    auto menu = input.ensure_completion_menu(window, cx);
    // A menu that already has a trigger start keeps it, so the query grows with further typing.
    // With a start of 5 and the cursor at 7, it covers bytes 5 to 7; without one it begins where
    // the replaced range ended.
    const std::size_t start = menu.read(cx).trigger_start.value_or(replaced.end);
    const std::size_t cursor = input.cursor();
    // A cursor before the start would make a reversed range. Nothing has been handed to the menu
    // yet at this point.
    if (cursor < start) return;
    const quenril::Range ends = RopeExt::utf16_range_for_bytes(input.text, start, cursor);
    const quenril::Range bytes = RopeExt::byte_range_for_utf16(input.text, ends.start, ends.end);
    std::string query(platform::text::trim(input.text.substr(bytes.start, bytes.end)));
    // The menu learns the query before the provider is asked, so it is up to date while the answer
    // is pending.
    menu.update(cx, [&](CompletionMenu& m, CompletionMenu::Cx&) { m.set_query(start, query); });
    auto request = provider->completions(input.text, cursor, CompletionContext{2, query}, window, cx);
    // The task holds the menu and the input weakly, so a slow provider does not keep either alive.
    input.menu_task =
        cx.spawn_in(window,
                    [request = std::move(request), menu = menu.downgrade(), cursor](
                        pui::WeakEntity<InputState> self, pui::AsyncWindowContext acx) mutable -> pui::Task<void> {
                        auto answer = co_await request;
                        std::vector<CompletionItem> items;
                        // An error leaves the list empty, which below closes the menu just as an
                        // answer without proposals does.
                        if (answer) items = items_of(std::move(*answer));
                        (void)acx.update([&](pui::Window& w, pui::App& app) {
                            auto input = self.upgrade();
            // Proposals for an input that has lost the focus are dropped.
                            const bool focused = input && input->read(app).is_focused(w);
                            (void)menu.update(app, [&](CompletionMenu& m, CompletionMenu::Cx& mcx) {
                                // Closing does not depend on the focus. Proposals that arrive
                                // without it neither show nor close the menu, which stays as it
                                // was.
                                if (items.empty()) m.close(mcx);
                                else if (focused) m.show_items(std::move(items), cursor, w, mcx);
                            });
                            if (input) input->update(app, [](InputState&, pui::Context<InputState>& scx) { scx.notify(); });
                        });
                    });
}

}  // namespace quenril::input::lsp
