// The tab bar's "more" menu: one row per tab, in order, the selected tab checked; choosing a row
// reports its index to the bar's click handler. The dropdown builds it anew at each opening.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quenril/src/menu/popup_menu.hpp"

namespace quenril {

struct TabBarMenuEntry {
    std::optional<std::string> label;  // none: an empty row label
    bool disabled = false;
};

using TabClickHandler = std::function<void(std::size_t, platform::ui::Window&, platform::ui::App&)>;

menu::PopupMenu tab_bar_overflow_menu(menu::PopupMenu menu, std::optional<std::size_t> selected,
                                      const std::vector<TabBarMenuEntry>& entries,
                                      const std::shared_ptr<const TabClickHandler>& on_click);

}  // namespace quenril
