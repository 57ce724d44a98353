/*
 * Shapes label text once and keeps the result for later frames. A lookup hashes and compares a
 * borrowed key, and a miss shapes the text and stores it under an owned key. Both key forms go
 * through the same hash and comparison helpers, which must stay in step or stored labels would no
 * longer be found. A full cache is emptied as a whole, so use a returned reference before the next
 * lookup.
 */
#include "quenril/src/chart/chart_text_cache.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <random>

namespace quenril {

using platform::ui::Font;
using platform::ui::Hsla;

namespace {

// Sizes and colours compare by bit pattern: -0 and 0 differ, and a NaN equals itself, so a key
// with a NaN colour still finds its entry.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool same_color(const Hsla& a, const Hsla& b) {
    return same_bits(a.h, b.h) && same_bits(a.s, b.s) && same_bits(a.l, b.l) && same_bits(a.a, b.a);
}

// Colour belongs to the key because shaping puts it into the text run; the same label in another
// colour is a separate entry.
bool same_key(std::string_view text, const Font& font, float size, const Hsla& color, const TextCacheKey& b) {
    return same_bits(size, b.font_size) && text == b.text && font == b.font && same_color(color, b.color);
}

// The result depends on the order of the calls, and unsigned overflow simply wraps.
std::size_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// May read only what same_key compares, and floats by bit pattern as it does; otherwise equal keys
// could hash apart.
std::size_t hash_of(std::uint64_t seed, std::string_view text, const Font& font, float size, const Hsla& color) {
    std::uint64_t h = mix(seed, std::hash<std::string_view>{}(text));
    h = mix(h, std::hash<std::string_view>{}(font.family));
    // The shift leaves the low eight bits to the style: weight 400 with style value 1 gives
    // 102401.
    h = mix(h, (static_cast<std::uint64_t>(font.weight) << 8) | static_cast<std::uint64_t>(font.style));
    h = mix(h, std::bit_cast<std::uint32_t>(size));
    for (const float c : {color.h, color.s, color.l, color.a}) h = mix(h, std::bit_cast<std::uint32_t>(c));
    return h;
}

ShapedText shape_label(std::string_view text, const Font& font, float size, Hsla color, platform::ui::TextSystem& text_system) {
    ShapedText shaped;
    // Empty text or an unusable size gives a result with no lines and never reaches the text
    // system.
    if (text.empty() || !std::isfinite(size) || size <= 0.0f) return shaped;
    const platform::ui::TextRun run{text.size(), font, color, {}, {}, {}};
    for (auto& row : text_system.shape_text(text, platform::ui::Pixels{size}, std::span(&run, 1), std::nullopt)) {
        const float width = row.line.width.value;
        // The label is as wide as its widest line; a NaN width is left out.
        if (!std::isnan(width)) shaped.width = std::max(shaped.width, width);
        shaped.lines.push_back(std::move(row.line));
    }
    // Counts at least one line even if shaping returned none. Two lines at size 10 give 24.
    shaped.height = size * static_cast<float>(std::max<std::size_t>(shaped.lines.size(), 1)) * 1.2f;
    return shaped;
}

}  // namespace

// The random seed makes hashes differ between caches, so nothing may depend on their values or on
// entry order.
ChartTextCache::ChartTextCache(std::size_t capacity) : capacity_(capacity), entries_(0, Hash{std::random_device{}()}) {}

std::size_t ChartTextCache::Hash::operator()(const KeyView& key) const {
    return hash_of(seed, key.text, key.font, key.font_size, key.color);
}

std::size_t ChartTextCache::Hash::operator()(const TextCacheKey& key) const {
    return hash_of(seed, key.text, key.font, key.font_size, key.color);
}

bool ChartTextCache::Equal::operator()(const KeyView& a, const TextCacheKey& b) const {
    return same_key(a.text, a.font, a.font_size, a.color, b);
}

bool ChartTextCache::Equal::operator()(const TextCacheKey& a, const TextCacheKey& b) const {
    return same_key(a.text, a.font, a.font_size, a.color, b);
}

const ShapedText& ChartTextCache::get_or_shape(std::string_view text, const Font& font, float font_size, Hsla color,
                                               platform::ui::TextSystem& text_system) {
    if (const auto found = entries_.find(KeyView{text, font, font_size, color}); found != entries_.end()) {
        return found->second;
    }
    // There is no record of use to evict by, so everything goes at once: with capacity 2, a third
    // distinct label ends up alone. Capacity 0 still holds the latest entry, which the returned
    // reference needs.
    if (!entries_.empty() && entries_.size() >= capacity_) entries_.clear();
    // A failed shaping is cached too, so an unshapeable label costs one attempt.
    return entries_
        .emplace(TextCacheKey{std::string(text), font, font_size, color}, shape_label(text, font, font_size, color, text_system))
        .first->second;
}

}  // namespace quenril
