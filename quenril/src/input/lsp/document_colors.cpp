// Colour answers: converted to HSLA, sorted, kept only when they differ from the list in force.
#include "quenril/src/input/lsp/document_colors.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/ui/window.hpp"
#include "quenril/src/input/state.hpp"

namespace quenril::input {

namespace pui = platform::ui;

namespace lsp {

namespace {

// Comparing bits lets a NaN match itself. With a float comparison, a list holding one would differ
// from itself and every answer would cause a repaint.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

bool operator==(const DocumentColor& a, const DocumentColor& b) {
    return a.range == b.range && same_bits(a.color.h, b.color.h) && same_bits(a.color.s, b.color.s) &&
           same_bits(a.color.l, b.color.l) && same_bits(a.color.a, b.color.a);
}

// For red 1, green 0.5, blue 0: the largest is 1 and the smallest 0, so lightness is 0.5,
// saturation 1 / (2 - 1) = 1 and hue 0.5 / 6, about 0.083 of a turn. Alpha passes through
// unchanged.
pui::Hsla hsla_of(const ColorInformation& c) {
    const float max = std::max({c.red, c.green, c.blue});
    const float min = std::min({c.red, c.green, c.blue});
    const float lightness = (max + min) / 2;
    const float delta = max - min;
    float saturation = 0;
    // At lightness 0 or 1 one of the divisors would be zero, so saturation stays 0.
    if (lightness != 0 && lightness != 1) saturation = lightness < 0.5f ? delta / (2 * lightness) : delta / (2 - 2 * lightness);
    float hue = 0;
    // A grey has no spread between its components, so it keeps hue 0 and the divisions by `delta`
    // are skipped.
    if (delta != 0) {
        // Ties between the largest components go to red, then green.
        if (c.red == max) {
            // `fmod` keeps the sign of its first argument: red 1, green 0, blue 0.5 gives -0.5,
            // which becomes 5.5 and a hue of about 0.917.
            float h = std::fmod((c.green - c.blue) / delta, 6.0f);
            if (h < 0) h += 6;
            hue = h / 6;
        } else if (c.green == max) {
            hue = ((c.blue - c.red) / delta + 2) / 6;
        } else {
            hue = ((c.red - c.green) / delta + 4) / 6;
        }
    }
    return pui::Hsla{hue, saturation, lightness, c.alpha};
}

std::vector<DocumentColor> document_colors_of(const std::vector<ColorInformation>& answer) {
    std::vector<DocumentColor> colors;
    colors.reserve(answer.size());
    for (const auto& info : answer) colors.push_back(DocumentColor{info.range, hsla_of(info)});
    // Only starts are compared, so the same colours sent in another order still match the stored
    // list, except where starts are equal.
    std::stable_sort(colors.begin(), colors.end(), [](const DocumentColor& a, const DocumentColor& b) {
        return std::pair(a.range.start.line, a.range.start.character) < std::pair(b.range.start.line, b.range.start.character);
    });
    return colors;
}

// Lightness alone decides, not hue or alpha: pure yellow and pure blue both have 0.5 and get black
// text.
pui::Hsla text_color_over(const pui::Hsla& background) {
    return background.l >= 0.5f ? pui::Hsla{0, 0, 0, 1} : pui::Hsla{0, 0, 1, 1};
}

}  // namespace lsp

void InputState::refresh_document_colors(Window& window, Cx& cx) {
    if (!lsp.document_color_provider) return;
    auto request = lsp.document_color_provider->document_colors(text, window, cx);
    lsp.provider_task = cx.spawn_in(
        window,
        [request = std::move(request)](pui::WeakEntity<InputState> self, pui::AsyncWindowContext acx) mutable -> pui::Task<void> {
            auto answer = co_await request;
            // An error keeps the colours in force, whereas an empty answer replaces them with an
            // empty list.
            if (!answer) co_return;
            auto colors = lsp::document_colors_of(*answer);
            (void)acx.update([&](pui::Window&, pui::App& app) {
                (void)self.update(app, [&](InputState& s, Cx& scx) {
                // An unchanged answer repaints nothing.
                    if (colors == s.lsp.document_colors) return;
                    s.lsp.document_colors = std::move(colors);
                    scx.notify();
                });
            });
        });
}

}  // namespace quenril::input
