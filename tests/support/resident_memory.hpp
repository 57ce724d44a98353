// The resident memory of this process, for tests and benchmarks that show memory staying flat.
// Freed memory the allocator still holds is handed back first, so that two readings differ by
// what is really in use rather than by what the allocator happens to keep.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace orvane::testing {

inline std::size_t resident_bytes() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    std::size_t total_pages = 0, resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace orvane::testing
