/*
 * Turns a document tree into the elements a window draws. render_children builds the blocks
 * together when there is no list state; with one, it sizes a list to the entries from
 * list_entries, and render_entry builds a single such entry. render_node chooses a builder by node
 * kind and recurses through roots, quotes and lists, passing flags for depth, task items and the
 * gap below. Paragraphs, headings and table cells end in render_paragraph, which also writes the
 * displayed text into the shared inline states that selection is read from. Table cells line up
 * across rows because the sizers of a column share one ColumnTexts.
 */
#include "quenril/src/text/render.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

#include "platform/text/figure_text.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/measure_key.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/icon.hpp"
#include "quenril/src/text/inline_element.hpp"
#include "quenril/src/text/utils.hpp"
#include "quenril/src/theme/theme.hpp"
#include "quenril/src/tooltip.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

namespace {

pui::Div gap_below(pui::Div d, RenderFlags flags, const NodeContext& context) {
    // The last block gets no gap, so the document doesn't end in empty space.
    return std::move(d).pb(rems(flags.last ? 0.0f : context.style.paragraph_gap));
}

// Each attribute sets fields of its own, so a mark that is bold, code and a link at once gets the
// weight, the background and the link colour with its underline. A mark that sets nothing gives a
// default style.
pui::HighlightStyle highlight_for(const TextMark& mark, const ThemeColor& colors) {
    pui::HighlightStyle h;
    if (mark.bold) h.font_weight = 700;
    if (mark.italic) h.font_style = pui::FontStyle::Italic;
    if (mark.strikethrough) h.strikethrough = pui::StrikethroughStyle{px(1), std::nullopt};
    if (mark.code) h.background_color = colors.accent;
    if (mark.link) {
        h.color = colors.link;
        h.underline = pui::UnderlineStyle{px(1), std::nullopt, false};
    }
    return h;
}

// A code block, or piece `piece` of one cut in pieces: the first piece carries the top padding,
// corners and the actions, the last the bottom ones and the gap below.
pui::AnyElement code_block(const CodeBlock& code, std::optional<std::size_t> piece, RenderFlags flags, const NodeContext& context,
                           pui::Window& window, pui::App& app) {
    const Theme& theme = Theme::global(app);
    // An uncut block counts as both first and last and keeps its corners and padding. Of five
    // pieces, 0 is the first and 4 the last, while 1 to 3 lose both edges.
    const bool first = !piece || *piece == 0;
    const bool last = !piece || *piece + 1 == code.pieces.size();
    // The piece index is used unchecked here; render_entry compares it with the number of pieces
    // before calling.
    auto text = piece ? pui::AnyElement::make<Inline>(pui::ElementId::named_integer("code", *piece), code.pieces[*piece].state,
                                                      nullptr, code.pieces[*piece].highlights)
                      : pui::AnyElement::make<Inline>(pui::ElementId("code"), code.state, nullptr, code.highlights);
    auto inner = pui::div()
                     .id("codeblock")
                     .p(rems(0.75f))
                     .rounded(px(theme.radius))
                     .bg(theme.colors.muted)
                     .font_family(theme.mono_font_family)
                     .text_size(px(theme.mono_font_size))
                     .relative()
                     .refine_style(context.style.code_block);
    // These edges are set after the view's own style refinement, so padding or corners given there
    // don't open seams between neighbouring pieces.
    if (!first) inner.pt(px(0)).rounded_tl(px(0)).rounded_tr(px(0));
    if (!last) inner.pb(px(0)).rounded_bl(px(0)).rounded_br(px(0));
    inner.child(std::move(text));
    // The builder is handed the whole block, not the piece being drawn, so an action works on the
    // complete code. Its holder is absolutely positioned against the relative `inner` and takes no
    // room from the text.
    if (first && context.code_block_actions && context.code_block_actions->build)
        inner.child(pui::div()
                        .id("codeblock-actions")
                        .absolute()
                        .top(rems(0.5f))
                        .right(rems(0.5f))
                        .bg(theme.colors.muted)
                        .rounded(px(theme.radius))
                        .child(context.code_block_actions->build(code, window, app)));
    // Only the last piece may have a gap; one below any other would split the block visually.
    const float gap = last && !flags.last ? context.style.paragraph_gap : 0.0f;
    auto outer = pui::div().pb(rems(gap));
    // A piece is kept apart by its block's entry (`render_entry`), a whole block by its own id.
    if (!piece) outer.id(code.element_id());
    outer.child(std::move(inner));
    return pui::into_any_element(std::move(outer));
}

// The most a column weighs, in characters of its longest cell: the length of a long figure.
constexpr std::size_t kHeaviestColumn = 16;
// The least a column of prose is cut to, in its font's size: a few characters and "…".
constexpr float kLeastProseEms = 3.0f;
// How little a column of figures gives way beside one of prose: the prose takes all but a
// hair's breadth of the shortfall until it is down to its least width, the figures the rest.
constexpr float kFigureShrink = 1e-6f;

// The texts of a table's column with the marks that change their width (bold, italic).
struct ColumnTexts {
    // The cell's runs joined into one string, with highlight ranges counted from the start of that
    // string.
    struct Cell {
        std::string text;
        InlineHighlights highlights;
    };
    std::vector<Cell> cells;
    // The widest cell in the style it was last measured in, shared by the column's cells in a frame.
    std::optional<std::tuple<pui::TextStyle, float, std::uint64_t, float>> measured;
};

// An invisible line as wide as the widest text of its column, in each of the column's cells: it
// gives every row the same natural width for the column. The width is measured at layout, where
// the cells' inherited font and size are known (a text view takes them from its container), with
// the window's line measures, so an unchanged text is not shaped again.
class ColumnSizer final : public pui::Element {
public:
    // `give_way`: the column may be cut to its least width (prose); otherwise to its "…" alone.
    ColumnSizer(std::shared_ptr<ColumnTexts> texts, bool give_way) : texts_(std::move(texts)), give_way_(give_way) {}

    // Measures the column's widest text and registers a layout node that answers with one of two
    // widths. The inherited text style is read here because it isn't known when the table's
    // elements are built.
    pui::LayoutId request_layout(pui::Window& window, pui::App&) override {
        const pui::TextStyle& style = window.text_style();
        const float rem = window.rem_size().value;
        auto& cache = window.line_measure_cache();
        const float width = widest(style, rem, cache, window.text_system());
        // Its min-content width is the cell's least: the cell's own minimum follows its content.
        // A cut cell ends in a whole "…", never one its edge clips to "..".
        const float least = std::min(width, give_way_ ? std::ceil(kLeastProseEms * style.font_size_px(px(rem)).value)
                                                      : ellipsis_width(style, rem, cache, window.text_system()));
        // Its answers are these two widths alone: a table that did not change keeps its layout.
        pui::set_next_measure_key(pui::mix_measure_key(pui::mix_measure_key(0xC01E51AEULL, std::bit_cast<std::uint32_t>(width)),
                                                       std::bit_cast<std::uint32_t>(least)) |
                                  1);
        return window.request_measured_layout(
            [width, least](pui::Size<std::optional<pui::Pixels>>,
                           pui::Size<pui::AvailableSpace> available) -> pui::Size<pui::Pixels> {
                // The least width is given only when min-content is asked for; otherwise the full
                // width is returned even if less is available, and the shrinking is left to the
                // flex row. In a 14 pixel font a prose column's least is 3 * 14 = 42 pixels, or
                // its widest text if that is narrower. The height is zero, so the sizer adds no
                // line to the cell.
                return {px(available.width.kind == pui::AvailableSpace::Kind::MinContent ? least : width), px(0)};
            });
    }

private:
    static float ellipsis_width(const pui::TextStyle& style, float rem, pui::LineMeasureCache& cache,
                                pui::TextSystem& text_system) {
        static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
        const auto runs = pui::StyledText::compute_runs(kEllipsis.size(), style, {});
        if (runs.empty()) return 0.0f;
        // Rounded up, as a fraction of a pixel lost here could clip the "…".
        return std::ceil(cache.measure(text_system, kEllipsis, style.font_size_px(px(rem)), runs.front()).width.value);
    }
    float widest(const pui::TextStyle& style, float rem, pui::LineMeasureCache& cache, pui::TextSystem& text_system) {
        // Held in the shared ColumnTexts, so the first sizer of a column does the measuring and
        // those in the other rows reuse the answer while style, rem size and cache revision stay
        // the same.
        auto& m = texts_->measured;
        if (m && std::get<0>(*m) == style && std::get<1>(*m) == rem && std::get<2>(*m) == cache.revision())
            return std::get<3>(*m);
        const pui::Pixels size = style.font_size_px(px(rem));
        float widest = 0;
        for (const ColumnTexts::Cell& cell : texts_->cells) {
            float width = 0;
            std::size_t at = 0;
            for (pui::TextRun run : pui::StyledText::compute_runs(cell.text.size(), style, cell.highlights)) {
                // Runs carry only lengths, so `at` tracks where the next one begins. Each is
                // measured in its own style and the widths are added, since bold text is wider
                // than the same text in a regular weight.
                const std::string_view piece = std::string_view(cell.text).substr(at, run.len);
                at += run.len;
                if (!piece.empty()) width += cache.measure(text_system, piece, size, run).width.value;
            }
            // Rounded up per cell, so a text 41.2 pixels wide asks for 42 and is not cut for want
            // of a fraction.
            widest = std::max(widest, std::ceil(width));
        }
        m.emplace(style, rem, cache.revision(), widest);
        return widest;
    }

    std::shared_ptr<ColumnTexts> texts_;
    bool give_way_;
};

ColumnTexts::Cell cell_texts(const Paragraph& paragraph, const ThemeColor& colors) {
    ColumnTexts::Cell out;
    for (const InlineNode& run : paragraph.children) {
        // Images are left out of the measured text, so they don't widen the column.
        if (run.image) continue;
        // Ranges count from their own run, so they are shifted by the text gathered so far, before
        // this run is added. With runs "ab" and "cd", a mark 0..2 on the second becomes 2..4.
        for (const auto& [range, mark] : run.marks)
            out.highlights.push_back({{out.text.size() + range.start, out.text.size() + range.end}, highlight_for(mark, colors)});
        out.text += run.text;
    }
    return out;
}

// Each column is as wide as its widest cell (ColumnSizer) and the spare room is shared by
// weights from the length of its longest cell. When the columns do not fit, a column of prose
// (one whose body cells are not all figures) is cut first, down to its least width, and figures
// only after it; a cut cell ends in "…".
pui::AnyElement table_element(const Table& t, const NodeContext& context, pui::App& app) {
    const Theme& theme = Theme::global(app);
    struct Column {
        // The starting value is also the least weight, so a column of very short cells still gets
        // a share of the spare room.
        std::size_t weight = 5;
        bool figures = true;
        std::shared_ptr<ColumnTexts> texts = std::make_shared<ColumnTexts>();
    };
    std::vector<Column> columns;
    // The texts of the whole table are gathered before the first element is built, because each
    // sizer needs the cells of its column from every row.
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        for (std::size_t i = 0; i < t.rows[r].cells.size(); ++i) {
            // Rows may differ in length, so columns are added as longer rows turn up. The
            // reference below is taken after the resize, which can move the elements.
            if (columns.size() <= i) columns.resize(i + 1);
            Column& column = columns[i];
            ColumnTexts::Cell cell = cell_texts(t.rows[r].cells[i].paragraph, theme.colors);
            // The weight counts the bytes of the cell's text, without images.
            column.weight = std::max(column.weight, cell.text.size());
            // The first row is the header: its labels are words above any column.
            if (r > 0 && !cell.text.empty() && !platform::text::reads_as_figure(cell.text)) column.figures = false;
            column.texts->cells.push_back(std::move(cell));
        }
    // Without a body row nothing could have contradicted the starting value, so a table with only
    // a header would otherwise count as columns of figures.
    if (t.rows.size() < 2)
        for (Column& column : columns) column.figures = false;
    // A table wider at its columns' least widths than its box scrolls across, so that no cell is cut
    // by its edge.
    auto body = pui::div()
                    .id("table")
                    .w_full()
                    .overflow_x_scroll()
                    .border_1()
                    .border_color(theme.colors.border)
                    .rounded(px(theme.radius));
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const TableRow& row = t.rows[r];
        auto line = pui::div().id(pui::ElementId::named_integer("row", r)).w_full().flex().flex_row();
        // Lines are drawn between rows only; the frame around the table closes the last one.
        if (r + 1 < t.rows.size()) line.border_b().border_color(theme.colors.border);
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            // In range for any cell, since the first pass grew `columns` to the longest row.
            const Column& column = columns[i];
            const ColumnAlign align = i < t.column_aligns.size() ? t.column_aligns[i] : ColumnAlign::Left;
            // The cell's overflow stays visible, so that its least width follows the sizer's; the text clips.
            auto text = pui::div().w_full().flex().flex_row().whitespace_nowrap().truncate();
            if (align == ColumnAlign::Center) text.justify_center();
            if (align == ColumnAlign::Right) text.justify_end();
            // Weights are capped at 16, so a 40 byte column against a 3 byte one grows 16 to 5: of
            // 42 spare pixels the first gets 32 and the second 10. Stacking the children puts the
            // zero-height sizer above the text, where it sets the width without taking a line.
            auto cell = pui::div()
                            .id(pui::ElementId::named_integer("cell", i))
                            .flex()
                            .flex_col()
                            .flex_grow(static_cast<float>(std::min(column.weight, kHeaviestColumn)))
                            .flex_shrink(column.figures ? kFigureShrink : 1.0f)
                            .p_x(rems(0.5f))
                            .p_y(rems(0.25f));
            if (i + 1 < row.cells.size()) cell.border_r().border_color(theme.colors.border);
            // The sizer's least width becomes the cell's, which is what stops the flex row from
            // shrinking it further.
            cell.child(pui::AnyElement::make<ColumnSizer>(column.texts, !column.figures));
            cell.child(std::move(text).child(render_paragraph(row.cells[i].paragraph, context, app)));
            line.child(std::move(cell));
        }
        body.child(std::move(line));
    }
    // The gap below a table is fixed at one rem; neither the paragraph gap nor the last-block flag
    // reaches this function.
    return pui::into_any_element(pui::div().w_full().pb(rems(1)).child(std::move(body)));
}

pui::AnyElement task_box(bool checked, const Theme& theme) {
    // The box is drawn with its border even when unchecked, so labels of done and open tasks line
    // up.
    auto box = pui::div()
                   .flex()
                   .items_center()
                   .justify_center()
                   .size(rems(0.875f))
                   .mt(rems(0.4f))
                   .mr(rems(0.375f))
                   .border_1()
                   .border_color(theme.colors.primary)
                   .rounded(px(theme.radius / 2.0f))
                   .text_color(theme.colors.primary_foreground);
    if (checked) box.bg(theme.colors.primary).child(Icon::from_name(IconName::Check).flex_none().size(rems(0.5f)));
    return pui::into_any_element(std::move(box));
}

pui::AnyElement list(const TextNode::List& l, RenderFlags flags, const NodeContext& context, pui::Window& window, pui::App& app) {
    const Theme& theme = Theme::global(app);
    auto out = gap_below(pui::div().flex().flex_col().id(l.ordered ? "ol" : "ul"), flags, context);
    // Counts items only. A child of another kind becomes an empty element and doesn't use up a
    // number.
    std::size_t k = 0;
    for (const TextNode& child : l.children) {
        const auto* item = child.get_if<TextNode::ListItem>();
        if (!item) {
            out.child(pui::div());
            continue;
        }
        // Content inside an item is treated as last, so its paragraphs and nested lists add no gap
        // below themselves; the gap comes once, from the outer list.
        const RenderFlags inner{flags.depth + 1, item->checked.has_value(), true};
        auto li = pui::div().flex().flex_col().id("li");
        if (item->spread) li.child(pui::div());
        // The row being filled, if there is one. It is handed to the item only when closed,
        // because a following paragraph may still join it.
        std::optional<pui::Div> row;
        bool previous_was_list = false;
        auto close_row = [&] {
            if (row) li.child(std::move(*row));
            row.reset();
        };
        for (std::size_t c = 0; c < item->children.size(); ++c) {
            const TextNode& part = item->children[c];
            if (part.is<Paragraph>()) {
                auto paragraph = pui::div().child(render_node(part, inner, context, window, app));
                // Consecutive paragraphs share one row. For the parts paragraph, paragraph, list,
                // paragraph this gives a row with two paragraphs, the indented nested list, and
                // then a second row.
                if (c > 0 && !previous_was_list && row) {
                    row->child(std::move(paragraph));
                } else {
                    close_row();
                    row = pui::div().flex().flex_row().w_full().relative().items_start();
                    // A checkbox takes the marker's place. `flags` describes the enclosing item,
                    // so plain items of a list nested in a task item get no marker either.
                    if (item->checked) row->child(task_box(*item->checked, theme));
                    else if (!flags.in_task_item)
                        row->child(pui::div().mr(rems(0.375f)).child(pui::text(list_item_marker(k, l.ordered, flags.depth))));
                    row->child(std::move(paragraph));
                }
                previous_was_list = false;
            } else if (const auto* nested = part.get_if<TextNode::List>()) {
                // The open row is added first, so that the nested list lands below it and not
                // above.
                close_row();
                li.child(pui::div().ml(rems(1)).child(list(*nested, inner, context, window, app)));
                previous_was_list = true;
            }
        }
        // An item that ends in a paragraph still has its row open here, and its text would be lost
        // without this.
        close_row();
        out.child(std::move(li));
        ++k;
    }
    return pui::into_any_element(std::move(out));
}

}  // namespace

HeadingLook heading_look(std::uint8_t level, const TextViewStyle& style) {
    static constexpr std::array<float, 6> kFactor{2.0f, 1.5f, 1.25f, 1.125f, 1.0f, 1.0f};
    static constexpr std::array<std::uint16_t, 6> kWeight{700, 600, 600, 600, 600, 500};
    // Guards both table lookups. A level outside 1 to 6 gets the base size and weight 400.
    const bool known = level >= 1 && level <= 6;
    const float factor = known ? kFactor[level - 1] : 1.0f;
    // A size function from the view replaces the scale entirely and also receives unknown levels,
    // while the weight still comes from the table. With a base of 14 the built-in scale gives 28
    // pixels for level 1 and 17.5 for level 3.
    const float size = style.heading_font_size ? style.heading_font_size(level, style.heading_base_font_size)
                                               : factor * style.heading_base_font_size;
    return {size, known ? kWeight[level - 1] : std::uint16_t{400}};
}

pui::AnyElement render_paragraph(const Paragraph& paragraph, const NodeContext& context, pui::App& app) {
    const ThemeColor& colors = Theme::global(app).colors;
    auto out = pui::div().id(paragraph.element_id()).flex().flex_col();
    // Text, highlights, links and offset describe the same stretch of text since the last image,
    // and are therefore reset together.
    std::string text;
    InlineHighlights highlights;
    auto links = std::make_shared<InlineLinks>();
    std::size_t offset = 0;
    // Closes the current stretch as one text element and stores its text in `state`, where the
    // selection code of the document finds it. The index serves as the element's id within the
    // paragraph.
    auto emit_text = [&](std::size_t index, const InlineStateHandle& state) {
        if (text.empty()) return;
        state->set_text(std::move(text));
        out.child(pui::AnyElement::make<Inline>(pui::ElementId(static_cast<int>(index)), state, std::move(links),
                                                std::make_shared<const InlineHighlights>(std::move(highlights))));
        // What the moves leave in the string and vector is unspecified and the links pointer is
        // null, so each is put back to a known empty value before the next stretch.
        text.clear();
        highlights.clear();
        links = std::make_shared<InlineLinks>();
        offset = 0;
    };
    for (std::size_t i = 0; i < paragraph.children.size(); ++i) {
        const InlineNode& run = paragraph.children[i];
        if (run.image) {
            // The text before an image belongs to that image's state, in line with the order in
            // which Paragraph::selected_text reads the states.
            emit_text(i, run.state);
            // emit_text returns early when there is no text and keeps whatever marks and links
            // empty runs have added, so they are dropped here.
            text.clear(), highlights.clear(), links = std::make_shared<InlineLinks>(), offset = 0;
            const ImageNode& image = *run.image;
            // The limit is the full width available, so a large image shrinks to fit while a small
            // one keeps its size.
            auto picture = pui::img(pui::ImageSource::url(image.url)).max_w(pui::Length(pui::Length::Kind::Fraction, 1.0f));
            if (image.width) picture.w(*image.width);
            auto holder = pui::div().id(pui::ElementId(static_cast<int>(i))).child(std::move(picture));
            if (image.link) {
                // The title is preferred, then the alternative text; with neither the tooltip's
                // text is empty.
                std::string tip = image.title ? *image.title : image.alt.value_or("");
                holder.cursor_pointer()
                    .tooltip([tip](pui::Window&, pui::App& a) { return Tooltip(tip).into_view(a); })
                    .on_click([url = image.link->url](const pui::ClickEvent&, pui::Window&, pui::App& a) {
                        // Keeps the click from also reaching handlers of the elements around the
                        // image.
                        a.stop_propagation();
                        (void)a.open_url(url);
                    });
            }
            out.child(std::move(holder));
            continue;
        }
        text += run.text;
        InlineHighlights own;
        for (const auto& [range, mark] : run.marks) {
            // `offset` is still the length of the runs before this one. After "see ", a link over
            // 0..4 of "docs" covers 4..8 of the joined text.
            own.push_back({{offset + range.start, offset + range.end}, highlight_for(mark, colors)});
            if (!mark.link) continue;
            LinkMark link = *mark.link;
            // A reference link takes the whole definition registered under its identifier, title
            // included. When none is found the mark's own values stay in use.
            if (link.identifier && !context.link_definitions.empty()) {
                if (auto it = context.link_definitions.find(*link.identifier); it != context.link_definitions.end())
                    link = it->second;
            }
            links->push_back({ByteRange{offset + range.start, offset + range.end}, std::move(link)});
        }
        highlights.insert(highlights.end(), own.begin(), own.end());
        // Moved on only after the marks, which need the run's starting position.
        offset += run.text.size();
    }
    // The text after the last image, or the whole text when there is no image, goes to the
    // paragraph's own state. The run count serves as its id because no run has that index.
    emit_text(paragraph.children.size(), paragraph.state);
    return pui::into_any_element(std::move(out));
}

pui::AnyElement render_node(const TextNode& node, RenderFlags flags, const NodeContext& context, pui::Window& window,
                            pui::App& app) {
    const Theme& theme = Theme::global(app);
    if (const auto* root = node.get_if<TextNode::Root>()) {
        auto out = pui::div().id("div");
        // A nested root passes its own flags on unchanged, so its children are all treated as
        // last, or none is.
        for (const TextNode& child : root->children) out.child(render_node(child, flags, context, window, app));
        return pui::into_any_element(std::move(out));
    }
    if (const auto* paragraph = node.get_if<Paragraph>())
        return pui::into_any_element(
            gap_below(pui::div().id("p"), flags, context).child(render_paragraph(*paragraph, context, app)));
    if (const auto* heading = node.get_if<TextNode::Heading>()) {
        const HeadingLook look = heading_look(heading->level, context.style);
        return pui::into_any_element(pui::div()
                                         .id(pui::ElementId::named_integer("h", heading->level))
                                         .flex()
                                         .flex_row()
                                         .items_center()
                                         .pb(rems(0.3f))
                                         .whitespace_normal()
                                         .text_size(px(look.size))
                                         .font_weight(look.weight)
                                         .child(render_paragraph(heading->paragraph, context, app)));
    }
    if (const auto* quote = node.get_if<TextNode::Blockquote>()) {
        auto inner = pui::div()
                         .id("blockquote")
                         .text_color(theme.colors.muted_foreground)
                         .border_l(px(3))
                         .border_color(theme.colors.secondary_active)
                         .pl(rems(1))
                         .pr(rems(1));
        // Children get the quote's flags as they are, while the gap below the quote sits on the
        // outer element, outside the bar on the left.
        for (const TextNode& child : quote->children) inner.child(render_node(child, flags, context, window, app));
        return pui::into_any_element(gap_below(pui::div().w_full(), flags, context).child(std::move(inner)));
    }
    if (const auto* l = node.get_if<TextNode::List>()) return list(*l, flags, context, window, app);
    // A block reached this way is drawn whole, even if it has been cut into pieces.
    if (const auto* code = node.get_if<CodeBlock>()) return code_block(*code, std::nullopt, flags, context, window, app);
    if (const auto* t = node.get_if<Table>()) return table_element(*t, context, app);
    if (node.is<TextNode::Break>()) return pui::into_any_element(pui::div().id("break"));
    if (node.is<TextNode::Divider>())
        return pui::into_any_element(
            gap_below(pui::div(), flags, context).child(pui::div().id("divider").bg(theme.colors.border).h(px(2))));
    // Definitions and unsupported nodes end here as an empty element, so a caller still gets one
    // element per child.
    return pui::into_any_element(pui::div());
}

// Lists what a scrolling view shows, in document order: a cut code block gives one entry per
// piece, any other block one entry. A paragraph, a code of five pieces and another paragraph make
// seven entries. The result is empty when the node is not a root.
std::vector<ListEntry> list_entries(const TextNode& root) {
    std::vector<ListEntry> entries;
    const auto* r = root.get_if<TextNode::Root>();
    if (!r) return entries;
    entries.reserve(r->children.size());
    for (std::size_t i = 0; i < r->children.size(); ++i) {
        const auto* code = r->children[i].get_if<CodeBlock>();
        if (!code || code->pieces.empty()) {
            entries.push_back({i, std::nullopt});
            continue;
        }
        for (std::size_t k = 0; k < code->pieces.size(); ++k) entries.push_back({i, k});
    }
    return entries;
}

pui::AnyElement render_children(const TextNode& root, const std::vector<ListEntry>& entries, const pui::ListState* list,
                                const NodeContext& context, pui::Window& window, pui::App& app) {
    const auto* r = root.get_if<TextNode::Root>();
    // A document compacted to a single block has no root, so the block is drawn directly, as the
    // last one at depth 0.
    if (!list && !r) return render_node(root, {0, false, true}, context, window, app);
    if (!list) {
        auto out = pui::div().id("div");
        for (std::size_t i = 0; i < r->children.size(); ++i)
            out.child(render_node(r->children[i], block_flags(i, r->children.size()), context, window, app));
        return pui::into_any_element(std::move(out));
    }
    if (!r) return pui::into_any_element(pui::div());
    pui::ListState shown = *list;
    // Reset only when the number of entries differs. Applying code styles leaves the pieces as
    // they are, so the count and the list's state survive it.
    if (shown.item_count() != entries.size()) shown.reset(entries.size());
    return pui::into_any_element(pui::list(std::move(shown)).w_full().h_full());
}

pui::AnyElement render_entry(const TextNode& root, const ListEntry& entry, const NodeContext& context, pui::Window& window,
                             pui::App& app) {
    const auto* r = root.get_if<TextNode::Root>();
    // An entry may come from a document with more blocks than this one; it is then drawn as
    // nothing instead of being read out of range.
    if (!r || entry.block >= r->children.size()) return pui::into_any_element(pui::div());
    const TextNode& block = r->children[entry.block];
    // Taken from the block's place in the root, so the last piece of the last block gets no gap,
    // as an uncut block there would.
    const RenderFlags flags = block_flags(entry.block, r->children.size());
    const auto* code = block.get_if<CodeBlock>();
    // A piece index that doesn't fit the block falls back to drawing the whole block, which also
    // keeps the unchecked lookup in code_block within range.
    if (!entry.piece || !code || *entry.piece >= code->pieces.size()) return render_node(block, flags, context, window, app);
    // The pieces of one block keep their layouts apart from another's.
    return pui::into_any_element(pui::div()
                                     .id(pui::ElementId::named_integer("block", entry.block))
                                     .child(code_block(*code, entry.piece, flags, context, window, app)));
}

}  // namespace quenril
