#include "platform/ui/gpu/program_cache.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <system_error>

#include <epoxy/gl.h>

#include "platform/crypto/crypto.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"

namespace platform::ui {

namespace {

constexpr std::string_view kProgramCacheLog = "platform::ui::gpu";

// A kept binary: the magic, the key it was kept for (the file's name holds half of it), the GL's
// format of the binary, then the binary.
constexpr std::string_view kMagic = "ORVGLPB1";
using Key = std::array<std::uint8_t, 32>;
constexpr std::size_t kHeaderSize = kMagic.size() + sizeof(Key) + sizeof(std::uint32_t);

std::string gl_string(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

GLuint compile(GLenum type, const char* source, std::string& error) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024]{};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

tl::expected<GLuint, std::string> link(const char* vs_source, const char* fs_source, bool retrievable) {
    std::string error;
    GLuint vs = compile(GL_VERTEX_SHADER, vs_source, error);
    if (!vs) return tl::unexpected("vertex shader: " + error);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fs_source, error);
    if (!fs) {
        glDeleteShader(vs);
        return tl::unexpected("fragment shader: " + error);
    }
    GLuint program = glCreateProgram();
    if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024]{};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        return tl::unexpected(std::string("link: ") + log);
    }
    return program;
}

// The program of the kept binary `bytes` when it was kept for `key` in one of the GL's `formats`
// and the GL takes it; 0 else.
GLuint load(std::string_view bytes, const Key& key, std::span<const GLint> formats) {
    if (bytes.size() <= kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) return 0;
    if (std::memcmp(bytes.data() + kMagic.size(), key.data(), key.size()) != 0) return 0;
    std::uint32_t format = 0;
    std::memcpy(&format, bytes.data() + kMagic.size() + key.size(), sizeof format);
    if (std::find(formats.begin(), formats.end(), static_cast<GLint>(format)) == formats.end()) return 0;
    const std::string_view binary = bytes.substr(kHeaderSize);
    GLuint program = glCreateProgram();
    glProgramBinary(program, format, binary.data(), static_cast<GLsizei>(binary.size()));
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    glDeleteProgram(program);
    // A binary refused may leave an error behind, which is no error of the renderer's start.
    (void)glGetError();
    return 0;
}

// The kept form of `program`'s binary; empty when the GL gives none.
std::string binary_of(GLuint program, const Key& key) {
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return {};
    std::string out(kHeaderSize + static_cast<std::size_t>(length), '\0');
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, out.data() + kHeaderSize);
    if (written <= 0 || glGetError() != GL_NO_ERROR) return {};
    out.resize(kHeaderSize + static_cast<std::size_t>(written));
    const auto format_word = static_cast<std::uint32_t>(format);
    std::memcpy(out.data(), kMagic.data(), kMagic.size());
    std::memcpy(out.data() + kMagic.size(), key.data(), key.size());
    std::memcpy(out.data() + kMagic.size() + key.size(), &format_word, sizeof format_word);
    return out;
}

// Keeps `bytes` as `file` (written beside it, then renamed over it).
void keep(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (auto saved = os::write_file_atomically(file, bytes); !saved)
        log::debug(kProgramCacheLog, "programs: the binary could not be kept in {}: {}", file.string(), saved.error());
}

}  // namespace

ProgramCache::ProgramCache(std::optional<std::filesystem::path> folder) {
    GLint formats = 0;
    const bool has_binaries = epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary");
    if (folder && has_binaries) glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0) return;
    formats_.resize(static_cast<std::size_t>(formats));
    glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats_.data());
    folder_ = std::move(folder);
    gl_identity_ = gl_string(GL_RENDERER) + '\n' + gl_string(GL_VERSION) + '\n' + gl_string(GL_SHADING_LANGUAGE_VERSION);
}

tl::expected<unsigned, std::string> ProgramCache::program(const char* vertex_source, const char* fragment_source) {
    if (!folder_) {
        auto program = link(vertex_source, fragment_source, /*retrievable=*/false);
        if (program) ++linked_;
        return program;
    }
    crypto::Sha256 hash;
    for (std::string_view part :
         {std::string_view(gl_identity_), std::string_view(vertex_source), std::string_view(fragment_source)}) {
        hash.update(part);
        hash.update(std::string_view("\0", 1));
    }
    const Key key = hash.finish();
    const std::filesystem::path file = *folder_ / (crypto::to_hex(std::span(key).first(16)) + ".bin");
    if (auto bytes = os::read_file(file)) {
        if (GLuint program = load(*bytes, key, formats_)) {
            ++loaded_;
            return program;
        }
        log::debug(kProgramCacheLog, "programs: the kept binary {} is not taken; linking from the sources", file.string());
    }
    auto program = link(vertex_source, fragment_source, /*retrievable=*/true);
    if (!program) return program;
    ++linked_;
    if (const std::string kept = binary_of(*program, key); !kept.empty()) keep(file, kept);
    return program;
}

}  // namespace platform::ui
