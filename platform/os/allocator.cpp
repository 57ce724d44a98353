/*
 * Passes fixed limits to the C library's allocator and ignores the results.
 */
#include "platform/os/allocator.hpp"

#include <malloc.h>

namespace platform::os {

void fix_allocator_limits() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 4);
}

}  // namespace platform::os
