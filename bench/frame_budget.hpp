// What the frame benchmarks share: the thread's CPU clock (the time a frame's work took, not the
// time it also waited for a core on a busy machine) and the two text systems frames are measured
// with, the fixed-advance fake and the embedded font.
#pragma once

#include "platform/ui/text_system.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "src/embedded_assets.hpp"

#include <ctime>
#include <memory>
#include <string>

namespace bench {

inline double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

enum class Text { fake, font };

// None for the fake (the test platform's default).
inline std::unique_ptr<platform::ui::TextSystem> text_system(Text text) {
    if (text == Text::fake) return nullptr;
    auto fonts = std::make_unique<platform::ui::FontTextSystem>();
    for (const char* style : {"Regular", "Bold"})
        if (auto asset = orvane::EmbeddedAssets::get(std::string("JetBrainsMono/JetBrainsMonoNerdFont-") + style + ".ttf"))
            (void)fonts->add_fonts({asset->bytes});
    return fonts;
}

}  // namespace bench
