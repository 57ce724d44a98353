// Hover: the provider a text input asks about the word under the pointer, and its answer. The
// answer is shown by the input's hover popover over the hovered range.
// UI thread only; a provider's own work may run elsewhere.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/lsp/types.hpp"

namespace quenril::input::lsp {

struct LanguageString {
    std::string language;
    std::string value;
};

using MarkedString = std::variant<std::string, LanguageString>;

struct Hover {
    std::variant<MarkupContent, MarkedString, std::vector<MarkedString>> contents;
    std::optional<Range> range;

    // The text shown: a markup value, a string's value (its language dropped), or a list's
    // values with a blank line between them.
    std::string text() const;
};

class HoverProvider {
public:
    virtual ~HoverProvider() = default;
    // `offset`: the byte under the pointer. No hover: nothing to say there.
    virtual Answer<std::optional<Hover>> hover(const Rope& text, std::size_t offset, platform::ui::Window& window,
                                               platform::ui::App& app) = 0;
};

}  // namespace quenril::input::lsp
