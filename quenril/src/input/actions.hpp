// Actions of the text input that other widgets bind: `input::Delete` (the date picker's Delete
// and Backspace) and `input::Copy` (the text view's Ctrl-C). The text input declares the rest.
#pragma once

#include <string_view>

#include "platform/ui/action.hpp"

namespace quenril::input {

struct Delete : platform::ui::ActionBase<Delete> { static constexpr std::string_view kName = "input::Delete"; };
struct Copy : platform::ui::ActionBase<Copy> { static constexpr std::string_view kName = "input::Copy"; };

}  // namespace quenril::input
