// Drop-down menus that pick one value out of a list for their owner: the agent's model and the
// indicator manager's category filter. Each builder fills the empty menu with one checkable item
// per value, the current one checked; a click hands the value to the owner's handler. UI thread.
#pragma once

#include "quenril/src/menu/popup_menu.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane::ui {

// Longer model names are cut to this many characters, the last an ellipsis.
inline constexpr std::size_t kModelNameChars = 42;

quenril::menu::PopupMenu build_model_menu(quenril::menu::PopupMenu menu, const std::vector<std::string>& models,
                                          const std::string& current,
                                          std::function<void(const std::string& model, platform::ui::App&)> choose);

// Indicator categories: 0 Trend, 1 Momentum, 2 Volatility, 3 Volume; 255 is no filter ("All").
inline constexpr std::uint8_t kAllIndicatorCategories = 255;

quenril::menu::PopupMenu build_indicator_category_menu(quenril::menu::PopupMenu menu, std::uint8_t current,
                                                       std::function<void(std::uint8_t category, platform::ui::App&)> choose);

}  // namespace orvane::ui
