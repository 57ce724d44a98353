// The number input's steps and the views' three operations on a field.
#include "quenril/src/input/number_input.hpp"
#include "src/components/ui/text_fields.hpp"
#include "tests/quenril/src/text_input/field_host.hpp"

namespace {

using namespace text_input_test;
using Step = qi::NumberInputEvent;

// Builds the view that Field is to show around its state: a number input in place of the plain
// one.
auto number_input(bool disabled) {
    return [disabled](pui::Entity<qi::InputState> state) {
        return pui::into_any_element(qi::NumberInput(std::move(state)).disabled(disabled));
    };
}

TEST(NumberInput, KeysAndButtonsStepWithoutTouchingTheText) {
    Field field({}, {}, {px(400), px(300)}, px(300), number_input(false));
    field.set("1.5");
    // The focus starts on another control, so the click on "plus" has to bring it to the field.
    // The key steps after it depend on that.
    field.cx.focus(field.window, field.host().after);
    field.cx.run_until_parked();
    field.cx.simulate_click_on(field.window, "plus");  // focuses the field first
    EXPECT_TRUE(field.read().is_focused(field.cx.window(field.window)));
    field.keys("down up");
    field.cx.simulate_click_on(field.window, "minus");
    // The steps arrive in the order they were made: plus, down, up, minus. The input only reports
    // them, and since nothing here answers, the text stays "1.5".
    EXPECT_EQ(field.host().steps, (std::vector<Step>{Step::Increment, Step::Decrement, Step::Increment, Step::Decrement}));
    EXPECT_EQ(field.text(), "1.5");
    // Up and down mean nothing to a plain field outside a number input.
    Field plain;
    plain.focus();
    plain.keys("up down");
    EXPECT_TRUE(plain.host().steps.empty());
}

TEST(NumberInput, ADisabledNumberInputStepsNothing) {
    // Both ways of stepping are tried, the keys with the field focused and the button by a click.
    Field field({}, {}, {px(400), px(300)}, px(300), number_input(true));
    field.focus();
    field.keys("up down");
    field.cx.simulate_click_on(field.window, "plus");
    EXPECT_TRUE(field.host().steps.empty());
}

TEST(TextFields, ClearUpdateAndFocus) {
    Field field([](qi::InputState s) { return std::move(s).placeholder_text("0.00"); },
                [](qi::Input i) { return std::move(i).disabled(true); });
    auto& window = field.cx.window(field.window);
    // These operations act on the state directly, so the disabled input does not stop them. The
    // new value leaves the cursor at its end, offset 4 for "42.5"; clearing takes it back to 0 and
    // lets the placeholder show again.
    orvane::update_input_value(field.state(), "42.5", window, field.cx.app());
    field.cx.run_until_parked();
    EXPECT_EQ(field.text(), "42.5");  // also while the field is disabled
    EXPECT_EQ(field.selection(), (quenril::Range{4, 4}));
    orvane::clear_input(field.state(), window, field.cx.app());
    field.cx.run_until_parked();
    EXPECT_EQ(field.selection(), (quenril::Range{0, 0}));
    EXPECT_EQ(field.cx.text_of(field.window, "input-state"), "0.00");
    orvane::focus_input(field.state(), window, field.cx.app());
    field.cx.run_until_parked();
    EXPECT_TRUE(field.read().is_focused(window));
    // Focusing comes last, so its event must be the last one the host received.
    EXPECT_EQ(field.host().events.back(), qi::InputEvent::focus());
}

}  // namespace
