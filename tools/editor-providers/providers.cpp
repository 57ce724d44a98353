/*
 * Answers editor language requests with canned or simply computed data. Each provider method
 * records the request in a public member, builds its whole result at once, and hands it to
 * answer_after, the coroutine that delivers it. Only completions passes a delay that can be above
 * zero; the other methods pass zero and so never start a timer. Failures travel the same path, as
 * the error side of the expected value. Tests set the public fields beforehand and read the
 * records afterwards.
 */
#include "tools/editor-providers/providers.hpp"

#include <cctype>

#include "platform/text/unicode.hpp"
#include "platform/ui/color.hpp"

namespace editor_providers {

namespace pui = platform::ui;
using quenril::RopeExt;

namespace {

// Parameters are taken by value because a coroutine keeps them in its own frame; references to the
// caller's temporaries would dangle once it suspends on the timer.
template <typename T>
lsp::Answer<T> answer_after(pui::ForegroundExecutor executor, Duration delay, tl::expected<T, std::string> result) {
    if (delay > Duration::zero()) {
        auto wait = executor.timer(delay);
        co_await wait;
    }
    co_return result;
}

// Empty text is not a word, so an edit that inserts nothing does not trigger completion. The cast
// keeps bytes above 127 from reaching isalnum as negative values, which is undefined.
bool is_word_text(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

}  // namespace

lsp::Answer<lsp::CompletionResponse> WordCompletionProvider::completions(const quenril::Rope&, std::size_t,
                                                                         lsp::CompletionContext context, pui::Window&,
                                                                         pui::App& app) {
    std::string query = context.trigger_character.value_or("");
    // Recorded before the failure check and before the dot is dropped, so a failed request is
    // logged too and ".ma" is logged with its dot.
    queries.push_back(query);
    if (fail)
        return answer_after<lsp::CompletionResponse>(app.foreground_executor(), delay,
                                                     tl::unexpected(std::string("no completions")));
    // ".ma" is matched as "ma". A lone "." becomes empty, and since every label starts with the
    // empty string, all items are offered.
    if (!query.empty() && query.front() == '.') query.erase(0, 1);
    std::vector<lsp::CompletionItem> offered;
    for (const auto& item : items)
        if (item.label.starts_with(query)) offered.push_back(item);
    return answer_after<lsp::CompletionResponse>(app.foreground_executor(), delay, lsp::CompletionResponse{std::move(offered)});
}

// Neither `fail` nor `delay` applies here; without a suggestion the answer is a successful empty
// list.
lsp::Answer<lsp::InlineCompletionResponse> WordCompletionProvider::inline_completion(const quenril::Rope&, std::size_t,
                                                                                     lsp::InlineCompletionContext, pui::Window&,
                                                                                     pui::App& app) {
    ++inline_requests;
    std::vector<lsp::InlineCompletionItem> offered;
    if (suggestion) offered.push_back({*suggestion, std::nullopt});
    return answer_after<lsp::InlineCompletionResponse>(app.foreground_executor(), Duration::zero(),
                                                       lsp::InlineCompletionResponse{std::move(offered)});
}

// The whole insertion must qualify: "foo" and "." trigger, while ".foo" and "a b" do not.
bool WordCompletionProvider::is_completion_trigger(std::size_t, std::string_view new_text, pui::App&) {
    return new_text == "." || is_word_text(new_text);
}

lsp::Answer<std::vector<lsp::CodeAction>> ListedCodeActions::code_actions(pui::Entity<quenril::input::InputState>,
                                                                          quenril::Range range, pui::Window&, pui::App& app) {
    // The range is logged even when the answer will be an error, and it does not affect which
    // actions are listed.
    asked.push_back(range);
    if (fail_)
        return answer_after<std::vector<lsp::CodeAction>>(app.foreground_executor(), Duration::zero(),
                                                          tl::unexpected(std::string("failed")));
    std::vector<lsp::CodeAction> actions;
    for (const auto& title : titles_) actions.push_back(lsp::CodeAction{.title = title});
    return answer_after<std::vector<lsp::CodeAction>>(app.foreground_executor(), Duration::zero(), std::move(actions));
}

// Succeeds whatever `fail_` says, and leaves the input untouched: the title in `performed` is the
// only trace.
lsp::Answer<void> ListedCodeActions::perform_code_action(pui::Entity<quenril::input::InputState>, lsp::CodeAction action, bool,
                                                         pui::Window&, pui::App& app) {
    performed.push_back(action.title);
    return answer_after<void>(app.foreground_executor(), Duration::zero(), {});
}

lsp::Answer<std::optional<lsp::Hover>> WordHover::hover(const quenril::Rope& text, std::size_t offset, pui::Window&,
                                                        pui::App& app) {
    asked.push_back(offset);
    std::optional<lsp::Hover> said;
    // Between words `said` stays empty, which is delivered as a successful answer without a hover.
    // The parameter hides the member of the same name, hence `this->text`.
    if (auto word = RopeExt::word_range_at(text, offset))
        said = lsp::Hover{lsp::MarkupContent{"markdown", this->text.value_or("**" + text.substr(word->start, word->end) + "**")},
                          range};
    return answer_after<std::optional<lsp::Hover>>(app.foreground_executor(), Duration::zero(), std::move(said));
}

lsp::Answer<std::vector<lsp::LocationLink>> FixedDefinitions::definitions(const quenril::Rope&, std::size_t offset, pui::Window&,
                                                                          pui::App& app) {
    asked.push_back(offset);
    // `links` is copied into the answer, so the same list serves the next request.
    return answer_after<std::vector<lsp::LocationLink>>(app.foreground_executor(), Duration::zero(), links);
}

lsp::Answer<std::vector<lsp::ColorInformation>> HexColors::document_colors(const quenril::Rope& text, pui::Window&,
                                                                           pui::App& app) {
    ++asked;
    if (fixed) return answer_after<std::vector<lsp::ColorInformation>>(app.foreground_executor(), Duration::zero(), *fixed);
    std::vector<lsp::ColorInformation> found;
    const std::string whole = text.to_string();
    for (std::size_t at = whole.find('#'); at != std::string::npos; at = whole.find('#', at + 1)) {
        // Seven characters are "#" and six digits. Any later "#" would have even less text after
        // it, so the search can end here.
        if (at + 7 > whole.size()) break;
        auto rgba = pui::Rgba::parse_hex(std::string_view(whole).substr(at, 7));
        // The search resumes one character on, so a "#" that starts no colour cannot hide one that
        // follows closely.
        if (!rgba) continue;
        const lsp::Range range{RopeExt::offset_to_position(text, at), RopeExt::offset_to_position(text, at + 7)};
        found.push_back({range, rgba->r, rgba->g, rgba->b, rgba->a});
    }
    return answer_after<std::vector<lsp::ColorInformation>>(app.foreground_executor(), Duration::zero(), std::move(found));
}

// The one target range fills both target fields of the link, the full range and the part to
// select.
lsp::LocationLink link_to(std::string uri, lsp::Range target, std::optional<lsp::Range> origin) {
    return lsp::LocationLink{origin, std::move(uri), target, target};
}

}  // namespace editor_providers
