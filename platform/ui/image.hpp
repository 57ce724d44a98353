// Pictures: decoding (PNG, JPEG, GIF, BMP, WebP, the PNG or BMP entry of an ICO, and SVG at a
// given size), the per-App cache that loads them off the UI thread from URLs, files, bytes or
// assets, and the `img()` element that draws them.
//
//   img(ImageSource::url("https://example.com/avatar.png")).size(px(28)).rounded(px(6))
//
// A load runs once per source: later frames share its result, failures included. When a load
// ends, the windows are redrawn. URLs are fetched with a GET without a body, following
// redirects; anything but a 2xx answer is a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "platform/ui/element.hpp"
#include "platform/ui/fwd.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/style.hpp"

namespace platform::ui {

enum class ImageFormat : std::uint8_t { Png, Jpeg, Gif, Bmp, Webp, Ico, Svg, Unknown };

// The format told by the bytes themselves.
ImageFormat detect_image_format(std::span<const std::byte> bytes);

// Decodes `bytes` to straight RGBA. SVG documents are drawn at `svg_size` (their own size when
// none is given).
tl::expected<std::shared_ptr<const RenderImage>, std::string> decode_image(std::span<const std::byte> bytes,
                                                                           std::optional<Size<int>> svg_size = {});

class ImageSource {
public:
    static ImageSource url(std::string url);
    static ImageSource file(std::filesystem::path path);
    static ImageSource asset(std::string path);
    static ImageSource bytes(std::shared_ptr<const std::vector<std::byte>> bytes);

    // Identifies the source in the cache.
    const std::string& key() const { return key_; }

private:
    friend class ImageCache;
    enum class Kind : std::uint8_t { Url, File, Asset, Bytes } kind_ = Kind::Bytes;
    std::string location_;
    std::shared_ptr<const std::vector<std::byte>> bytes_;
    std::string key_;
};

struct ImageLoading {};
struct ImageFailed {
    std::string message;
};
using ImageState = std::variant<ImageLoading, std::shared_ptr<const RenderImage>, ImageFailed>;

// One per App (a global): the state of every source asked for.
class ImageCache {
public:
    ImageCache();
    // The state of `source`, starting its load on first use. `window` is the window drawing it:
    // when the load ends, the windows that asked while it loaded draw again (every window when
    // one asked without a window).
    ImageState get(App& app, const ImageSource& source, std::optional<WindowId> window = std::nullopt) const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

enum class ObjectFit : std::uint8_t { Contain, Cover };

class Img final : public Element, public StyleMethods<Img> {
public:
    explicit Img(ImageSource source) : source_(std::move(source)) {}
    StyleRefinement& style() { return style_; }
    Img&& object_fit(ObjectFit fit) && {
        fit_ = fit;
        return std::move(*this);
    }
    // Drawn in the image's place while it loads and when it fails (`build() -> AnyElement`).
    Img&& with_fallback(std::function<AnyElement()> build) && {
        fallback_ = std::move(build);
        return std::move(*this);
    }
    // Drawn in the image's place while it loads (before the fallback).
    Img&& with_loading(std::function<AnyElement()> build) && {
        loading_ = std::move(build);
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds<Pixels> bounds, Window& window, App& app) override;
    void paint(Bounds<Pixels> bounds, Window& window, App& app) override;

private:
    StyleRefinement style_;
    ImageSource source_;
    ObjectFit fit_ = ObjectFit::Contain;
    std::function<AnyElement()> fallback_;
    std::function<AnyElement()> loading_;
    ImageState state_;
    AnyElement placeholder_;
};

inline Img img(ImageSource source) { return Img(std::move(source)); }

}  // namespace platform::ui
