// The main of every benchmark that has none of its own: the cases run with the allocator limits
// the terminal runs with, fixed before any case (or any thread) starts, so that what a case
// measures of the heap is what the terminal would pay. A benchmark that needs more of its main
// writes its own and fixes the limits first.
#include "platform/os/allocator.hpp"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    platform::os::fix_allocator_limits();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
