// The one change a pane grid asks of its home page: every structural edit of a dashboard's pane
// tree made with the mouse travels as a `PaneGridEvent`, emitted by the grid or built by a pane
// header control, and the home page applies it (home.hpp). Ids are the text ids of `PaneNode`.
#pragma once

#include "platform/json/json.hpp"
#include "src/data/pane_layout/pane_tree.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace orvane::ui {

struct UpdateConfig {
    std::string pane_id;
    platform::json::Value patch;
};
struct SetModuleKind {
    std::string pane_id;
    std::string kind;
};
struct ToggleMaximize {
    std::string node_id;
};
struct SplitPane {
    std::string pane_id;
    data::Axis axis = data::Axis::Vertical;
};
struct SplitPaneMatrix {
    std::string pane_id;
    std::uint32_t rows = 1;
    std::uint32_t cols = 1;
};
struct ClosePane {
    std::string pane_id;
};
struct FocusPane {
    std::string pane_id;
};
struct SwapPanes {
    std::string dragged;
    std::string target;
};
// `region`: "left", "right", "top" or "bottom".
struct DropSplit {
    std::string target;
    std::string dragged;
    std::string region;
};
struct ResizeSplit {
    std::string split_id;
    float ratio = 0.5f;
};
struct ResizeSplitEnd {};

using PaneGridEvent = std::variant<UpdateConfig, SetModuleKind, ToggleMaximize, SplitPane, SplitPaneMatrix, ClosePane, FocusPane,
                                   SwapPanes, DropSplit, ResizeSplit, ResizeSplitEnd>;
// What the home page's callers send: the same values.
using HomePaneCommand = PaneGridEvent;

// A configuration patch of one key.
inline platform::json::Value config_patch(std::string key, platform::json::Value value) {
    platform::json::Object patch;
    patch.insert(std::move(key), std::move(value));
    return patch;
}

}  // namespace orvane::ui
