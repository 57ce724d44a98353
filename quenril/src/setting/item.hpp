// One entry of a setting group: an ordinary item (a title, an optional plain or rich description
// and its field, laid out in a row or a column) or an element item (whatever its render function
// returns). The search box keeps an ordinary item whose title or description holds the query,
// ignoring case, and an element item only while the query is empty. A value built every frame.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/ui/element.hpp"
#include "quenril/src/setting/fields/field.hpp"
#include "quenril/src/setting/render_options.hpp"

namespace quenril {

// A description shown through the text view, searched by its Markdown source.
struct RichDescription {
    std::string markdown;
};

class SettingItem {
public:
    enum class Layout : std::uint8_t { Horizontal, Vertical };

    template <typename T>
    SettingItem(std::string title, SettingField<T> field)
        : title_(std::move(title)), field_(std::make_shared<const SettingField<T>>(std::move(field))) {}
    static SettingItem element(SettingElementRender render);

    // Plain text; an element item keeps none.
    SettingItem description(std::string text) &&;
    SettingItem rich_description(std::string markdown) &&;
    SettingItem layout(Layout layout) &&;
    // What is wrong with the value the field holds, shown under the field in the danger colour
    // (element "field-error"); none shows nothing. An element item keeps none.
    SettingItem error(std::optional<std::string> text) &&;

    // `lowered_query` is the search text in lower case.
    bool matches(std::string_view lowered_query) const;
    bool is_element() const { return element_ != nullptr; }
    // None for an element item.
    const std::shared_ptr<const AnySettingField>& field() const { return field_; }

    // Root "item-{item index}".
    platform::ui::AnyElement render(SettingRenderOptions options, platform::ui::Window& window, platform::ui::App& app) const;

private:
    SettingItem() = default;
    platform::ui::AnyElement label_column(bool horizontal, platform::ui::App& app, platform::ui::Window& window) const;

    std::string title_;
    std::optional<std::variant<std::string, RichDescription>> description_;
    std::optional<std::string> error_;
    std::shared_ptr<const AnySettingField> field_;
    std::shared_ptr<const SettingElementRender> element_;
    Layout layout_ = Layout::Horizontal;
};

}  // namespace quenril
