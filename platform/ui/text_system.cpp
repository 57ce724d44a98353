/*
 * Turns text with style runs into shaped rows and measures them, shaping again only where a kept
 * measure cannot answer. Text is split at newlines, the style runs are sliced to each piece, and
 * the shaper's glyph positions then drive wrapping, hit testing and truncation. All offsets are
 * bytes: glyph indices count from the start of their line, row ranges from the start of the text.
 * The measure cache finds a text and font through a hash table into one entry array, whose entries
 * refer to shared character and wrap arrays by offset. Its begin_frame must run between frames, as
 * it drops stale entries and moves those that remain.
 */
#include "platform/ui/text_system.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/ui/measure_key.hpp"
#include "platform/ui/wrap_rule.hpp"

namespace platform::ui {

namespace {
// The byte length of a code point, read from the high bits of its lead byte: 0xE2 shifted right by
// 4 is 0xE, so 3. A continuation or invalid byte counts as 1, so a loop stepping by the result
// always moves on.
std::size_t utf8_len(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}
}  // namespace

std::vector<TextRun> slice_runs(std::span<const TextRun> runs, std::size_t text_len, std::size_t start, std::size_t end) {
    std::vector<TextRun> out;
    slice_runs_into(out, runs, text_len, start, end);
    return out;
}

namespace {

// `slice_runs_into` over `runs`, the first of which starts at byte `pos` of the text.
void slice_runs_from(std::vector<TextRun>& out, std::span<const TextRun> runs, std::size_t pos, std::size_t text_len,
                     std::size_t start, std::size_t end) {
    // `out` is emptied before `runs` is read, so `runs` must not view the storage of `out`.
    out.clear();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::size_t run_end = pos + runs[i].len;
        // The last run extends to the end of the text.
        if (i + 1 == runs.size()) run_end = std::max(run_end, text_len);
        // The overlap of the run with the range. With runs of 3 and 4 bytes, a text of 10 and the
        // range 2 to 9, the first gives 1 byte (2 to 3) and the second, stretched to 10, gives 6
        // (3 to 9). Empty overlaps are dropped, so an empty range gives no runs.
        std::size_t s = std::max(pos, start), e = std::min(run_end, end);
        if (s < e) {
            out.push_back(runs[i]);
            out.back().len = e - s;
        }
        pos = run_end;
        if (pos >= end) break;
    }
}

// Slices runs for ranges taken in order of their starts (the rows of a text): each scan begins
// at the run holding the previous start, so a text of many lines and runs is sliced in one pass.
class RunSlicer {
public:
    // Keeps a view of the runs, not a copy: they must outlive the slicer.
    RunSlicer(std::span<const TextRun> runs, std::size_t text_len) : runs_(runs), text_len_(text_len) {}
    // Starts must never go down between calls, because the scan position only moves forward. A run
    // ending exactly at `start` is passed over; the last run never is, since it covers the rest of
    // the text. The end does not move the position, so a whole line can be sliced first and then
    // its rows from the same start.
    std::vector<TextRun> slice(std::size_t start, std::size_t end) {
        while (index_ + 1 < runs_.size() && pos_ + runs_[index_].len <= start) pos_ += runs_[index_++].len;
        std::vector<TextRun> out;
        slice_runs_from(out, runs_.subspan(std::min(index_, runs_.size())), pos_, text_len_, start, end);
        return out;
    }

private:
    std::span<const TextRun> runs_;
    std::size_t text_len_;
    std::size_t index_ = 0, pos_ = 0;
};

}  // namespace

void slice_runs_into(std::vector<TextRun>& out, std::span<const TextRun> runs, std::size_t text_len, std::size_t start,
                     std::size_t end) {
    slice_runs_from(out, runs, 0, text_len, start, end);
}

// Left of the line is index 0. Each glyph owns its left edge but not its right one, and a point at
// or past the width, or in a gap between glyphs, has no index.
std::optional<std::size_t> ShapedLine::index_for_x(Pixels x) const {
    if (x < px(0)) return 0;
    if (x >= width) return std::nullopt;
    for (const auto& g : glyphs)
        if (x >= g.x && x < g.x + g.advance) return g.index;
    return std::nullopt;
}

// A glyph's midpoint decides: with two glyphs 10 wide, x = 4 gives the first, x = 5 the second and
// x = 15 the end of the line.
std::size_t ShapedLine::closest_index_for_x(Pixels x) const {
    for (const auto& g : glyphs)
        if (x < g.x + g.advance / 2.0f) return g.index;
    return len();
}

// An index inside a cluster resolves to the next glyph: with glyphs at bytes 0 and 3, index 1
// gives the x of the glyph at 3. This relies on glyphs standing in byte order; past the last one
// the answer is the width.
Pixels ShapedLine::x_for_index(std::size_t index) const {
    for (const auto& g : glyphs)
        if (g.index >= index) return g.x;
    return width;
}

ShapedLine FakeTextSystem::shape_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs) {
    ShapedLine line;
    shape_line_into(line, text, font_size, runs);
    return line;
}

// A predictable shaper without fonts: every code point is half the font size wide, whatever its
// run says. At size 16 a glyph advances 8, so "abc" is 24 wide. The line passed in is overwritten
// whole, and its storage can be reused.
void FakeTextSystem::shape_line_into(ShapedLine& line, std::string_view text, Pixels font_size, std::span<const TextRun> runs) {
    line.text.assign(text);
    line.font_size = font_size;
    line.ascent = font_size * 0.8f;
    line.descent = font_size * 0.2f;
    slice_runs_into(line.runs, runs, text.size(), 0, text.size());
    Pixels advance = font_size * 0.5f;
    Pixels x{};
    line.glyphs.clear();
    // One glyph per code point, so the byte count is an upper bound.
    line.glyphs.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        line.glyphs.push_back({x, advance, i});
        x += advance;
        i += utf8_len(static_cast<unsigned char>(text[i]));
    }
    line.width = x;
}

// Takes what layout needs from a line so that its glyphs need not be kept. For "ab c " with glyphs
// 8 wide, the width is 40, the visible width 32 (the trailing space hangs), the fit 32 and the
// longest word 16.
LineMeasures LineMeasures::of(const ShapedLine& line) {
    const std::string_view text = line.text;
    LineMeasures m{};
    m.width = line.width;
    m.ascent = line.ascent;
    m.descent = line.descent;
    m.font_size = line.font_size;
    // One pass over the glyphs; positions of byte offsets as ShapedLine::x_for_index gives them
    // (the first glyph at or after the offset, else the width).
    const std::size_t visible = text.find_last_not_of(' ');
    // The end of the last byte that is not a space; text that is empty or all spaces has none, and
    // its visible width is set to zero after the loop.
    const std::size_t visible_end = visible == std::string_view::npos ? 0 : visible + 1;
    m.start_x = line.glyphs.empty() ? line.width : line.glyphs.front().x;
    Pixels visible_x = line.width, end_x = line.width;
    bool visible_found = false, end_found = false;
    Pixels word_start{};
    bool in_word = false;
    for (const auto& g : line.glyphs) {
        if (!visible_found && g.index >= visible_end) visible_x = g.x, visible_found = true;
        if (!end_found && g.index >= text.size()) end_x = g.x, end_found = true;
        if (text[g.index] == ' ') {
            in_word = false;
            continue;
        }
        // The right edge of the last glyph that is not a space, so trailing spaces do not count.
        m.fit = std::max(m.fit, g.x + g.advance);
        if (!in_word) word_start = g.x, in_word = true;
        m.longest_word = std::max(m.longest_word, g.x + g.advance - word_start);
    }
    m.visible_width = visible == std::string_view::npos ? px(0) : visible_x;
    m.end_x = end_x;
    return m;
}

// Of the family only the length is mixed in, so families of equal length can share a hash. That
// costs an extra comparison but no wrong answer, as the lookup compares the name itself.
std::uint32_t LineMeasureCache::hash_of(std::string_view text, std::string_view family, std::uint16_t weight, FontStyle style,
                                        float size) {
    // The measure keys' word-at-a-time mix: texts here are short labels and numbers.
    std::uint64_t h = mix_measure_key(0x1BE7A5C0FFEEULL, text);
    h ^= (std::uint64_t{std::bit_cast<std::uint32_t>(size)} << 16 ^ weight ^ std::uint64_t{family.size()} << 8 ^
          static_cast<std::uint64_t>(style) << 4) *
         0x9E3779B97F4A7C15ull;
    // Folds high bits into the low ones, which are what the slot mask picks from.
    return static_cast<std::uint32_t>(h ^ (h >> 29));
}

// `capacity` must be a power of two, for the mask to work, and greater than the number of entries,
// for each probe to meet an empty slot. A slot holds an entry's index plus one; 0 marks it empty.
void LineMeasureCache::rebuild_slots(std::size_t capacity) {
    slots_.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t at = entries_[i].hash & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = static_cast<std::uint32_t>(i + 1);
    }
}

std::optional<std::uint16_t> LineMeasureCache::family_index(std::string_view family) {
    for (std::size_t i = 0; i < families_.size(); ++i)
        if (families_[i] == family) return static_cast<std::uint16_t>(i);
    // Indices are 16 bits: 65536 families fit, and a further one is refused rather than wrapped
    // round to another family's index.
    if (families_.size() > UINT16_MAX) return std::nullopt;
    families_.emplace_back(family);
    return static_cast<std::uint16_t>(families_.size() - 1);
}

// When no entry could be kept, the line just shaped still sits in `scratch_`, so it is measured
// from there.
LineMeasures LineMeasureCache::measure(TextSystem& text_system, std::string_view text, Pixels font_size, const TextRun& run) {
    const Entry* e = entry(text_system, text, font_size, run);
    return e ? e->measures : LineMeasures::of(scratch_);
}

// The index stands until begin_frame sweeps or clears the entries; adding entries does not change
// it, though it may move them in memory.
std::uint32_t LineMeasureCache::measure_index(TextSystem& text_system, std::string_view text, Pixels font_size,
                                              const TextRun& run) {
    const Entry* e = entry(text_system, text, font_size, run);
    return e ? static_cast<std::uint32_t>(e - entries_.data()) : kNotKept;
}

// Each entry keeps one wrapped extent, for the width and clamp asked last. Another width or clamp
// replaces it, so alternating between two widths shapes the text every time.
WrappedExtent LineMeasureCache::wrapped(TextSystem& text_system, std::string_view text, Pixels font_size, const TextRun& run,
                                        Pixels wrap_width, std::size_t line_clamp) {
    Entry* kept = entry(text_system, text, font_size, run);
    if (!kept)
        return extent_of(text_system.shape_text(text, font_size, std::span<const TextRun>(&run, 1), wrap_width), line_clamp);
    Entry& e = *kept;
    // Limits past 32 bits saturate, so "no limit" given as the largest size still compares equal
    // on the next call.
    const auto clamp = static_cast<std::uint32_t>(std::min<std::size_t>(line_clamp, UINT32_MAX));
    if (e.wrap != 0) {
        const Wrap& w = wraps_[e.wrap - 1];
        if (w.width == wrap_width.value && w.clamp == clamp) return w.extent;
    }
    // Shaping adds no entry: `e` stays where it is.
    const WrappedExtent extent =
        extent_of(text_system.shape_text(text, font_size, std::span<const TextRun>(&run, 1), wrap_width), line_clamp);
    if (e.wrap == 0) {
        wraps_.emplace_back();
        e.wrap = static_cast<std::uint32_t>(wraps_.size());
    }
    wraps_[e.wrap - 1] = {wrap_width.value, clamp, extent};
    return extent;
}

// Finds or adds the entry for this text, size and font family, weight and style; the run's length
// takes no part in the key. The pointer holds only until another entry is added or begin_frame
// runs. Null means the family table is full, with the shaped line left in `scratch_` for the
// caller.
LineMeasureCache::Entry* LineMeasureCache::entry(TextSystem& text_system, std::string_view text, Pixels font_size,
                                                 const TextRun& run) {
    // Counts lookups, hits included; begin_frame weighs the number of entries against it.
    ++used_;
    const Font& font = run.font;
    const std::uint32_t hash = hash_of(text, font.family, font.weight, font.style, font_size.value);
    if (!slots_.empty()) {
        const std::size_t mask = slots_.size() - 1;
        // The table is at most half full, so the probe reaches an empty slot when the text is not
        // there.
        for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
            Entry& e = entries_[slots_[at] - 1];
            if (e.hash == hash && e.size == font_size.value && e.weight == font.weight && e.style == font.style &&
                text_of(e) == text && families_[e.family] == font.family) {
                // A hit renews the entry, which keeps it through the next sweep.
                e.frame = frame_;
                return &e;
            }
        }
    }
    // Shaped before the family is looked up, since callers read `scratch_` when this returns null.
    text_system.shape_line_into(scratch_, text, font_size, std::span<const TextRun>(&run, 1));
    const std::optional<std::uint16_t> family = family_index(font.family);
    if (!family) return nullptr;
    // An offset rather than a pointer, as `chars_` may move when it grows.
    const auto text_at = static_cast<std::uint32_t>(chars_.size());
    chars_.append(text);
    Entry& e = entries_.emplace_back();
    e.hash = hash;
    e.text_at = text_at;
    e.text_len = static_cast<std::uint32_t>(text.size());
    e.size = font_size.value;
    e.family = *family;
    e.weight = font.weight;
    e.frame = frame_;
    e.style = font.style;
    e.wrap = 0;
    e.measures = LineMeasures::of(scratch_);
    // Keeps at least two slots per entry: 64 slots serve 32 entries, and the 33rd grows the table
    // to 256 (132 rounded up to a power of two). The rebuild also places the new entry, which is
    // already in the array.
    if (slots_.size() < 2 * entries_.size()) {
        rebuild_slots(std::max<std::size_t>(64, std::bit_ceil(4 * entries_.size())));
    } else {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = static_cast<std::uint32_t>(entries_.size());
    }
    return &e;
}

// All arrays go together, because entries hold positions in the others and slots hold positions in
// the entries.
void LineMeasureCache::clear() {
    entries_.clear();
    wraps_.clear();
    slots_.clear();
    chars_.clear();
    families_.clear();
}

// Rows past the clamp count neither for the height nor for the width, and spaces at the end of a
// row add no width.
WrappedExtent extent_of(const std::vector<WrappedRow>& rows, std::size_t line_clamp) {
    WrappedExtent extent;
    extent.rows = std::min(rows.size(), line_clamp);
    for (std::size_t i = 0; i < extent.rows; ++i) extent.width = std::max(extent.width, hanging_width(rows[i].line));
    return extent;
}

Pixels hanging_width(const ShapedLine& line) {
    const std::size_t visible = line.text.find_last_not_of(' ');
    return visible == std::string::npos ? px(0) : line.x_for_index(visible + 1);
}

// A new revision of the text system voids every measure. Otherwise entries are swept once they
// exceed twice the lookups of the frame just ended plus 64: after 10 lookups, from 85 entries on.
void LineMeasureCache::begin_frame(std::uint64_t text_system_revision) {
    if (text_system_revision != revision_) {
        clear();
        revision_ = text_system_revision;
    }
    // Sweeping costs a pass over every entry: only once the stale ones may outnumber the used.
    if (entries_.size() > 2 * used_ + 64) {
        // Used in this frame or the one before (frames counted modulo 2^16).
        const std::uint16_t frame = frame_;
        // The unsigned 16-bit difference survives the counter's wrap: frame 0 minus frame 65535 is
        // 1, so that entry stays.
        std::erase_if(entries_, [&](const Entry& e) { return static_cast<std::uint16_t>(frame - e.frame) > 1; });
        spare_chars_.clear();
        spare_wraps_.clear();
        for (Entry& e : entries_) {
            const auto text_at = static_cast<std::uint32_t>(spare_chars_.size());
            // The text is copied out before `text_at` changes, while the entry still points into
            // the old buffer. Swapping afterwards leaves the old buffers as spares for the next
            // sweep.
            spare_chars_.append(text_of(e));
            e.text_at = text_at;
            if (e.wrap != 0) {
                spare_wraps_.push_back(wraps_[e.wrap - 1]);
                e.wrap = static_cast<std::uint32_t>(spare_wraps_.size());
            }
        }
        chars_.swap(spare_chars_);
        wraps_.swap(spare_wraps_);
        // Erasing shifted the entries, so every slot is out of date.
        rebuild_slots(std::max<std::size_t>(64, std::bit_ceil(4 * entries_.size())));
    }
    // Advanced after the sweep, which still needs the number of the frame that ended.
    ++frame_;
    used_ = 0;
}

// The newline itself belongs to no row, so the row after it starts one byte past the previous end.
// "ab\n" gives the rows 0 to 2 and 3 to 3, and an empty text gives one empty row. The clamp is
// applied last, after the whole text has been shaped.
std::vector<WrappedRow> TextSystem::shape_text(std::string_view text, Pixels font_size, std::span<const TextRun> runs,
                                               std::optional<Pixels> wrap_width, std::optional<std::size_t> line_clamp) {
    std::vector<WrappedRow> rows;
    std::size_t runs_len = 0;
    bool runs_tile = true;
    for (const auto& r : runs) {
        runs_len += r.len;
        runs_tile = runs_tile && r.len > 0;
    }
    runs_tile = runs_tile && runs_len == text.size();
    RunSlicer slicer(runs, text.size());
    auto push = [&](std::size_t start, std::size_t end) {
        // Runs that tile the whole text are already those of a row holding all of it.
        if (start == 0 && end == text.size() && runs_tile) {
            rows.push_back({start, end, shape_line(text, font_size, runs)});
            return;
        }
        auto sliced = slicer.slice(start, end);
        rows.push_back({start, end, shape_line(text.substr(start, end - start), font_size, sliced)});
    };
    std::size_t line_start = 0;
    while (true) {
        std::size_t nl = text.find('\n', line_start);
        std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
        // An empty line has nothing to wrap but still takes a row.
        if (!wrap_width || line_end == line_start) {
            push(line_start, line_end);
        } else {
            ShapedLine whole =
                shape_line(text.substr(line_start, line_end - line_start), font_size, slicer.slice(line_start, line_end));
            std::size_t row_start = 0;  // relative to the line
            std::size_t g = 0;
            bool cut = false;
            detail::wrap_rows(
                whole.text, *wrap_width,
                [&]() -> std::optional<detail::WrapGlyph> {
                    if (g == whole.glyphs.size()) return std::nullopt;
                    const ShapedGlyph& glyph = whole.glyphs[g++];
                    return detail::WrapGlyph{glyph.index, glyph.x, glyph.advance};
                },
                [&](std::size_t at) {
                    // Offsets from the wrapper count from the line, hence the added `line_start`.
                    // The next row starts where this one ends, with no byte between, which is how
                    // TextLayout::paint tells a wrapped row from a new line.
                    push(line_start + row_start, line_start + at);
                    row_start = at;
                    cut = true;
                });
            // A line that fits is its own row, already shaped.
            if (cut) push(line_start + row_start, line_end);
            else rows.push_back({line_start, line_end, std::move(whole)});
        }
        if (nl == std::string_view::npos) break;
        line_start = nl + 1;
    }
    if (line_clamp && rows.size() > *line_clamp) rows.resize(*line_clamp);
    return rows;
}

// Words end at spaces and newlines. Each is measured from its first glyph's left edge to its last
// one's right edge: in "ab cde" with glyphs 8 wide, the result is 24.
Pixels TextSystem::longest_word_width(std::string_view text, Pixels font_size, std::span<const TextRun> runs) {
    ShapedLine line = shape_line(text, font_size, runs);
    Pixels widest{}, word_start{};
    bool in_word = false;
    for (const auto& g : line.glyphs) {
        char c = text[g.index];
        if (c == ' ' || c == '\n') {
            in_word = false;
            continue;
        }
        if (!in_word) word_start = g.x, in_word = true;
        widest = std::max(widest, g.x + g.advance - word_start);
    }
    return widest;
}

namespace {

// The length of the longest start of `line` whose glyphs end within `room`, at a cluster
// boundary: a cluster (a letter and its marks, a ligature, an emoji sequence) is kept whole or
// not at all, so it ends where the next glyph's cluster starts, or at the text's end.
std::size_t fitting_prefix(const ShapedLine& line, Pixels room) {
    // Stays 0 when not even the first cluster fits, as when the ellipsis alone is wider than the
    // row and `room` is negative.
    std::size_t cut = 0;
    for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
        const ShapedGlyph& g = line.glyphs[i];
        if (g.x + g.advance > room) break;
        const std::size_t next = i + 1 < line.glyphs.size() ? line.glyphs[i + 1].index : line.len();
        // Glyphs of one cluster share an index, so the cut moves only at the cluster's last glyph.
        // With indices 0, 1, 1, 3, a second glyph at 1 that does not fit leaves the cut at 1.
        if (next > g.index) cut = next;
    }
    return cut;
}

// `ellipsis` shaped in the style of the byte of `text` at `at` (tiled by `runs`): an empty run
// list would shape it in the default face, which need not be the text's.
ShapedLine shape_ellipsis(TextSystem& text_system, std::string_view ellipsis, Pixels font_size, std::span<const TextRun> runs,
                          std::size_t text_len, std::size_t at) {
    std::vector<TextRun> style = slice_runs(runs, text_len, at, at + 1);
    // Empty when there are no runs or `at` is past the text. Otherwise the one-byte run is
    // stretched to the ellipsis, 3 bytes for "…".
    if (!style.empty()) {
        style.resize(1);
        style[0].len = ellipsis.size();
    }
    return text_system.shape_line(ellipsis, font_size, style);
}

}  // namespace

// Text that fits comes back unchanged. With glyphs 8 wide, eight letters in a width of 40 leave 32
// beside the ellipsis, so four letters and the "…" remain.
std::string TextSystem::truncate_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs, Pixels width,
                                      std::string_view ellipsis) {
    ShapedLine line = shape_line(text, font_size, runs);
    if (line.width <= width) return std::string(text);
    const ShapedLine dots = shape_ellipsis(*this, ellipsis, font_size, runs, text.size(), 0);
    const std::size_t cut = fitting_prefix(line, width - dots.width);
    if (cut == 0) return {};  // a bare ellipsis names nothing
    return std::string(text.substr(0, cut)) + std::string(ellipsis);
}

// Replaces the row's line with its fitting start and the ellipsis, while `start` and `end` keep
// the whole range. With `always`, a row that fits gets the ellipsis too. Unlike truncate_line, a
// cut of 0 leaves the bare ellipsis.
bool cut_row(TextSystem& text_system, WrappedRow& row, std::string_view text, std::span<const TextRun> runs, Pixels font_size,
             Pixels width, bool always, std::string_view ellipsis) {
    if (!always && row.line.width <= width) return false;
    std::vector<TextRun> line_runs = slice_runs(runs, text.size(), row.start, row.end);
    // No runs were given or the row is empty: it stays as it is, even with `always`.
    if (line_runs.empty()) return false;
    const ShapedLine dots = shape_ellipsis(text_system, ellipsis, font_size, runs, text.size(), row.start);
    const std::size_t cut = fitting_prefix(row.line, width - dots.width);
    std::string shown(text.substr(row.start, cut));
    shown += ellipsis;
    // The runs up to the one holding the last byte kept, the ellipsis on that one.
    std::size_t at = 0, kept = 0;
    while (kept + 1 < line_runs.size() && at + line_runs[kept].len < cut) at += line_runs[kept++].len;
    line_runs.resize(kept + 1);
    // With runs of 3 and 5 bytes and a cut at 4, the second run is the last kept and becomes 4 - 3
    // + 3 = 4 long, so the runs total the 7 bytes shown.
    line_runs.back().len = cut - at + ellipsis.size();
    row.line = text_system.shape_line(shown, font_size, line_runs);
    // Relative to the row's start; TextLayout uses it to map positions on the ellipsis back to the
    // text.
    row.cut = cut;
    return true;
}

}  // namespace platform::ui
