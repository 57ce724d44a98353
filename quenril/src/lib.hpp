// The component library's start-up, run once per App before its first window opens: the embedded
// interface fonts, the theme registry and the theme of the desktop's appearance, the scrollbar
// mode the desktop asks for, `GlobalState`, and the default key bindings of every key context of
// the library, in a fixed order (a later set wins over an earlier one for the same keystroke in
// equally deep contexts). UI thread only.
#pragma once

#include "platform/ui/fwd.hpp"

namespace quenril {

void init_component_library(platform::ui::App& app);

}  // namespace quenril
