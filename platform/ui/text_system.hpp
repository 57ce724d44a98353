// The text system: fonts, shaping one line, and wrapping.
//
// Indices are byte offsets into UTF-8 text. A glyph cluster maps to its first byte.
// `FakeTextSystem` gives every code point the same advance (half the font size), an ascent of
// 0.8 and a descent of 0.2 font sizes: tests use it so that they do not depend on fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/color.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/style.hpp"

namespace platform::ui {

struct Font {
    std::string family;
    std::uint16_t weight = 400;
    FontStyle style = FontStyle::Normal;
    bool operator==(const Font&) const = default;
};

// A stretch of text with one look. Runs that do not cover the text exactly are clamped or
// extended by the last run, never an error.
struct TextRun {
    std::size_t len = 0;
    Font font;
    Hsla color;
    std::optional<Hsla> background_color;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    bool operator==(const TextRun&) const = default;
};

struct ShapedGlyph {
    Pixels x;           // start of the glyph from the line origin
    Pixels advance;
    std::size_t index;  // byte index of the cluster's first byte
    // Which glyph of which face draws it; meaningful to the text system that shaped the line
    // (the fake leaves both 0).
    std::uint32_t glyph_id = 0;
    std::uint32_t font_id = 0;
    // Where the glyph is drawn relative to its pen position (x right, y down): shaping moves
    // combining marks over their base this way. Hit tests use the pen positions only.
    Point<Pixels> offset{};
};

struct ShapedLine {
    std::string text;
    Pixels font_size;
    Pixels width;
    Pixels ascent;
    Pixels descent;
    std::vector<ShapedGlyph> glyphs;
    std::vector<TextRun> runs;  // tiling the text exactly

    std::size_t len() const { return text.size(); }
    // The glyph whose span [x, x + advance) holds `x`: none when x >= width, 0 when x < 0.
    std::optional<std::size_t> index_for_x(Pixels x) const;
    // The nearest glyph boundary, by glyph midpoints.
    std::size_t closest_index_for_x(Pixels x) const;
    Pixels x_for_index(std::size_t index) const;
};

// One visual row of wrapped text: the byte range and the shaped text of it.
struct WrappedRow {
    std::size_t start = 0;
    std::size_t end = 0;  // exclusive; trailing spaces of a wrapped row are included and hang
    ShapedLine line;
    // A row ended in "…" (cut_row): the bytes of its range its line shows before the "…".
    std::optional<std::size_t> cut;
};

class TextSystem {
public:
    virtual ~TextSystem() = default;
    // Registers fonts from bytes; faces that fail are skipped and named in the error.
    virtual tl::expected<void, std::string> add_fonts(std::vector<std::span<const std::byte>> fonts) = 0;
    virtual ShapedLine shape_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs) = 0;
    // The same line shaped into `out`, reusing its storage: a caller that shapes many lines into
    // one scratch line allocates nothing once it has grown.
    virtual void shape_line_into(ShapedLine& out, std::string_view text, Pixels font_size, std::span<const TextRun> runs) {
        out = shape_line(text, font_size, runs);
    }
    // Changes whenever a text may shape differently than before (fonts added or renamed): what
    // callers keep of shaped lines across frames is stale then.
    virtual std::uint64_t revision() const { return 0; }
    // The byte index of each character of `text` in `font` that no face draws, so that it would
    // show the missing-glyph box. The fake draws every character.
    virtual std::vector<std::size_t> missing_glyphs(std::string_view text, const Font& font) {
        (void)text;
        (void)font;
        return {};
    }

    // Splits `text` at '\n', then wraps each line to `wrap_width` (when given): breaks after
    // spaces, lets trailing spaces hang, breaks over-long words at character boundaries; an empty
    // line is one row. `line_clamp` keeps that many rows.
    std::vector<WrappedRow> shape_text(std::string_view text, Pixels font_size, std::span<const TextRun> runs,
                                       std::optional<Pixels> wrap_width, std::optional<std::size_t> line_clamp = {});
    // The width of the widest word (the min-content width of wrapping text).
    Pixels longest_word_width(std::string_view text, Pixels font_size, std::span<const TextRun> runs);
    // `text` cut to fit `width`, ending with `ellipsis`, through the same shaping; the cut falls
    // between clusters. A text cut before its first glyph gives the empty text, as a one-line
    // text element leaves such a line out: a bare ellipsis names nothing.
    std::string truncate_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs, Pixels width,
                              std::string_view ellipsis = "\xE2\x80\xA6");
};

// Ends `row` of `text` (tiled by `runs`) in `ellipsis` after the clusters that fit beside it in
// `width`: the ellipsis in the style of the last byte kept, the runs cut off dropped. A row that
// fits is left as it is unless `always` (text cut off after it), which appends the ellipsis where
// there is room for it. The row keeps its byte range and notes in `cut` how much of it shows.
// Returns whether it changed the row.
bool cut_row(TextSystem& text_system, WrappedRow& row, std::string_view text, std::span<const TextRun> runs, Pixels font_size,
             Pixels width, bool always = false, std::string_view ellipsis = "\xE2\x80\xA6");

class FakeTextSystem final : public TextSystem {
public:
    tl::expected<void, std::string> add_fonts(std::vector<std::span<const std::byte>>) override { return {}; }
    ShapedLine shape_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs) override;
    void shape_line_into(ShapedLine& out, std::string_view text, Pixels font_size, std::span<const TextRun> runs) override;
};

// What a text of one line in one run needs of its shaped line to be laid out and painted.
struct LineMeasures {
    Pixels width;          // with trailing spaces
    Pixels visible_width;  // without them: trailing spaces hang
    Pixels fit;            // the right edge of the last glyph that is not a space
    Pixels longest_word;   // the min-content width when the text wraps
    Pixels start_x;        // x_for_index(0)
    Pixels end_x;          // x_for_index(length)
    Pixels ascent;
    Pixels descent;
    Pixels font_size;

    static LineMeasures of(const ShapedLine& line);
    bool operator==(const LineMeasures&) const = default;
};

// How much room rows of wrapped text take: the widest of the first `line_clamp` rows without its
// hanging trailing spaces, and how many rows are shown.
struct WrappedExtent {
    Pixels width;
    std::size_t rows = 0;
    bool operator==(const WrappedExtent&) const = default;
};
WrappedExtent extent_of(const std::vector<WrappedRow>& rows, std::size_t line_clamp = SIZE_MAX);

// The width a row of wrapped text takes: up to its last glyph that is not a space, as its
// trailing spaces hang. A row is measured and aligned by it.
Pixels hanging_width(const ShapedLine& line);

// The measures of one-line texts, kept per window across frames: text that did not change since
// the last frame is not shaped again. Entries the last two frames did not use are dropped once
// they could outnumber the ones in use, and all are when the text system's fonts change. UI
// thread only.
class LineMeasureCache {
public:
    // `text` in the one run `run` (of its length) at `font_size`.
    LineMeasures measure(TextSystem& text_system, std::string_view text, Pixels font_size, const TextRun& run);
    // The same as the place of its measures, for `measures_at` until the next `begin_frame`: what a
    // frame's texts keep rather than a copy of the measures. `kNotKept` for a line the cache cannot
    // keep (see family_index), which `measure` shapes every time.
    static constexpr std::uint32_t kNotKept = UINT32_MAX;
    std::uint32_t measure_index(TextSystem& text_system, std::string_view text, Pixels font_size, const TextRun& run);
    const LineMeasures& measures_at(std::uint32_t index) const { return entries_[index].measures; }
    // The same text wrapped at `wrap_width` (narrower than it fits in): a text whose width stays
    // (a title measured for its min-content width every frame) is wrapped once.
    WrappedExtent wrapped(TextSystem& text_system, std::string_view text, Pixels font_size, const TextRun& run, Pixels wrap_width,
                          std::size_t line_clamp);
    void begin_frame(std::uint64_t text_system_revision);
    // The text system's revision as this frame began: read once per frame, not once per text.
    std::uint64_t revision() const { return revision_; }
    std::size_t size() const { return entries_.size(); }

private:
    // Colours and decorations do not change shaping: a line is known by its text, font and size.
    // Their text is kept in `chars_` and their family in `families_`: a new line copies its text
    // into storage kept across frames, not into a string of its own. An entry is one cache line, so
    // that a frame's lookups read one line each: its wrapping, which few lines are asked for, is
    // kept apart in `wraps_`.
    struct alignas(64) Entry {
        std::uint32_t hash;  // hash_of, which also places it in `slots_`
        std::uint32_t text_at;
        std::uint32_t text_len;
        float size;
        std::uint16_t family;  // index in families_
        std::uint16_t weight;
        // The frame that last used it, modulo 2^16: a line unused for longer than that may be
        // taken for a fresh one by one sweep, which keeps it a little longer and no more.
        std::uint16_t frame;
        FontStyle style;
        std::uint32_t wrap;  // index in wraps_ + 1, 0 when it was never wrapped
        LineMeasures measures;
    };
    static_assert(sizeof(Entry) == 64, "an entry is one cache line");
    // The last wrapping asked of a line: at this width and clamp, this extent.
    struct Wrap {
        float width;
        std::uint32_t clamp;
        WrappedExtent extent;
    };
    // Null for a line it cannot keep, then shaped into `scratch_`.
    Entry* entry(TextSystem& text_system, std::string_view text, Pixels font_size, const TextRun& run);
    static std::uint32_t hash_of(std::string_view text, std::string_view family, std::uint16_t weight, FontStyle style,
                                 float size);
    // Open addressing over `entries_`: a slot holds an entry's index + 1 (0: empty). Its size is a
    // power of two at least twice the entries'.
    std::vector<std::uint32_t> slots_;
    std::vector<Entry> entries_;
    std::vector<Wrap> wraps_;
    std::vector<Wrap> spare_wraps_;  // what a sweep copies the kept wraps into
    void rebuild_slots(std::size_t capacity);
    // Forgets every line.
    void clear();
    std::string_view text_of(const Entry& e) const { return std::string_view(chars_).substr(e.text_at, e.text_len); }
    // Its index, none when the window drew in more families than an entry has room for (none
    // does: a window draws in a handful).
    std::optional<std::uint16_t> family_index(std::string_view family);
    std::string chars_;
    std::string spare_chars_;  // what a sweep copies the kept texts into, then swaps with chars_
    std::vector<std::string> families_;
    ShapedLine scratch_;  // reused for every line shaped
    std::uint16_t frame_ = 0;
    std::uint64_t revision_ = 0;
    std::size_t used_ = 0;  // lookups in the current frame
};

// Runs sliced to [start, end) of the text they tile (clamped and extended as needed).
std::vector<TextRun> slice_runs(std::span<const TextRun> runs, std::size_t text_len, std::size_t start, std::size_t end);
// The same into `out`, reusing its storage.
void slice_runs_into(std::vector<TextRun>& out, std::span<const TextRun> runs, std::size_t text_len, std::size_t start,
                     std::size_t end);

}  // namespace platform::ui
