// The hover request of a pointer move and how its answer becomes the input's hover popover.
#include "quenril/src/input/lsp/hover.hpp"

#include "platform/ui/window.hpp"
#include "quenril/src/input/popovers/hover_popover.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

namespace pui = platform::ui;

namespace {

constexpr auto kFirstHoverDelay = std::chrono::milliseconds(150);

std::string_view value_of(const lsp::MarkedString& s) {
    if (const auto* plain = std::get_if<std::string>(&s)) return *plain;
    return std::get<lsp::LanguageString>(s).value;
}

// No hover removes the popover; a hover gets its own range, else the word that was asked about.
void apply_hover_result(InputState& input, std::optional<lsp::Hover> hover, quenril::Range symbol, pui::Context<InputState>& cx) {
    if (!hover) {
        input.hover_popover.reset();
    } else {
        const quenril::Range range = hover->range ? lsp::byte_range(input.text, *hover->range) : symbol;
        input.hover_popover = HoverPopover::create(cx.weak_entity(), range.start, range.end, std::move(*hover), cx);
    }
    // Shown now, not at some later repaint: an idle window would otherwise never show it.
    cx.notify();
}

}  // namespace

std::string lsp::Hover::text() const {
    if (const auto* markup = std::get_if<MarkupContent>(&contents)) return markup->value;
    if (const auto* one = std::get_if<MarkedString>(&contents)) return std::string(value_of(*one));
    std::string joined;
    for (const auto& s : std::get<std::vector<MarkedString>>(contents)) {
        if (!joined.empty()) joined += "\n\n";
        joined += value_of(s);
    }
    return joined;
}

void InputState::request_hover(std::size_t offset, bool held, Window& window, Cx& cx) {
    const quenril::Range symbol = RopeExt::word_range_at(text, offset).value_or(quenril::Range{offset, offset});
    auto request = lsp.hover_provider->hover(text, offset, window, cx);
    lsp.provider_task = cx.spawn_in(
        window,
        [request = std::move(request), symbol, held](pui::WeakEntity<InputState> self,
                                                     pui::AsyncWindowContext acx) mutable -> pui::Task<void> {
            if (!held) {
                auto wait = acx.foreground_executor().timer(kFirstHoverDelay);
                co_await wait;
            }
            auto answer = co_await request;
            if (!answer) co_return;
            (void)acx.update([&](pui::Window&, pui::App& app) {
                (void)self.update(app, [&](InputState& s, Cx& scx) { apply_hover_result(s, std::move(*answer), symbol, scx); });
            });
        });
}

}  // namespace quenril::input
