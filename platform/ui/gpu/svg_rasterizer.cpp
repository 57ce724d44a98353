/*
 * Turns SVG documents into one-byte alpha masks or straight RGBA pictures by drawing them into an
 * ARGB32 surface through functions looked up at run time. An asset goes from its bytes to a
 * content key, then to a kept mask file if one matches, and only otherwise to the parsed document
 * and the drawing; a newly drawn mask is handed to the Keeper thread for writing. One mutex guards
 * the per-path documents and failures, while the Keeper has its own lock for its queue. The two
 * static entry points share parse and draw but use neither the caches nor the folder.
 */
#include "platform/ui/gpu/svg_rasterizer.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <utility>

#include <dlfcn.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "platform/crypto/crypto.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/ui/asset_source.hpp"
#include "platform/ui/gpu/kept_file.hpp"

namespace platform::ui {

namespace {

constexpr std::string_view kSvgRasterizerLog = "platform::ui::svg";

// The SVG library (with the drawing library it draws through), loaded when a document is first
// parsed: a start that paints only kept masks never loads it.
struct SvgLibrary {
    decltype(&rsvg_handle_new_from_data) handle_new_from_data = nullptr;
    decltype(&rsvg_handle_render_document) handle_render_document = nullptr;
    decltype(&cairo_image_surface_create) image_surface_create = nullptr;
    decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
    decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
    decltype(&cairo_surface_flush) surface_flush = nullptr;
    decltype(&cairo_surface_destroy) surface_destroy = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
    decltype(&cairo_translate) translate = nullptr;
    decltype(&cairo_rotate) rotate = nullptr;
};

// The library, or null when it cannot be loaded (said once).
const SvgLibrary* svg_library() {
    // The lambda runs once, at the first call, and C++ makes concurrent first callers wait for it.
    // A failure is stored as well, so a missing library is neither searched for nor logged again.
    static const std::optional<SvgLibrary> library = []() -> std::optional<SvgLibrary> {
        // Kept loaded for the process: its objects may outlive any one rasteriser.
        void* handle = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            log::warn(kSvgRasterizerLog, "svg: icons draw nothing: the SVG library could not be loaded: {}",
                      error ? error : "unknown");
            return std::nullopt;
        }
        SvgLibrary l;
        bool found = true;
        // Looks up one symbol and casts it to the type of the field passed in. One handle serves
        // for the rsvg and the cairo names because dlsym also searches the libraries that the
        // opened one depends on. A null result clears found for good, so one missing function
        // rejects the whole table and callers need not test single pointers.
        const auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            found = found && function;
        };
        find(l.handle_new_from_data, "rsvg_handle_new_from_data");
        find(l.handle_render_document, "rsvg_handle_render_document");
        find(l.image_surface_create, "cairo_image_surface_create");
        find(l.image_surface_get_data, "cairo_image_surface_get_data");
        find(l.image_surface_get_stride, "cairo_image_surface_get_stride");
        find(l.surface_flush, "cairo_surface_flush");
        find(l.surface_destroy, "cairo_surface_destroy");
        find(l.create, "cairo_create");
        find(l.destroy, "cairo_destroy");
        find(l.translate, "cairo_translate");
        find(l.rotate, "cairo_rotate");
        if (!found) {
            log::warn(kSvgRasterizerLog, "svg: icons draw nothing: the SVG library lacks a function this program draws with");
            return std::nullopt;
        }
        return l;
    }();
    return library ? &*library : nullptr;
}

struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

// Makes an owning handle from the bytes, or returns null and writes the reason to error when the
// caller gave one. A Handle that is not null proves that svg_library() is not null either, which
// draw relies on.
Handle parse(const void* data, std::size_t size, std::string* error) {
    const SvgLibrary* svg = svg_library();
    if (!svg) {
        if (error) *error = "the SVG library is not there";
        return nullptr;
    }
    GError* err = nullptr;
    RsvgHandle* h = svg->handle_new_from_data(static_cast<const guint8*>(data), size, &err);
    if (!h) {
        if (error) *error = err ? err->message : "not an SVG document";
        if (err) g_error_free(err);
        return nullptr;
    }
    return Handle(h);
}

// Frees a surface of the drawing library.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { svg_library()->surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Draws the document (parsed, so the library is there) into a premultiplied ARGB32 surface; null
// when it cannot.
Surface draw(RsvgHandle* handle, int width, int height, float rotation) {
    // Sizes outside 1 to 4096 are refused before a surface is made. At the limit one takes 4096 ×
    // 4096 × 4 bytes, which is 64 MiB.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
    const SvgLibrary& svg = *svg_library();
    Surface surface(svg.image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = svg.create(surface.get());
    if (rotation != 0.0f) {
        // Cairo turns about the origin, so the origin is moved to the centre, turned, and moved
        // back. For a 24 × 24 mask the point (12, 12) stays where it is and the rest turns around
        // it.
        svg.translate(cr, width / 2.0, height / 2.0);
        svg.rotate(cr, rotation);
        svg.translate(cr, -width / 2.0, -height / 2.0);
    }
    // The document is fitted to this rectangle in the turned coordinates, so the fit ignores the
    // rotation and the corners of a turned document can fall outside the surface.
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    GError* err = nullptr;
    bool ok = svg.handle_render_document(handle, cr, &viewport, &err);
    if (err) g_error_free(err);
    svg.destroy(cr);
    if (!ok) return nullptr;
    // Cairo requires a flush before the pixel memory is read directly, so that pending drawing has
    // reached the buffer.
    svg.surface_flush(surface.get());
    return surface;
}

// The surface's rows: its pixels and the bytes from one row to the next.
std::pair<const unsigned char*, int> pixels_of(const Surface& surface) {
    // The pointer is borrowed from the surface, so callers keep the Surface alive until they have
    // copied the rows.
    const SvgLibrary& svg = *svg_library();
    return {svg.image_surface_get_data(surface.get()), svg.image_surface_get_stride(surface.get())};
}

std::optional<CoverageMask> render(RsvgHandle* handle, int width, int height, float rotation) {
    Surface surface = draw(handle, width, height, rotation);
    if (!surface) return std::nullopt;
    std::optional<CoverageMask> out;
    out.emplace();
    out->width = width;
    out->height = height;
    out->coverage.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto [data, stride] = pixels_of(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the stride in bytes, which may exceed width × 4, while the coverage
        // is packed without gaps. A pixel is a 32-bit word in the machine's byte order, so the
        // shift finds alpha on any host: 0x80400000 >> 24 gives 128.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x)
            out->coverage[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(row[x] >> 24);
    }
    return out;
}

// A kept mask: two words, its width and height, then its coverage.
constexpr std::string_view kMaskMagic = "orvane coverage 1\n";

// The key of the mask of `document` at `width` × `height`, turned by `rotation`.
KeptKey key_of(std::span<const std::byte> document, int width, int height, float rotation) {
    // The key comes from the document's bytes, not its path, so an edited asset gets a new key and
    // two paths with equal bytes share one kept mask.
    crypto::Sha256 hash;
    hash.update(std::string_view(reinterpret_cast<const char*>(document.data()), document.size()));
    // The rotation goes in by its exact bits, so the slightest difference in angle makes another
    // key, and 0.0 and -0.0 have separate ones.
    const std::array<std::uint32_t, 3> shape{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                             std::bit_cast<std::uint32_t>(rotation)};
    hash.update(std::string_view(reinterpret_cast<const char*>(shape.data()), sizeof shape));
    return hash.finish();
}

// The mask kept as `bytes` when it was kept for `key` at `width` × `height`.
std::optional<CoverageMask> read_kept(std::string_view bytes, const KeptKey& key, int width, int height) {
    // Both the stored size and the payload length must match. A 24 × 24 mask needs the words 24
    // and 24 and exactly 576 bytes; anything else counts as not kept, and the caller draws the
    // mask again.
    const auto kept = read_kept_file<2>(bytes, kMaskMagic, key);
    if (!kept || kept->words[0] != static_cast<std::uint32_t>(width) || kept->words[1] != static_cast<std::uint32_t>(height))
        return std::nullopt;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (kept->payload.size() != size) return std::nullopt;
    CoverageMask mask{width, height, std::vector<std::uint8_t>(size)};
    std::memcpy(mask.coverage.data(), kept->payload.data(), size);
    return mask;
}

// The kept form of `mask` for `key`.
std::string kept_form(const KeptKey& key, const CoverageMask& mask) {
    const std::array<std::uint32_t, 2> words{static_cast<std::uint32_t>(mask.width), static_cast<std::uint32_t>(mask.height)};
    return kept_file_bytes(kMaskMagic, key, words,
                           std::string_view(reinterpret_cast<const char*>(mask.coverage.data()), mask.coverage.size()));
}

// Writes kept masks on a thread of its own, started at the first: a save waits for the disk
// (written beside the target, synced, then renamed over it), which a frame must not. Whatever
// was given is written before the keeper goes.
class Keeper {
public:
    // Sets stop_ under the lock so the thread cannot miss it between testing its condition and
    // going to sleep, then waits for it to finish. If nothing was ever kept, there is no thread to
    // join.
    ~Keeper() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    void keep(std::filesystem::path file, std::string bytes) {
        {
            std::lock_guard lock(mutex_);
            pending_.emplace_back(std::move(file), std::move(bytes));
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !pending_.empty(); });
            // Stopping counts only once the queue is empty: with stop_ set and two files pending,
            // the loop writes both and returns on the third pass.
            if (pending_.empty()) return;
            auto [file, bytes] = std::move(pending_.front());
            pending_.pop_front();
            // The pair has been moved out of the queue, so the disk is waited for without the lock
            // and keep() can go on adding.
            lock.unlock();
            if (auto saved = keep_file(file, bytes); !saved)
                log::debug(kSvgRasterizerLog, "svg: the mask could not be kept in {}: {}", file.string(), saved.error());
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::filesystem::path, std::string>> pending_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

struct SvgRasterizer::Impl {
    const AssetSource* assets = nullptr;
    std::optional<std::filesystem::path> folder;
    // Held by rasterize from its first lookup to its return, so documents and failed, and the
    // drawing of cached handles, are used by one thread at a time.
    std::mutex mutex;
    std::map<std::string, Handle, std::less<>> documents;  // null: failed, already logged
    std::set<std::string, std::less<>> failed;             // paths that cannot be loaded, already logged
    Keeper keeper;                                         // writes what it was given before it goes

    // The document at `path`, loaded and parsed at its first use.
    RsvgHandle* document(std::string_view path, std::span<const std::byte> bytes) {
        // The caller must hold mutex. A parse failure is stored as a null handle, so later calls
        // find the entry and neither parse nor log again. The map keeps ownership of the returned
        // pointer.
        auto it = documents.find(path);
        if (it == documents.end()) {
            std::string error;
            Handle handle = parse(bytes.data(), bytes.size(), &error);
            if (!handle) log::warn(kSvgRasterizerLog, "svg: \"{}\" draws nothing: {}", path, error);
            it = documents.emplace(std::string(path), std::move(handle)).first;
        }
        return it->second.get();
    }
};

SvgRasterizer::SvgRasterizer(const AssetSource* assets, std::optional<std::filesystem::path> folder)
    : impl_(std::make_unique<Impl>()) {
    impl_->assets = assets;
    impl_->folder = std::move(folder);
}
SvgRasterizer::~SvgRasterizer() = default;

std::optional<CoverageMask> SvgRasterizer::rasterize(std::string_view path, int width, int height, float rotation) {
    if (path.empty()) return std::nullopt;
    std::lock_guard lock(impl_->mutex);
    if (impl_->failed.contains(path)) return std::nullopt;
    std::optional<std::span<const std::byte>> bytes;
    std::string error = "no asset source";
    if (impl_->assets) {
        auto loaded = impl_->assets->load(path);
        if (!loaded) error = loaded.error().message;
        else if (!*loaded) error = "no bytes";
        else bytes = **loaded;
    }
    if (!bytes) {
        log::warn(kSvgRasterizerLog, "svg: \"{}\" draws nothing: {}", path, error);
        impl_->failed.emplace(path);
        return std::nullopt;
    }
    const bool keeps = impl_->folder && width > 0 && height > 0;
    KeptKey key{};
    std::filesystem::path file;
    if (keeps) {
        key = key_of(*bytes, width, height, rotation);
        file = kept_file_path(*impl_->folder, key, ".mask");
        if (auto kept = os::read_file(file))
            if (auto mask = read_kept(*kept, key, width, height)) return mask;
    }
    RsvgHandle* handle = impl_->document(path, *bytes);
    if (!handle) return std::nullopt;
    auto mask = render(handle, width, height, rotation);
    if (mask && keeps) impl_->keeper.keep(std::move(file), kept_form(key, *mask));
    return mask;
}

std::optional<CoverageMask> SvgRasterizer::rasterize_bytes(std::string_view svg, int width, int height, float rotation) {
    // Parses anew on each call and passes no error string, so a malformed document gives an empty
    // result without a log line of its own.
    Handle handle = parse(svg.data(), svg.size(), nullptr);
    if (!handle) return std::nullopt;
    return render(handle.get(), width, height, rotation);
}

std::optional<ColorRaster> SvgRasterizer::rasterize_colored(std::string_view svg, int width, int height) {
    Handle handle = parse(svg.data(), svg.size(), nullptr);
    if (!handle) return std::nullopt;
    Surface surface = draw(handle.get(), width, height, 0.0f);
    if (!surface) return std::nullopt;
    ColorRaster out{width, height,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
    const auto [data, stride] = pixels_of(surface);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            std::uint32_t a = p >> 24;
            // Undoes the premultiplication, rounding to nearest by adding half of alpha. With
            // alpha 128 and a stored 64 it gives (16320 + 64) / 128 = 128. Alpha 0 would divide by
            // zero, so it yields 0, and the min keeps a result above 255 from wrapping in the
            // byte.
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
    return out;
}

}  // namespace platform::ui
