/*
 * Hands out linked GL programs, from a kept binary when the GL accepts it and from the GLSL
 * sources otherwise. The constructor decides whether binaries are kept at all; if not, each
 * request links. If so, a request hashes the GL's identity and both sources into a key, tries the
 * file of that key, and after linking writes the binary back for the next run. Trouble with the
 * files only costs time: the errors returned come from compiling or linking.
 */
#include "platform/ui/gpu/program_cache.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include <epoxy/gl.h>

#include "platform/crypto/crypto.hpp"
#include "platform/log/log.hpp"
#include "platform/os/files.hpp"
#include "platform/ui/gpu/kept_file.hpp"

namespace platform::ui {

namespace {

constexpr std::string_view kProgramCacheLog = "platform::ui::gpu";

// A kept binary: one word, the GL's format of the binary, then the binary.
constexpr std::string_view kMagic = "ORVGLPB1";

std::string gl_string(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// Returns 0, which is no shader's name, and the compiler's log in `error` when the source is
// refused; the log is cut at 1023 characters.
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
    // The hint takes effect at the next link, so it has to be set before it.
    if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked here; the GL frees them along with the program.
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
GLuint load(std::string_view bytes, const KeptKey& key, std::span<const GLint> formats) {
    const auto kept = read_kept_file<1>(bytes, kMagic, key);
    if (!kept || kept->payload.empty()) return 0;
    const auto format = static_cast<GLint>(kept->words[0]);
    // A format the GL does not list would raise an error, so such a binary is not offered to it.
    if (std::find(formats.begin(), formats.end(), format) == formats.end()) return 0;
    const std::string_view binary = kept->payload;
    GLuint program = glCreateProgram();
    glProgramBinary(program, static_cast<GLenum>(format), binary.data(), static_cast<GLsizei>(binary.size()));
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    glDeleteProgram(program);
    // A binary refused may leave an error behind, which is no error of the renderer's start.
    (void)glGetError();
    return 0;
}

// The kept form of `program`'s binary; empty when the GL gives none.
std::string binary_of(GLuint program, const KeptKey& key) {
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return {};
    std::string binary(static_cast<std::size_t>(length), '\0');
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0 || glGetError() != GL_NO_ERROR) return {};
    // The GL may write less than the length it announced; only what it wrote is kept.
    binary.resize(static_cast<std::size_t>(written));
    const std::array<std::uint32_t, 1> words{static_cast<std::uint32_t>(format)};
    return kept_file_bytes(kMagic, key, words, binary);
}

}  // namespace

ProgramCache::ProgramCache(std::optional<std::filesystem::path> folder) {
    GLint formats = 0;
    const bool has_binaries = epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary");
    if (folder && has_binaries) glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    // `folder_` stays empty here, which is how program() knows to link each time.
    if (formats <= 0) return;
    formats_.resize(static_cast<std::size_t>(formats));
    glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats_.data());
    folder_ = std::move(folder);
    // A driver update that changes these strings changes the key too, so binaries of the old
    // driver are no longer found.
    gl_identity_ = gl_string(GL_RENDERER) + '\n' + gl_string(GL_VERSION) + '\n' + gl_string(GL_SHADING_LANGUAGE_VERSION);
}

tl::expected<unsigned, std::string> ProgramCache::program(const char* vertex_source, const char* fragment_source) {
    if (!folder_) {
        auto program = link(vertex_source, fragment_source, /*retrievable=*/false);
        if (program) ++linked_;
        return program;
    }
    crypto::Sha256 hash;
    // The zero byte after each part keeps its end in the hash: "ab" then "c" and "a" then "bc"
    // would else give one key. Its length is spelled out, as the literal alone would count as
    // empty.
    for (std::string_view part :
         {std::string_view(gl_identity_), std::string_view(vertex_source), std::string_view(fragment_source)}) {
        hash.update(part);
        hash.update(std::string_view("\0", 1));
    }
    const KeptKey key = hash.finish();
    // The name holds only half the key; load() compares all 32 bytes with the file's header.
    const std::filesystem::path file = kept_file_path(*folder_, key, ".bin");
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
    // A refused file is written over, having the same name. A failed save is only logged, as the
    // program is usable without it.
    if (const std::string kept = binary_of(*program, key); !kept.empty())
        if (auto saved = keep_file(file, kept); !saved)
            log::debug(kProgramCacheLog, "programs: the binary could not be kept in {}: {}", file.string(), saved.error());
    return program;
}

}  // namespace platform::ui
