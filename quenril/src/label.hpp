// A single run of text: a caption with an optional muted secondary text, optional highlighting of
// a search query (blue over either part) and an optional masked form of one bullet per
// character. A value built on every frame; colours come from the theme when it renders.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "platform/ui/text.hpp"

namespace quenril {

struct HighlightsMatch {
    enum class Kind { Prefix, Full };
    Kind kind = Kind::Full;
    std::string query;
    static HighlightsMatch prefix(std::string query) { return {Kind::Prefix, std::move(query)}; }
    static HighlightsMatch full(std::string query) { return {Kind::Full, std::move(query)}; }
};

// Byte ranges of `text` that the query matches, ignoring case; empty for an empty query. Matches
// are found on lower-cased texts and mapped back to whole characters of `text`.
std::vector<platform::ui::ByteRange> match_ranges(std::string_view text, const HighlightsMatch& match);

class Label : public platform::ui::StyleMethods<Label> {
public:
    explicit Label(std::string label) : label_(std::move(label)) {}

    Label secondary(std::string text) &&;
    Label highlights(HighlightsMatch match) &&;
    Label masked(bool masked) &&;
    platform::ui::StyleRefinement& style() { return style_; }

    // The shown text: the caption and the secondary text joined by a space, or its bullets.
    std::string display_text() const;

    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    std::string label_;
    platform::ui::StyleRefinement style_;
    std::optional<std::string> secondary_;
    std::optional<HighlightsMatch> highlights_;
    bool masked_ = false;
};

}  // namespace quenril
