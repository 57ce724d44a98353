// Document colours: the provider a text input asks, after every edit, which ranges of its text
// name a colour, and the sorted list of (range, colour) the input keeps from the last answer that
// changed it. The text element draws covered text black or white, readable on that colour.
// UI thread only; a provider's own work may run elsewhere.
#pragma once

#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/color.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/lsp/types.hpp"

namespace quenril::input::lsp {

struct ColorInformation {
    Range range;
    float red = 0, green = 0, blue = 0, alpha = 0;
};

class DocumentColorProvider {
public:
    virtual ~DocumentColorProvider() = default;
    virtual Answer<std::vector<ColorInformation>> document_colors(const Rope& text, platform::ui::Window& window,
                                                                  platform::ui::App& app) = 0;
};

// A stored colour: its range still in positions, the colour in HSLA (hue a fraction of a turn).
struct DocumentColor {
    Range range;
    platform::ui::Hsla color;

    // Equal ranges and bit-identical components (+0 and -0 differ; a NaN equals only itself).
    friend bool operator==(const DocumentColor& a, const DocumentColor& b);
};

platform::ui::Hsla hsla_of(const ColorInformation& info);
// The answer converted and sorted by start (stably: equal starts keep the provider's order).
std::vector<DocumentColor> document_colors_of(const std::vector<ColorInformation>& answer);
// The colour of text covered by `background`: black on a light colour, white on a dark one.
platform::ui::Hsla text_color_over(const platform::ui::Hsla& background);

}  // namespace quenril::input::lsp
