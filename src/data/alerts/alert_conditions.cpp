/*
 * Classifies alert conditions by direction and picks the condition text that counts for an alert
 * or a log entry. The down test and the glyph both go through condition_direction, so a new kind
 * is added there alone.
 */
#include "src/data/alerts/alert_conditions.hpp"

namespace orvane::data {

namespace {

// Returns a view into one of the arguments, so the alert or log it came from must outlive the
// result and stay unchanged meanwhile.
std::string_view counting(const std::string& condition, const std::optional<std::string>& original) {
    if (original && !original->empty()) return *original;
    return condition;
}

}  // namespace

ConditionDirection condition_direction(std::string_view c) {
    if (c == "crossing_up" || c == "greater_than" || c == "above") return ConditionDirection::Up;
    if (c == "crossing_down" || c == "less_than" || c == "below") return ConditionDirection::Down;
    return ConditionDirection::Neutral;
}

bool is_down_condition(std::string_view condition) { return condition_direction(condition) == ConditionDirection::Down; }

std::string_view condition_glyph(std::string_view condition) {
    switch (condition_direction(condition)) {
        case ConditionDirection::Up: return "↗";
        case ConditionDirection::Down: return "↘";
        case ConditionDirection::Neutral: break;
    }
    return "⇄";
}

std::string_view counting_condition(const Alert& alert) { return counting(alert.condition, alert.originalCondition); }
std::string_view counting_condition(const AlertLog& log) { return counting(log.condition, log.originalCondition); }

}  // namespace orvane::data
