// `Inline`: one piece of a document's text (a paragraph piece or a code block's code) laid out
// with its highlight runs. Its runs and its layout are kept in the window under the element's id:
// the runs are built again only when the text's revision, the highlights or the style change, the
// layout only when the text, the runs or the width change, so a frame over an unchanged long text
// neither copies nor compares it. Its layout node is keyed by its runs, sizes and fit
// (`measure_key.hpp`), so that the layout engine keeps an unchanged piece's layout from the last
// frame, and with it that of a whole document that did not change. It follows its style's white space and truncation: a text set not
// to wrap keeps each line on one row, one set to truncate also ends a row that does not fit in "…"
// (a table cell's). Only the rows inside the content mask are painted. While painting it reads the selection of the
// innermost text view being painted (`GlobalState`), stores the selected byte range in its
// `InlineState` and paints it; a release over a link, with no selection shown, opens the link
// through `App::open_url`. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/text_layout.hpp"
#include "platform/ui/window_types.hpp"
#include "quenril/src/text/node.hpp"

namespace quenril {

using InlineLinks = std::vector<std::pair<ByteRange, LinkMark>>;

class Inline final : public platform::ui::Element {
public:
    // No highlights: the text in the element's style.
    Inline(platform::ui::ElementId id, InlineStateHandle state, std::shared_ptr<const InlineLinks> links,
           std::shared_ptr<const InlineHighlights> highlights);

    const platform::ui::ElementId* element_id() const override { return &id_; }
    platform::ui::LayoutId request_layout(platform::ui::Window& window, platform::ui::App& app) override;
    void prepaint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window,
                  platform::ui::App& app) override;
    void paint(platform::ui::Bounds<platform::ui::Pixels> bounds, platform::ui::Window& window, platform::ui::App& app) override;

    // The byte range selected by a drag from `a` to `b` (layout coordinates) over `layout`: by
    // character centres, whole lines between the first and the last; none when nothing is covered.
    static std::optional<ByteRange> selected_range(const platform::ui::TextLayout& layout, std::string_view text,
                                                   platform::ui::Point<platform::ui::Pixels> a,
                                                   platform::ui::Point<platform::ui::Pixels> b);

private:
    struct Runs;

    // How the text meets its width, from the style's white space and truncation.
    enum class Fit : std::uint8_t { Wrap, OneRow, Truncate };

    // Lays the text out to `width` (each line one row without one) by the fit.
    void lay_out(platform::ui::TextSystem& text_system, std::optional<platform::ui::Pixels> width);

    platform::ui::ElementId id_;
    InlineStateHandle state_;
    std::shared_ptr<const InlineLinks> links_;
    std::shared_ptr<const InlineHighlights> highlights_;
    InlineState::Snapshot text_;
    std::shared_ptr<const Runs> runs_;
    platform::ui::Pixels font_size_{};
    platform::ui::Pixels line_height_{};
    Fit fit_ = Fit::Wrap;
    std::shared_ptr<platform::ui::TextLayout> layout_;
    std::optional<platform::ui::Hitbox> hitbox_;
};

}  // namespace quenril
