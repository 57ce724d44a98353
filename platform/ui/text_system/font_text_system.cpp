#include "platform/ui/text_system/font_text_system.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <fmt/format.h>

#include "platform/log/log.hpp"

namespace platform::ui {

namespace {

constexpr std::string_view kTarget = "platform::ui::text";
constexpr std::size_t kCacheGeneration = 4096;
constexpr std::uint32_t kNoFace = UINT32_MAX;

// The code point at `i` and its length; an invalid byte reads as U+FFFD of one byte.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    if (c < 0x80) return {c, 1};
    if ((c >> 5) == 0x6 && cont(i + 1)) return {char32_t((c & 0x1F) << 6 | (b(i + 1) & 0x3F)), 2};
    if ((c >> 4) == 0xE && cont(i + 1) && cont(i + 2))
        return {char32_t((c & 0x0F) << 12 | (b(i + 1) & 0x3F) << 6 | (b(i + 2) & 0x3F)), 3};
    if ((c >> 3) == 0x1E && cont(i + 1) && cont(i + 2) && cont(i + 3))
        return {char32_t((c & 0x07) << 18 | (b(i + 1) & 0x3F) << 12 | (b(i + 2) & 0x3F) << 6 | (b(i + 3) & 0x3F)), 4};
    return {0xFFFD, 1};
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_default_ignorable(char32_t c) { return c < 0x20 || c == 0x7F || c == 0x200B || c == 0x200D || c == 0xFEFF; }

}  // namespace

struct FontTextSystem::Impl {
    struct Face {
        std::string family;
        std::uint16_t weight = 400;
        bool italic = false;
        bool registered = false;  // added through add_fonts (fallback faces are not)
        std::vector<std::byte> owned;  // bytes of a face read from a file
        std::span<const std::byte> bytes;
        hb_blob_t* blob = nullptr;
        hb_face_t* hb_face = nullptr;
        hb_font_t* hb_font = nullptr;
        FT_Face ft = nullptr;
        float upem = 1000.0f;
        float ascent = 0.8f;   // of the font size
        float descent = 0.2f;  // of the font size, positive
    };

    mutable std::mutex mutex;
    FT_Library ft_library = nullptr;
    FcConfig* fc = nullptr;
    std::deque<Face> faces;
    std::map<std::string, std::string> aliases;  // lower-case alias -> family
    std::unordered_map<std::string, std::uint32_t> resolved;  // font key -> face
    std::map<std::pair<std::uint32_t, char32_t>, std::uint32_t> fallback;  // (face, code point) -> face
    std::map<std::pair<std::string, int>, std::uint32_t> file_faces;       // (file, index) -> face
    std::unordered_map<std::string, ShapedLine> current, previous;
    bool cache_enabled = true;
    std::uint64_t revision = 0;  // counts changes to the faces and aliases
    std::size_t shapes = 0;

    ~Impl() {
        for (auto& f : faces) {
            if (f.hb_font) hb_font_destroy(f.hb_font);
            if (f.hb_face) hb_face_destroy(f.hb_face);
            if (f.blob) hb_blob_destroy(f.blob);
            if (f.ft) FT_Done_Face(f.ft);
        }
        if (ft_library) FT_Done_FreeType(ft_library);
        if (fc) FcConfigDestroy(fc);
    }

    // Loads one face; the bytes of `face.bytes` must stay valid.
    tl::expected<std::uint32_t, std::string> load_face(Face face, int index) {
        if (FT_New_Memory_Face(ft_library, reinterpret_cast<const FT_Byte*>(face.bytes.data()),
                               static_cast<FT_Long>(face.bytes.size()), index, &face.ft) != 0)
            return tl::unexpected(std::string("not a font FreeType can read"));
        face.blob = hb_blob_create(reinterpret_cast<const char*>(face.bytes.data()),
                                   static_cast<unsigned>(face.bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        face.hb_face = hb_face_create(face.blob, static_cast<unsigned>(index));
        face.hb_font = hb_font_create(face.hb_face);
        face.upem = static_cast<float>(hb_face_get_upem(face.hb_face));
        int upem = static_cast<int>(face.upem);
        hb_font_set_scale(face.hb_font, upem, upem);
        hb_font_extents_t ext{};
        if (hb_font_get_h_extents(face.hb_font, &ext)) {
            face.ascent = static_cast<float>(ext.ascender) / face.upem;
            face.descent = static_cast<float>(-ext.descender) / face.upem;
        }
        if (face.family.empty()) face.family = face.ft->family_name ? face.ft->family_name : "";
        face.italic = (face.ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        face.weight = (face.ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        // The OS/2 weight class is the precise one.
        hb_blob_t* os2 = hb_face_reference_table(face.hb_face, HB_TAG('O', 'S', '/', '2'));
        unsigned len = 0;
        const char* data = hb_blob_get_data(os2, &len);
        if (data && len >= 6) {
            auto w = static_cast<std::uint16_t>(static_cast<unsigned char>(data[4]) << 8 | static_cast<unsigned char>(data[5]));
            if (w >= 1 && w <= 1000) face.weight = w;
        }
        hb_blob_destroy(os2);
        faces.push_back(std::move(face));
        return static_cast<std::uint32_t>(faces.size() - 1);
    }

    std::optional<std::uint32_t> load_file_face(const std::string& file, int index) {
        auto key = std::make_pair(file, index);
        if (auto it = file_faces.find(key); it != file_faces.end()) return it->second;
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
        if (!blob) return std::nullopt;
        unsigned len = 0;
        const char* data = hb_blob_get_data(blob, &len);
        Face face;
        face.owned.assign(reinterpret_cast<const std::byte*>(data), reinterpret_cast<const std::byte*>(data) + len);
        hb_blob_destroy(blob);
        // Moving the vector keeps its buffer, which FreeType and HarfBuzz read.
        face.bytes = std::span<const std::byte>(face.owned);
        auto id = load_face(std::move(face), index);
        if (!id) return std::nullopt;
        file_faces[key] = *id;
        return *id;
    }

    bool has_glyph(std::uint32_t face, char32_t c) const {
        hb_codepoint_t g = 0;
        return hb_font_get_nominal_glyph(faces[face].hb_font, c, &g) && g != 0;
    }

    // The registered face of `font`, else fontconfig's match for it, else the first registered
    // face; kNoFace only when there is no font at all.
    std::uint32_t resolve(const Font& font) {
        std::string key = fmt::format("{}\x1f{}\x1f{}", font.family, font.weight, static_cast<int>(font.style));
        if (auto it = resolved.find(key); it != resolved.end()) return it->second;
        std::string family = lower(font.family);
        if (auto a = aliases.find(family); a != aliases.end()) family = a->second;
        bool italic = font.style == FontStyle::Italic;
        std::uint32_t best = kNoFace;
        int best_score = INT32_MAX;
        for (std::uint32_t i = 0; i < faces.size(); ++i) {
            const Face& f = faces[i];
            if (!f.registered || lower(f.family) != family) continue;
            int score = std::abs(int(f.weight) - int(font.weight)) + (f.italic != italic ? 10000 : 0);
            if (score < best_score) best = i, best_score = score;
        }
        if (best == kNoFace) best = match_fontconfig(font, std::nullopt);
        if (best == kNoFace)
            for (std::uint32_t i = 0; i < faces.size(); ++i)
                if (faces[i].registered) {
                    best = i;
                    break;
                }
        resolved[key] = best;
        return best;
    }

    std::uint32_t match_fontconfig(const Font& font, std::optional<char32_t> needs) {
        if (!fc) return kNoFace;
        FcPattern* pattern = FcPatternCreate();
        if (!font.family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(font.weight));
        FcPatternAddInteger(pattern, FC_SLANT, font.style == FontStyle::Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcCharSet* charset = nullptr;
        if (needs) {
            charset = FcCharSetCreate();
            FcCharSetAddChar(charset, *needs);
            FcPatternAddCharSet(pattern, FC_CHARSET, charset);
        }
        FcConfigSubstitute(fc, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        std::uint32_t out = kNoFace;
        FcResult result = FcResultNoMatch;
        if (needs) {
            // The best-sorted font that really covers the code point.
            FcFontSet* set = FcFontSort(fc, pattern, FcFalse, nullptr, &result);
            for (int i = 0; set && i < set->nfont && out == kNoFace; ++i) {
                FcCharSet* cs = nullptr;
                if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetHasChar(cs, *needs))
                    continue;
                out = face_of_pattern(set->fonts[i]);
                if (out != kNoFace && !has_glyph(out, *needs)) out = kNoFace;
            }
            if (set) FcFontSetDestroy(set);
        } else if (FcPattern* match = FcFontMatch(fc, pattern, &result)) {
            out = face_of_pattern(match);
            FcPatternDestroy(match);
        }
        if (charset) FcCharSetDestroy(charset);
        FcPatternDestroy(pattern);
        return out;
    }

    std::uint32_t face_of_pattern(FcPattern* p) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) return kNoFace;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        auto id = load_file_face(reinterpret_cast<const char*>(file), index);
        return id ? *id : kNoFace;
    }

    // The face that draws `c` when `primary` lacks it: another registered face, else fontconfig;
    // the primary itself (its missing-glyph box) when nothing has it.
    std::uint32_t fallback_for(std::uint32_t primary, char32_t c) {
        auto key = std::make_pair(primary, c);
        if (auto it = fallback.find(key); it != fallback.end()) return it->second;
        std::uint32_t found = kNoFace;
        for (std::uint32_t i = 0; i < faces.size() && found == kNoFace; ++i)
            if (faces[i].registered && i != primary && has_glyph(i, c)) found = i;
        if (found == kNoFace) {
            Font font{"", faces[primary].weight, faces[primary].italic ? FontStyle::Italic : FontStyle::Normal};
            found = match_fontconfig(font, c);
        }
        if (found == kNoFace) found = primary;
        fallback[key] = found;
        return found;
    }

    ShapedLine shape(std::string_view text, Pixels font_size, std::span<const TextRun> runs) {
        ShapedLine line;
        line.text = std::string(text);
        line.font_size = font_size;
        line.runs = slice_runs(runs, text.size(), 0, text.size());
        std::vector<TextRun> shaping_runs = line.runs;
        if (shaping_runs.empty()) shaping_runs.push_back(TextRun{text.size(), Font{}, {}, {}, {}, {}});
        const float size = font_size.value;

        std::uint32_t first = resolve(shaping_runs.front().font);
        if (first != kNoFace) {
            line.ascent = px(faces[first].ascent * size);
            line.descent = px(faces[first].descent * size);
        } else {
            line.ascent = px(0.8f * size);
            line.descent = px(0.2f * size);
        }

        hb_buffer_t* buffer = hb_buffer_create();
        float pen = 0.0f;
        std::size_t run_start = 0;
        for (const TextRun& run : shaping_runs) {
            std::size_t run_end = std::min(text.size(), run_start + run.len);
            std::uint32_t primary = resolve(run.font);
            std::size_t i = run_start;
            while (i < run_end) {
                // One item: the longest stretch drawn by one face.
                std::uint32_t face = kNoFace;
                std::size_t item_start = i;
                while (i < run_end) {
                    auto [c, n] = decode_utf8(text, i);
                    std::uint32_t f = primary;
                    if (primary != kNoFace && !is_default_ignorable(c) && !has_glyph(primary, c)) f = fallback_for(primary, c);
                    if (face == kNoFace) face = f;
                    else if (f != face) break;
                    i += n;
                }
                if (face == kNoFace) {
                    // No font at all: a fixed advance keeps the hit tests working.
                    for (std::size_t k = item_start; k < i;) {
                        line.glyphs.push_back({px(pen), px(size * 0.5f), k});
                        pen += size * 0.5f;
                        k += decode_utf8(text, k).second;
                    }
                    continue;
                }
                const Face& f = faces[face];
                hb_buffer_clear_contents(buffer);
                hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(item_start),
                                   static_cast<int>(i - item_start));
                hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
                hb_buffer_guess_segment_properties(buffer);
                hb_shape(f.hb_font, buffer, nullptr, 0);
                unsigned count = 0;
                hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
                hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
                float scale = size / f.upem;
                for (unsigned g = 0; g < count; ++g) {
                    float advance = static_cast<float>(pos[g].x_advance) * scale;
                    // HarfBuzz measures y upwards; the screen measures it downwards.
                    Point<Pixels> offset{px(static_cast<float>(pos[g].x_offset) * scale),
                                         px(-static_cast<float>(pos[g].y_offset) * scale)};
                    line.glyphs.push_back({px(pen), px(advance), info[g].cluster, info[g].codepoint, face, offset});
                    pen += advance;
                }
            }
            run_start = run_end;
        }
        hb_buffer_destroy(buffer);
        line.width = px(pen);
        return line;
    }
};

FontTextSystem::FontTextSystem() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->ft_library) != 0) impl_->ft_library = nullptr;
    impl_->fc = FcInitLoadConfigAndFonts();
    if (!impl_->fc) log::warn(kTarget, "text: fontconfig could not load its configuration; no fallback fonts");
}

FontTextSystem::~FontTextSystem() = default;

tl::expected<void, std::string> FontTextSystem::add_fonts(std::vector<std::span<const std::byte>> fonts) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->ft_library) return tl::unexpected(std::string("the font rasteriser could not start"));
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        Impl::Face face;
        face.bytes = fonts[i];
        face.registered = true;
        auto id = impl_->load_face(std::move(face), 0);
        if (!id) failed.push_back(fmt::format("font {}: {}", i, id.error()));
    }
    // New faces can change what every family resolves to.
    ++impl_->revision;
    impl_->resolved.clear();
    impl_->fallback.clear();
    impl_->current.clear();
    impl_->previous.clear();
    if (!failed.empty()) return tl::unexpected(fmt::format("{}", fmt::join(failed, "; ")));
    return {};
}

void FontTextSystem::add_family_alias(std::string alias, std::string family) {
    std::lock_guard lock(impl_->mutex);
    impl_->aliases[lower(alias)] = lower(family);
    ++impl_->revision;
    impl_->resolved.clear();
    impl_->current.clear();
    impl_->previous.clear();
}

std::vector<std::string> FontTextSystem::registered_families() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::string> out;
    for (const auto& f : impl_->faces)
        if (f.registered && std::find(out.begin(), out.end(), f.family) == out.end()) out.push_back(f.family);
    return out;
}

std::string FontTextSystem::family_of(std::uint32_t font_id) const {
    std::lock_guard lock(impl_->mutex);
    return font_id < impl_->faces.size() ? impl_->faces[font_id].family : std::string();
}

ShapedLine FontTextSystem::shape_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs) {
    ShapedLine line;
    shape_line_into(line, text, font_size, runs);
    return line;
}

void FontTextSystem::shape_line_into(ShapedLine& out, std::string_view text, Pixels font_size, std::span<const TextRun> runs) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->cache_enabled) {
        ++impl_->shapes;
        out = impl_->shape(text, font_size, runs);
        return;
    }
    // Colours and decorations do not change shaping: the key holds the text, the size and where
    // each font starts.
    std::string key(text);
    key += fmt::format("\x1e{}", font_size.value);
    std::size_t pos = 0;
    slice_runs_into(out.runs, runs, text.size(), 0, text.size());
    for (const auto& r : out.runs) {
        key += fmt::format("\x1e{}\x1f{}\x1f{}\x1f{}", pos, r.font.family, r.font.weight, static_cast<int>(r.font.style));
        pos += r.len;
    }
    // Copied into `out`'s own storage; the runs asked for replace the cached line's.
    auto finish = [&](const ShapedLine& cached) {
        out.text = cached.text;
        out.font_size = cached.font_size;
        out.width = cached.width;
        out.ascent = cached.ascent;
        out.descent = cached.descent;
        out.glyphs = cached.glyphs;
    };
    if (auto it = impl_->current.find(key); it != impl_->current.end()) return finish(it->second);
    if (auto it = impl_->previous.find(key); it != impl_->previous.end()) {
        auto node = impl_->previous.extract(it);
        auto [inserted, ok, unused] = impl_->current.insert(std::move(node));
        (void)ok;
        (void)unused;
        return finish(inserted->second);
    }
    ++impl_->shapes;
    ShapedLine line = impl_->shape(text, font_size, runs);
    if (impl_->current.size() >= kCacheGeneration) {
        impl_->previous = std::move(impl_->current);
        impl_->current.clear();
    }
    finish(impl_->current.emplace(std::move(key), std::move(line)).first->second);
}

GlyphBitmap FontTextSystem::rasterize(std::uint32_t font_id, std::uint32_t glyph_id, float font_size, float subpixel_x) {
    std::lock_guard lock(impl_->mutex);
    GlyphBitmap out;
    if (font_id >= impl_->faces.size() || font_size <= 0.0f) return out;
    FT_Face face = impl_->faces[font_id].ft;
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(font_size * 64.0f)), 72, 72) != 0) return out;
    FT_Vector delta{static_cast<FT_Pos>(std::lround(subpixel_x * 64.0f)), 0};
    FT_Set_Transform(face, nullptr, &delta);
    if (FT_Load_Glyph(face, glyph_id, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return out;
    const FT_Bitmap& bm = face->glyph->bitmap;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(out.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width), row,
                        static_cast<std::size_t>(out.width));
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int x = 0; x < out.width; ++x)
                out.coverage[static_cast<std::size_t>(y * out.width + x)] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
    }
    return out;
}

std::uint64_t FontTextSystem::revision() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->revision;
}

std::size_t FontTextSystem::shape_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->shapes;
}

void FontTextSystem::set_cache_enabled(bool enabled) {
    std::lock_guard lock(impl_->mutex);
    impl_->cache_enabled = enabled;
}

}  // namespace platform::ui
