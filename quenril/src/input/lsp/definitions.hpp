// Definitions: the provider a text input asks where the word under the pointer is defined, the
// link it shows over that word while the targets are known, and how a target opens: a web
// address in the browser (http and https only), anything else as a range of the input's own
// text, selected. UI thread only; a provider's own work may run elsewhere.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/input/lsp/types.hpp"

namespace quenril::input::lsp {

struct LocationLink {
    std::optional<Range> origin_selection_range;
    std::string target_uri;
    Range target_range;
    Range target_selection_range;
};

using LocationLinks = std::shared_ptr<const std::vector<LocationLink>>;

class DefinitionProvider {
public:
    virtual ~DefinitionProvider() = default;
    virtual Answer<std::vector<LocationLink>> definitions(const Rope& text, std::size_t offset, platform::ui::Window& window,
                                                          platform::ui::App& app) = 0;
};

// Whether a target opens in the browser: its scheme is exactly "http" or "https".
bool opens_in_browser(std::string_view uri);

}  // namespace quenril::input::lsp

namespace quenril::input {

// The definition link of an input: the targets and range shown now, and the last link that was
// cleared or replaced while it had targets (what go-to-definition follows once the pointer has
// moved on). The lists are shared and replaced whole, never changed in place.
struct HoverDefinition {
    lsp::LocationLinks current_targets = std::make_shared<const std::vector<lsp::LocationLink>>();
    quenril::Range current_range;
    quenril::Range previous_range;
    lsp::LocationLinks previous_targets;

    bool shown() const { return !current_targets->empty(); }
    void clear();
    void set(std::size_t start, std::size_t end, lsp::LocationLinks targets);
};

}  // namespace quenril::input
