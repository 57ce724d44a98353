/*
 * Keeps an editable text and a stored double in step. Typing raises a change event that leads to
 * on_input_change, which parses, clamps and calls the setter; a step only rewrites the text and
 * then takes the same path. The state's value is the last number committed or taken over from the
 * getter, and comparing it with the text stops a rewrite from being stored again. Render builds
 * the input and its subscriptions once per state and later brings in values changed elsewhere.
 */
#include "quenril/src/setting/fields/number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/ui/window.hpp"
#include "quenril/src/input/number_input.hpp"

namespace quenril::setting::fields::number {

namespace pui = platform::ui;

std::string format_number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Fixed notation of the largest double is 309 digits.
    char buffer[400];
    // Without a precision this gives the shortest digits that read back as the same double, so 0.1
    // stays "0.1". Tiny values can run longer than the largest: 5e-324 takes 326 characters, which
    // still fits.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::optional<double> parse_number(std::string_view text) {
    std::string_view body = text;
    // from_chars takes a minus but not a plus; after a plus a second sign is not a number.
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
        if (!body.empty() && (body.front() == '-' || body.front() == '+')) return std::nullopt;
    }
    if (body.empty()) return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // Trailing characters make the whole text invalid: "12px" stops after "12" and gives nothing.
    if (result.ptr != body.data() + body.size()) return std::nullopt;
    // from_chars leaves the value untouched when out of range, so strtod supplies it: "1e400"
    // becomes infinity, which on_input_change then clamps to the maximum.
    if (result.ec == std::errc::result_out_of_range) value = std::strtod(std::string(body).c_str(), nullptr);  // ±inf or 0
    else if (result.ec != std::errc()) return std::nullopt;
    // std::clamp passes a NaN through, so a typed "nan" has to be stopped here.
    if (std::isnan(value)) return std::nullopt;
    return value;
}

void State::on_step(input::NumberInputEvent step, double amount, pui::Window& window, pui::Context<State>& cx) {
    const auto parsed = parse_number(input->read(cx.app()).value());
    if (!parsed) return;
    // Not clamped here: the change this text causes commits it through `on_input_change`.
    const double next = step == input::NumberInputEvent::Increment ? *parsed + amount : *parsed - amount;
    // Set before the text changes, so the change handler can tell a step from typing.
    step_pending = true;
    input->update(cx.app(),
                  [&](input::InputState& in, input::InputState::Cx& icx) { in.set_value(format_number(next), window, icx); });
}

void State::on_input_change(const SettingField<double>::Setter& set_value, const NumberFieldOptions& options, pui::Window& window,
                            pui::Context<State>& cx) {
    // Cleared before the early returns, so a step's mark cannot reach a later typed change.
    const bool stepped = std::exchange(step_pending, false);
    const std::string text = input->read(cx.app()).value();
    // Also what ends the change event of a rewrite below.
    if (text == format_number(value)) return;
    const auto parsed = parse_number(text);
    // Unfinished text such as "-" commits nothing and leaves the last value in force.
    if (!parsed) return;
    // Needs min <= max, as std::clamp is undefined otherwise.
    const double clamped = std::clamp(*parsed, options.min, options.max);
    set_value(clamped, cx.app());
    value = clamped;
    // Below the minimum while typing, the text is left for the next key (see `show_committed`).
    const bool rewrite = clamped != *parsed && (*parsed > options.max || stepped || !input->read(cx.app()).is_focused(window));
    // With limits 10 and 100, typing "2" on the way to "25" stores 10 but leaves "2"; typing "250"
    // stores 100 and shows "100".
    if (rewrite) show_committed(window, cx);
}

void State::show_committed(pui::Window& window, pui::Context<State>& cx) {
    input->update(cx.app(),
                  [&](input::InputState& in, input::InputState::Cx& icx) { in.set_value(format_number(value), window, icx); });
}

}  // namespace quenril::setting::fields::number

namespace quenril {

namespace pui = platform::ui;
namespace number = setting::fields::number;

pui::AnyElement NumberField::render(const AnySettingField& any, const SettingRenderOptions& render_options, pui::Window& window,
                                    pui::App& app) const {
    const auto& field = downcast_setting_field<double>(any);
    const double current = (*field.value)(app);
    auto state = window.use_keyed_entity<number::State>(pui::ElementId(setting_field_key("number-state", render_options)), app,
                                                        [](pui::Context<number::State>&) { return number::State{}; });
    if (!state.read(app).input) {
        state.update(app, [&](number::State& s, pui::Context<number::State>& cx) {
            s.value = current;
            s.input = cx.new_entity<input::InputState>([&](input::InputState::Cx& icx) {
                return input::InputState(window, icx).default_value(number::format_number(current));
            });
            // Both subscriptions are made once, on the state's first render, and own copies of the
            // step, limits and setter, because this NumberField is a temporary and the events come
            // later.
            s.step_subscription = cx.subscribe_in<input::NumberInputEvent>(
                window, *s.input,
                [amount = options.step](number::State& s, const pui::Entity<input::InputState>&, const input::NumberInputEvent& e,
                                        pui::Window& w, pui::Context<number::State>& cx) { s.on_step(e, amount, w, cx); });
            s.change_subscription = cx.subscribe_in<input::InputEvent>(
                window, *s.input,
                [set_value = field.set_value, options = options](number::State& s, const pui::Entity<input::InputState>&,
                                                                 const input::InputEvent& e, pui::Window& w,
                                                                 pui::Context<number::State>& cx) {
                    if (e.kind == input::InputEvent::Kind::Change) s.on_input_change(*set_value, options, w, cx);
                });
        });
    } else if (const number::State& s = state.read(app); !s.input->read(app).is_focused(window)) {
        // A value changed elsewhere while the trader is not typing here is shown, not committed
        // again; a text left below the minimum shows the minimum it committed.
        const auto shown = number::parse_number(s.input->read(app).value());
        // Compared as text so that a NaN equals itself; a numeric != would rewrite the input on
        // every unfocused frame.
        const bool changed = number::format_number(current) != number::format_number(s.value);
        if (changed || (shown && *shown != s.value))
            state.update(app, [&](number::State& s, pui::Context<number::State>& cx) {
                // Updated first, so the change event of the rewrite finds text and value equal and
                // does not call the setter.
                s.value = current;
                s.show_committed(window, cx);
            });
    }
    auto element = input::NumberInput(*state.read(app).input).size(render_options.size);
    element.w_full();
    element.refine_style(field.style());
    return pui::into_any_element(std::move(element));
}

}  // namespace quenril
