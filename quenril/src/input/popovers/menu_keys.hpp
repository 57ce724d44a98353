// The keys an open completion or code-action menu takes, for a list whose delegate keeps its
// shared `items` and `selected_ix`: Enter applies the selected item (secondary Enter is never
// taken; Enter with nothing selected is swallowed), Escape closes, up and down move the
// selection round the list. A taken key goes no further: Escape closing the menu must not also
// close the dialog around the editor. UI thread only.
#pragma once

#include <variant>

#include "quenril/src/input/popovers/menu_action.hpp"
#include "quenril/src/list/list.hpp"

namespace quenril::input {

template <typename D, typename Confirm, typename Close>
bool answer_menu_key(const MenuAction& action, const platform::ui::Entity<list::ListState<D>>& list, platform::ui::Window& window,
                     platform::ui::App& app, Confirm confirm, Close close) {
    if (const auto* enter = std::get_if<Enter>(&action)) {
        if (enter->secondary) return false;
        const auto& delegate = list.read(app).delegate;
        if (delegate.selected_ix < delegate.items.size()) {
            const auto item = delegate.items[delegate.selected_ix];
            confirm(*item);
        }
        return true;
    }
    if (std::holds_alternative<Escape>(action)) {
        close();
        return true;
    }
    const bool up = std::holds_alternative<MoveUp>(action);
    list.update(app, [&](list::ListState<D>& l, platform::ui::Context<list::ListState<D>>& lcx) {
        if (up) l.select_prev(window, lcx);
        else l.select_next(window, lcx);
    });
    return true;
}

}  // namespace quenril::input
