// A setting field binds one value of the application's settings to one editing widget. The field
// never owns the value: the application gives it a getter that reads the value from the App and a
// setter that stores a new one, and optionally a default for the modified mark and "Reset All".
// Value types: flag (bool), double, owned text (std::string) and shared text (`SharedText`); an
// element field takes any type but the flag. A setting item holds its field through the
// type-erased `AnySettingField` and picks the widget by kind and value type on every frame
// (`render_setting_field`). The setter runs on the UI thread, inside the widget's own handler.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/ui/element.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/setting/fields/combobox_filter.hpp"
#include "quenril/src/setting/render_options.hpp"

namespace quenril {

using SharedText = std::shared_ptr<const std::string>;

struct NumberFieldOptions {
    double min = std::numeric_limits<double>::lowest();
    double max = std::numeric_limits<double>::max();
    double step = 1.0;
};

using SettingElementRender =
    std::function<platform::ui::AnyElement(const SettingRenderOptions&, platform::ui::Window&, platform::ui::App&)>;

enum class SettingFieldKind : std::uint8_t { Switch, Checkbox, NumberInput, Input, Dropdown, Combobox, Element };

// The kind with its payload.
struct SettingFieldType {
    SettingFieldKind kind = SettingFieldKind::Switch;
    NumberFieldOptions number;                            // NumberInput
    std::vector<ComboboxOption> options;                  // Dropdown, Combobox
    std::shared_ptr<const SettingElementRender> element;  // Element
    bool masked = false;                                  // Input: shows bullets, never copies

    static SettingFieldType of(SettingFieldKind kind) { return {kind, {}, {}, {}}; }
    static SettingFieldType masked_input() { return {SettingFieldKind::Input, {}, {}, {}, true}; }
    static SettingFieldType number_input(NumberFieldOptions number) { return {SettingFieldKind::NumberInput, number, {}, {}}; }
    static SettingFieldType dropdown(std::vector<ComboboxOption> options) {
        return {SettingFieldKind::Dropdown, {}, std::move(options), {}};
    }
    static SettingFieldType combobox(std::vector<ComboboxOption> options) {
        return {SettingFieldKind::Combobox, {}, std::move(options), {}};
    }
    static SettingFieldType element_of(SettingElementRender render) {
        return {SettingFieldKind::Element, {}, {}, std::make_shared<const SettingElementRender>(std::move(render))};
    }
};

class AnySettingField {
public:
    virtual ~AnySettingField() = default;
    virtual std::string_view type_name() const = 0;
    virtual std::type_index value_type_id() const = 0;
    virtual const SettingFieldType& field_type() const = 0;
    virtual const platform::ui::StyleRefinement& style() const = 0;
    // False without a default; else whether the getter's value differs from it (a NaN always does).
    virtual bool is_modified(platform::ui::App& app) const = 0;
    // Calls the setter with the default, even when the value already equals it; nothing without one.
    virtual void reset(platform::ui::App& app) const = 0;
};

namespace setting_detail {
template <typename T>
std::string_view value_type_name() {
    if constexpr (std::is_same_v<T, bool>) return "bool";
    else if constexpr (std::is_same_v<T, double>) return "double";
    else if constexpr (std::is_same_v<T, std::string>) return "std::string";
    else if constexpr (std::is_same_v<T, SharedText>) return "SharedText";
    else return typeid(T).name();
}
inline std::string_view text_of(const SharedText& text) { return text ? std::string_view(*text) : std::string_view(); }
inline std::string_view text_of(const std::string& text) { return text; }
// A text in the field's text type: the owned form copies it.
template <typename T>
T text_value(std::string text) {
    if constexpr (std::is_same_v<T, SharedText>) return std::make_shared<const std::string>(std::move(text));
    else return text;
}
template <typename T>
bool values_equal(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, SharedText>) return text_of(a) == text_of(b);
    else return a == b;  // a NaN equals nothing, so it always counts as modified
}
}  // namespace setting_detail

template <typename T>
class SettingField final : public AnySettingField {
public:
    using Getter = std::function<T(platform::ui::App&)>;
    using Setter = std::function<void(T, platform::ui::App&)>;

    SettingField(SettingFieldType field_type, Getter getter, Setter setter)
        : value(std::make_shared<const Getter>(std::move(getter))),
          set_value(std::make_shared<const Setter>(std::move(setter))),
          field_type_(std::move(field_type)) {}

    SettingField with_default(T value) && {
        default_value = std::move(value);
        return std::move(*this);
    }
    SettingField with_style(platform::ui::StyleRefinement style) && {
        style_ = std::move(style);
        return std::move(*this);
    }

    std::string_view type_name() const override { return setting_detail::value_type_name<T>(); }
    std::type_index value_type_id() const override { return typeid(T); }
    const SettingFieldType& field_type() const override { return field_type_; }
    const platform::ui::StyleRefinement& style() const override { return style_; }
    bool is_modified(platform::ui::App& app) const override {
        return default_value && !setting_detail::values_equal((*value)(app), *default_value);
    }
    void reset(platform::ui::App& app) const override {
        if (default_value) (*set_value)(*default_value, app);
    }

    // Shared, so that the widgets' handlers keep the setter without the field.
    std::shared_ptr<const Getter> value;
    std::shared_ptr<const Setter> set_value;
    std::optional<T> default_value;

private:
    SettingFieldType field_type_;
    platform::ui::StyleRefinement style_;
};

// A field that shows whatever `render` returns; its value is the empty shared text.
SettingField<SharedText> setting_element_field(SettingElementRender render);

// The field as `SettingField<T>`; stops the program with "Failed to downcast setting field" when
// it holds another value type.
[[noreturn]] void fail_downcast_setting_field();

template <typename T>
const SettingField<T>& downcast_setting_field(const AnySettingField& field) {
    const auto* typed = dynamic_cast<const SettingField<T>*>(&field);
    if (!typed) fail_downcast_setting_field();
    return *typed;
}

// The widget for the field's kind and value type, called with `options` (the item's layout filled
// in). An unsupported pair stops the program with "not implemented: Unsupported setting type: {}".
platform::ui::AnyElement render_setting_field(const std::shared_ptr<const AnySettingField>& field,
                                              const SettingRenderOptions& options, platform::ui::Window& window,
                                              platform::ui::App& app);

}  // namespace quenril
