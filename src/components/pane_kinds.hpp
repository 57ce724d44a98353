// The program's pane kinds: every panel that can fill a pane adds its entry to the application's
// module registry here, once, at start-up. UI thread.
#pragma once

namespace orvane::ui {

class PaneModuleRegistry;

// Adds every pane kind the program has to `registry` (an entry of the same name is replaced).
void register_pane_kinds(PaneModuleRegistry& registry);

}  // namespace orvane::ui
