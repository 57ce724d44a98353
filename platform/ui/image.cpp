/*
 * Decodes picture bytes to RGBA, keeps one state per image source, and lays out and paints the
 * element that shows it. Img asks the cache during layout; the first request for a key starts a
 * task that gets the bytes, decodes them on the background executor, stores the result, and then
 * refreshes the windows that asked while it was loading. Those windows lay out again and find the
 * picture or the failure in the cache. The states and the lists of waiting windows are shared with
 * the running tasks through a shared_ptr and guarded by one mutex.
 */
#include "platform/ui/image.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <fmt/format.h>
#include <stb/stb_image.h>
#include <webp/decode.h>

#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/gpu/svg_rasterizer.hpp"
#include "platform/ui/window.hpp"

namespace platform::ui {

namespace {

constexpr std::string_view kImageLog = "platform::ui::image";
constexpr int kMaxSide = 16384;
std::atomic<std::uint64_t> g_next_image_id{1};

// The length is checked before the compare, so input shorter than at plus the magic is a plain
// mismatch and no byte past the end is read.
bool starts_with(std::span<const std::byte> b, std::string_view magic, std::size_t at = 0) {
    return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

std::uint32_t le32(const std::byte* p) {
    return std::to_integer<std::uint32_t>(p[0]) | std::to_integer<std::uint32_t>(p[1]) << 8 |
           std::to_integer<std::uint32_t>(p[2]) << 16 | std::to_integer<std::uint32_t>(p[3]) << 24;
}

std::shared_ptr<RenderImage> new_image(int w, int h) {
    auto image = std::make_shared<RenderImage>();
    image->id = g_next_image_id++;
    image->width = w;
    image->height = h;
    image->rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    return image;
}

// Four channels are requested whatever the file holds, so the result is w × h × 4 bytes, the size
// new_image allocates; n only receives the file's own channel count.
tl::expected<std::shared_ptr<const RenderImage>, std::string> decode_stb(std::span<const std::byte> bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return tl::unexpected(std::string("the image is too large"));
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!pixels) return tl::unexpected(fmt::format("the image could not be decoded: {}", stbi_failure_reason()));
    if (w > kMaxSide || h > kMaxSide) {
        stbi_image_free(pixels);
        return tl::unexpected(fmt::format("the image is too large ({}x{})", w, h));
    }
    auto image = new_image(w, h);
    std::memcpy(image->rgba.data(), pixels, image->rgba.size());
    stbi_image_free(pixels);
    return image;
}

// The largest entry of an icon file: PNG bytes as they are, a bitmap given the file header it
// lacks and half its height (the other half is the AND mask).
tl::expected<std::shared_ptr<const RenderImage>, std::string> decode_ico(std::span<const std::byte> b) {
    if (b.size() < 6) return tl::unexpected(std::string("the icon file is truncated"));
    // An icon file has a 6-byte header, with the entry count in bytes 4 and 5, and then 16 bytes
    // per entry. The loop also stops where the file ends, so a count that is too high reads
    // nothing beyond it.
    std::size_t count = std::to_integer<std::size_t>(b[4]) | std::to_integer<std::size_t>(b[5]) << 8;
    std::size_t best = SIZE_MAX, best_area = 0;
    for (std::size_t i = 0; i < count && 6 + (i + 1) * 16 <= b.size(); ++i) {
        const std::byte* e = b.data() + 6 + i * 16;
        // A side is one byte, and 0 stands for 256: an entry of 0 × 0 has area 65536 and beats 48
        // × 48 with 2304. Between equal areas the earlier entry stays.
        std::size_t w = std::to_integer<std::size_t>(e[0]), h = std::to_integer<std::size_t>(e[1]);
        std::size_t area = (w ? w : 256) * (h ? h : 256);
        if (best == SIZE_MAX || area > best_area) best = i, best_area = area;
    }
    if (best == SIZE_MAX) return tl::unexpected(std::string("the icon file has no images"));
    const std::byte* e = b.data() + 6 + best * 16;
    std::size_t size = le32(e + 8), offset = le32(e + 12);
    // Testing offset first keeps b.size() - offset from wrapping below zero. At least 40 bytes,
    // the length of the bitmap info header, are demanded so that the fixed field reads below stay
    // inside the entry.
    if (offset > b.size() || size > b.size() - offset || size < 40)
        return tl::unexpected(std::string("the icon entry lies outside the file"));
    auto entry = b.subspan(offset, size);
    if (starts_with(entry, "\x89PNG")) return decode_stb(entry);
    std::vector<std::byte> bmp(14 + size);
    std::uint32_t header_size = le32(entry.data());
    std::uint32_t file_size = static_cast<std::uint32_t>(bmp.size());
    std::uint32_t bits = std::to_integer<std::uint32_t>(entry[14]) | std::to_integer<std::uint32_t>(entry[15]) << 8;
    std::uint32_t colors = size >= 36 ? le32(entry.data() + 32) : 0;
    // A colour count of 0 means the full palette for depths up to 8 bits, and no palette above
    // that. With a 40-byte header, 8 bits gives 14 + 40 + 256 × 4 = 1078 as the pixel offset, and
    // 32 bits gives 54.
    if (colors == 0 && bits <= 8) colors = 1u << bits;
    std::uint32_t pixel_offset = 14 + header_size + colors * 4;
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) bmp[at + static_cast<std::size_t>(k)] = static_cast<std::byte>(v >> (8 * k));
    };
    bmp[0] = std::byte{'B'};
    bmp[1] = std::byte{'M'};
    put32(2, file_size);
    put32(10, pixel_offset);
    std::memcpy(bmp.data() + 14, entry.data(), size);
    // The stored height counts the colour rows and the mask rows together, so a 32-pixel icon says
    // 64, and 32 is written back at byte 22, over the copied header. This has to follow the
    // memcpy, which would otherwise restore the full height.
    std::int32_t height = static_cast<std::int32_t>(le32(entry.data() + 8));
    put32(14 + 8, static_cast<std::uint32_t>(height / 2));
    return decode_stb(bmp);
}

tl::expected<std::shared_ptr<const RenderImage>, std::string> decode_webp(std::span<const std::byte> b) {
    int w = 0, h = 0;
    std::uint8_t* pixels = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), &w, &h);
    if (!pixels) return tl::unexpected(std::string("the WebP image could not be decoded"));
    if (w > kMaxSide || h > kMaxSide) {
        WebPFree(pixels);
        return tl::unexpected(fmt::format("the image is too large ({}x{})", w, h));
    }
    auto image = new_image(w, h);
    std::memcpy(image->rgba.data(), pixels, image->rgba.size());
    WebPFree(pixels);
    return image;
}

}  // namespace

ImageFormat detect_image_format(std::span<const std::byte> b) {
    if (starts_with(b, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (starts_with(b, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return ImageFormat::Gif;
    if (starts_with(b, "BM")) return ImageFormat::Bmp;
    if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) return ImageFormat::Webp;
    // The explicit length is needed because a view made from the bare literal would end at its
    // first zero byte, be empty and match everything.
    if (starts_with(b, std::string_view("\0\0\1\0", 4))) return ImageFormat::Ico;
    // SVG: text that opens an <svg element near its start (after any XML prologue).
    std::string_view head(reinterpret_cast<const char*>(b.data()), std::min<std::size_t>(b.size(), 1024));
    if (head.find("<svg") != std::string_view::npos) return ImageFormat::Svg;
    return ImageFormat::Unknown;
}

tl::expected<std::shared_ptr<const RenderImage>, std::string> decode_image(std::span<const std::byte> bytes,
                                                                           std::optional<Size<int>> svg_size) {
    switch (detect_image_format(bytes)) {
        case ImageFormat::Png:
        case ImageFormat::Jpeg:
        case ImageFormat::Gif:
        case ImageFormat::Bmp: return decode_stb(bytes);
        case ImageFormat::Webp: return decode_webp(bytes);
        case ImageFormat::Ico: return decode_ico(bytes);
        case ImageFormat::Svg: {
            Size<int> size = svg_size.value_or(Size<int>{64, 64});
            auto raster = SvgRasterizer::rasterize_colored(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), size.width, size.height);
            if (!raster) return tl::unexpected(std::string("the SVG document could not be drawn"));
            auto image = new_image(raster->width, raster->height);
            image->rgba = std::move(raster->rgba);
            return image;
        }
        case ImageFormat::Unknown: break;
    }
    return tl::unexpected(std::string("the bytes are not an image of a known format"));
}

// ---- sources ------------------------------------------------------------------------------------

ImageSource ImageSource::url(std::string url) {
    ImageSource s;
    s.kind_ = Kind::Url;
    // The prefix keeps a URL, a file and an asset with the same text apart in the cache. The key
    // is built before the string is moved into location_.
    s.key_ = "url:" + url;
    s.location_ = std::move(url);
    return s;
}

ImageSource ImageSource::file(std::filesystem::path path) {
    ImageSource s;
    s.kind_ = Kind::File;
    s.location_ = path.string();
    s.key_ = "file:" + s.location_;
    return s;
}

ImageSource ImageSource::asset(std::string path) {
    ImageSource s;
    s.kind_ = Kind::Asset;
    s.key_ = "asset:" + path;
    s.location_ = std::move(path);
    return s;
}

ImageSource ImageSource::bytes(std::shared_ptr<const std::vector<std::byte>> bytes) {
    ImageSource s;
    s.kind_ = Kind::Bytes;
    // The key is the address of the shared vector, not its contents: sources sharing one vector
    // share one cache entry, while equal bytes in a second live vector get their own.
    s.key_ = fmt::format("bytes:{}", static_cast<const void*>(bytes.get()));
    s.bytes_ = std::move(bytes);
    return s;
}

// ---- the cache ----------------------------------------------------------------------------------

struct ImageCache::Shared {
    std::mutex mutex;
    std::map<std::string, ImageState> states;
    // Per loading source, the windows that drew its place; none in the list: every window.
    std::map<std::string, std::vector<std::optional<WindowId>>> waiting;
};

ImageCache::ImageCache() : shared_(std::make_shared<Shared>()) {}

ImageState ImageCache::get(App& app, const ImageSource& source, std::optional<WindowId> window) const {
    {
        std::lock_guard lock(shared_->mutex);
        // The entry and the waiting window are recorded under one lock. Only the call that inserts
        // the entry goes on to start a load; later ones get a copy of the present state. A stored
        // failure is returned the same way, so asking again does not retry it.
        auto [it, inserted] = shared_->states.try_emplace(source.key(), ImageLoading{});
        if (std::holds_alternative<ImageLoading>(it->second)) {
            auto& waiting = shared_->waiting[source.key()];
            if (std::find(waiting.begin(), waiting.end(), window) == waiting.end()) waiting.push_back(window);
        }
        if (!inserted) return it->second;
    }
    using Bytes = tl::expected<std::shared_ptr<const std::vector<std::byte>>, std::string>;
    // Holds the shared state by shared_ptr, so a load still running has somewhere to store its
    // result when the cache object is gone.
    auto finish = [shared = shared_, key = source.key()](ImageState state) {
        if (auto* failed = std::get_if<ImageFailed>(&state)) log::warn(kImageLog, "image: {} failed: {}", key, failed->message);
        std::lock_guard lock(shared->mutex);
        shared->states[key] = std::move(state);
    };
    std::optional<Bytes> ready;
    // In-memory and asset bytes are ready before the task starts, and the asset is copied into a
    // vector of its own for the decode on another thread. A URL or a file leaves ready empty,
    // which sends the task to fetch or read.
    if (source.kind_ == ImageSource::Kind::Bytes) {
        if (source.bytes_) ready = Bytes(source.bytes_);
        else ready = Bytes(tl::unexpected(std::string("no bytes")));
    } else if (source.kind_ == ImageSource::Kind::Asset) {
        auto loaded = app.asset_source().load(source.location_);
        if (!loaded) ready = Bytes(tl::unexpected(loaded.error().message));
        else if (!*loaded) ready = Bytes(tl::unexpected(std::string("the asset has no bytes")));
        else ready = Bytes(std::make_shared<const std::vector<std::byte>>((*loaded)->begin(), (*loaded)->end()));
    }
    HttpClientInterface* http = source.kind_ == ImageSource::Kind::Url ? &app.http_client() : nullptr;
    app.foreground_executor().spawn_detached([ready = std::move(ready), kind = source.kind_, location = source.location_, http,
                                              finish = std::move(finish), shared = shared_, key = source.key(),
                                              background = app.background_executor(),
                                              cx = app.to_async()]() mutable -> Task<void> {
        Bytes bytes = tl::unexpected(std::string());
        if (ready) {
            bytes = std::move(*ready);
        } else if (kind == ImageSource::Kind::Url) {
            // An answer with any status arrives as a response, so the status is checked as well: a
            // 404 becomes a failure and its body is not decoded.
            HttpResult response = co_await http->get(location, "", true);
            if (!response) bytes = tl::unexpected(response.error().message);
            else if (response->status < 200 || response->status > 299)
                bytes = tl::unexpected(fmt::format("the server answered {}", response->status));
            else {
                const auto* begin = reinterpret_cast<const std::byte*>(response->body.data());
                bytes = std::make_shared<const std::vector<std::byte>>(begin, begin + response->body.size());
            }
        } else {
                // The jobs are named closures: g++ 12 freed the captures of a lambda written
                // inside the co_await operand twice.
            auto read = [path = location]() -> Bytes {
                auto data = os::read_file(path);
                if (!data) {
                    return tl::unexpected(fmt::format("\"{}\" could not be read: {}", path, os::error_text(data.error())));
                }
                const auto* begin = reinterpret_cast<const std::byte*>(data->data());
                return std::make_shared<const std::vector<std::byte>>(begin, begin + data->size());
            };
            bytes = co_await background.spawn(std::move(read));
        }
        if (!bytes) {
            finish(ImageFailed{bytes.error()});
        } else {
            // The copied shared_ptr keeps the bytes alive for the background job. No size is
            // passed, so an SVG is drawn at the default 64 × 64.
            auto decode = [data = *bytes] { return decode_image(*data); };
            auto decoded = co_await background.spawn(std::move(decode));
            if (decoded) finish(std::move(*decoded));
            else finish(ImageFailed{decoded.error()});
        }
            // The windows that drew the picture's place draw again.
        (void)cx.update([&shared, &key](App& app) {
            // Runs after finish, so the state is no longer loading and no window joins the list
            // again for this key. The list is moved out under the lock and used after it, so a
            // refresh that led back into get would not meet a held mutex.
            std::vector<std::optional<WindowId>> waiting;
            {
                std::lock_guard lock(shared->mutex);
                if (auto it = shared->waiting.find(key); it != shared->waiting.end()) {
                    waiting = std::move(it->second);
                    shared->waiting.erase(it);
                }
            }
            // One entry without a window id stands for every window. Returning here leaves the
            // loop below with real ids only, which its *id needs.
            if (std::find(waiting.begin(), waiting.end(), std::nullopt) != waiting.end()) {
                app.refresh_windows();
                return;
            }
            for (const auto& id : waiting)
                if (Window* w = app.window(*id)) w->refresh();
        });
    });
    return ImageLoading{};
}

// ---- the element --------------------------------------------------------------------------------

LayoutId Img::request_layout(Window& window, App& app) {
    // The cache is made by the first picture laid out in the app. The state fetched here is kept
    // in state_ and drives paint as well, so a load that ends in between shows only at the next
    // layout.
    if (!app.has_global<ImageCache>()) app.set_global(ImageCache{});
    state_ = app.global<ImageCache>().get(app, source_, window.id());
    Style s;
    s.refine(style_);
    // loading_ is used only while loading. fallback_ serves whenever there is no picture, which
    // includes loading when no loading_ was given.
    if (std::holds_alternative<ImageLoading>(state_) && loading_) placeholder_ = loading_();
    else if (!std::holds_alternative<std::shared_ptr<const RenderImage>>(state_) && fallback_) placeholder_ = fallback_();
    if (placeholder_) {
        LayoutId child = placeholder_.request_layout(window, app);
        return window.request_layout(s, std::span<const LayoutId>(&child, 1));
    }
    return window.request_layout(s, {});
}

void Img::prepaint(Bounds<Pixels>, Window& window, App& app) {
    if (placeholder_) placeholder_.prepaint(window, app);
}

void Img::paint(Bounds<Pixels> bounds, Window& window, App& app) {
    if (placeholder_) {
        placeholder_.paint(window, app);
        return;
    }
    auto* image = std::get_if<std::shared_ptr<const RenderImage>>(&state_);
    if (!image || !*image || (*image)->width <= 0 || (*image)->height <= 0) return;
    Style s;
    s.refine(style_);
    ImagePrimitive p;
    p.image = *image;
    p.content_mask = window.content_mask();
    Pixels rem = window.rem_size();
    // Half the shorter side caps each radius, so two corners cannot overlap: in a 100 × 40 box a
    // radius of 30 becomes 20.
    Pixels limit = std::min(bounds.size.width, bounds.size.height) / 2.0f;
    auto radius = [&](const Length& l) { return std::min(l.to_pixels(bounds.size.width, rem), limit); };
    const Corners<Length>& radii = s.paint->corner_radii;
    p.corner_radii = {radius(radii.top_left), radius(radii.top_right), radius(radii.bottom_right), radius(radii.bottom_left)};
    float iw = static_cast<float>((*image)->width), ih = static_cast<float>((*image)->height);
    float bw = bounds.size.width.value, bh = bounds.size.height.value;
    if (bw <= 0 || bh <= 0) return;
    float image_aspect = iw / ih, box_aspect = bw / bh;
    p.bounds = bounds;
    // In a 100 × 100 box a 200 × 100 picture has aspect 2 against 1, so the width binds: it is
    // drawn 100 × 50 and starts 25 below the top.
    if (fit_ == ObjectFit::Contain) {
        // The whole picture, centred, as large as fits.
        float w = image_aspect > box_aspect ? bw : bh * image_aspect;
        float h = image_aspect > box_aspect ? bw / image_aspect : bh;
        p.bounds = {{bounds.origin.x + px((bw - w) / 2), bounds.origin.y + px((bh - h) / 2)}, {px(w), px(h)}};
    } else {
        // The box filled, the picture's overflow cut evenly from both sides.
        if (image_aspect > box_aspect) {
            // source is in fractions of the picture. For a 200 × 100 picture in a 100 × 100 box f
            // is 0.5, so the middle half, from 0.25 to 0.75 of its width, fills the box.
            float f = box_aspect / image_aspect;
            p.source = {{(1 - f) / 2, 0}, {f, 1}};
        } else {
            float f = image_aspect / box_aspect;
            p.source = {{0, (1 - f) / 2}, {1, f}};
        }
    }
    window.next_scene().insert(std::move(p));
}

}  // namespace platform::ui
