#include "quenril/src/label.hpp"

#include <algorithm>

#include "platform/rope/utf8.hpp"
#include "platform/text/unicode.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/div.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;

namespace {

// `text` lower-cased a character at a time, with the offset in `text` of every byte of the result
// (and one past its end), so that a match on the lower-cased text maps back to whole characters.
struct Lowered {
    std::string text;
    std::vector<std::size_t> origin;
};

Lowered lower_with_origins(std::string_view text) {
    Lowered out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t len = std::min(platform::rope::utf8::sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
        std::string lower = platform::text::to_lower(text.substr(at, len));
        out.text += lower;
        out.origin.insert(out.origin.end(), lower.size(), at);
        at += len;
    }
    out.origin.push_back(text.size());
    return out;
}

// The end in the original text of a match ending at `end` in the lowered one: a match ending
// inside a character's lower-cased form takes the whole character.
std::size_t origin_of_end(const Lowered& lowered, std::size_t end) {
    if (end >= lowered.text.size()) return lowered.origin.back();
    std::size_t start_of_char = lowered.origin[end];
    if (end > 0 && lowered.origin[end - 1] == start_of_char) {
        while (end < lowered.text.size() && lowered.origin[end] == start_of_char) ++end;
    }
    return lowered.origin[end];
}

}  // namespace

std::vector<pui::ByteRange> match_ranges(std::string_view text, const HighlightsMatch& match) {
    std::vector<pui::ByteRange> ranges;
    if (match.query.empty()) return ranges;
    const Lowered lowered = lower_with_origins(text);
    const std::string query = platform::text::to_lower(match.query);
    auto add = [&](std::size_t at) { ranges.push_back({lowered.origin[at], origin_of_end(lowered, at + query.size())}); };
    if (match.kind == HighlightsMatch::Kind::Prefix) {
        if (lowered.text.starts_with(query)) add(0);
        return ranges;
    }
    for (std::size_t from = 0; from < lowered.text.size();) {
        std::size_t at = lowered.text.find(query, from);
        if (at == std::string::npos) break;
        add(at);
        // One character on, so that overlapping occurrences are all found.
        from = at + platform::rope::utf8::sequence_length(static_cast<unsigned char>(lowered.text[at]));
    }
    return ranges;
}

Label Label::secondary(std::string text) && {
    secondary_ = std::move(text);
    return std::move(*this);
}

Label Label::highlights(HighlightsMatch match) && {
    highlights_ = std::move(match);
    return std::move(*this);
}

Label Label::masked(bool masked) && {
    masked_ = masked;
    return std::move(*this);
}

std::string Label::display_text() const {
    std::string full = secondary_ ? label_ + " " + *secondary_ : label_;
    if (!masked_) return full;
    std::string bullets;
    for (std::size_t at = 0; at < full.size(); at += platform::rope::utf8::sequence_length(static_cast<unsigned char>(full[at])))
        bullets += "\u2022";
    return bullets;
}

pui::AnyElement Label::render(pui::Window&, pui::App& app) && {
    const auto& colors = Theme::global(app).colors;
    std::string text = display_text();
    // A masked label shows bullets only: ranges measured on the hidden text would not fit them.
    std::vector<std::pair<pui::ByteRange, pui::HighlightStyle>> highlights;
    if (!masked_) {
        if (secondary_) highlights.push_back({{label_.size(), text.size()}, {.color = colors.muted_foreground}});
        if (highlights_) {
            for (auto range : match_ranges(text, *highlights_)) highlights.push_back({range, {.color = colors.blue}});
        }
    }
    return pui::into_any_element(pui::div()
                                     .line_height(pui::rems(1.25f))
                                     .text_color(colors.foreground)
                                     .refine_style(style_)
                                     .child(pui::StyledText(std::move(text)).with_highlights(std::move(highlights))));
}

}  // namespace quenril
