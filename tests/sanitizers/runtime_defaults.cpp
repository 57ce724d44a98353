// The sanitizer runtimes' defaults for the test executables, tools and fuzz targets of a sanitizer
// build: any report ends the run as a failure, and the suppressions of this folder apply, so an
// executable needs no environment of its own. Options given in the environment (ASAN_OPTIONS,
// LSAN_OPTIONS, UBSAN_OPTIONS, TSAN_OPTIONS) still apply on top of these.
#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ADDRESS_SANITIZER 1
#elif defined(__SANITIZE_THREAD__)
#define ORVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_ADDRESS_SANITIZER 1
#elif __has_feature(thread_sanitizer)
#define ORVANE_THREAD_SANITIZER 1
#endif
#endif

#if defined(ORVANE_ADDRESS_SANITIZER) && defined(ORVANE_GL_DRIVER)
#include <dlfcn.h>
#endif

extern "C" {

#if defined(ORVANE_ADDRESS_SANITIZER)
const char* __asan_default_options() { return "halt_on_error=1:detect_leaks=1"; }
// Pointers kept in poisoned memory count: the JSON layer's kept blocks (poisoned until taken
// again) link each to the next.
const char* __lsan_default_options() {
    return "use_poisoned=1:print_suppressions=0:suppressions=" ORVANE_SANITIZER_DIR "/lsan.supp";
}
const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
#endif

#if defined(ORVANE_THREAD_SANITIZER)
const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" ORVANE_SANITIZER_DIR "/tsan.supp";
}
#endif
}

#if defined(ORVANE_ADDRESS_SANITIZER) && defined(ORVANE_GL_DRIVER)
namespace {
// Mesa's software driver is unloaded when a display terminates; what it keeps in its own
// globals is then reported with "<unknown module>" frames that no rule can name. Held open from
// the start (and never unloaded), it stays mapped until the leak check, which sees its globals
// and its name.
[[maybe_unused]] void* const gl_driver = dlopen(ORVANE_GL_DRIVER, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
}  // namespace
#endif
