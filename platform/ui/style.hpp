// Style and StyleRefinement.
//
// `Style` is what layout and paint read; `StyleRefinement` is the same with every field optional.
// Refinements merge in order, the later one winning field by field (the caller's override last).
// `StyleMethods<Derived>` gives every styled builder (div, text, StyleRefinement itself) the
// chained setters: `div().flex().flex_col().gap(px(4)).p(rems(0.5)).bg(color)`.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ui/color.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/platform.hpp"

namespace platform::ui {

enum class Display : std::uint8_t { Block, Flex, None };
enum class Position : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap, WrapReverse };
enum class AlignItems : std::uint8_t { Start, End, Center, Baseline, Stretch };
enum class AlignContent : std::uint8_t { Start, End, Center, Stretch, SpaceBetween, SpaceAround, SpaceEvenly };
enum class JustifyContent : std::uint8_t { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll };
enum class BoxSizing : std::uint8_t { BorderBox, ContentBox };
enum class BorderStyle : std::uint8_t { Solid, Dashed };
enum class FontStyle : std::uint8_t { Normal, Italic };
enum class WhiteSpace : std::uint8_t { Normal, Nowrap };
enum class TextAlign : std::uint8_t { Left, Center, Right };

struct BoxShadow {
    Hsla color;
    Point<Pixels> offset;
    Pixels blur;
    Pixels spread;
    bool operator==(const BoxShadow&) const = default;
};

// A style's shadows: an immutable list that styles copying it share, so that the library's
// shadows, set on every button or thumb of a frame, are never copied.
class BoxShadows {
public:
    BoxShadows() = default;
    BoxShadows(std::vector<BoxShadow> shadows)  // NOLINT: a list of shadows is its shadows
        : list_(shadows.empty() ? nullptr : std::make_shared<const std::vector<BoxShadow>>(std::move(shadows))) {}
    BoxShadows(std::initializer_list<BoxShadow> shadows) : BoxShadows(std::vector<BoxShadow>(shadows)) {}

    bool empty() const { return !list_; }
    std::size_t size() const { return list_ ? list_->size() : 0; }
    const BoxShadow* begin() const { return list_ ? list_->data() : nullptr; }
    const BoxShadow* end() const { return list_ ? list_->data() + list_->size() : nullptr; }
    const BoxShadow& operator[](std::size_t i) const { return (*list_)[i]; }
    bool operator==(const BoxShadows& o) const {
        return list_ == o.list_ || (size() == o.size() && std::equal(begin(), end(), o.begin()));
    }

private:
    std::shared_ptr<const std::vector<BoxShadow>> list_;
};

struct UnderlineStyle {
    Pixels thickness = px(1);
    std::optional<Hsla> color;  // none: the text colour
    bool wavy = false;
    bool operator==(const UnderlineStyle&) const = default;
};

struct StrikethroughStyle {
    Pixels thickness = px(1);
    std::optional<Hsla> color;
    bool operator==(const StrikethroughStyle&) const = default;
};

// The text properties that cascade from a div to the text below it.
struct TextStyle {
    Hsla color = black();
    std::string font_family = "sans-serif";
    Length font_size = px(16);
    std::uint16_t font_weight = 400;
    FontStyle font_style = FontStyle::Normal;
    Length line_height = relative(1.2f);  // a fraction is of the font size
    WhiteSpace white_space = WhiteSpace::Normal;
    TextAlign text_align = TextAlign::Left;
    bool truncate = false;  // end an overflowing line with "…"
    std::optional<std::uint32_t> line_clamp;
    std::optional<Hsla> background_color;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;

    bool operator==(const TextStyle&) const = default;
    Pixels font_size_px(Pixels rem_size) const { return font_size.to_pixels(rem_size, rem_size); }
    Pixels line_height_px(Pixels rem_size) const { return line_height.to_pixels(font_size_px(rem_size), rem_size); }
};

// What a text refinement holds besides its family: plain values, which moving or copying the
// refinement copies as one block rather than field by field.
struct TextStyleRefinementValues {
    std::optional<Hsla> color;
    std::optional<Length> font_size;
    std::optional<std::uint16_t> font_weight;
    std::optional<FontStyle> font_style;
    std::optional<Length> line_height;
    std::optional<WhiteSpace> white_space;
    std::optional<TextAlign> text_align;
    std::optional<bool> truncate;
    std::optional<std::optional<std::uint32_t>> line_clamp;
    std::optional<Hsla> background_color;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    bool operator==(const TextStyleRefinementValues&) const = default;
};

struct TextStyleRefinement : TextStyleRefinementValues {
    std::optional<std::string> font_family;

    bool operator==(const TextStyleRefinement&) const = default;
    bool is_empty() const {
        return !color && !font_family && !font_size && !font_weight && !font_style && !line_height && !white_space &&
               !text_align && !truncate && !line_clamp && !background_color && !underline && !strikethrough;
    }
    void refine(const TextStyleRefinement& o);
    void apply_to(TextStyle& style) const;
};

namespace detail {
// A part of a style kept out of line, absent until `edit()` makes it: on the heap, or in the
// current frame's arena for a style that lives no longer than the frame (a box's own,
// `keep_in_frame`). Copies are whole: a copy or a move never shares or takes a part placed in a
// frame's arena, so that whatever it goes to may outlive the frame. A part may also be one the
// frame shares between styles (`shared()`, which `StyleText` sets): it is never written and never
// destroyed, and `edit()` makes this style's own from it first.
//
// One word: the part's address, whose alignment leaves its low bits free for what is known of it.
template <typename Part>
class StylePart {
public:
    // A part is placed at least this aligned.
    static constexpr std::size_t kAlign = alignof(Part) > 8 ? alignof(Part) : 8;

    StylePart() = default;
    StylePart(const StylePart& o) : bits_(o.part() ? address(new Part(*o.part())) : 0) {}
    StylePart(StylePart&& o) noexcept;
    StylePart& operator=(const StylePart& o);
    StylePart& operator=(StylePart&& o) noexcept;
    ~StylePart() { reset(); }

    Part& edit() {
        Part* p = part();
        return p && !shared() ? *p : make();
    }
    void keep_in_frame() { bits_ |= kFrameLocal; }

protected:
    static constexpr std::uintptr_t kInArena = 1, kFrameLocal = 2, kShared = 4, kFlags = 7;
    static_assert(kAlign > kFlags, "a part's alignment leaves its address's flag bits free");
    static std::uintptr_t address(const Part* p) { return reinterpret_cast<std::uintptr_t>(p); }

    Part* part() const { return reinterpret_cast<Part*>(bits_ & ~kFlags); }
    // Placed in the frame's arena.
    bool in_arena() const { return (bits_ & kInArena) != 0; }
    // A part this style makes goes in the frame's arena (`keep_in_frame`).
    bool frame_local() const { return (bits_ & kFrameLocal) != 0; }
    // The part is the frame's, shared with other styles, and holds nothing that owns memory.
    bool shared() const { return (bits_ & kShared) != 0; }
    // Holds `p`, placed as said, and keeps whether this style is frame-local.
    void hold(Part* p, bool in_arena, bool shared) {
        assert((address(p) & kFlags) == 0);
        bits_ = address(p) | (bits_ & kFrameLocal) | (in_arena ? kInArena : 0) | (shared ? kShared : 0);
    }
    Part& make();
    void reset() noexcept;

private:
    std::uintptr_t bits_ = 0;
};
}  // namespace detail

// A style's text refinement, kept out of line: most boxes refine no text, and their style stays
// small enough for the passes over a frame's boxes to find it in the cache. An absent one reads as
// the empty refinement.
//
// A box's own refinement (`keep_in_frame`) set field by field (`set`) in a frame is one the frame
// shares: every box whose setters set the same fields to the same values in the same order (the
// cells of a table, their colour and alignment) reads one refinement, made once per frame, instead
// of a copy each. `edit()` gives it a refinement of its own first.
class StyleText : public detail::StylePart<TextStyleRefinement> {
    // The fields whose values are known by their bytes: plain values, of which equal bytes are an
    // equal value (two equal values of unequal bytes, 0 and -0, only share less).
    template <typename V>
    static constexpr bool kSharable =
        std::is_trivially_copyable_v<V> && sizeof(V) <= 16 &&
        (std::is_same_v<V, Hsla> || std::is_same_v<V, Length> || std::is_integral_v<V> || std::is_enum_v<V>);

public:
    const TextStyleRefinement& operator*() const { return part() ? *part() : kEmpty; }
    const TextStyleRefinement* operator->() const { return part() ? part() : &kEmpty; }
    // `edit().*field = value`, in a frame's shared refinement where it can be.
    template <typename V>
    void set(std::optional<V> TextStyleRefinementValues::*field, const V& value) {
        if constexpr (kSharable<V>) {
            if (frame_local() && (!part() || shared())) {
                struct Change {
                    std::optional<V> TextStyleRefinementValues::*field;
                    const V* value;
                } change{field, &value};
                const auto apply = [](TextStyleRefinement& r, const void* c) {
                    const auto& ch = *static_cast<const Change*>(c);
                    r.*(ch.field) = *ch.value;
                };
                SharedChange key{};
                key.field = static_cast<std::uint64_t>(reinterpret_cast<const unsigned char*>(&(kEmpty.*field)) -
                                                       reinterpret_cast<const unsigned char*>(&kEmpty));
                std::memcpy(key.value.data(), &value, sizeof(V));
                if (set_shared(key, apply, &change)) return;
            }
        }
        edit().*field = value;
    }
    bool is_empty() const { return !part() || part()->is_empty(); }
    // Whether destroying it frees nothing.
    bool owns_nothing() const { return !part() || shared() || (in_arena() && !part()->font_family); }
    bool operator==(const StyleText& o) const { return **this == *o; }

private:
    // One field set to one value, by its place in the refinement and its bytes.
    struct SharedChange {
        std::uint64_t field = 0;
        std::array<std::uint64_t, 2> value{};
        bool operator==(const SharedChange& o) const {
            return field == o.field && value[0] == o.value[0] && value[1] == o.value[1];
        }
    };
    // Points at the frame's refinement that is this one with `change` made (by `apply`), made
    // now if the frame has none; false outside a frame.
    bool set_shared(const SharedChange& change, void (*apply)(TextStyleRefinement&, const void*), const void* context);
    static const TextStyleRefinement kEmpty;
};

// What a box paints of itself (a background, a border's colour and style, its corners, shadows),
// its opacity and its cursor: few boxes of a frame set any of it (a row or a cell paints nothing of
// its own).
struct StylePaint {
    std::optional<Hsla> background;
    Hsla border_color = transparent();
    std::optional<float> opacity;
    Corners<Length> corner_radii = Corners<Length>::all(px(0));
    BorderStyle border_style = BorderStyle::Solid;
    std::optional<CursorStyle> mouse_cursor;
    BoxShadows box_shadow;
    bool operator==(const StylePaint&) const = default;
};

// A style's paint, kept out of line: most boxes set none, and their style stays small enough for
// the passes over a frame's boxes to find it in the cache. An absent one reads as the default
// paint.
class StylePaintPart : public detail::StylePart<StylePaint> {
public:
    const StylePaint& operator*() const { return part() ? *part() : kDefault; }
    const StylePaint* operator->() const { return part() ? part() : &kDefault; }
    // Whether destroying it frees nothing.
    bool owns_nothing() const { return !part() || (in_arena() && part()->box_shadow.empty()); }
    bool operator==(const StylePaintPart& o) const { return **this == *o; }

private:
    static const StylePaint kDefault;
};

// The lengths few boxes set: where a placed box lies (its inset), its least and greatest size, its
// margin and its border widths. Side by side with no padding between them, so that the layout
// engine reads them as one run of bytes (a style's key, layout.cpp), `kBytes` long.
struct StyleExtents {
    Edges<Length> inset{};  // auto
    Size<Length> min_size{};
    Size<Length> max_size{};
    Edges<Length> margin = Edges<Length>::all(px(0));
    Edges<Length> border_widths = Edges<Length>::all(px(0));
    bool operator==(const StyleExtents&) const = default;

    static constexpr std::size_t kBytes = 16 * sizeof(Length);
};
static_assert(sizeof(StyleExtents) == StyleExtents::kBytes && std::is_trivially_copyable_v<StyleExtents>,
              "a style's extents have no padding: their bytes are their value");

// A style's extents, kept out of line: most boxes set none (a row, a cell, a text), and their style
// stays small enough for the passes over a frame's boxes to find it in the cache. An absent one
// reads as the default extents.
class StyleExtentsPart : public detail::StylePart<StyleExtents> {
public:
    const StyleExtents& operator*() const { return part() ? *part() : kDefault; }
    const StyleExtents* operator->() const { return part() ? part() : &kDefault; }
    // Whether there are extents of this style's own; without them it has the default ones.
    bool has_value() const { return part() != nullptr; }
    // Whether destroying it frees nothing.
    bool owns_nothing() const { return !part() || in_arena(); }
    bool operator==(const StyleExtentsPart& o) const { return **this == *o; }

    static const StyleExtents kDefault;
};

// A style's flex factors and the lengths most boxes set, side by side with no padding between
// them: a box makes them with whole-register stores, and the layout engine reads them in place as
// one run of bytes (a style's key, layout.cpp), `kBytes` long. The factors come first, where they
// are aligned.
struct StyleLengths {
    float flex_grow = 0.0f;
    float flex_shrink = 1.0f;
    Size<Length> size{};
    Edges<Length> padding = Edges<Length>::all(px(0));
    Size<Length> gap = {px(0), px(0)};  // width: between columns, height: between rows
    Length flex_basis{};
    bool operator==(const StyleLengths&) const = default;

    // The bytes that are its value; the rest of `sizeof` is the padding that ends it.
    static constexpr std::size_t kBytes = 2 * sizeof(float) + 9 * sizeof(Length);
};
static_assert(offsetof(StyleLengths, flex_basis) + sizeof(Length) == StyleLengths::kBytes &&
                  std::is_trivially_copyable_v<StyleLengths>,
              "a style's lengths have no padding: their bytes are their value");

// Its fields are ordered by alignment, the byte-aligned ones first (they follow the lengths), so
// that a style has no padding inside but before its parts (a word each): 104 bytes.
struct Style : StyleLengths {
    Display display = Display::Block;
    Position position = Position::Relative;
    BoxSizing box_sizing = BoxSizing::BorderBox;
    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    std::optional<AlignItems> align_items;
    std::optional<AlignItems> align_self;
    std::optional<AlignContent> align_content;
    std::optional<JustifyContent> justify_content;
    Point<Overflow> overflow{Overflow::Visible, Overflow::Visible};
    std::optional<float> aspect_ratio;

    StyleExtentsPart extents;
    StylePaintPart paint;
    StyleText text;

    bool operator==(const Style&) const = default;
    void refine(const struct StyleRefinement& r);
    bool has_border() const;
    // Whether this style paints a background, border or shadow at all.
    bool paints_box() const;
};

static_assert(sizeof(Style) <= 104, "a style has no padding inside but before its parts (see its field order)");

template <typename Derived>
class StyleMethods;

struct StyleRefinement;

// Chained setters shared by every styled builder. Each setter works on lvalues and rvalues.
//
// A builder's `style()` is a refinement (every field optional, merged over a style later) or a
// whole `Style` written in place: a box builds its own style this way, which saves making and
// merging a refinement per box. Setting a field of a style has the effect merging a refinement
// with that field set has.
#define ORVANE_STYLE_SETTER(NAME, PARAMS, ...) \
    Derived& NAME PARAMS& {                    \
        auto& s = this->style();               \
        __VA_ARGS__;                           \
        return self();                         \
    }                                          \
    Derived&& NAME PARAMS&& {                  \
        auto& s = this->style();               \
        __VA_ARGS__;                           \
        return std::move(self());              \
    }

template <typename Derived>
class StyleMethods {
public:
    // display and position
    ORVANE_STYLE_SETTER(block, (), set_display(s, Display::Block))
    ORVANE_STYLE_SETTER(flex, (), set_display(s, Display::Flex))
    ORVANE_STYLE_SETTER(hidden, (), set_display(s, Display::None))
    ORVANE_STYLE_SETTER(relative, (), set_position(s, Position::Relative))
    ORVANE_STYLE_SETTER(absolute, (), set_position(s, Position::Absolute))
    ORVANE_STYLE_SETTER(top, (Length v), set_inset_top(s, v))
    ORVANE_STYLE_SETTER(right, (Length v), set_inset_right(s, v))
    ORVANE_STYLE_SETTER(bottom, (Length v), set_inset_bottom(s, v))
    ORVANE_STYLE_SETTER(left, (Length v), set_inset_left(s, v))
    ORVANE_STYLE_SETTER(inset, (Length v), set_inset_top(s, v); set_inset_right(s, v); set_inset_bottom(s, v);
                        set_inset_left(s, v))

    // flex
    ORVANE_STYLE_SETTER(flex_row, (), set_flex_direction(s, FlexDirection::Row))
    ORVANE_STYLE_SETTER(flex_col, (), set_flex_direction(s, FlexDirection::Column))
    ORVANE_STYLE_SETTER(flex_row_reverse, (), set_flex_direction(s, FlexDirection::RowReverse))
    ORVANE_STYLE_SETTER(flex_col_reverse, (), set_flex_direction(s, FlexDirection::ColumnReverse))
    ORVANE_STYLE_SETTER(flex_wrap, (), set_wrapping(s, FlexWrap::Wrap))
    ORVANE_STYLE_SETTER(flex_nowrap, (), set_wrapping(s, FlexWrap::NoWrap))
    // grow 1, shrink 1, basis 0 %
    ORVANE_STYLE_SETTER(flex_1, (), set_grow(s, 1.0f); set_shrink(s, 1.0f); set_basis(s, Length(Length::Kind::Fraction, 0.0f)))
    // grow 1, shrink 1, basis auto
    ORVANE_STYLE_SETTER(flex_auto, (), set_grow(s, 1.0f); set_shrink(s, 1.0f); set_basis(s, Length()))
    // grow 0, shrink 0, basis auto: does not shrink
    ORVANE_STYLE_SETTER(flex_none, (), set_grow(s, 0.0f); set_shrink(s, 0.0f); set_basis(s, Length()))
    ORVANE_STYLE_SETTER(flex_grow, (float v = 1.0f), set_grow(s, v))
    ORVANE_STYLE_SETTER(flex_shrink, (float v = 1.0f), set_shrink(s, v))
    ORVANE_STYLE_SETTER(flex_shrink_0, (), set_shrink(s, 0.0f))
    ORVANE_STYLE_SETTER(flex_basis, (Length v), set_basis(s, v))
    ORVANE_STYLE_SETTER(items_start, (), set_align_items(s, AlignItems::Start))
    ORVANE_STYLE_SETTER(items_end, (), set_align_items(s, AlignItems::End))
    ORVANE_STYLE_SETTER(items_center, (), set_align_items(s, AlignItems::Center))
    ORVANE_STYLE_SETTER(items_baseline, (), set_align_items(s, AlignItems::Baseline))
    ORVANE_STYLE_SETTER(items_stretch, (), set_align_items(s, AlignItems::Stretch))
    ORVANE_STYLE_SETTER(self_start, (), set_align_self(s, AlignItems::Start))
    ORVANE_STYLE_SETTER(self_end, (), set_align_self(s, AlignItems::End))
    ORVANE_STYLE_SETTER(self_center, (), set_align_self(s, AlignItems::Center))
    ORVANE_STYLE_SETTER(self_baseline, (), set_align_self(s, AlignItems::Baseline))
    ORVANE_STYLE_SETTER(self_stretch, (), set_align_self(s, AlignItems::Stretch))
    ORVANE_STYLE_SETTER(content_start, (), set_align_content(s, AlignContent::Start))
    ORVANE_STYLE_SETTER(content_center, (), set_align_content(s, AlignContent::Center))
    ORVANE_STYLE_SETTER(content_end, (), set_align_content(s, AlignContent::End))
    ORVANE_STYLE_SETTER(content_between, (), set_align_content(s, AlignContent::SpaceBetween))
    ORVANE_STYLE_SETTER(content_around, (), set_align_content(s, AlignContent::SpaceAround))
    ORVANE_STYLE_SETTER(content_stretch, (), set_align_content(s, AlignContent::Stretch))
    ORVANE_STYLE_SETTER(justify_start, (), set_justify_content(s, JustifyContent::Start))
    ORVANE_STYLE_SETTER(justify_end, (), set_justify_content(s, JustifyContent::End))
    ORVANE_STYLE_SETTER(justify_center, (), set_justify_content(s, JustifyContent::Center))
    ORVANE_STYLE_SETTER(justify_between, (), set_justify_content(s, JustifyContent::SpaceBetween))
    ORVANE_STYLE_SETTER(justify_around, (), set_justify_content(s, JustifyContent::SpaceAround))
    ORVANE_STYLE_SETTER(justify_evenly, (), set_justify_content(s, JustifyContent::SpaceEvenly))
    ORVANE_STYLE_SETTER(gap, (Length v), set_gap_width(s, v); set_gap_height(s, v))
    ORVANE_STYLE_SETTER(gap_x, (Length v), set_gap_width(s, v))
    ORVANE_STYLE_SETTER(gap_y, (Length v), set_gap_height(s, v))

    // size
    ORVANE_STYLE_SETTER(w, (Length v), set_width(s, v))
    ORVANE_STYLE_SETTER(h, (Length v), set_height(s, v))
    ORVANE_STYLE_SETTER(size, (Length v), set_width(s, v); set_height(s, v))
    ORVANE_STYLE_SETTER(w_full, (), set_width(s, Length(Length::Kind::Fraction, 1.0f)))
    ORVANE_STYLE_SETTER(h_full, (), set_height(s, Length(Length::Kind::Fraction, 1.0f)))
    ORVANE_STYLE_SETTER(size_full, (), set_width(s, Length(Length::Kind::Fraction, 1.0f));
                        set_height(s, Length(Length::Kind::Fraction, 1.0f)))
    ORVANE_STYLE_SETTER(min_w, (Length v), set_min_width(s, v))
    ORVANE_STYLE_SETTER(min_h, (Length v), set_min_height(s, v))
    ORVANE_STYLE_SETTER(max_w, (Length v), set_max_width(s, v))
    ORVANE_STYLE_SETTER(max_h, (Length v), set_max_height(s, v))
    ORVANE_STYLE_SETTER(aspect_ratio, (float v), set_ratio(s, v))

    // spacing
    ORVANE_STYLE_SETTER(p, (Length v), set_padding_top(s, v); set_padding_right(s, v); set_padding_bottom(s, v);
                        set_padding_left(s, v))
    ORVANE_STYLE_SETTER(p_x, (Length v), set_padding_left(s, v); set_padding_right(s, v))
    ORVANE_STYLE_SETTER(p_y, (Length v), set_padding_top(s, v); set_padding_bottom(s, v))
    ORVANE_STYLE_SETTER(pt, (Length v), set_padding_top(s, v))
    ORVANE_STYLE_SETTER(pr, (Length v), set_padding_right(s, v))
    ORVANE_STYLE_SETTER(pb, (Length v), set_padding_bottom(s, v))
    ORVANE_STYLE_SETTER(pl, (Length v), set_padding_left(s, v))
    ORVANE_STYLE_SETTER(m, (Length v), set_margin_top(s, v); set_margin_right(s, v); set_margin_bottom(s, v);
                        set_margin_left(s, v))
    ORVANE_STYLE_SETTER(m_x, (Length v), set_margin_left(s, v); set_margin_right(s, v))
    ORVANE_STYLE_SETTER(m_y, (Length v), set_margin_top(s, v); set_margin_bottom(s, v))
    ORVANE_STYLE_SETTER(mt, (Length v), set_margin_top(s, v))
    ORVANE_STYLE_SETTER(mr, (Length v), set_margin_right(s, v))
    ORVANE_STYLE_SETTER(mb, (Length v), set_margin_bottom(s, v))
    ORVANE_STYLE_SETTER(ml, (Length v), set_margin_left(s, v))
    ORVANE_STYLE_SETTER(m_auto, (), set_margin_top(s, Length()); set_margin_right(s, Length()); set_margin_bottom(s, Length());
                        set_margin_left(s, Length()))
    ORVANE_STYLE_SETTER(mx_auto, (), set_margin_left(s, Length()); set_margin_right(s, Length()))

    // box
    ORVANE_STYLE_SETTER(bg, (Hsla c), set_background(s, c))
    ORVANE_STYLE_SETTER(border, (Length v), set_border_top(s, v); set_border_right(s, v); set_border_bottom(s, v);
                        set_border_left(s, v))
    ORVANE_STYLE_SETTER(border_1, (), set_border_top(s, Length(px(1))); set_border_right(s, Length(px(1)));
                        set_border_bottom(s, Length(px(1))); set_border_left(s, Length(px(1))))
    ORVANE_STYLE_SETTER(border_2, (), set_border_top(s, Length(px(2))); set_border_right(s, Length(px(2)));
                        set_border_bottom(s, Length(px(2))); set_border_left(s, Length(px(2))))
    ORVANE_STYLE_SETTER(border_t, (Length v = Length(px(1))), set_border_top(s, v))
    ORVANE_STYLE_SETTER(border_r, (Length v = Length(px(1))), set_border_right(s, v))
    ORVANE_STYLE_SETTER(border_b, (Length v = Length(px(1))), set_border_bottom(s, v))
    ORVANE_STYLE_SETTER(border_l, (Length v = Length(px(1))), set_border_left(s, v))
    ORVANE_STYLE_SETTER(border_color, (Hsla c), set_border_fill(s, c))
    ORVANE_STYLE_SETTER(border_dashed, (), set_border_style(s, BorderStyle::Dashed))
    ORVANE_STYLE_SETTER(rounded, (Length v), set_radius_top_left(s, v); set_radius_top_right(s, v); set_radius_bottom_right(s, v);
                        set_radius_bottom_left(s, v))
    ORVANE_STYLE_SETTER(rounded_full, (), set_radius_top_left(s, Length(px(9999.0f)));
                        set_radius_top_right(s, Length(px(9999.0f))); set_radius_bottom_right(s, Length(px(9999.0f)));
                        set_radius_bottom_left(s, Length(px(9999.0f))))
    ORVANE_STYLE_SETTER(rounded_tl, (Length v), set_radius_top_left(s, v))
    ORVANE_STYLE_SETTER(rounded_tr, (Length v), set_radius_top_right(s, v))
    ORVANE_STYLE_SETTER(rounded_br, (Length v), set_radius_bottom_right(s, v))
    ORVANE_STYLE_SETTER(rounded_bl, (Length v), set_radius_bottom_left(s, v))
    ORVANE_STYLE_SETTER(shadow, (BoxShadows v), set_box_shadow(s, std::move(v)))
    ORVANE_STYLE_SETTER(opacity, (float v), set_alpha(s, v))
    ORVANE_STYLE_SETTER(overflow_hidden, (), set_overflow_x(s, Overflow::Hidden); set_overflow_y(s, Overflow::Hidden))
    ORVANE_STYLE_SETTER(overflow_x_hidden, (), set_overflow_x(s, Overflow::Hidden))
    ORVANE_STYLE_SETTER(overflow_y_hidden, (), set_overflow_y(s, Overflow::Hidden))
    ORVANE_STYLE_SETTER(overflow_scroll, (), set_overflow_x(s, Overflow::Scroll); set_overflow_y(s, Overflow::Scroll))
    ORVANE_STYLE_SETTER(overflow_x_scroll, (), set_overflow_x(s, Overflow::Scroll))
    ORVANE_STYLE_SETTER(overflow_y_scroll, (), set_overflow_y(s, Overflow::Scroll))
    ORVANE_STYLE_SETTER(cursor, (CursorStyle c), set_mouse_cursor(s, c))
    ORVANE_STYLE_SETTER(cursor_pointer, (), set_mouse_cursor(s, CursorStyle::PointingHand))

    // text
    ORVANE_STYLE_SETTER(text_color, (Hsla c), set_text(s, &TextStyleRefinementValues::color, c))
    ORVANE_STYLE_SETTER(text_size, (Length v), set_text(s, &TextStyleRefinementValues::font_size, v))
    ORVANE_STYLE_SETTER(text_xs, (), set_text(s, &TextStyleRefinementValues::font_size, Length(rems(0.75f))))
    ORVANE_STYLE_SETTER(text_sm, (), set_text(s, &TextStyleRefinementValues::font_size, Length(rems(0.875f))))
    ORVANE_STYLE_SETTER(text_base, (), set_text(s, &TextStyleRefinementValues::font_size, Length(rems(1.0f))))
    ORVANE_STYLE_SETTER(text_lg, (), set_text(s, &TextStyleRefinementValues::font_size, Length(rems(1.125f))))
    ORVANE_STYLE_SETTER(font_weight, (std::uint16_t v), set_text(s, &TextStyleRefinementValues::font_weight, v))
    ORVANE_STYLE_SETTER(font_family, (std::string v), text_of(s).font_family = std::move(v))
    ORVANE_STYLE_SETTER(italic, (), set_text(s, &TextStyleRefinementValues::font_style, FontStyle::Italic))
    ORVANE_STYLE_SETTER(line_height, (Length v), set_text(s, &TextStyleRefinementValues::line_height, v))
    ORVANE_STYLE_SETTER(whitespace_nowrap, (), set_text(s, &TextStyleRefinementValues::white_space, WhiteSpace::Nowrap))
    ORVANE_STYLE_SETTER(whitespace_normal, (), set_text(s, &TextStyleRefinementValues::white_space, WhiteSpace::Normal))
    ORVANE_STYLE_SETTER(truncate, (), set_text(s, &TextStyleRefinementValues::white_space, WhiteSpace::Nowrap);
                        set_text(s, &TextStyleRefinementValues::truncate, true); set_overflow_x(s, Overflow::Hidden))
    ORVANE_STYLE_SETTER(line_clamp, (std::uint32_t n), text_of(s).line_clamp = std::optional<std::uint32_t>(n);
                        set_overflow_y(s, Overflow::Hidden))
    ORVANE_STYLE_SETTER(text_left, (), set_text(s, &TextStyleRefinementValues::text_align, TextAlign::Left))
    ORVANE_STYLE_SETTER(text_center, (), set_text(s, &TextStyleRefinementValues::text_align, TextAlign::Center))
    ORVANE_STYLE_SETTER(text_right, (), set_text(s, &TextStyleRefinementValues::text_align, TextAlign::Right))
    ORVANE_STYLE_SETTER(text_bg, (Hsla c), set_text(s, &TextStyleRefinementValues::background_color, c))
    ORVANE_STYLE_SETTER(underline, (UnderlineStyle u = {}), text_of(s).underline = u)

    // Merges a whole refinement, its fields winning.
    ORVANE_STYLE_SETTER(refine_style, (const StyleRefinement& r), s.refine(r))

    friend constexpr bool operator==(const StyleMethods&, const StyleMethods&) { return true; }

private:
    // set_<refinement field>(target, value): the field of a refinement, or its place in a style.
#define ORVANE_STYLE_FIELD(NAME, STYLE_FIELD)                                                \
    template <typename T, typename V>                                                        \
    static void set_##NAME(T& target, V&& value) {                                           \
        if constexpr (std::is_same_v<T, Style>) target.STYLE_FIELD = std::forward<V>(value); \
        else target.NAME = std::forward<V>(value);                                           \
    }
    ORVANE_STYLE_FIELD(display, display)
    ORVANE_STYLE_FIELD(position, position)
    ORVANE_STYLE_FIELD(width, size.width)
    ORVANE_STYLE_FIELD(height, size.height)
    ORVANE_STYLE_FIELD(padding_top, padding.top)
    ORVANE_STYLE_FIELD(padding_right, padding.right)
    ORVANE_STYLE_FIELD(padding_bottom, padding.bottom)
    ORVANE_STYLE_FIELD(padding_left, padding.left)
    ORVANE_STYLE_FIELD(gap_width, gap.width)
    ORVANE_STYLE_FIELD(gap_height, gap.height)
    ORVANE_STYLE_FIELD(flex_direction, flex_direction)
    ORVANE_STYLE_FIELD(wrapping, flex_wrap)
    ORVANE_STYLE_FIELD(grow, flex_grow)
    ORVANE_STYLE_FIELD(shrink, flex_shrink)
    ORVANE_STYLE_FIELD(basis, flex_basis)
    ORVANE_STYLE_FIELD(align_items, align_items)
    ORVANE_STYLE_FIELD(align_self, align_self)
    ORVANE_STYLE_FIELD(align_content, align_content)
    ORVANE_STYLE_FIELD(justify_content, justify_content)
    ORVANE_STYLE_FIELD(overflow_x, overflow.x)
    ORVANE_STYLE_FIELD(overflow_y, overflow.y)
    ORVANE_STYLE_FIELD(ratio, aspect_ratio)
    // A field of a style's extents: they are made on first use.
    ORVANE_STYLE_FIELD(inset_top, extents.edit().inset.top)
    ORVANE_STYLE_FIELD(inset_right, extents.edit().inset.right)
    ORVANE_STYLE_FIELD(inset_bottom, extents.edit().inset.bottom)
    ORVANE_STYLE_FIELD(inset_left, extents.edit().inset.left)
    ORVANE_STYLE_FIELD(min_width, extents.edit().min_size.width)
    ORVANE_STYLE_FIELD(min_height, extents.edit().min_size.height)
    ORVANE_STYLE_FIELD(max_width, extents.edit().max_size.width)
    ORVANE_STYLE_FIELD(max_height, extents.edit().max_size.height)
    ORVANE_STYLE_FIELD(margin_top, extents.edit().margin.top)
    ORVANE_STYLE_FIELD(margin_right, extents.edit().margin.right)
    ORVANE_STYLE_FIELD(margin_bottom, extents.edit().margin.bottom)
    ORVANE_STYLE_FIELD(margin_left, extents.edit().margin.left)
    ORVANE_STYLE_FIELD(border_top, extents.edit().border_widths.top)
    ORVANE_STYLE_FIELD(border_right, extents.edit().border_widths.right)
    ORVANE_STYLE_FIELD(border_bottom, extents.edit().border_widths.bottom)
    ORVANE_STYLE_FIELD(border_left, extents.edit().border_widths.left)
    // A field of a style's paint: the paint is made on first use.
    ORVANE_STYLE_FIELD(background, paint.edit().background)
    ORVANE_STYLE_FIELD(border_fill, paint.edit().border_color)
    ORVANE_STYLE_FIELD(border_style, paint.edit().border_style)
    ORVANE_STYLE_FIELD(radius_top_left, paint.edit().corner_radii.top_left)
    ORVANE_STYLE_FIELD(radius_top_right, paint.edit().corner_radii.top_right)
    ORVANE_STYLE_FIELD(radius_bottom_right, paint.edit().corner_radii.bottom_right)
    ORVANE_STYLE_FIELD(radius_bottom_left, paint.edit().corner_radii.bottom_left)
    ORVANE_STYLE_FIELD(box_shadow, paint.edit().box_shadow)
    ORVANE_STYLE_FIELD(alpha, paint.edit().opacity)
    ORVANE_STYLE_FIELD(mouse_cursor, paint.edit().mouse_cursor)
#undef ORVANE_STYLE_FIELD

    // One field of the text refinement of a refinement, or of a style (StyleText::set).
    template <typename T, typename V>
    static void set_text(T& target, std::optional<V> TextStyleRefinementValues::*field, const V& value) {
        if constexpr (std::is_same_v<T, Style>) target.text.set(field, value);
        else target.text.*field = value;
    }
    // The text refinement of a refinement, or of a style (made on first use).
    template <typename T>
    static TextStyleRefinement& text_of(T& target) {
        if constexpr (std::is_same_v<T, Style>) return target.text.edit();
        else return target.text;
    }

    decltype(auto) style() { return static_cast<Derived&>(*this).style(); }
    Derived& self() { return static_cast<Derived&>(*this); }
};

// What a refinement holds besides its shadows and text: plain values, which moving or copying
// the refinement copies as one block rather than field by field (a widget hands its hover and
// pressed refinements on by value).
struct StyleRefinementValues {
    std::optional<Display> display;
    std::optional<Position> position;
    std::optional<BoxSizing> box_sizing;
    std::optional<Length> inset_top, inset_right, inset_bottom, inset_left;
    std::optional<Length> width, height, min_width, min_height, max_width, max_height;
    std::optional<Length> margin_top, margin_right, margin_bottom, margin_left;
    std::optional<Length> padding_top, padding_right, padding_bottom, padding_left;
    std::optional<Length> border_top, border_right, border_bottom, border_left;
    std::optional<Length> gap_width, gap_height;
    std::optional<FlexDirection> flex_direction;
    std::optional<FlexWrap> wrapping;
    std::optional<float> grow, shrink;
    std::optional<Length> basis;
    std::optional<AlignItems> align_items, align_self;
    std::optional<AlignContent> align_content;
    std::optional<JustifyContent> justify_content;
    std::optional<Overflow> overflow_x, overflow_y;
    std::optional<float> ratio;
    std::optional<Hsla> background;
    std::optional<Hsla> border_fill;
    std::optional<BorderStyle> border_style;
    std::optional<Length> radius_top_left, radius_top_right, radius_bottom_right, radius_bottom_left;
    std::optional<float> alpha;
    std::optional<CursorStyle> mouse_cursor;
    bool operator==(const StyleRefinementValues&) const = default;
};

// Fields whose setter has the natural name are named apart: wrapping (flex_wrap), grow, shrink,
// basis, ratio (aspect_ratio), border_fill (border_color), alpha (opacity).
struct StyleRefinement : StyleRefinementValues, StyleMethods<StyleRefinement> {
    std::optional<BoxShadows> box_shadow;
    TextStyleRefinement text;

    bool operator==(const StyleRefinement&) const = default;
    bool is_empty() const;
    // Merges `o` over this refinement.
    void refine(const StyleRefinement& o);
    StyleRefinement& style() { return *this; }

    // Reading back what was set (a widget reads its own padding, borders and radii).
    Edges<std::optional<Length>> padding() const { return {padding_top, padding_right, padding_bottom, padding_left}; }
    Edges<std::optional<Length>> border_widths() const { return {border_top, border_right, border_bottom, border_left}; }
    Corners<std::optional<Length>> corner_radii() const {
        return {radius_top_left, radius_top_right, radius_bottom_right, radius_bottom_left};
    }
};

static_assert(std::is_trivially_copyable_v<TextStyleRefinementValues> && std::is_trivially_copyable_v<StyleRefinementValues>,
              "a refinement's values move as one block");

#undef ORVANE_STYLE_SETTER

}  // namespace platform::ui
