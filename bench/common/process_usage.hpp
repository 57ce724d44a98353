// What a benchmark reads of its own process's use of the machine: CPU time (the whole process's
// or this thread's, user and kernel) and page faults. One home, so that every bench counts alike.
#pragma once

#include <sys/resource.h>

#include <ctime>

namespace bench_usage {

inline double clock_seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Every thread of the process.
inline double process_cpu_seconds() { return clock_seconds(CLOCK_PROCESS_CPUTIME_ID); }

// This thread alone: on a busy machine, the time its work took rather than the time it also
// waited for a core.
inline double thread_cpu_ms() { return clock_seconds(CLOCK_THREAD_CPUTIME_ID) * 1e3; }

// The process's page faults so far. A minor fault maps a page already in memory (memory the
// allocator gave back to the system and takes again shows here); a major one reads it in.
struct PageFaults {
    long minor = 0;
    long major = 0;
    long total() const { return minor + major; }
};

inline PageFaults page_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_minflt, usage.ru_majflt};
}

}  // namespace bench_usage
