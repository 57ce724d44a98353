/*
 * Builds icon elements from a named or custom SVG path plus optional style, size, colour and
 * transformation. The setters consume a temporary icon and pass it on, so they chain, and nothing
 * is resolved until `render`, which needs the window for the rem size and the text's font size.
 * There an explicit size or colour is applied after the style refinement, and the font size serves
 * only when neither the size nor the style gives a dimension. The helpers at the end use the same
 * pieces for a menu's check slot and an empty list.
 */
#include "quenril/src/icon.hpp"

#include <array>
#include <utility>

#include "platform/ui/div.hpp"
#include "platform/ui/svg.hpp"
#include "platform/ui/window.hpp"
#include "quenril/src/theme/theme.hpp"

namespace quenril {

namespace pui = platform::ui;

namespace {

// Indexed by the numeric value of `IconName`, so the order here must follow the enumerators and
// must not be sorted: an entry moved alone shifts the icons between its old and new place. An
// entry too many does not compile, but one too few does, leaving an empty path at the end.
constexpr std::array<std::string_view, 86> kPaths = {"icons/a-large-small.svg",
                                                     "icons/arrow-down.svg",
                                                     "icons/arrow-left.svg",
                                                     "icons/arrow-right.svg",
                                                     "icons/arrow-up.svg",
                                                     "icons/asterisk.svg",
                                                     "icons/bell.svg",
                                                     "icons/book-open.svg",
                                                     "icons/bot.svg",
                                                     "icons/building-2.svg",
                                                     "icons/calendar.svg",
                                                     "icons/case-sensitive.svg",
                                                     "icons/chart-pie.svg",
                                                     "icons/check.svg",
                                                     "icons/chevron-down.svg",
                                                     "icons/chevron-left.svg",
                                                     "icons/chevron-right.svg",
                                                     "icons/chevrons-up-down.svg",
                                                     "icons/chevron-up.svg",
                                                     "icons/circle-check.svg",
                                                     "icons/circle-user.svg",
                                                     "icons/circle-x.svg",
                                                     "icons/close.svg",
                                                     "icons/copy.svg",
                                                     "icons/dash.svg",
                                                     "icons/delete.svg",
                                                     "icons/ellipsis.svg",
                                                     "icons/ellipsis-vertical.svg",
                                                     "icons/external-link.svg",
                                                     "icons/eye.svg",
                                                     "icons/eye-off.svg",
                                                     "icons/file.svg",
                                                     "icons/folder.svg",
                                                     "icons/folder-closed.svg",
                                                     "icons/folder-open.svg",
                                                     "icons/frame.svg",
                                                     "icons/gallery-vertical-end.svg",
                                                     "icons/github.svg",
                                                     "icons/globe.svg",
                                                     "icons/heart.svg",
                                                     "icons/heart-off.svg",
                                                     "icons/inbox.svg",
                                                     "icons/info.svg",
                                                     "icons/inspector.svg",
                                                     "icons/layout-dashboard.svg",
                                                     "icons/loader.svg",
                                                     "icons/loader-circle.svg",
                                                     "icons/map.svg",
                                                     "icons/maximize.svg",
                                                     "icons/menu.svg",
                                                     "icons/minimize.svg",
                                                     "icons/minus.svg",
                                                     "icons/moon.svg",
                                                     "icons/palette.svg",
                                                     "icons/panel-bottom.svg",
                                                     "icons/panel-bottom-open.svg",
                                                     "icons/panel-left.svg",
                                                     "icons/panel-left-close.svg",
                                                     "icons/panel-left-open.svg",
                                                     "icons/panel-right.svg",
                                                     "icons/panel-right-close.svg",
                                                     "icons/panel-right-open.svg",
                                                     "icons/plus.svg",
                                                     "icons/redo.svg",
                                                     "icons/redo-2.svg",
                                                     "icons/replace.svg",
                                                     "icons/resize-corner.svg",
                                                     "icons/search.svg",
                                                     "icons/settings.svg",
                                                     "icons/settings-2.svg",
                                                     "icons/sort-ascending.svg",
                                                     "icons/sort-descending.svg",
                                                     "icons/square-terminal.svg",
                                                     "icons/star.svg",
                                                     "icons/star-off.svg",
                                                     "icons/sun.svg",
                                                     "icons/thumbs-down.svg",
                                                     "icons/thumbs-up.svg",
                                                     "icons/triangle-alert.svg",
                                                     "icons/undo.svg",
                                                     "icons/undo-2.svg",
                                                     "icons/user.svg",
                                                     "icons/window-close.svg",
                                                     "icons/window-maximize.svg",
                                                     "icons/window-minimize.svg",
                                                     "icons/window-restore.svg"};

}  // namespace

// The index is not checked, so `name` must be a real enumerator with a value below 86.
std::string_view path(IconName name) { return kPaths[static_cast<std::size_t>(name)]; }

// The named sizes scale with the rem size, while `Pixels` ignores it. With a rem of 16 pixels,
// XSmall gives 12, Small 14, Medium 16 and Large 24.
pui::Pixels ComponentSize::to_pixels(pui::Pixels rem_size) const {
    switch (kind) {
        case Kind::Pixels: return pui::px(pixels);
        case Kind::XSmall: return rem_size * 0.75f;
        case Kind::Small: return rem_size * 0.875f;
        case Kind::Medium: return rem_size;
        case Kind::Large: return rem_size * 1.5f;
    }
    // A kind that matches no case counts as Medium.
    return rem_size;
}

Icon Icon::from_name(IconName name) {
    Icon icon;
    // Qualified because inside the class the plain name finds the member `path`, which takes no
    // argument and hides the free function.
    icon.path_ = quenril::path(name);
    return icon;
}

// Like the other setters, it returns a reference to the same object, not a new icon. The result
// must be used within the same expression or moved into an `Icon`, or it dangles once the
// temporary is gone.
Icon&& Icon::with_path(std::string path) && {
    // The string is shared and constant, so copies of the icon point to the same text without
    // duplicating it.
    owned_ = std::make_shared<const std::string>(std::move(path));
    // The table path is cleared so that a custom path and a named one are not both set.
    path_ = {};
    return std::move(*this);
}

Icon&& Icon::with_text_color(pui::Hsla color) && {
    text_color_ = color;
    return std::move(*this);
}

Icon&& Icon::with_size(ComponentSize size) && {
    size_ = size;
    return std::move(*this);
}

Icon&& Icon::with_transformation(pui::Transformation transformation) && {
    transformation_ = transformation;
    return std::move(*this);
}

// Written out because `style_` has a single owner and cannot be copied member by member. The
// refinement is duplicated, so changing one icon's style leaves the other's alone, while the
// custom path stays shared.
Icon::Icon(const Icon& other)
    : path_(other.path_),
      owned_(other.owned_),
      style_(other.style_ ? std::make_unique<pui::StyleRefinement>(*other.style_) : nullptr),
      size_(other.size_),
      text_color_(other.text_color_),
      transformation_(other.transformation_) {}

Icon& Icon::operator=(const Icon& other) {
    // The copy is complete before this icon changes, so a failed allocation leaves it as it was.
    // The assignment from the temporary relies on the move assignment; without that, this line
    // would call itself without end.
    if (this != &other) *this = Icon(other);
    return *this;
}

const pui::StyleRefinement& Icon::style() const {
    // One empty refinement stands in for every icon without a style, so reading the style needs no
    // allocation and the reference stays valid.
    static const pui::StyleRefinement none;
    return style_ ? *style_ : none;
}

// Differs from the copy constructor in one point: the transformation is reset, so a clone of a
// rotated icon is drawn upright.
Icon Icon::clone() const {
    Icon copy(*this);
    copy.transformation_ = {};
    return copy;
}

pui::AnyElement Icon::render(pui::Window& window, pui::App&) && {
    auto svg = pui::svg().path(std::string(path())).with_transformation(transformation_);
    // One dimension is enough: a style that sets only a width keeps the font size from being
    // forced on both.
    const bool sized_by_style = style_ && (style_->width || style_->height);
    if (style_) svg.style().refine(*style_);
    // Comes after the style refinement so that a size set with `with_size` wins over a width or
    // height in the style.
    if (size_) {
        svg.size(size_->to_pixels(window.rem_size()));
    } else if (!sized_by_style) {
        // An icon without any size follows the surrounding text, so it is as large as the font in
        // use there.
        svg.size(window.text_style().font_size_px(window.rem_size()));
    }
    // Keeps the icon at its size when a flex row runs short of room; otherwise it could be
    // squeezed.
    svg.flex_shrink_0();
    // Set after the style for the same reason as the size: the icon's own colour has the last
    // word.
    if (text_color_) svg.text_color(*text_color_);
    return pui::into_any_element(std::move(svg));
}

// Lets a bare name serve as an element; the icon carries nothing but its path.
pui::AnyElement into_any_element(IconName name) { return pui::into_any_element(Icon::from_name(name)); }

// No value means the menu reserves no slot, whereas an unchecked item without an icon still gets a
// blank one.
std::optional<Icon> menu_check_icon(bool shows_slot, bool checked, std::optional<Icon> icon) {
    if (!shows_slot) return std::nullopt;
    // A given icon wins over the check mark even when the item is checked. It is cloned, so its
    // transformation is dropped.
    Icon slot = icon ? icon->clone() : checked ? Icon::from_name(IconName::Check) : Icon::blank();
    // The size is set on whichever icon was chosen and replaces one the caller's icon had, so
    // check mark, custom icon and blank agree.
    return std::move(slot).with_size(ComponentSize::xsmall());
}

// Fills its parent and centres an inbox icon of 3 rem, which is 48 pixels at a rem of 16. The
// faded colour is set on the container, as the icon has none of its own.
pui::AnyElement list_empty_placeholder(pui::App& app) {
    return pui::into_any_element(pui::div()
                                     .flex()
                                     .flex_row()
                                     .items_center()
                                     .justify_center()
                                     .size_full()
                                     .text_color(Theme::global(app).colors.muted_foreground.opacity(0.6f))
                                     .child(Icon::from_name(IconName::Inbox).size(pui::rems(3.0f))));
}

}  // namespace quenril
