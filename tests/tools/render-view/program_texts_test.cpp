// Every character the program's texts hold is drawn by a face the program carries: on a machine
// with no font installed, nothing the program writes shows the missing-glyph box.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/rope/utf8.hpp"
#include "platform/ui/test_platform.hpp"
#include "platform/ui/text_system/font_text_system.hpp"
#include "quenril/src/lib.hpp"
#include "quenril/src/theme/theme.hpp"
#include "src/embedded_assets.hpp"

namespace {

namespace fs = std::filesystem;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The body of a literal with its escapes read: "\xE2\x96\xB2", "\u25b2" and the rest.
std::string unescape(std::string_view body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const char kind = body[++i];
        if (kind == 'x') {
            int value = 0;
            while (i + 1 < body.size() && hex_value(body[i + 1]) >= 0) value = value * 16 + hex_value(body[++i]);
            out += static_cast<char>(value & 0xFF);
        } else if (kind == 'u' || kind == 'U') {
            const std::size_t digits = kind == 'u' ? 4 : 8;
            char32_t value = 0;
            for (std::size_t k = 0; k < digits && i + 1 < body.size() && hex_value(body[i + 1]) >= 0; ++k)
                value = value * 16 + static_cast<char32_t>(hex_value(body[++i]));
            platform::rope::utf8::encode(value, out);
        } else {
            out += kind;
        }
    }
    return out;
}

// The string literals of a C++ source, comments left out, raw literals included.
std::vector<std::string> literals_of(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            if (i == std::string::npos) break;
        } else if (s.compare(i, 2, "/*") == 0) {
            i = s.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (s[i] == '\'' && i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') {
            ++i;  // a digit separator (1'000)
        } else if (s[i] == '\'') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '\'' && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
            i = j + 1;
        } else if (s[i] == 'R' && i + 1 < s.size() && s[i + 1] == '"') {
            const std::size_t open = s.find('(', i);
            const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = s.find(close, open);
            if (open == std::string::npos || end == std::string::npos) break;
            out.push_back(s.substr(open + 1, end - open - 1));
            i = end + close.size();
        } else if (s[i] == '"') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '"' && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
            out.push_back(unescape(std::string_view(s).substr(i + 1, j - i - 1)));
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The code points past ASCII of `text`, each with its bytes.
std::vector<std::pair<char32_t, std::string>> wide_characters(const std::string& text) {
    std::vector<std::pair<char32_t, std::string>> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t cp = platform::rope::utf8::decode(text, i);
        if (cp >= 0x80 && i <= text.size()) out.emplace_back(cp, text.substr(start, i - start));
    }
    return out;
}

// Characters the program's texts hold but never draw: white space and line breaks it recognises
// in what it reads, and the ideographs of the component library's Chinese texts, whose locales
// the program never selects (the system's fonts draw them where they are installed).
bool never_drawn(char32_t c) {
    const bool space = c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
                       c == 0x202F || c == 0x205F || c == 0x3000;
    return space || (c >= 0x4E00 && c <= 0x9FFF);
}

TEST(ProgramTexts, EveryCharacterHasAnEmbeddedFace) {
    platform::ui::TestAppContext cx(
        std::make_unique<platform::ui::FontTextSystem>(platform::ui::FontTextSystem::Options{.system_fonts = false}),
        std::make_shared<orvane::EmbeddedAssets>());
    quenril::init_component_library(cx.app());
    const platform::ui::Font font{std::string(quenril::kDefaultFontFamily)};
    std::map<char32_t, std::pair<std::string, std::string>> characters;  // code point -> bytes, first file
    for (const char* root : {"src", "quenril/src"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(ORVANE_SOURCE_DIR) / root)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            for (const std::string& literal : literals_of(text.str()))
                for (auto& [cp, bytes] : wide_characters(literal))
                    if (!never_drawn(cp))
                        characters.try_emplace(cp, bytes, fs::relative(entry.path(), ORVANE_SOURCE_DIR).string());
        }
    }
    ASSERT_TRUE(characters.contains(0x1F6E1)) << "the scan found none of the trade desk's shields";
    ASSERT_TRUE(characters.contains(0x23F8)) << "the scan found none of the tape's pause signs";
    for (const auto& [cp, found] : characters)
        EXPECT_TRUE(cx.app().text_system().missing_glyphs(found.first, font).empty()) << fmt::format(
            "U+{:04X} \"{}\" (in {}) has no embedded face: add its code point to the symbol characters "
            "of cmake/Assets.cmake",
            static_cast<std::uint32_t>(cp), found.first, found.second);
}

}  // namespace

namespace {

// The theme's family draws what it has; the embedded symbol face what it lacks, before any face of
// the system (the system's have a star of their own on most machines).
TEST(ProgramTexts, SymbolFaceComesAfterTheThemesAndBeforeTheSystems) {
    auto fonts = std::make_unique<platform::ui::FontTextSystem>();
    platform::ui::FontTextSystem* text = fonts.get();
    platform::ui::TestAppContext cx(std::move(fonts), std::make_shared<orvane::EmbeddedAssets>());
    quenril::init_component_library(cx.app());
    const std::string_view line = "A\xE2\x98\x85\xF0\x9F\x9B\xA1";  // "A★🛡"
    const platform::ui::TextRun run{line.size(), platform::ui::Font{std::string(quenril::kDefaultFontFamily)}, {}, {}, {}, {}};
    const auto shaped = text->shape_line(line, platform::ui::px(14), {&run, 1});
    ASSERT_EQ(shaped.glyphs.size(), 3u);
    EXPECT_EQ(text->family_of(shaped.glyphs[0].font_id), "JetBrains Mono");
    EXPECT_EQ(text->family_of(shaped.glyphs[1].font_id), "Symbola");
    EXPECT_EQ(text->family_of(shaped.glyphs[2].font_id), "Symbola");
    const auto registered = text->registered_families();
    EXPECT_EQ(registered.back(), "Symbola") << "registered after the interface faces";
}

}  // namespace
