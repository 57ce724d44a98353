// The settings text field: an `Input` over a text input that the window keeps under
// "string-state-{page}-{group}-{item}". Every change of the text (a key, a deletion, a paste, an
// undo) hands the whole text to the setter, untrimmed; a masked field shows bullets and never
// copies. While the field is not focused, a value changed elsewhere (a reset) replaces the text
// without calling the setter. UI thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/subscription.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/setting/fields/field.hpp"

namespace quenril::setting::fields::string {

struct State {
    std::optional<platform::ui::Entity<input::InputState>> input;
    // The text last handed to the setter or taken from the getter.
    std::string value;
    platform::ui::Subscription subscription;
};

}  // namespace quenril::setting::fields::string

namespace quenril {

// For `std::string` and `SharedText` fields.
template <typename T>
struct StringField {
    platform::ui::AnyElement render(const AnySettingField& field, const SettingRenderOptions& render_options,
                                    platform::ui::Window& window, platform::ui::App& app) const;
};

}  // namespace quenril
