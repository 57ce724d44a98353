// Icons: single-colour SVG files among the embedded assets, drawn in a text colour. `IconName` names
// the library's own; `Icon` is the element every view builds afresh on each render (a named icon
// refers to a constant path text, so building one allocates nothing).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/color.hpp"
#include "platform/ui/element.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/style.hpp"
#include "quenril/src/builder_setter.hpp"

namespace quenril {

// Valued 0 to 85 in this order; each is the file "icons/" + its kebab-case stem + ".svg".
enum class IconName : std::uint8_t {
    ALargeSmall,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    Asterisk,
    Bell,
    BookOpen,
    Bot,
    Building2,
    Calendar,
    CaseSensitive,
    ChartPie,
    Check,
    ChevronDown,
    ChevronLeft,
    ChevronRight,
    ChevronsUpDown,
    ChevronUp,
    CircleCheck,
    CircleUser,
    CircleX,
    Close,
    Copy,
    Dash,
    Delete,
    Ellipsis,
    EllipsisVertical,
    ExternalLink,
    Eye,
    EyeOff,
    File,
    Folder,
    FolderClosed,
    FolderOpen,
    Frame,
    GalleryVerticalEnd,
    Github,
    Globe,
    Heart,
    HeartOff,
    Inbox,
    Info,
    Inspector,
    LayoutDashboard,
    Loader,
    LoaderCircle,
    Map,
    Maximize,
    Menu,
    Minimize,
    Minus,
    Moon,
    Palette,
    PanelBottom,
    PanelBottomOpen,
    PanelLeft,
    PanelLeftClose,
    PanelLeftOpen,
    PanelRight,
    PanelRightClose,
    PanelRightOpen,
    Plus,
    Redo,
    Redo2,
    Replace,
    ResizeCorner,
    Search,
    Settings,
    Settings2,
    SortAscending,
    SortDescending,
    SquareTerminal,
    Star,
    StarOff,
    Sun,
    ThumbsDown,
    ThumbsUp,
    TriangleAlert,
    Undo,
    Undo2,
    User,
    WindowClose,
    WindowMaximize,
    WindowMinimize,
    WindowRestore
};

// The asset path of `name`, a constant text.
std::string_view path(IconName name);

// The size preset of icons and spinners: both sides take its value.
struct ComponentSize {
    enum class Kind : std::uint8_t { Pixels, XSmall, Small, Medium, Large };
    Kind kind = Kind::Medium;
    float pixels = 0.0f;  // for `Kind::Pixels` only

    static ComponentSize px(float n) { return {Kind::Pixels, n}; }
    static ComponentSize xsmall() { return {Kind::XSmall}; }
    static ComponentSize small() { return {Kind::Small}; }
    static ComponentSize medium() { return {Kind::Medium}; }
    static ComponentSize large() { return {Kind::Large}; }
    platform::ui::Pixels to_pixels(platform::ui::Pixels rem_size) const;
    bool operator==(const ComponentSize&) const = default;
};

class Icon : public platform::ui::StyleMethods<Icon> {
public:
    QUENRIL_BUILDER_MOVES(Icon)
    Icon(const Icon& other);
    Icon& operator=(const Icon& other);

    // Empty path: keeps its place and draws nothing.
    static Icon blank() { return Icon(); }
    static Icon from_name(IconName name);

    Icon&& with_path(std::string path) &&;
    Icon&& with_text_color(platform::ui::Hsla color) &&;
    Icon&& with_size(ComponentSize size) &&;
    Icon&& with_transformation(platform::ui::Transformation transformation) &&;
    // A copy sharing the path, without the transformation.
    Icon clone() const;

    std::string_view path() const { return owned_ ? std::string_view(*owned_) : path_; }
    const std::optional<ComponentSize>& size_preset() const { return size_; }
    const std::optional<platform::ui::Hsla>& color() const { return text_color_; }
    platform::ui::StyleRefinement& style() {
        if (!style_) style_ = std::make_unique<platform::ui::StyleRefinement>();
        return *style_;
    }
    // Empty when never styled.
    const platform::ui::StyleRefinement& style() const;

    // Drawn at a set size, else at the width or height of its own style, else as a square of the
    // current text size; in its colour, else the text colour where it stands.
    platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

private:
    Icon() = default;

    std::string_view path_;                    // a constant text, or
    std::shared_ptr<const std::string> owned_;  // a path given by the caller, shared by copies
    // Made when asked for: most icons are never restyled, and move and render without it.
    std::unique_ptr<platform::ui::StyleRefinement> style_;
    std::optional<ComponentSize> size_;
    std::optional<platform::ui::Hsla> text_color_;
    platform::ui::Transformation transformation_;
};

// A name drawn where an element is expected is its icon.
platform::ui::AnyElement into_any_element(IconName name);

// The leading slot of a popup menu row: none without the slot column; else a copy of the row's
// icon, the check mark when checked, or a blank of the same size; always extra small.
std::optional<Icon> menu_check_icon(bool shows_slot, bool checked, std::optional<Icon> icon);

// What an empty list shows: a large inbox icon in a faded muted colour, centred.
platform::ui::AnyElement list_empty_placeholder(platform::ui::App& app);

}  // namespace quenril
