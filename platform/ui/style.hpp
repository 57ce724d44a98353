// Style and StyleRefinement.
//
// `Style` is what layout and paint read; `StyleRefinement` is the same with every field optional.
// Refinements merge in order, the later one winning field by field (the caller's override last).
// `StyleMethods<Derived>` gives every styled builder (div, text, StyleRefinement itself) the
// chained setters: `div().flex().flex_col().gap(px(4)).p(rems(0.5)).bg(color)`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

struct TextStyleRefinement {
    std::optional<Hsla> color;
    std::optional<std::string> font_family;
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

    bool operator==(const TextStyleRefinement&) const = default;
    bool is_empty() const {
        return !color && !font_family && !font_size && !font_weight && !font_style && !line_height && !white_space &&
               !text_align && !truncate && !line_clamp && !background_color && !underline && !strikethrough;
    }
    void refine(const TextStyleRefinement& o);
    void apply_to(TextStyle& style) const;
};

struct Style {
    Display display = Display::Block;
    Position position = Position::Relative;
    BoxSizing box_sizing = BoxSizing::BorderBox;
    Edges<Length> inset{};  // auto
    Size<Length> size{};
    Size<Length> min_size{};
    Size<Length> max_size{};
    Edges<Length> margin = Edges<Length>::all(px(0));
    Edges<Length> padding = Edges<Length>::all(px(0));
    Edges<Length> border_widths = Edges<Length>::all(px(0));
    Size<Length> gap = {px(0), px(0)};  // width: between columns, height: between rows
    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    float flex_grow = 0.0f;
    float flex_shrink = 1.0f;
    Length flex_basis{};
    std::optional<AlignItems> align_items;
    std::optional<AlignItems> align_self;
    std::optional<AlignContent> align_content;
    std::optional<JustifyContent> justify_content;
    Point<Overflow> overflow{Overflow::Visible, Overflow::Visible};
    std::optional<float> aspect_ratio;

    std::optional<Hsla> background;
    Hsla border_color = transparent();
    BorderStyle border_style = BorderStyle::Solid;
    Corners<Length> corner_radii = Corners<Length>::all(px(0));
    std::vector<BoxShadow> box_shadow;
    std::optional<float> opacity;
    std::optional<CursorStyle> mouse_cursor;
    TextStyleRefinement text;

    bool operator==(const Style&) const = default;
    void refine(const struct StyleRefinement& r);
    bool has_border() const;
    // Whether this style paints a background, border or shadow at all.
    bool paints_box() const;
};

template <typename Derived>
class StyleMethods;

struct StyleRefinement;

// Chained setters shared by every styled builder. Each setter works on lvalues and rvalues.
#define ORVANE_STYLE_SETTER(NAME, PARAMS, ...)        \
    Derived& NAME PARAMS& {                           \
        auto& s = this->style();                      \
        __VA_ARGS__;                                  \
        return self();                                \
    }                                                 \
    Derived&& NAME PARAMS&& {                         \
        auto& s = this->style();                      \
        __VA_ARGS__;                                  \
        return std::move(self());                     \
    }

template <typename Derived>
class StyleMethods {
public:
    // display and position
    ORVANE_STYLE_SETTER(block, (), s.display = Display::Block)
    ORVANE_STYLE_SETTER(flex, (), s.display = Display::Flex)
    ORVANE_STYLE_SETTER(hidden, (), s.display = Display::None)
    ORVANE_STYLE_SETTER(relative, (), s.position = Position::Relative)
    ORVANE_STYLE_SETTER(absolute, (), s.position = Position::Absolute)
    ORVANE_STYLE_SETTER(top, (Length v), s.inset_top = v)
    ORVANE_STYLE_SETTER(right, (Length v), s.inset_right = v)
    ORVANE_STYLE_SETTER(bottom, (Length v), s.inset_bottom = v)
    ORVANE_STYLE_SETTER(left, (Length v), s.inset_left = v)
    ORVANE_STYLE_SETTER(inset, (Length v), s.inset_top = s.inset_right = s.inset_bottom = s.inset_left = v)

    // flex
    ORVANE_STYLE_SETTER(flex_row, (), s.flex_direction = FlexDirection::Row)
    ORVANE_STYLE_SETTER(flex_col, (), s.flex_direction = FlexDirection::Column)
    ORVANE_STYLE_SETTER(flex_row_reverse, (), s.flex_direction = FlexDirection::RowReverse)
    ORVANE_STYLE_SETTER(flex_col_reverse, (), s.flex_direction = FlexDirection::ColumnReverse)
    ORVANE_STYLE_SETTER(flex_wrap, (), s.wrapping = FlexWrap::Wrap)
    ORVANE_STYLE_SETTER(flex_nowrap, (), s.wrapping = FlexWrap::NoWrap)
    // grow 1, shrink 1, basis 0 %
    ORVANE_STYLE_SETTER(flex_1, (), s.grow = 1.0f; s.shrink = 1.0f; s.basis = Length(Length::Kind::Fraction, 0.0f))
    // grow 1, shrink 1, basis auto
    ORVANE_STYLE_SETTER(flex_auto, (), s.grow = 1.0f; s.shrink = 1.0f; s.basis = Length())
    // grow 0, shrink 0, basis auto: does not shrink
    ORVANE_STYLE_SETTER(flex_none, (), s.grow = 0.0f; s.shrink = 0.0f; s.basis = Length())
    ORVANE_STYLE_SETTER(flex_grow, (float v = 1.0f), s.grow = v)
    ORVANE_STYLE_SETTER(flex_shrink, (float v = 1.0f), s.shrink = v)
    ORVANE_STYLE_SETTER(flex_shrink_0, (), s.shrink = 0.0f)
    ORVANE_STYLE_SETTER(flex_basis, (Length v), s.basis = v)
    ORVANE_STYLE_SETTER(items_start, (), s.align_items = AlignItems::Start)
    ORVANE_STYLE_SETTER(items_end, (), s.align_items = AlignItems::End)
    ORVANE_STYLE_SETTER(items_center, (), s.align_items = AlignItems::Center)
    ORVANE_STYLE_SETTER(items_baseline, (), s.align_items = AlignItems::Baseline)
    ORVANE_STYLE_SETTER(items_stretch, (), s.align_items = AlignItems::Stretch)
    ORVANE_STYLE_SETTER(self_start, (), s.align_self = AlignItems::Start)
    ORVANE_STYLE_SETTER(self_end, (), s.align_self = AlignItems::End)
    ORVANE_STYLE_SETTER(self_center, (), s.align_self = AlignItems::Center)
    ORVANE_STYLE_SETTER(self_baseline, (), s.align_self = AlignItems::Baseline)
    ORVANE_STYLE_SETTER(self_stretch, (), s.align_self = AlignItems::Stretch)
    ORVANE_STYLE_SETTER(content_start, (), s.align_content = AlignContent::Start)
    ORVANE_STYLE_SETTER(content_center, (), s.align_content = AlignContent::Center)
    ORVANE_STYLE_SETTER(content_end, (), s.align_content = AlignContent::End)
    ORVANE_STYLE_SETTER(content_between, (), s.align_content = AlignContent::SpaceBetween)
    ORVANE_STYLE_SETTER(content_around, (), s.align_content = AlignContent::SpaceAround)
    ORVANE_STYLE_SETTER(content_stretch, (), s.align_content = AlignContent::Stretch)
    ORVANE_STYLE_SETTER(justify_start, (), s.justify_content = JustifyContent::Start)
    ORVANE_STYLE_SETTER(justify_end, (), s.justify_content = JustifyContent::End)
    ORVANE_STYLE_SETTER(justify_center, (), s.justify_content = JustifyContent::Center)
    ORVANE_STYLE_SETTER(justify_between, (), s.justify_content = JustifyContent::SpaceBetween)
    ORVANE_STYLE_SETTER(justify_around, (), s.justify_content = JustifyContent::SpaceAround)
    ORVANE_STYLE_SETTER(justify_evenly, (), s.justify_content = JustifyContent::SpaceEvenly)
    ORVANE_STYLE_SETTER(gap, (Length v), s.gap_width = s.gap_height = v)
    ORVANE_STYLE_SETTER(gap_x, (Length v), s.gap_width = v)
    ORVANE_STYLE_SETTER(gap_y, (Length v), s.gap_height = v)

    // size
    ORVANE_STYLE_SETTER(w, (Length v), s.width = v)
    ORVANE_STYLE_SETTER(h, (Length v), s.height = v)
    ORVANE_STYLE_SETTER(size, (Length v), s.width = s.height = v)
    ORVANE_STYLE_SETTER(w_full, (), s.width = Length(Length::Kind::Fraction, 1.0f))
    ORVANE_STYLE_SETTER(h_full, (), s.height = Length(Length::Kind::Fraction, 1.0f))
    ORVANE_STYLE_SETTER(size_full, (), s.width = s.height = Length(Length::Kind::Fraction, 1.0f))
    ORVANE_STYLE_SETTER(min_w, (Length v), s.min_width = v)
    ORVANE_STYLE_SETTER(min_h, (Length v), s.min_height = v)
    ORVANE_STYLE_SETTER(max_w, (Length v), s.max_width = v)
    ORVANE_STYLE_SETTER(max_h, (Length v), s.max_height = v)
    ORVANE_STYLE_SETTER(aspect_ratio, (float v), s.ratio = v)

    // spacing
    ORVANE_STYLE_SETTER(p, (Length v), s.padding_top = s.padding_right = s.padding_bottom = s.padding_left = v)
    ORVANE_STYLE_SETTER(p_x, (Length v), s.padding_left = s.padding_right = v)
    ORVANE_STYLE_SETTER(p_y, (Length v), s.padding_top = s.padding_bottom = v)
    ORVANE_STYLE_SETTER(pt, (Length v), s.padding_top = v)
    ORVANE_STYLE_SETTER(pr, (Length v), s.padding_right = v)
    ORVANE_STYLE_SETTER(pb, (Length v), s.padding_bottom = v)
    ORVANE_STYLE_SETTER(pl, (Length v), s.padding_left = v)
    ORVANE_STYLE_SETTER(m, (Length v), s.margin_top = s.margin_right = s.margin_bottom = s.margin_left = v)
    ORVANE_STYLE_SETTER(m_x, (Length v), s.margin_left = s.margin_right = v)
    ORVANE_STYLE_SETTER(m_y, (Length v), s.margin_top = s.margin_bottom = v)
    ORVANE_STYLE_SETTER(mt, (Length v), s.margin_top = v)
    ORVANE_STYLE_SETTER(mr, (Length v), s.margin_right = v)
    ORVANE_STYLE_SETTER(mb, (Length v), s.margin_bottom = v)
    ORVANE_STYLE_SETTER(ml, (Length v), s.margin_left = v)
    ORVANE_STYLE_SETTER(m_auto, (), s.margin_top = s.margin_right = s.margin_bottom = s.margin_left = Length())
    ORVANE_STYLE_SETTER(mx_auto, (), s.margin_left = s.margin_right = Length())

    // box
    ORVANE_STYLE_SETTER(bg, (Hsla c), s.background = c)
    ORVANE_STYLE_SETTER(border, (Length v), s.border_top = s.border_right = s.border_bottom = s.border_left = v)
    ORVANE_STYLE_SETTER(border_1, (), s.border_top = s.border_right = s.border_bottom = s.border_left = Length(px(1)))
    ORVANE_STYLE_SETTER(border_2, (), s.border_top = s.border_right = s.border_bottom = s.border_left = Length(px(2)))
    ORVANE_STYLE_SETTER(border_t, (Length v = Length(px(1))), s.border_top = v)
    ORVANE_STYLE_SETTER(border_r, (Length v = Length(px(1))), s.border_right = v)
    ORVANE_STYLE_SETTER(border_b, (Length v = Length(px(1))), s.border_bottom = v)
    ORVANE_STYLE_SETTER(border_l, (Length v = Length(px(1))), s.border_left = v)
    ORVANE_STYLE_SETTER(border_color, (Hsla c), s.border_fill = c)
    ORVANE_STYLE_SETTER(border_dashed, (), s.border_style = BorderStyle::Dashed)
    ORVANE_STYLE_SETTER(rounded, (Length v), s.radius_top_left = s.radius_top_right = s.radius_bottom_right = s.radius_bottom_left = v)
    ORVANE_STYLE_SETTER(rounded_full, (), s.radius_top_left = s.radius_top_right = s.radius_bottom_right = s.radius_bottom_left = Length(px(9999.0f)))
    ORVANE_STYLE_SETTER(rounded_tl, (Length v), s.radius_top_left = v)
    ORVANE_STYLE_SETTER(rounded_tr, (Length v), s.radius_top_right = v)
    ORVANE_STYLE_SETTER(rounded_br, (Length v), s.radius_bottom_right = v)
    ORVANE_STYLE_SETTER(rounded_bl, (Length v), s.radius_bottom_left = v)
    ORVANE_STYLE_SETTER(shadow, (std::vector<BoxShadow> v), s.box_shadow = std::move(v))
    ORVANE_STYLE_SETTER(opacity, (float v), s.alpha = v)
    ORVANE_STYLE_SETTER(overflow_hidden, (), s.overflow_x = s.overflow_y = Overflow::Hidden)
    ORVANE_STYLE_SETTER(overflow_x_hidden, (), s.overflow_x = Overflow::Hidden)
    ORVANE_STYLE_SETTER(overflow_y_hidden, (), s.overflow_y = Overflow::Hidden)
    ORVANE_STYLE_SETTER(overflow_scroll, (), s.overflow_x = s.overflow_y = Overflow::Scroll)
    ORVANE_STYLE_SETTER(overflow_x_scroll, (), s.overflow_x = Overflow::Scroll)
    ORVANE_STYLE_SETTER(overflow_y_scroll, (), s.overflow_y = Overflow::Scroll)
    ORVANE_STYLE_SETTER(cursor, (CursorStyle c), s.mouse_cursor = c)
    ORVANE_STYLE_SETTER(cursor_pointer, (), s.mouse_cursor = CursorStyle::PointingHand)

    // text
    ORVANE_STYLE_SETTER(text_color, (Hsla c), s.text.color = c)
    ORVANE_STYLE_SETTER(text_size, (Length v), s.text.font_size = v)
    ORVANE_STYLE_SETTER(text_xs, (), s.text.font_size = Length(rems(0.75f)))
    ORVANE_STYLE_SETTER(text_sm, (), s.text.font_size = Length(rems(0.875f)))
    ORVANE_STYLE_SETTER(text_base, (), s.text.font_size = Length(rems(1.0f)))
    ORVANE_STYLE_SETTER(text_lg, (), s.text.font_size = Length(rems(1.125f)))
    ORVANE_STYLE_SETTER(font_weight, (std::uint16_t v), s.text.font_weight = v)
    ORVANE_STYLE_SETTER(font_family, (std::string v), s.text.font_family = std::move(v))
    ORVANE_STYLE_SETTER(italic, (), s.text.font_style = FontStyle::Italic)
    ORVANE_STYLE_SETTER(line_height, (Length v), s.text.line_height = v)
    ORVANE_STYLE_SETTER(whitespace_nowrap, (), s.text.white_space = WhiteSpace::Nowrap)
    ORVANE_STYLE_SETTER(whitespace_normal, (), s.text.white_space = WhiteSpace::Normal)
    ORVANE_STYLE_SETTER(truncate, (), s.text.white_space = WhiteSpace::Nowrap; s.text.truncate = true; s.overflow_x = Overflow::Hidden)
    ORVANE_STYLE_SETTER(line_clamp, (std::uint32_t n), s.text.line_clamp = std::optional<std::uint32_t>(n); s.overflow_y = Overflow::Hidden)
    ORVANE_STYLE_SETTER(text_left, (), s.text.text_align = TextAlign::Left)
    ORVANE_STYLE_SETTER(text_center, (), s.text.text_align = TextAlign::Center)
    ORVANE_STYLE_SETTER(text_right, (), s.text.text_align = TextAlign::Right)
    ORVANE_STYLE_SETTER(text_bg, (Hsla c), s.text.background_color = c)
    ORVANE_STYLE_SETTER(underline, (UnderlineStyle u = {}), s.text.underline = u)

    // Merges a whole refinement, its fields winning.
    ORVANE_STYLE_SETTER(refine_style, (const StyleRefinement& r), s.refine(r))

    friend constexpr bool operator==(const StyleMethods&, const StyleMethods&) { return true; }

private:
    StyleRefinement& style() { return static_cast<Derived&>(*this).style(); }
    Derived& self() { return static_cast<Derived&>(*this); }
};

// Fields whose setter has the natural name are named apart: wrapping (flex_wrap), grow, shrink,
// basis, ratio (aspect_ratio), border_fill (border_color), alpha (opacity).
struct StyleRefinement : StyleMethods<StyleRefinement> {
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
    std::optional<std::vector<BoxShadow>> box_shadow;
    std::optional<float> alpha;
    std::optional<CursorStyle> mouse_cursor;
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

#undef ORVANE_STYLE_SETTER

}  // namespace platform::ui
