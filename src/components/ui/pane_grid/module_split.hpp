// The content of a pane's split popover: a 5 x 5 grid of cells on which the trader chooses how
// many rows and columns the pane becomes. The pointer highlights the rectangle from the top-left
// cell to the cell under it, kept per pane in a map the grid shares with every popover; a press
// on a cell hands (rows, columns) to `on_choose`. UI thread; stateless apart from the map.
#pragma once

#include "platform/ui/ui.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace orvane::ui {

inline constexpr std::uint32_t kModuleSplitSide = 5;

// Pane id to the highlighted (rows, columns).
using SplitHoverMap = std::map<std::string, std::pair<std::uint32_t, std::uint32_t>, std::less<>>;

struct ModuleSplitHandlers {
    // The popover draws again.
    std::function<void(platform::ui::App&)> redraw;
    // A cell was pressed: the popover closes and the pane is split.
    std::function<void(std::uint32_t rows, std::uint32_t cols, platform::ui::Window&, platform::ui::App&)> on_choose;
};

platform::ui::AnyElement module_split(const std::string& pane_id, std::shared_ptr<SplitHoverMap> hover,
                                      ModuleSplitHandlers handlers, const platform::ui::App& app);

}  // namespace orvane::ui
