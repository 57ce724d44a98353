// What render-view and its gallery test build the registered views in: a headless App as the
// program starts, and a view opened in it with its input run.
#pragma once

#include <memory>

#include "platform/ui/test_platform.hpp"
#include "quenril/src/testing/view_registry.hpp"

namespace render_view {

// A headless App as the program starts: the embedded faces (and the system's fonts, unless
// `system_fonts` is off: a machine without installed fonts), the appearance, then the program's
// start-up.
std::unique_ptr<platform::ui::TestAppContext> sample_context(platform::ui::WindowAppearance appearance, bool system_fonts = true);
// Opens `view` in a window of `size` and runs its input; the frame is drawn.
platform::ui::WindowId open_view(platform::ui::TestAppContext& cx, const quenril::RenderView& view,
                                 platform::ui::Size<platform::ui::Pixels> size);

}  // namespace render_view
