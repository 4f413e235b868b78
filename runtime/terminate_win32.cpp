// The library's default terminate handler prints the demangled type of the exception in
// flight, and so links the whole demangler (some 45 KB) into the static executable. RunTool
// ends every run itself and lets no exception escape, so std::terminate is never meant to run
// here; when it does all the same, aborting is enough. This rests on the handler's name alone,
// which the library's default handler names. How a break shows:
// - should the library name another default handler, this one goes unused and the library's
//   (vterminate.o) is linked with the demangler (cp-demangle.o), without a word: some 75 KiB
//   more (with GCC 12, Tolvane.exe from 140,800 to 217,088 bytes). cmake/check_program.cmake
//   stops the build on either object, and on the size budget.
// - should vterminate.o come to hold another name that something calls, it is linked for it,
//   and under link-time optimisation the linker takes its handler in place of this one
//   without a word, no "multiple definition" (so tried with GCC 12 and its linker). The
//   build stops on the object all the same.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
