// SearchPanel: find and replace in a code-editor input, shown by the editor's element above its
// text once Ctrl+F has opened it. A query field with a case toggle, previous and next, a "2/5"
// counter and close; in replace mode a second row replaces the current match or all of them,
// each as one step of the editor's undo history. The matcher follows every edit of the editor,
// shown or hidden, and the editor paints the matches in view, the current one apart.
//
// An entity kept by its editor's state for the editor's whole life; UI thread only. Replacements
// run as a task step in the window after the click, with what the click captured.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/search.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

class SearchPanel {
public:
    using Cx = platform::ui::Context<SearchPanel>;
    using Window = platform::ui::Window;

    // The panel of `editor` with its two fields, listening to the query's edits in `window`.
    static platform::ui::Entity<SearchPanel> create(platform::ui::WeakEntity<InputState> editor, Window& window,
                                                    platform::ui::App& app);

    // Opening: shows the panel over `text`; a non-empty `selected` text becomes the query. The
    // query field takes the focus with its whole text selected.
    void show(platform::ui::WeakEntity<InputState> editor, std::string_view selected, const Rope& text, Window& window, Cx& cx);
    void rebuild_matcher(Window& window, Cx& cx);
    // The editor's text after an edit.
    void refresh_search_text(const Rope& text, Cx& cx);

    void next_match(Window& window, Cx& cx);
    void previous_match(Window& window, Cx& cx);
    void close(Window& window, Cx& cx);
    void focus_editor(Window& window, Cx& cx);
    void toggle_case_insensitive(Window& window, Cx& cx);
    void toggle_replace_mode(Window& window, Cx& cx);
    void replace_one(Window& window, Cx& cx);
    void replace_all(Window& window, Cx& cx);

    // "2/5", or "0/0" without matches.
    std::string counter_text() const;

    platform::ui::AnyElement render(Window& window, Cx& cx);

    search::SearchMatcher matcher;
    std::vector<platform::ui::Subscription> subscriptions;
    platform::ui::WeakEntity<InputState> editor;
    platform::ui::Entity<InputState> query_input;
    platform::ui::Entity<InputState> replace_input;
    platform::ui::Pixels query_area_width{};
    bool case_insensitive = true;
    bool replace_mode = false;
    bool visible = true;

private:
    SearchPanel(platform::ui::WeakEntity<InputState> editor, platform::ui::Entity<InputState> query,
                platform::ui::Entity<InputState> replacement)
        : editor(std::move(editor)), query_input(std::move(query)), replace_input(std::move(replacement)) {}
    void on_query_changed(const InputEvent& event, Window& window, Cx& cx);
    platform::ui::AnyElement query_row(Window& window, Cx& cx);
    platform::ui::AnyElement replace_row(Cx& cx);
};

// The window steps of the two replacements: every listed match of the editor's text replaced in
// one edit (then the start scrolled into view), or one match after scrolling to `scroll_to`.
// Both are silent edits: they ask no completion.
void search_replace_all_update(InputState& editor, const std::vector<Range>& matches, std::string_view replacement,
                               platform::ui::Window& window, InputState::Cx& cx);
void search_replace_one_update(InputState& editor, Range match, std::string_view replacement, std::size_t scroll_to,
                               platform::ui::Window& window, InputState::Cx& cx);

}  // namespace quenril::input
