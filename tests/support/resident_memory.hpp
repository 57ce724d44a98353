// The resident memory of this process, for tests and benchmarks that show memory staying flat.
// Freed memory the allocator still holds is handed back first, so that two readings differ by
// what is really in use rather than by what the allocator happens to keep.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

// Present only where a sanitizer runtime is linked in: the bytes its allocator has handed out
// and not had back.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace orvane::testing {

inline std::size_t resident_bytes() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    std::size_t total_pages = 0, resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// What the process keeps: its resident memory, or under a sanitizer, whose allocator holds freed
// memory back (resident) for a while to catch late uses, the bytes allocated and not freed.
inline std::size_t kept_bytes() {
    if (__sanitizer_get_current_allocated_bytes != nullptr) return __sanitizer_get_current_allocated_bytes();
    return resident_bytes();
}

}  // namespace orvane::testing
