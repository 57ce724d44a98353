// The vocabulary of alert conditions: which way each condition kind points, and which of a
// rule's two condition fields counts.
//
// Kinds are matched exactly and case-sensitively; any other text ("Above", "") is neutral.
#pragma once

#include "src/data/alerts/alert_records.hpp"

#include <string_view>

namespace orvane::data {

enum class ConditionDirection { Neutral, Up, Down };

// "crossing_up", "greater_than", "above": up; "crossing_down", "less_than", "below": down.
ConditionDirection condition_direction(std::string_view condition);
bool is_down_condition(std::string_view condition);
// "↗" up, "↘" down, "⇄" neutral.
std::string_view condition_glyph(std::string_view condition);

// `originalCondition` when present and not empty, else `condition`.
std::string_view counting_condition(const Alert& alert);
std::string_view counting_condition(const AlertLog& log);

}  // namespace orvane::data
