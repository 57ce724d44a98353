// The definition request, the link it shows, and opening a target.
#include "quenril/src/input/lsp/definitions.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

namespace pui = platform::ui;

bool lsp::opens_in_browser(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = uri.substr(0, colon);
    return scheme == "http" || scheme == "https";
}

// Only a link with targets is remembered, so clearing twice in a row keeps the previous link
// instead of overwriting it with an empty one.
void HoverDefinition::clear() {
    if (shown()) {
        previous_targets = std::move(current_targets);
        previous_range = current_range;
    }
    // The move above leaves this pointer null, and `shown()` dereferences it without a test, so a
    // fresh empty list must take its place.
    current_targets = std::make_shared<const std::vector<lsp::LocationLink>>();
    current_range = {};
}

// Clearing first saves the link being replaced as the previous one. `targets` must not be null.
void HoverDefinition::set(std::size_t start, std::size_t end, lsp::LocationLinks targets) {
    clear();
    current_range = {start, end};
    current_targets = std::move(targets);
}

namespace {

void apply_definition_result(InputState& input, std::vector<lsp::LocationLink> links, quenril::Range symbol,
                             pui::Context<InputState>& cx) {
    if (links.empty()) {
        input.hover_definition.clear();
    } else {
        const auto& first = links.front();
        // Worked out before `links` is moved below, since `first` refers into it. The first link's
        // origin range serves for the whole list.
        const quenril::Range range =
            first.origin_selection_range ? lsp::byte_range(input.text, *first.origin_selection_range) : symbol;
        input.hover_definition.set(range.start, range.end,
                                   std::make_shared<const std::vector<lsp::LocationLink>>(std::move(links)));
    }
    cx.notify();
}

}  // namespace

void InputState::request_definitions(std::size_t offset, Window& window, Cx& cx) {
    if (!lsp.definition_provider) return;
    const quenril::Range shown = hover_definition.current_range;
    // The end is exclusive: with a link over 4 to 9, offsets 4 to 8 ask nothing new and 9 does. An
    // empty range contains no offset, so a cleared link does not hold back a request.
    if (offset >= shown.start && offset < shown.end) return;
    auto request = lsp.definition_provider->definitions(text, offset, window, cx);
    const quenril::Range symbol = RopeExt::word_range_at(text, offset).value_or(quenril::Range{offset, offset});
    lsp.provider_task = cx.spawn_in(
        window,
        [request = std::move(request), symbol](pui::WeakEntity<InputState> self,
                                               pui::AsyncWindowContext acx) mutable -> pui::Task<void> {
            auto answer = co_await request;
            // An error leaves the shown link alone, while a successful but empty answer clears it.
            if (!answer) co_return;
            (void)acx.update([&](pui::Window&, pui::App& app) {
                (void)self.update(app,
                                  [&](InputState& s, Cx& scx) { apply_definition_result(s, std::move(*answer), symbol, scx); });
            });
        });
}

// The link most recently shown: the one under the pointer is moved there as soon as the pointer
// moves on without the control key.
void InputState::go_to_definition(Window&, Cx& cx) {
    const auto& previous = hover_definition.previous_targets;
    // The pointer is null until a first link has been cleared or replaced, so it is tested before
    // the list.
    if (!previous || previous->empty()) return;
    const std::size_t at = cursor();
    const quenril::Range range = hover_definition.previous_range;
    // Both ends count here, unlike in the request: for a link over 4 to 9, a cursor at 9, just
    // behind the word, still follows it.
    if (at < range.start || at > range.end) return;
    open_definition_target(previous->front(), cx);
}

void InputState::open_definition_target(const lsp::LocationLink& link, Cx& cx) {
    if (lsp::opens_in_browser(link.target_uri)) {
        (void)cx.app().open_url(link.target_uri);
        return;
    }
    const quenril::Range target = lsp::byte_range(text, link.target_selection_range);
    // The cursor goes to the start first so that the selection extends from there to the end.
    move_to(target.start, Direction::None, cx);
    select_to(target.end, cx);
}

}  // namespace quenril::input
