#include "platform/ui/gpu/svg_rasterizer.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "platform/log/log.hpp"
#include "platform/ui/asset_source.hpp"

namespace platform::ui {

namespace {

constexpr std::string_view kSvgRasterizerLog = "platform::ui::svg";

struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

Handle parse(const void* data, std::size_t size, std::string* error) {
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(static_cast<const guint8*>(data), size, &err);
    if (!h) {
        if (error) *error = err ? err->message : "not an SVG document";
        if (err) g_error_free(err);
        return nullptr;
    }
    return Handle(h);
}

// Draws the document into a premultiplied ARGB32 surface; null when it cannot.
cairo_surface_t* draw(RsvgHandle* handle, int width, int height, float rotation) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    if (rotation != 0.0f) {
        cairo_translate(cr, width / 2.0, height / 2.0);
        cairo_rotate(cr, rotation);
        cairo_translate(cr, -width / 2.0, -height / 2.0);
    }
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    GError* err = nullptr;
    bool ok = rsvg_handle_render_document(handle, cr, &viewport, &err);
    if (err) g_error_free(err);
    cairo_destroy(cr);
    if (!ok) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return surface;
}

std::optional<CoverageMask> render(RsvgHandle* handle, int width, int height, float rotation) {
    cairo_surface_t* surface = draw(handle, width, height, rotation);
    std::optional<CoverageMask> out;
    if (surface) {
        out.emplace();
        out->width = width;
        out->height = height;
        out->coverage.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x)
                out->coverage[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(row[x] >> 24);
        }
    }
    if (surface) cairo_surface_destroy(surface);
    return out;
}

}  // namespace

struct SvgRasterizer::Impl {
    const AssetSource* assets = nullptr;
    std::mutex mutex;
    std::map<std::string, Handle, std::less<>> documents;  // null: failed, already logged
};

SvgRasterizer::SvgRasterizer(const AssetSource* assets) : impl_(std::make_unique<Impl>()) { impl_->assets = assets; }
SvgRasterizer::~SvgRasterizer() = default;

std::optional<CoverageMask> SvgRasterizer::rasterize(std::string_view path, int width, int height, float rotation) {
    if (path.empty()) return std::nullopt;
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->documents.find(path);
    if (it == impl_->documents.end()) {
        Handle handle;
        std::string error = "no asset source";
        if (impl_->assets) {
            auto bytes = impl_->assets->load(path);
            if (!bytes) error = bytes.error().message;
            else if (!*bytes) error = "no bytes";
            else handle = parse((*bytes)->data(), (*bytes)->size(), &error);
        }
        if (!handle) log::warn(kSvgRasterizerLog, "svg: \"{}\" draws nothing: {}", path, error);
        it = impl_->documents.emplace(std::string(path), std::move(handle)).first;
    }
    if (!it->second) return std::nullopt;
    return render(it->second.get(), width, height, rotation);
}

std::optional<CoverageMask> SvgRasterizer::rasterize_bytes(std::string_view svg, int width, int height, float rotation) {
    Handle handle = parse(svg.data(), svg.size(), nullptr);
    if (!handle) return std::nullopt;
    return render(handle.get(), width, height, rotation);
}

std::optional<ColorRaster> SvgRasterizer::rasterize_colored(std::string_view svg, int width, int height) {
    Handle handle = parse(svg.data(), svg.size(), nullptr);
    if (!handle) return std::nullopt;
    cairo_surface_t* surface = draw(handle.get(), width, height, 0.0f);
    if (!surface) return std::nullopt;
    ColorRaster out{width, height,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            std::uint32_t a = p >> 24;
            auto straight = [&](std::uint32_t c) {
                return static_cast<std::uint8_t>(a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0);
            };
            std::uint8_t* o = out.rgba.data() +
                              (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            o[0] = straight((p >> 16) & 0xFF);
            o[1] = straight((p >> 8) & 0xFF);
            o[2] = straight(p & 0xFF);
            o[3] = static_cast<std::uint8_t>(a);
        }
    }
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace platform::ui
