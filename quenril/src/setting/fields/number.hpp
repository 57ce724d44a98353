// The settings number field: a `NumberInput` over a text input that the window keeps under
// "number-state-{page}-{group}-{item}". Typing commits: a text that reads as a number is clamped
// into [min, max], handed to the setter and kept as the field's value, and a clamped text is
// rewritten: at once above the maximum or after a step, on leaving the field below the minimum
// (while typing, "4" is often the start of "45"). The minus and plus buttons and the arrow keys
// add the step to the text, which then commits the same way. A text that does not read (letters,
// spaces, empty, NaN) changes nothing. While the field is not focused, a value changed elsewhere
// (a reset) replaces the text without calling the setter. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/element.hpp"
#include "platform/ui/entity.hpp"
#include "platform/ui/subscription.hpp"
#include "quenril/src/input/state.hpp"
#include "quenril/src/setting/fields/field.hpp"

namespace quenril::setting::fields::number {

// The shortest decimal text that reads back as `value`, never with an exponent, without a fraction
// for whole numbers ("5", "0.5", "-0"); "NaN", "inf" and "-inf" for the non-finite values.
std::string format_number(double value);
// The whole text as one decimal number (optional sign, digits with an optional point, optional
// exponent) or, in any case, inf or infinity after an optional sign. NaN never reads: a field
// given NaN would store a value that no bound holds.
std::optional<double> parse_number(std::string_view text);

struct State {
    std::optional<platform::ui::Entity<input::InputState>> input;
    // The last value committed through the setter, or taken from the getter.
    double value = 0.0;
    // The next change is a step's: a clamped step is rewritten at once.
    bool step_pending = false;
    platform::ui::Subscription step_subscription;
    platform::ui::Subscription change_subscription;

    void on_step(input::NumberInputEvent step, double amount, platform::ui::Window& window, platform::ui::Context<State>& cx);
    void on_input_change(const SettingField<double>::Setter& set_value, const NumberFieldOptions& options,
                         platform::ui::Window& window, platform::ui::Context<State>& cx);
    // Replaces the text with the committed value's (its change event then ends at once).
    void show_committed(platform::ui::Window& window, platform::ui::Context<State>& cx);
};

}  // namespace quenril::setting::fields::number

namespace quenril {

struct NumberField {
    NumberFieldOptions options;
    platform::ui::AnyElement render(const AnySettingField& field, const SettingRenderOptions& render_options,
                                    platform::ui::Window& window, platform::ui::App& app) const;
};

}  // namespace quenril
