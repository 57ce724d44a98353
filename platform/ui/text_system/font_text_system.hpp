// The text system on real fonts: faces registered from bytes, shaping by HarfBuzz, glyphs the
// registered faces lack found through fontconfig, and glyph bitmaps rasterised by FreeType for
// the renderer.
//
// A family is resolved among the registered faces first (closest weight, then matching style),
// then through fontconfig. Each code point a run's face lacks is drawn by the first registered face
// that has it, in registration order, else by the system's fonts; fallback glyphs keep the byte
// indices of their clusters. Shaped lines are cached across
// frames: a line shaped in this generation or the one before is not shaped again. A run of
// characters that no lookup of its face can change (digits and signs, in most faces) skips the
// shaper: see `direct_characters`.
//
// Thread-safe: shaping and rasterising may run on any thread.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/text_system.hpp"

namespace platform::ui {

// A coverage bitmap of one glyph, one byte per pixel, rows top to bottom. `left` and `top` place
// it from the pen position on the baseline (top is upwards).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<std::uint8_t> coverage;
};

// The size glyphs of `font_size` device pixels are rasterised at, in 64ths of a pixel: two sizes
// with one such value have the same bitmaps, two without may not (a glyph cache keys by it).
inline std::int32_t raster_size(float font_size) { return static_cast<std::int32_t>(std::lround(font_size * 64.0f)); }

class FontTextSystem final : public TextSystem {
public:
    struct Options {
        // Whether glyphs the registered faces lack are looked for among the system's fonts. Off,
        // the text system draws what a machine without any installed font would.
        bool system_fonts = true;
    };
    FontTextSystem() : FontTextSystem(Options{}) {}
    explicit FontTextSystem(Options options);
    ~FontTextSystem() override;
    FontTextSystem(const FontTextSystem&) = delete;
    FontTextSystem& operator=(const FontTextSystem&) = delete;

    // Copies nothing: the bytes must outlive the text system (embedded assets live as long as the
    // process).
    tl::expected<void, std::string> add_fonts(std::vector<std::span<const std::byte>> fonts) override;
    ShapedLine shape_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs) override;
    void shape_line_into(ShapedLine& out, std::string_view text, Pixels font_size, std::span<const TextRun> runs) override;
    std::uint64_t revision() const override;
    std::vector<std::size_t> missing_glyphs(std::string_view text, const Font& font) override;

    // Another name for a registered family ("JetBrainsMono Nerd Font" for "JetBrains Mono").
    void add_family_alias(std::string alias, std::string family);
    // The family names of the registered faces, in registration order, without repeats.
    std::vector<std::string> registered_families() const;
    // The family of the face behind a shaped glyph's `font_id` (for tests and diagnostics).
    std::string family_of(std::uint32_t font_id) const;

    // The glyph at `font_size` device pixels, shifted right by `subpixel_x` (0 to 1) of a pixel.
    GlyphBitmap rasterize(std::uint32_t font_id, std::uint32_t glyph_id, float font_size, float subpixel_x);

    // How many lines were shaped rather than found in the cache.
    std::size_t shape_count() const;
    // How many times the shaper ran: a line shapes in pieces, some of them without it.
    std::size_t shaper_calls() const;
    // Benchmarks compare shaping with and without the cache.
    void set_cache_enabled(bool enabled);

    // Text in a face whose lookups leave digits and the like alone takes a direct path: glyphs
    // from the character map, advances from the metrics. Tests compare it with the shaper.
    void set_direct_path_enabled(bool enabled);
    // The characters `font`'s face draws without the shaper: those of `alone_only` only where
    // they do not follow themselves.
    struct DirectCharacters {
        std::string characters;
        std::string alone_only;
    };
    DirectCharacters direct_characters(const Font& font);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
