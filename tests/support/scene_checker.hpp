// Checks a drawn scene for what a trader must never see, whatever the view:
//
//   missing glyph      a character of a text run that no face draws (it shows the missing-glyph box)
//   clipped figure     a text run holding a digit that its content mask or its element's bounds
//                      cut across (beyond its element a neighbour may paint over it), unless it
//                      ends in "…": a figure cut shows a different number
//   impossible number  "nan", "inf", a negative zero ("-0", "-0.00", "$-0.00", "+-0.00") or a
//                      doubled sign ("+-1.50")
//   figure over rows   a figure that the text layout broke over two rows of its text ("65 " above
//                      "429.56", "100" above "x"): read apart, each row shows another number
//   word over rows     a word of letters short enough for any sane row (12 letters at most) that
//                      the text layout broke between two of its letters ("Ag" above "ent"): a box
//                      too narrow for it shows the word cut with "…", or lays its texts out anew
//   outside region     a primitive painted inside a named region's element that reaches out of
//                      the region's bounds (asked for per view)
//
//   EXPECT_THAT(check_scene(cx, window), ::testing::IsEmpty());
//
// Each breach names the innermost element with an id around the primitive, its text and the rule.
// Widths are measured by the text system that drew the scene. Clipping is judged across only: a
// row half scrolled out of a list at its top or bottom is not a figure cut. Which runs share a row,
// and which row a line wrapped onto, is what the text layout recorded on each run as it painted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "platform/rope/utf8.hpp"
#include "platform/text/ascii.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/text_system.hpp"

namespace orvane::testing {

enum class SceneRule : std::uint8_t {
    MissingGlyph,
    ClippedFigure,
    ImpossibleNumber,
    FigureOverRows,
    WordOverRows,
    OutsideRegion
};

inline std::string_view rule_name(SceneRule rule) {
    switch (rule) {
        case SceneRule::MissingGlyph: return "missing glyph";
        case SceneRule::ClippedFigure: return "clipped figure";
        case SceneRule::ImpossibleNumber: return "impossible number";
        case SceneRule::FigureOverRows: return "figure over rows";
        case SceneRule::WordOverRows: return "word over rows";
        case SceneRule::OutsideRegion: return "outside region";
    }
    return "?";
}

struct SceneBreach {
    std::string element;  // the element's path ("pane-btc/price"); empty when no element has an id
    std::string text;     // the run's text, or what the primitive is
    SceneRule rule = SceneRule::MissingGlyph;
    std::string detail;   // which character, how far cut, which piece

    std::string to_string() const {
        return fmt::format("{} \"{}\": {} ({})", element.empty() ? "(no id)" : element, text, rule_name(rule), detail);
    }
};

inline std::ostream& operator<<(std::ostream& out, const SceneBreach& breach) { return out << breach.to_string(); }

struct SceneCheckOptions {
    // Elements, by the tail of their path as `TestAppContext::element_of` finds them, whose
    // primitives must all lie inside their bounds. Every element that matches is checked; a name
    // that matches none is a breach.
    std::vector<std::string> regions;
};

namespace scene_check_detail {

using platform::text::is_ascii_letter;
constexpr bool is_digit(char c) { return platform::text::is_ascii_digit(c); }
constexpr bool is_alnum(char c) { return is_ascii_letter(c) || is_digit(c); }

// The length of the minus sign at `i` ('-' or U+2212), 0 when there is none.
inline std::size_t minus_at(std::string_view s, std::size_t i) {
    if (s[i] == '-') return 1;
    return s.substr(i).starts_with("\xE2\x88\x92") ? 3 : 0;
}

// The length of the currency sign at `i` ("$", "€", "£"), 0 when there is none.
inline std::size_t currency_at(std::string_view s, std::size_t i) {
    if (s[i] == '$') return 1;
    for (std::string_view sign : {std::string_view("\xE2\x82\xAC"), std::string_view("\xC2\xA3")})
        if (s.substr(i).starts_with(sign)) return sign.size();
    return 0;
}

// The figure at `i`: a currency sign, then digits, points and commas.
struct Figure {
    std::size_t end = 0;
    bool digits = false;  // it holds a digit
    bool zero = true;     // every digit is 0
};
inline Figure figure_at(std::string_view s, std::size_t i) {
    Figure f;
    if (i < s.size()) i += currency_at(s, i);
    for (; i < s.size() && (is_digit(s[i]) || s[i] == '.' || s[i] == ','); ++i)
        if (is_digit(s[i])) f.digits = true, f.zero &= s[i] == '0';
    f.end = i;
    return f;
}

// The length of the space that groups digits at `i` (' ', U+00A0, U+2009 or U+202F), 0 when
// there is none.
inline std::size_t group_space_at(std::string_view s, std::size_t i) {
    if (s[i] == ' ') return 1;
    for (std::string_view space :
         {std::string_view("\xC2\xA0"), std::string_view("\xE2\x80\x89"), std::string_view("\xE2\x80\xAF")})
        if (s.substr(i).starts_with(space)) return space.size();
    return 0;
}

}  // namespace scene_check_detail

// Where the figures of `text` lie, as byte ranges [first, second): a sign and a currency sign
// (either first, or one, or none), then digits with a '.' or ',' between two of them, or a space
// grouping them in thousands ("65 429.56": one to three digits, then groups of three), then a unit
// ("%", or letters: "100x", "$1.2B", "24h"). A figure stands as a word: digits that letters or
// digits stand against ("0x3fa9", "SHA256", "8f3a"), or a sign after a word ("C++17"), are not one.
inline std::vector<std::pair<std::size_t, std::size_t>> figures_in(std::string_view text) {
    using namespace scene_check_detail;
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Within a word, or after a sign that a word or sign stands before ("C++17", "corrupt-17").
        if (i > 0 && (is_alnum(text[i - 1]) || text[i - 1] == '.' || text[i - 1] == ',' || text[i - 1] == '+' ||
                      text[i - 1] == '-')) {
            ++i;
            continue;
        }
        std::size_t j = i;
        bool sign = false, currency = false;
        for (int k = 0; k < 2 && j < n; ++k) {
            const std::size_t s = text[j] == '+' ? 1 : minus_at(text, j);
            const std::size_t c = currency_at(text, j);
            if (s > 0 && !sign) j += s, sign = true;
            else if (c > 0 && !currency) j += c, currency = true;
            else break;
        }
        if (j == n || !is_digit(text[j])) {
            ++i;
            continue;
        }
        std::size_t group = 0;  // digits since the last separator
        bool point = false, comma = false;
        while (j < n) {
            if (is_digit(text[j])) {
                ++group, ++j;
            } else if ((text[j] == '.' || text[j] == ',') && j + 1 < n && is_digit(text[j + 1])) {
                (text[j] == '.' ? point : comma) = true;
                group = 0, ++j;
            } else if (const std::size_t space = group_space_at(text, j);
                       space > 0 && !point && !comma && group >= 1 && group <= 3 && j + space + 3 <= n &&
                       std::all_of(text.begin() + static_cast<std::ptrdiff_t>(j + space),
                                   text.begin() + static_cast<std::ptrdiff_t>(j + space + 3), is_digit) &&
                       (j + space + 3 == n || !is_digit(text[j + space + 3]))) {
                j += space, group = 0;
            } else {
                break;
            }
        }
        if (j < n && text[j] == '%') ++j;
        else
            while (j < n && is_ascii_letter(text[j])) ++j;
        if (j == n || !is_alnum(text[j])) out.emplace_back(i, j);
        i = j;
    }
    return out;
}

// The first piece of `text` that no number may read as: "nan" or "inf" standing as a word of their
// own or against a figure ("$infM", "nan%"; not "info" or "banana"), a sign before a zero
// ("-0", "-0.00", "$-0.00", "-$0.00", "+-0.00%"; not "2024-01-05" or "UTC-0"), or a sign before
// another sign ("+-1.50").
inline std::optional<std::string> impossible_number(std::string_view text) {
    using namespace scene_check_detail;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char prev = i > 0 ? text[i - 1] : ' ';
        for (std::string_view word : {std::string_view("nan"), std::string_view("inf")}) {
            if (!text.substr(i).starts_with(word) || is_ascii_letter(prev)) continue;
            const char next = i + word.size() < text.size() ? text[i + word.size()] : ' ';
            if (!(next >= 'a' && next <= 'z')) return std::string(word);
        }
        const bool plus = text[i] == '+';
        const std::size_t sign = plus ? 1 : minus_at(text, i);
        if (sign == 0 || is_alnum(prev)) continue;
        std::size_t j = i + sign;
        if (j < text.size() && (text[j] == '+' || minus_at(text, j) > 0)) {
            const Figure figure = figure_at(text, j + (text[j] == '+' ? 1 : minus_at(text, j)));
            if (figure.digits) return std::string(text.substr(i, figure.end - i));
        }
        if (plus) continue;
        const Figure figure = figure_at(text, j);
        if (figure.digits && figure.zero) return std::string(text.substr(i, figure.end - i));
    }
    return std::nullopt;
}

namespace scene_check_detail {

using platform::ui::Bounds;
using platform::ui::Pixels;
using platform::ui::px;

constexpr float kTolerance = 0.5f;

// The innermost element with an id around each primitive (as `Scene::dump` finds it), or kNone.
inline std::vector<std::uint32_t> owners(const platform::ui::Scene& scene) {
    using platform::ui::PaintedElement;
    const auto elements = scene.elements();
    std::vector<std::uint32_t> owner(scene.size(), PaintedElement::kNone);
    for (std::uint32_t e = 0; e < elements.size(); ++e) {
        const PaintedElement& el = elements[e];
        for (std::uint32_t i = el.primitives_begin; i < el.primitives_end && i < owner.size(); ++i) {
            const std::uint32_t o = owner[i];
            if (o == PaintedElement::kNone ||
                (el.primitives_begin >= elements[o].primitives_begin && el.primitives_end <= elements[o].primitives_end))
                owner[i] = e;
        }
    }
    return owner;
}

inline bool path_ends_with(const platform::ui::Scene& scene, std::uint32_t index, std::string_view tail) {
    const std::string path = scene.element_path(index);
    return path == tail || (path.size() > tail.size() && path.ends_with(tail) && path[path.size() - tail.size() - 1] == '/');
}

inline bool holds_digit(std::string_view text) { return std::any_of(text.begin(), text.end(), is_digit); }

inline bool is_space_at(std::string_view text, std::size_t i) { return i < text.size() && text[i] == ' '; }

// Where the run's glyphs reach, across from the first that is not a space to the end of the last,
// and from the ascent to the descent: none for a run of spaces.
inline std::optional<Bounds<Pixels>> ink_of(const platform::ui::GlyphRun& run, platform::ui::TextSystem& text_system) {
    const platform::ui::TextRun text_run{run.text.size(), run.font, run.color, {}, {}, {}};
    const platform::ui::ShapedLine line = text_system.shape_line(run.text, run.font_size, {&text_run, 1});
    std::optional<float> left, right;
    for (const auto& g : line.glyphs) {
        if (is_space_at(run.text, g.index)) continue;
        if (!left) left = g.x.value;
        right = g.x.value + g.advance.value;
    }
    if (!left) return std::nullopt;
    const float x = run.baseline_origin.x.value, y = run.baseline_origin.y.value;
    return Bounds<Pixels>{{px(x + *left), px(y - line.ascent.value)}, {px(*right - *left), line.ascent + line.descent}};
}

inline Bounds<Pixels> box(float left, float top, float right, float bottom) {
    return Bounds<Pixels>{{px(left), px(top)}, {px(std::max(right - left, 0.0f)), px(std::max(bottom - top, 0.0f))}};
}

// What a primitive covers before its content mask clips it, and a word for what it is.
inline std::pair<std::optional<Bounds<Pixels>>, std::string> extent_of(const platform::ui::Primitive& primitive,
                                                                       platform::ui::TextSystem& text_system) {
    using namespace platform::ui;
    return std::visit(
        [&](const auto& p) -> std::pair<std::optional<Bounds<Pixels>>, std::string> {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, Quad>) return {p.bounds, "quad"};
            else if constexpr (std::is_same_v<P, Shadow>) return {p.bounds.dilate(p.blur), "shadow"};
            else if constexpr (std::is_same_v<P, Underline>)
                return {box(p.origin.x.value, p.origin.y.value, p.origin.x.value + p.width.value,
                            p.origin.y.value + p.thickness.value),
                        "underline"};
            else if constexpr (std::is_same_v<P, GlyphRun>) return {ink_of(p, text_system), p.text};
            else if constexpr (std::is_same_v<P, SvgPrimitive>) return {p.bounds, p.path};
            else if constexpr (std::is_same_v<P, ImagePrimitive>) return {p.bounds, "image"};
            else {
                std::optional<Bounds<Pixels>> out;
                float l = 0, t = 0, r = 0, b = 0;
                for (const auto& command : p.commands) {
                    const int points = command.verb == PathPrimitive::Verb::CubicTo ? 3
                                       : command.verb == PathPrimitive::Verb::Close ? 0
                                                                                    : 1;
                    for (int k = 0; k < points; ++k) {
                        const float x = command.points[k].x.value, y = command.points[k].y.value;
                        if (!out) l = r = x, t = b = y;
                        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
                        out = box(l, t, r, b);
                    }
                }
                const float half = p.stroke_width ? p.stroke_width->value / 2 : 0.0f;
                if (out) out = box(l - half, t - half, r + half, b + half);
                return {out, "path"};
            }
        },
        primitive);
}

inline const platform::ui::ContentMask& mask_of(const platform::ui::Primitive& primitive) {
    return std::visit([](const auto& p) -> const platform::ui::ContentMask& { return p.content_mask; }, primitive);
}

inline bool inside(const Bounds<Pixels>& inner, const Bounds<Pixels>& outer) {
    return inner.left().value >= outer.left().value - kTolerance && inner.right().value <= outer.right().value + kTolerance &&
           inner.top().value >= outer.top().value - kTolerance && inner.bottom().value <= outer.bottom().value + kTolerance;
}

inline std::string codepoint_at(std::string_view text, std::size_t i) {
    return fmt::format("U+{:04X}", static_cast<std::uint32_t>(platform::rope::utf8::decode(text, i)));
}

// A line of text as its element painted it over rows: its text, and where each row the layout
// wrapped it onto starts, with the glyph run that starts that row.
struct PaintedLine {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> wraps;  // (byte of `text`, primitive)
};

// The lines that the text layout wrapped over rows, in paint order, from where it placed each run.
inline std::vector<PaintedLine> wrapped_lines(const platform::ui::Scene& scene) {
    using platform::ui::GlyphRun;
    using platform::ui::RowPlace;
    std::vector<PaintedLine> out;
    PaintedLine line;  // the line of the runs so far, while `open`
    bool open = false;
    auto close = [&] {
        if (open && !line.wraps.empty()) out.push_back(std::move(line));
        line = {};
        open = false;
    };
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const auto* run = std::get_if<GlyphRun>(&scene.primitives()[i]);
        if (!run) continue;
        switch (run->row_place) {
            case RowPlace::None: close(); continue;
            case RowPlace::Start: close(); break;
            case RowPlace::Wrapped:
                if (open) line.wraps.emplace_back(line.text.size(), i);
                break;
            case RowPlace::Along: break;
        }
        open = true;
        line.text += run->text;
    }
    close();
    return out;
}

// The word of letters that a break at byte `at` of `text` falls inside, as a byte range, when
// there is one and it holds at most `longest` letters.
inline std::optional<std::pair<std::size_t, std::size_t>> short_word_around(std::string_view text, std::size_t at,
                                                                            std::size_t longest) {
    if (at == 0 || at >= text.size() || !is_ascii_letter(text[at - 1]) || !is_ascii_letter(text[at])) return std::nullopt;
    std::size_t first = at, end = at;
    while (first > 0 && is_ascii_letter(text[first - 1])) --first;
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    // Letters against digits or a point are part of a longer token ("0x3fa9", "v2beta"): not a word.
    if ((first > 0 && (is_digit(text[first - 1]) || text[first - 1] == '.')) ||
        (end < text.size() && (is_digit(text[end]) || text[end] == '.')))
        return std::nullopt;
    if (end - first > longest) return std::nullopt;
    return std::pair{first, end};
}

// The longest word that the "word over rows" rule holds to one row.
constexpr std::size_t kShortWord = 12;

}  // namespace scene_check_detail

// Every breach of the rules above in `scene`, drawn with `text_system`, in paint order (figures and
// words over rows, then regions, after the rest).
inline std::vector<SceneBreach> check_scene(const platform::ui::Scene& scene, platform::ui::TextSystem& text_system,
                                            const SceneCheckOptions& options = {}) {
    using namespace scene_check_detail;
    using platform::ui::GlyphRun;
    using platform::ui::PaintedElement;
    std::vector<SceneBreach> out;
    const std::vector<std::uint32_t> owner = owners(scene);
    auto element_of = [&](std::size_t i) {
        return owner[i] == PaintedElement::kNone ? std::string() : scene.element_path(owner[i]);
    };
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const auto* run = std::get_if<GlyphRun>(&scene.primitives()[i]);
        if (!run || run->text.empty()) continue;
        for (std::size_t at : text_system.missing_glyphs(run->text, run->font))
            out.push_back({element_of(i), run->text, SceneRule::MissingGlyph,
                           fmt::format("{} in \"{}\" has no face", codepoint_at(run->text, at), run->font.family)});
        if (holds_digit(run->text) && !run->text.ends_with("\xE2\x80\xA6")) {
            const auto ink = ink_of(*run, text_system);
            // What is seen of the run: its clip, within its element (beyond it, a neighbour may
            // paint over it).
            Bounds<Pixels> mask = run->content_mask.bounds;
            if (owner[i] != PaintedElement::kNone) mask = mask.intersect(scene.elements()[owner[i]].bounds);
            if (ink && ink->left().value < ink->right().value && ink->right().value > mask.left().value &&
                ink->left().value < mask.right().value &&
                (ink->left().value < mask.left().value - kTolerance || ink->right().value > mask.right().value + kTolerance))
                out.push_back({element_of(i), run->text, SceneRule::ClippedFigure,
                               fmt::format("drawn from x {:.1f} to {:.1f}, shown from {:.1f} to {:.1f}", ink->left().value,
                                           ink->right().value, mask.left().value, mask.right().value)});
        }
        if (auto piece = impossible_number(run->text))
            out.push_back({element_of(i), run->text, SceneRule::ImpossibleNumber, fmt::format("reads \"{}\"", *piece)});
    }
    for (const PaintedLine& line : wrapped_lines(scene)) {
        const auto figures = figures_in(line.text);
        std::optional<std::size_t> word_named;  // the start of the last word broken, told once
        for (const auto& [at, primitive] : line.wraps) {
            const std::string_view text(line.text);
            const auto figure =
                std::find_if(figures.begin(), figures.end(), [&](const auto& f) { return f.first < at && at < f.second; });
            if (figure == figures.end()) {
                const auto word = short_word_around(text, at, kShortWord);
                if (!word || word_named == word->first) continue;
                word_named = word->first;
                std::string rows;  // the word as its rows hold it: "A|g|e|n|t"
                for (std::size_t i = word->first; i < word->second; ++i) {
                    if (i > word->first && std::any_of(line.wraps.begin(), line.wraps.end(),
                                                       [&](const auto& w) { return w.first == i; }))
                        rows += '|';
                    rows += text[i];
                }
                out.push_back({element_of(primitive), line.text, SceneRule::WordOverRows,
                               fmt::format("\"{}\" broken over rows as \"{}\"",
                                           text.substr(word->first, word->second - word->first), rows)});
                continue;
            }
            out.push_back({element_of(primitive), line.text, SceneRule::FigureOverRows,
                           fmt::format("\"{}\" broken after \"{}\"", text.substr(figure->first, figure->second - figure->first),
                                       text.substr(figure->first, at - figure->first))});
        }
    }
    for (const std::string& region : options.regions) {
        bool found = false;
        for (std::uint32_t e = 0; e < scene.elements().size(); ++e) {
            if (!path_ends_with(scene, e, region)) continue;
            found = true;
            const PaintedElement& el = scene.elements()[e];
            for (std::uint32_t i = el.primitives_begin; i < el.primitives_end && i < scene.size(); ++i) {
                const auto& primitive = scene.primitives()[i];
                const auto [extent, what] = extent_of(primitive, text_system);
                if (!extent) continue;
                const Bounds<Pixels> shown = extent->intersect(mask_of(primitive).bounds);
                if (shown.is_empty() || inside(shown, el.bounds)) continue;
                out.push_back(
                    {element_of(i), what, SceneRule::OutsideRegion,
                     fmt::format("shown at ({:.1f}, {:.1f}, {:.1f}x{:.1f}), outside {} at ({:.1f}, {:.1f}, {:.1f}x{:.1f})",
                                 shown.origin.x.value, shown.origin.y.value, shown.size.width.value, shown.size.height.value,
                                 scene.element_path(e), el.bounds.origin.x.value, el.bounds.origin.y.value,
                                 el.bounds.size.width.value, el.bounds.size.height.value)});
            }
        }
        if (!found) out.push_back({region, "", SceneRule::OutsideRegion, "no element of the frame is this region"});
    }
    return out;
}

// The last frame of `window`, measured by the App's text system.
inline std::vector<SceneBreach> check_scene(platform::ui::TestAppContext& cx, platform::ui::WindowId window,
                                            const SceneCheckOptions& options = {}) {
    return check_scene(cx.scene(window), cx.app().text_system(), options);
}

}  // namespace orvane::testing
