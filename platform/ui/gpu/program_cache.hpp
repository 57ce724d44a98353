// The renderer's shader programs, linked from their GLSL sources or loaded from the GL's own
// binary of them kept in a folder between runs. A program loaded from its binary skips the GLSL
// compiler: its time at start, and on a software GL the compiler's built-in functions, which it
// keeps resident (some 7 MB) once it has compiled anything. A binary is kept for its two sources
// and the GL's renderer and version together; one the GL no longer takes (another driver, a
// damaged file) is linked again from the sources and replaced.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace platform::ui {

class ProgramCache {
public:
    // Without a folder (or on a GL without program binaries) every program is linked from its
    // sources. The folder is made when the first binary is kept. The GL context must be current.
    explicit ProgramCache(std::optional<std::filesystem::path> folder);

    // A linked program of the two sources (the GL's name of it), or the compiler's or linker's
    // message. The GL context must be current.
    tl::expected<unsigned, std::string> program(const char* vertex_source, const char* fragment_source);

    // How many programs came from kept binaries, and how many were linked from their sources.
    int loaded() const { return loaded_; }
    int linked() const { return linked_; }

private:
    std::optional<std::filesystem::path> folder_;
    std::string gl_identity_;  // the GL's renderer and version, part of every binary's key
    std::vector<int> formats_;  // the GL's formats of program binaries
    int loaded_ = 0, linked_ = 0;
};

}  // namespace platform::ui
