// The library compiles all of std::string's members into one object, so a call to any of them
// links every one of them, with their unwind tables (some 30 KB of the static executable).
// Instantiated here, they are part of the program's link-time optimisation, which keeps the
// members that something calls and drops the rest; the linker takes these definitions before
// it searches the library, whose object then is never linked.
#include <string>

template class std::basic_string<char>;
