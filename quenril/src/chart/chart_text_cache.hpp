// The chart view's shaped labels, kept per (text, font, size, colour) so that a label repeated
// from frame to frame is shaped once. The view owns one; its painters look texts up on the UI
// thread. When a miss finds the cache full it is emptied whole (labels of one chart are a few
// hundred; a full cache means the texts churn and keeping old ones buys nothing).
#pragma once

#include "platform/ui/color.hpp"
#include "platform/ui/text_system.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quenril {

struct ShapedText {
    std::vector<platform::ui::ShapedLine> lines;  // one per line of the text; never wrapped
    float width = 0.0f;                           // of the widest line
    float height = 0.0f;                          // font size * max(lines, 1) * 1.2; 0 when not shaped
};

struct TextCacheKey {
    std::string text;
    platform::ui::Font font;
    float font_size = 0.0f;
    platform::ui::Hsla color;
};

class ChartTextCache {
public:
    explicit ChartTextCache(std::size_t capacity);

    // Valid until the next call that may insert. An empty text or a size that is not a finite
    // positive number is cached as nothing shaped.
    const ShapedText& get_or_shape(std::string_view text, const platform::ui::Font& font, float font_size,
                                   platform::ui::Hsla color, platform::ui::TextSystem& text_system);
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

    // Set by the paint to the window's scale factor; the scene painter snaps to device pixels by
    // it. Lookups do not read it.
    float scale_factor = 1.0f;

private:
    // A lookup is by a view of its arguments, so a hit allocates nothing.
    struct KeyView {
        std::string_view text;
        const platform::ui::Font& font;
        float font_size;
        platform::ui::Hsla color;
    };
    struct Hash {
        using is_transparent = void;
        std::uint64_t seed;
        std::size_t operator()(const KeyView& key) const;
        std::size_t operator()(const TextCacheKey& key) const;
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const KeyView& a, const TextCacheKey& b) const;
        bool operator()(const TextCacheKey& a, const KeyView& b) const { return (*this)(b, a); }
        bool operator()(const TextCacheKey& a, const TextCacheKey& b) const;
    };

    std::size_t capacity_;
    std::unordered_map<TextCacheKey, ShapedText, Hash, Equal> entries_;
};

}  // namespace quenril
