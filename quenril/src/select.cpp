/*
 * Binds the keys of context "Select" to actions, which the select element's listeners turn into
 * opening and closing the dropdown.
 */
#include "quenril/src/select.hpp"

#include "quenril/src/actions.hpp"

namespace quenril {

void Select::bind_keys(platform::ui::App& app) {
    BindingSet("Select")
        .bind("up", ui::SelectUp{})
        .bind("down", ui::SelectDown{})
        .bind("enter", ui::Confirm(false))
        .bind("secondary-enter", ui::Confirm(true))
        .bind("escape", ui::Cancel{})
        .add_to(app);
}

}  // namespace quenril
