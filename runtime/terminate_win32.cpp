// The library's default terminate handler prints the demangled type of the exception in
// flight, and so links the whole demangler (some 45 KB) into the static executable. RunTool
// ends every run itself and lets no exception escape, so std::terminate is never meant to run
// here; when it does all the same, aborting is enough. The linker takes this definition in
// place of the library's; should the library's object ever be linked too, the link fails.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
