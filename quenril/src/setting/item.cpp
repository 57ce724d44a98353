/*
 * Builds one entry of a group and lays it out. Its kind is fixed at creation: the constructor sets
 * `field_` and element() sets `element_`, and the code here asks is_element() before it touches
 * the field. The builder methods consume the item and hand it back. render() draws an element item
 * through its function alone, and an ordinary one as a label column beside or above the field's
 * cell.
 */
#include "quenril/src/setting/item.hpp"

#include "platform/text/unicode.hpp"
#include "platform/ui/div.hpp"
#include "platform/ui/text.hpp"
#include "quenril/src/label.hpp"
#include "quenril/src/text/text_view.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;
using pui::px;
using pui::rems;

SettingItem SettingItem::element(SettingElementRender render) {
    SettingItem item;
    // Held through a shared pointer to const, so copies of the item, such as those a search makes,
    // share one function.
    item.element_ = std::make_shared<const SettingElementRender>(std::move(render));
    return item;
}

SettingItem SettingItem::description(std::string text) && {
    if (!is_element()) description_ = std::move(text);
    return std::move(*this);
}
SettingItem SettingItem::rich_description(std::string markdown) && {
    if (!is_element()) description_ = RichDescription{std::move(markdown)};
    return std::move(*this);
}
SettingItem SettingItem::error(std::optional<std::string> text) && {
    if (!is_element()) error_ = std::move(text);
    return std::move(*this);
}

SettingItem SettingItem::layout(Layout layout) && {
    layout_ = layout;
    return std::move(*this);
}

// Only the item's own texts are lowered here, so a query with a capital letter would not match.
// For example "sou" is found in "Sounds", and an empty query is found at position 0 of any title,
// which keeps every ordinary item.
bool SettingItem::matches(std::string_view lowered_query) const {
    if (is_element()) return lowered_query.empty();
    if (platform::text::to_lower(title_).find(lowered_query) != std::string::npos) return true;
    if (!description_) return false;
    const std::string& text = std::holds_alternative<std::string>(*description_)
                                  ? std::get<std::string>(*description_)
                                  : std::get<RichDescription>(*description_).markdown;
    // A rich description is searched with its markup: "**60** suits" matches, while "60 suits"
    // does not, because the asterisks stand between the words.
    return platform::text::to_lower(text).find(lowered_query) != std::string::npos;
}

pui::AnyElement SettingItem::label_column(bool horizontal, pui::App& app, pui::Window& window) const {
    auto column = pui::div().flex().flex_col().min_w(px(0)).gap(rems(0.25f));
    // The 120 px minimum replaces the 0 set above and makes a narrow row wrap instead of squeezing
    // the label. With a 256 px cell and the 0.75 rem gap, 12 px at a rem of 16 px, that happens
    // below 388 px.
    if (horizontal) column.flex_1().min_w(px(120));
    else column.w_full();
    column.child(Label(title_).text_size(rems(0.875f)));
    if (description_) {
        auto block = pui::div()
                         .id("description")
                         .w_full()
                         .min_w(px(0))
                         .text_size(rems(0.875f))
                         .text_color(Theme::global(app).colors.muted_foreground);
        if (const auto* plain = std::get_if<std::string>(&*description_)) block.child(pui::text(*plain));
        else block.child(TextView::markdown("rich", std::get<RichDescription>(*description_).markdown, window, app));
        column.child(std::move(block));
    }
    return pui::into_any_element(std::move(column));
}

pui::AnyElement SettingItem::render(SettingRenderOptions options, pui::Window& window, pui::App& app) const {
    auto root = pui::div().id(fmt::format("item-{}", options.item_index)).w_full();
    if (is_element())
        return pui::into_any_element(
            std::move(root).child(pui::div().w_full().min_w(px(0)).overflow_hidden().child((*element_)(options, window, app))));

    const bool horizontal = layout_ == Layout::Horizontal;
    // Tells the field its layout. The options came by value, so the change does not carry over to
    // the next item.
    options.horizontal = horizontal;
    auto container = pui::div().flex().w_full().min_w(px(0)).overflow_hidden().gap(rems(0.75f));
    if (horizontal) container.flex_row().justify_between().items_start().flex_wrap();
    else container.flex_col();

    // The field's cell: the field itself ("field"), and under it the fault of its value when there
    // is one ("field-error"), so that the field keeps its place and its size.
    auto cell = pui::div().min_w(px(0));
    if (!horizontal) {
        cell.w_full();
    } else {
        // `field_` is set here, as element items have returned above.
        switch (field_->field_type().kind) {
            case SettingFieldKind::NumberInput:
            case SettingFieldKind::Input:
            case SettingFieldKind::Dropdown:
            // 256 px at the row's right edge; a row too narrow for it and the label's 120 px wraps it
            // below the label. It does not grow: a wide page keeps its fields one width.
            case SettingFieldKind::Combobox: cell.w(px(256)).min_w(px(140)).max_w(pui::relative(1.0f)).flex_shrink(); break;
            // An element field shares the row's free space with the label column, since both grow.
            case SettingFieldKind::Element: cell.flex_1().max_w(pui::relative(1.0f)); break;
            // These two get no width, so the cell is as wide as the control and justify_between
            // puts it at the row's right edge.
            case SettingFieldKind::Switch:
            case SettingFieldKind::Checkbox: break;
        }
    }
    // Without an error the cell itself is "field"; with one, the id goes to an inner box below.
    // Either way exactly one element of the item has it, and a path such as "item-0/field" keeps
    // working.
    pui::Div slot = error_ ? std::move(cell) : std::move(cell.id("field"));
    if (error_) {
        slot.flex().flex_col().gap(rems(0.25f));
        slot.child(pui::div().id("field").w_full().min_w(px(0)).child(render_setting_field(field_, options, window, app)));
        slot.child(pui::div()
                       .id("field-error")
                       .w_full()
                       .min_w(px(0))
                       .text_size(rems(0.75f))
                       .text_color(Theme::global(app).colors.danger)
                       .child(pui::text(*error_)));
    } else {
        slot.child(render_setting_field(field_, options, window, app));
    }
    return pui::into_any_element(
        std::move(root).child(std::move(container).child(label_column(horizontal, app, window)).child(std::move(slot))));
}

}  // namespace quenril
