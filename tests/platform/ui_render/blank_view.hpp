// A window with nothing in it, for the tests about the window itself.
#pragma once

#include "platform/ui/ui.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui::test {

struct Blank {
    AnyElement render(Window&, Context<Blank>&) { return into_any_element(div()); }
};

}  // namespace platform::ui::test
