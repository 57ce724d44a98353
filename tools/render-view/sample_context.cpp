/*
 * Builds the headless app a registered view is drawn in, then opens the view there and runs its
 * simulated input; the context has to exist before the view can open.
 */
#include "tools/render-view/sample_context.hpp"

#include "platform/ui/text_system/font_text_system.hpp"
#include "src/embedded_assets.hpp"
#include "src/startup.hpp"

namespace render_view {

using namespace platform::ui;

std::unique_ptr<TestAppContext> sample_context(WindowAppearance appearance, bool system_fonts) {
    auto cx =
        std::make_unique<TestAppContext>(std::make_unique<FontTextSystem>(FontTextSystem::Options{.system_fonts = system_fonts}),
                                         std::make_shared<orvane::EmbeddedAssets>());
    cx->platform().set_appearance(appearance);
    orvane::init_app(cx->app());
    return cx;
}

WindowId open_view(TestAppContext& cx, const quenril::RenderView& view, Size<Pixels> size) {
    const WindowId window = view.open(cx, size);
    cx.run_until_parked();
    // Input comes after the first drain so it meets a settled window; a view without input leaves
    // this empty, and calling an empty std::function would throw.
    if (view.before_frame) view.before_frame(cx, window);
    cx.run_until_parked();
    return window;
}

}  // namespace render_view
