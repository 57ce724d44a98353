// The searchable select: a trigger showing the chosen item that opens a list of items to pick
// from. Up and down move through the list, Enter confirms (secondary-Enter with the secondary
// flag) and Escape closes it, in the key context "Select". UI thread only.
#pragma once

#include "platform/ui/fwd.hpp"

namespace quenril {

class Select {
public:
    // The "Select" binding set, added once by the library's start-up.
    static void bind_keys(platform::ui::App& app);
};

}  // namespace quenril
