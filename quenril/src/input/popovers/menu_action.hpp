// The keys an open completion or code-action menu takes before its input: up, down, Enter
// (either form) and Escape.
#pragma once

#include <variant>

#include "quenril/src/input/actions.hpp"

namespace quenril::input {

using MenuAction = std::variant<MoveUp, MoveDown, Enter, Escape>;

}  // namespace quenril::input
