#include "platform/ui/text_system/font_text_system.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fmt/format.h>
#include <hb-ot.h>
#include <hb.h>
#include <pthread.h>
#include <sched.h>

#include "platform/log/log.hpp"

namespace platform::ui {

namespace {

constexpr std::string_view kFontTextSystemLog = "platform::ui::text";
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

// What prices, sizes, times and amounts are written with, most wanted first: a face may give
// the direct path only some of them.
constexpr std::string_view kDirectCandidates = "0123456789., :-+%KMBhms$()";
static_assert(kDirectCandidates.size() <= 32);


}  // namespace

struct FontTextSystem::Impl {
    // The ASCII characters a face draws without the shaper: their glyph from the character map
    // and their advance, exactly what shaping gives (no lookup of the face can change them).
    struct DirectGlyphs {
        bool decided = false;
        std::array<std::uint32_t, 128> glyph{};  // 0: the character goes through the shaper
        std::array<float, 128> advance{};        // in font units
        // A character some lookup takes only in a sequence of itself ("..") is direct only where
        // it does not follow itself.
        std::array<bool, 128> alone_only{};
    };

    struct Face {
        std::string family;
        std::uint16_t weight = 400;
        bool italic = false;
        bool registered = false;  // added through add_fonts (fallback faces are not)
        // A face read from a file: the file's bytes as the shaper mapped them, kept as long as
        // the face (only the parts read are resident, shared with every process using the font).
        hb_blob_t* file = nullptr;
        std::span<const std::byte> bytes;
        hb_blob_t* blob = nullptr;
        hb_face_t* hb_face = nullptr;
        hb_font_t* hb_font = nullptr;
        FT_Face ft = nullptr;
        float upem = 1000.0f;
        float ascent = 0.8f;   // of the font size
        float descent = 0.2f;  // of the font size, positive
        DirectGlyphs direct;
        bool decision_asked = false;  // of the decider
    };

    // Decides faces' direct characters on a thread of its own, one face after another as they are
    // asked for; the thread is started at the first and ends with the text system. Nothing waits
    // for it, so it runs only on time no other thread wants: the first faces are asked for while
    // the first frame is drawn, whose rasteriser threads it would otherwise take cores from.
    class Decider {
    public:
        ~Decider() { stop(); }
        // Ends the thread (after the face it is deciding, if any).
        void stop() {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            // A decision under way is given up: at its low priority it could take long to finish.
            giving_up_.store(true, std::memory_order_relaxed);
            wake_.notify_all();
            if (thread_.joinable()) thread_.join();
        }
        // `face` stays where it is (the faces are a deque that only grows) and its shaper objects
        // are not changed while the text system lives.
        void ask(const Face& face, std::uint32_t id) {
            {
                std::lock_guard lock(mutex_);
                asked_.emplace_back(&face, id);
                if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
            }
            wake_.notify_one();
        }
        std::optional<DirectGlyphs> take(std::uint32_t id) {
            std::lock_guard lock(mutex_);
            auto it = done_.find(id);
            if (it == done_.end()) return std::nullopt;
            DirectGlyphs out = std::move(it->second);
            done_.erase(it);
            return out;
        }

    private:
        void run() {
            const sched_param idle{};
            (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);  // kept as it is if refused
            std::unique_lock lock(mutex_);
            for (;;) {
                wake_.wait(lock, [&] { return stop_ || !asked_.empty(); });
                if (stop_) break;
                auto [face, id] = asked_.front();
                asked_.pop_front();
                lock.unlock();
                // A buffer for this face alone: its probes of pairs and triples grow it to
                // several hundred kilobytes, which a buffer kept for the next face would hold
                // for the rest of the run, though most faces are decided in the first seconds.
                const std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(), hb_buffer_destroy);
                DirectGlyphs decided = decide_direct(*face, buffer.get(), &giving_up_);
                lock.lock();
                if (stop_) break;
                done_.emplace(id, std::move(decided));
            }
        }
        std::mutex mutex_;
        std::condition_variable wake_;
        std::deque<std::pair<const Face*, std::uint32_t>> asked_;
        std::unordered_map<std::uint32_t, DirectGlyphs> done_;
        bool stop_ = false;
        std::atomic<bool> giving_up_{false};
        std::thread thread_;
    };

    mutable std::mutex mutex;
    FT_Library ft_library = nullptr;
    // Fontconfig's configuration and font list: read on a thread of their own while the program
    // opens its window (reading them takes about ten milliseconds, and only fallback fonts need
    // them), taken when first needed.
    std::future<FcConfig*> fc_loading;
    FcConfig* fc = nullptr;
    std::deque<Face> faces;
    std::map<std::string, std::string> aliases;  // lower-case alias -> family
    std::unordered_map<std::string, std::uint32_t> resolved;  // font key -> face
    std::optional<std::pair<Font, std::uint32_t>> last_resolved;
    std::map<std::pair<std::uint32_t, char32_t>, std::uint32_t> fallback;  // (face, code point) -> face
    std::map<std::pair<std::string, int>, std::uint32_t> file_faces;       // (file, index) -> face
    std::unordered_map<std::string, ShapedLine> current, previous;
    std::string key;  // the shaped-line key being looked up, reused by every lookup
    bool cache_enabled = true;
    bool direct_enabled = true;
    std::uint64_t revision = 0;  // counts changes to the faces and aliases
    std::size_t shapes = 0;
    std::size_t shaper_calls = 0;
    hb_buffer_t* buffer = hb_buffer_create();  // reused by every shaping, under the mutex
    Decider deciding;

    ~Impl() {
        deciding.stop();  // before the faces it reads go
        hb_buffer_destroy(buffer);
        for (auto& f : faces) {
            if (f.hb_font) hb_font_destroy(f.hb_font);
            if (f.hb_face) hb_face_destroy(f.hb_face);
            if (f.blob) hb_blob_destroy(f.blob);
            if (f.ft) FT_Done_Face(f.ft);
            if (f.file) hb_blob_destroy(f.file);
        }
        if (ft_library) FT_Done_FreeType(ft_library);
        if (FcConfig* config = fontconfig()) FcConfigDestroy(config);
    }

    // Fontconfig's configuration once it is read, null without one.
    FcConfig* fontconfig() {
        if (fc_loading.valid()) {
            fc = fc_loading.get();
            if (!fc) log::warn(kFontTextSystemLog, "text: fontconfig could not load its configuration; no fallback fonts");
        }
        return fc;
    }

    // Loads one face; the bytes of `face.bytes` must stay valid.
    tl::expected<std::uint32_t, std::string> load_face(Face face, int index) {
        if (FT_New_Memory_Face(ft_library, reinterpret_cast<const FT_Byte*>(face.bytes.data()),
                               static_cast<FT_Long>(face.bytes.size()), index, &face.ft) != 0)
            return tl::unexpected(std::string("not a font FreeType can read"));
        face.blob = hb_blob_create(reinterpret_cast<const char*>(face.bytes.data()), static_cast<unsigned>(face.bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        face.hb_face = hb_face_create(face.blob, static_cast<unsigned>(index));
        face.hb_font = hb_font_create(face.hb_face);
        face.upem = static_cast<float>(hb_face_get_upem(face.hb_face));
        int upem = static_cast<int>(face.upem);
        hb_font_set_scale(face.hb_font, upem, upem);
        hb_font_make_immutable(face.hb_font);  // shaped on the decider's thread too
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
        face.file = blob;
        face.bytes = std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), len);
        auto id = load_face(std::move(face), index);
        if (!id) {
            hb_blob_destroy(blob);
            return std::nullopt;
        }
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
        // Text comes in long stretches of one font: the last answer is checked first, without
        // building a key.
        if (last_resolved && last_resolved->first == font) return last_resolved->second;
        const std::uint32_t face = resolve_uncached(font);
        last_resolved.emplace(font, face);
        return face;
    }
    std::uint32_t resolve_uncached(const Font& font) {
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
        FcConfig* config = fontconfig();
        if (!config) return kNoFace;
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
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        std::uint32_t out = kNoFace;
        FcResult result = FcResultNoMatch;
        if (needs) {
            // The best-sorted font that really covers the code point.
            FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
            for (int i = 0; set && i < set->nfont && out == kNoFace; ++i) {
                FcCharSet* cs = nullptr;
                if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetHasChar(cs, *needs))
                    continue;
                out = face_of_pattern(set->fonts[i]);
                if (out != kNoFace && !has_glyph(out, *needs)) out = kNoFace;
            }
            if (set) FcFontSetDestroy(set);
        } else if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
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

    // Shapes `text` (ASCII) alone in `face` with the shaper into `buffer`, at the face's own units.
    static void shape_alone(const Face& face, hb_buffer_t* buffer, std::string_view text) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face.hb_font, buffer, nullptr, 0);
    }

    // Whether the shaper draws the ASCII `text` in `face` as `direct` does: one glyph per
    // character, its nominal glyph, its advance, no offset.
    static bool shapes_as_direct(const Face& face, hb_buffer_t* buffer, std::string_view text, const DirectGlyphs& direct) {
        shape_alone(face, buffer, text);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        if (count != text.size()) return false;
        for (unsigned i = 0; i < count; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (info[i].cluster != i || info[i].codepoint != direct.glyph[c] ||
                static_cast<float>(pos[i].x_advance) != direct.advance[c] || pos[i].x_offset != 0 || pos[i].y_offset != 0)
                return false;
        }
        return true;
    }

    // Decides once per face which characters of kDirectCandidates it draws directly. A character
    // that no lookup applied by default shaping takes as input cannot change, nor change another:
    // it needs only its glyph and advance alone checked against the shaper. One that some lookup
    // takes is tried in text: alone, in a run of itself (where it fails only there, it is direct
    // only where it does not follow itself), and in every pair with the characters chosen before
    // it (candidates are tried most wanted first); one that a substitution takes, in every triple
    // too (positioning between characters is kerning, which pairs show).
    // Reads only the face's shaper objects, which do not change once it is loaded and may be
    // shared between threads: `buffer` is the caller's own.
    // A decision `giving_up` tells to stop ends early, with no use.
    static DirectGlyphs decide_direct(const Face& face, hb_buffer_t* buffer, const std::atomic<bool>* giving_up = nullptr) {
        DirectGlyphs d;
        d.decided = true;
        hb_font_t* font = face.hb_font;
        std::array<std::uint32_t, kDirectCandidates.size()> glyphs{};
        for (std::size_t i = 0; i < kDirectCandidates.size(); ++i) {
            hb_codepoint_t g = 0;
            if (hb_font_get_nominal_glyph(font, static_cast<unsigned char>(kDirectCandidates[i]), &g)) glyphs[i] = g;
        }
        const auto [substituted, positioned] = lookup_inputs(face, glyphs);
        auto allowed = [&](std::string_view s) {
            for (std::size_t k = 1; k < s.size(); ++k)
                if (s[k] == s[k - 1] && d.alone_only[static_cast<unsigned char>(s[k])]) return false;
            return true;
        };
        std::string chosen;  // characters, and whether a lookup takes them: substitution 2, any 1
        std::vector<int> chosen_touched;
        for (std::size_t i = 0; i < kDirectCandidates.size(); ++i) {
            if (glyphs[i] == 0) continue;
            if (giving_up && giving_up->load(std::memory_order_relaxed)) break;
            const char ch = kDirectCandidates[i];
            const auto c = static_cast<unsigned char>(ch);
            const int is_touched = (substituted >> i & 1u) != 0 ? 2 : (positioned >> i & 1u) != 0 ? 1 : 0;
            d.glyph[c] = glyphs[i];
            d.advance[c] = static_cast<float>(hb_font_get_glyph_h_advance(font, glyphs[i]));
            bool ok = shapes_as_direct(face, buffer, std::string_view(&ch, 1), d);
            std::string repeated(1, ch);
            for (int n = 2; ok && is_touched > 0 && n <= 8 && !d.alone_only[c]; ++n) {
                repeated += ch;
                d.alone_only[c] = !shapes_as_direct(face, buffer, repeated, d);
            }
            chosen += ch;
            chosen_touched.push_back(is_touched);
            // Pairs holding the new character and one taken by a lookup, triples holding it and
            // one taken by a substitution: all in one text, which is shaped once (what it adds
            // between them is text of direct characters too).
            const std::size_t n = chosen.size();
            std::string probe;
            auto add = [&](std::initializer_list<char> piece) {
                const std::string_view view(piece.begin(), piece.size());
                if (!allowed(view)) return;
                if (!probe.empty() && !allowed(std::string{probe.back(), view.front()})) {
                    // Something between, that may stand anywhere.
                    const auto glue = std::find_if(chosen.begin(), chosen.end(), [&](char g) {
                        return g != view.front() && !d.alone_only[static_cast<unsigned char>(g)];
                    });
                    if (glue == chosen.end()) return;
                    probe += *glue;
                }
                probe += view;
            };
            for (std::size_t x = 0; x < n; ++x)
                for (std::size_t y = 0; y < n; ++y) {
                    const bool pair_new = x + 1 == n || y + 1 == n;
                    const int pair_touched = std::max(chosen_touched[x], chosen_touched[y]);
                    if (pair_new && pair_touched > 0) add({chosen[x], chosen[y]});
                    for (std::size_t z = 0; z < n; ++z)
                        if ((pair_new || z + 1 == n) && std::max(pair_touched, chosen_touched[z]) == 2)
                            add({chosen[x], chosen[y], chosen[z]});
                }
            if (ok && !probe.empty()) ok = shapes_as_direct(face, buffer, probe, d);
            if (!ok) {
                d.glyph[c] = 0;
                d.alone_only[c] = false;
                chosen.pop_back();
                chosen_touched.pop_back();
            }
        }
        return d;
    }

    // The face's direct characters, decided here and now if no decision is there yet.
    const DirectGlyphs& direct_glyphs(std::uint32_t face) {
        DirectGlyphs& d = faces[face].direct;
        if (!d.decided && !take_decided(face)) d = decide_direct(faces[face], buffer);
        return d;
    }

    // The face's direct characters once they are decided, else none (its texts go through the
    // shaper, which draws them alike): the decision takes a face tens of milliseconds of
    // shaping, so it is made on a thread of its own, asked for at the face's first text, and
    // nothing waits for it.
    const DirectGlyphs* decided_direct_glyphs(std::uint32_t face) {
        DirectGlyphs& d = faces[face].direct;
        if (d.decided || take_decided(face)) return &d;
        if (!faces[face].decision_asked) {
            faces[face].decision_asked = true;
            deciding.ask(faces[face], face);
        }
        return nullptr;
    }

    // Moves the decider's result for `face`, when it has one, into the face.
    bool take_decided(std::uint32_t face) {
        auto result = deciding.take(face);
        if (!result) return false;
        faces[face].direct = std::move(*result);
        return true;
    }

    // Which of `glyphs` (bit i for glyphs[i]) some lookup of default shaping takes as input, in
    // text with or without letters: substitutions, then positioning.
    static std::array<std::uint32_t, 2> lookup_inputs(const Face& face, std::span<const std::uint32_t> glyphs) {
        std::array<std::uint32_t, 2> touched{};
        hb_set_t* lookups = hb_set_create();
        hb_set_t* input = hb_set_create();
        for (hb_script_t script : {HB_SCRIPT_INVALID, HB_SCRIPT_LATIN}) {
            hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
            props.direction = HB_DIRECTION_LTR;
            props.script = script;
            props.language = hb_language_get_default();
            hb_shape_plan_t* plan = hb_shape_plan_create_cached(face.hb_face, &props, nullptr, 0, nullptr);
            for (int t = 0; t < 2; ++t) {
                const hb_tag_t table = t == 0 ? HB_OT_TAG_GSUB : HB_OT_TAG_GPOS;
                hb_set_clear(lookups);
                hb_ot_shape_plan_collect_lookups(plan, table, lookups);
                for (hb_codepoint_t l = HB_SET_VALUE_INVALID; hb_set_next(lookups, &l);) {
                    hb_set_clear(input);
                    hb_ot_layout_lookup_collect_glyphs(face.hb_face, table, l, nullptr, input, nullptr, nullptr);
                    for (std::size_t i = 0; i < glyphs.size(); ++i)
                        if (glyphs[i] != 0 && hb_set_has(input, glyphs[i])) touched[t] |= 1u << i;
                }
            }
            hb_shape_plan_destroy(plan);
        }
        hb_set_destroy(input);
        hb_set_destroy(lookups);
        return touched;
    }

    // Whether the whole of `text` takes the direct path in `face`.
    static bool direct_text(const DirectGlyphs& d, std::string_view text) {
        unsigned char previous = 0;
        for (char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 128 || d.glyph[c] == 0 || (d.alone_only[c] && c == previous)) return false;
            previous = c;
        }
        return true;
    }

    // The glyphs of `piece` (at `start` in the line) drawn directly in `face`, from `pen`.
    void add_direct(std::vector<ShapedGlyph>& glyphs, float& pen, std::string_view piece, std::size_t start, std::uint32_t face,
                    float size) {
        const DirectGlyphs& d = faces[face].direct;
        const float scale = size / faces[face].upem;
        for (std::size_t k = 0; k < piece.size(); ++k) {
            const auto c = static_cast<unsigned char>(piece[k]);
            const float advance = d.advance[c] * scale;
            glyphs.push_back({px(pen), px(advance), start + k, d.glyph[c], face, {}});
            pen += advance;
        }
    }

    // Whether every run of `text` (runs tiling it) takes the direct path.
    bool all_direct(std::string_view text, std::span<const TextRun> runs) {
        if (!direct_enabled || runs.empty()) return false;
        std::size_t start = 0;
        for (const TextRun& run : runs) {
            const std::uint32_t face = resolve(run.font);
            if (face == kNoFace) return false;
            const DirectGlyphs* direct = decided_direct_glyphs(face);
            if (!direct || !direct_text(*direct, text.substr(start, run.len))) return false;
            start += run.len;
        }
        return true;
    }

    // A line every run of which takes the direct path (see `all_direct`), into `line`'s storage.
    void shape_direct(ShapedLine& line, std::string_view text, Pixels font_size) {
        line.text.assign(text);
        line.font_size = font_size;
        const float size = font_size.value;
        set_metrics(line, resolve(line.runs.front().font));
        line.glyphs.clear();
        float pen = 0.0f;
        std::size_t start = 0;
        for (const TextRun& run : line.runs) {
            add_direct(line.glyphs, pen, text.substr(start, run.len), start, resolve(run.font), size);
            start += run.len;
        }
        line.width = px(pen);
    }

    void set_metrics(ShapedLine& line, std::uint32_t face) {
        const float size = line.font_size.value;
        line.ascent = px((face != kNoFace ? faces[face].ascent : 0.8f) * size);
        line.descent = px((face != kNoFace ? faces[face].descent : 0.2f) * size);
    }

    ShapedLine shape(std::string_view text, Pixels font_size, std::span<const TextRun> runs) {
        ShapedLine line;
        line.text = std::string(text);
        line.font_size = font_size;
        line.runs = slice_runs(runs, text.size(), 0, text.size());
        std::vector<TextRun> shaping_runs = line.runs;
        if (shaping_runs.empty()) shaping_runs.push_back(TextRun{text.size(), Font{}, {}, {}, {}, {}});
        const float size = font_size.value;
        set_metrics(line, resolve(shaping_runs.front().font));

        float pen = 0.0f;
        std::size_t run_start = 0;
        for (const TextRun& run : shaping_runs) {
            std::size_t run_end = std::min(text.size(), run_start + run.len);
            std::uint32_t primary = resolve(run.font);
            if (direct_enabled && primary != kNoFace) {
                // Numbers and the like: the character map and advances, no shaper.
                const std::string_view piece = text.substr(run_start, run_end - run_start);
                if (const DirectGlyphs* direct = decided_direct_glyphs(primary); direct && direct_text(*direct, piece)) {
                    add_direct(line.glyphs, pen, piece, run_start, primary, size);
                    run_start = run_end;
                    continue;
                }
            }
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
                ++shaper_calls;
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
        line.width = px(pen);
        return line;
    }
};

FontTextSystem::FontTextSystem(Options options) : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->ft_library) != 0) impl_->ft_library = nullptr;
    if (!options.system_fonts) return;
    impl_->fc_loading = std::async(std::launch::async, [] { return FcInitLoadConfigAndFonts(); });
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
    impl_->last_resolved.reset();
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
    impl_->last_resolved.reset();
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
    slice_runs_into(out.runs, runs, text.size(), 0, text.size());
    if (impl_->all_direct(text, out.runs)) {
        // Cheaper than looking the line up: it is neither cached nor shaped.
        impl_->shape_direct(out, text, font_size);
        return;
    }
    if (!impl_->cache_enabled) {
        ++impl_->shapes;
        out = impl_->shape(text, font_size, runs);
        return;
    }
    // Colours and decorations do not change shaping: the key holds the text, the size and where
    // each font starts. Built in storage kept across calls: a line found costs no allocation.
    std::string& key = impl_->key;
    key.assign(text);
    auto out_key = std::back_inserter(key);
    fmt::format_to(out_key, "\x1e{}", font_size.value);
    std::size_t pos = 0;
    for (const auto& r : out.runs) {
        fmt::format_to(out_key, "\x1e{}\x1f{}\x1f{}\x1f{}", pos, r.font.family, r.font.weight, static_cast<int>(r.font.style));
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
    // Kept lines hold what a line found is given and no more: its runs are the ones asked with
    // (the cache keeps none: with their fonts' names, a fifth of what a short line holds), and its
    // glyphs without the room their growth left.
    std::vector<TextRun>().swap(line.runs);
    line.glyphs.shrink_to_fit();
    if (impl_->current.size() >= kCacheGeneration) {
        impl_->previous = std::move(impl_->current);
        impl_->current.clear();
    }
    finish(impl_->current.emplace(key, std::move(line)).first->second);
}

GlyphBitmap FontTextSystem::rasterize(std::uint32_t font_id, std::uint32_t glyph_id, float font_size, float subpixel_x) {
    std::lock_guard lock(impl_->mutex);
    GlyphBitmap out;
    if (font_id >= impl_->faces.size() || font_size <= 0.0f) return out;
    FT_Face face = impl_->faces[font_id].ft;
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(raster_size(font_size)), 72, 72) != 0) return out;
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

std::vector<std::size_t> FontTextSystem::missing_glyphs(std::string_view text, const Font& font) {
    const TextRun run{text.size(), font, {}, {}, {}, {}};
    ShapedLine line;
    shape_line_into(line, text, px(16), std::span<const TextRun>(&run, 1));
    // Glyph 0 is the face's missing-glyph box; with no face at all every glyph is 0 too.
    std::vector<std::size_t> out;
    for (const ShapedGlyph& g : line.glyphs)
        if (g.glyph_id == 0 && g.index < text.size() && !is_default_ignorable(decode_utf8(text, g.index).first) &&
            (out.empty() || out.back() != g.index))
            out.push_back(g.index);
    return out;
}

std::size_t FontTextSystem::shape_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->shapes;
}

void FontTextSystem::set_cache_enabled(bool enabled) {
    std::lock_guard lock(impl_->mutex);
    impl_->cache_enabled = enabled;
}

void FontTextSystem::set_direct_path_enabled(bool enabled) {
    std::lock_guard lock(impl_->mutex);
    impl_->direct_enabled = enabled;
    impl_->current.clear();
    impl_->previous.clear();
}

FontTextSystem::DirectCharacters FontTextSystem::direct_characters(const Font& font) {
    std::lock_guard lock(impl_->mutex);
    DirectCharacters out;
    const std::uint32_t face = impl_->resolve(font);
    if (face == kNoFace) return out;
    const Impl::DirectGlyphs& d = impl_->direct_glyphs(face);
    for (char c : kDirectCandidates) {
        const auto k = static_cast<unsigned char>(c);
        if (d.glyph[k] == 0) continue;
        out.characters += c;
        if (d.alone_only[k]) out.alone_only += c;
    }
    return out;
}

std::size_t FontTextSystem::shaper_calls() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->shaper_calls;
}

}  // namespace platform::ui
