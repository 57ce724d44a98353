// The limits the process's allocator runs with. The terminal sets them first thing in `main`, and
// so does every benchmark, so that what it measures runs with the terminal's limits.
#pragma once

namespace platform::os {

// Blocks of 128 kB and more are kept in mappings of their own, returned when freed, and free
// memory above 128 kB at the heap's top is given back. By default the allocator raises both
// limits after the first large block is freed, and the large blocks of streaming frames then come
// from the heap and leave holes in it that stay resident (about a megabyte and a half 30 s after
// the start); fixed, every run of the program holds the same limits whatever it allocated first.
//
// Threads share four heaps: by default each of the twenty-odd threads (the GL's among them) gets
// one of its own, each with its own free memory kept resident (about a megabyte).
//
// Call before any thread starts.
void fix_allocator_limits();

}  // namespace platform::os
