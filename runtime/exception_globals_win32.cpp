// The library keeps the exceptions being handled (the stack of caught ones and the count of
// those in flight) per thread, in a thread-local variable that mingw-w64 emulates with a
// run-time of its own (some 1.5 KB of the static executable). Both programs throw and catch
// on their main thread alone, so one record for the process serves. The linker takes these
// definitions in place of the library's; should the library's object ever be linked too, the
// link fails.
#include <cxxabi.h>

namespace __cxxabiv1 {

// The layout the library's handlers use: the innermost caught exception and the number thrown
// and not yet caught.
struct __cxa_eh_globals {
  void* caught_exceptions;
  unsigned int uncaught_exceptions;
};

}  // namespace __cxxabiv1

namespace {

__cxxabiv1::__cxa_eh_globals globals;

}  // namespace

extern "C" __cxxabiv1::__cxa_eh_globals* __cxxabiv1::__cxa_get_globals() noexcept {
  return &globals;
}

extern "C" __cxxabiv1::__cxa_eh_globals* __cxxabiv1::__cxa_get_globals_fast() noexcept {
  return &globals;
}
