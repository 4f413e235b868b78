// The library compiles all of std::string's members into one section of one object, so a call
// to any of them links every one of them, with their unwind tables (some 30 KB of the static
// executable). Instantiated here, compiled with a section per function, the members are the
// linker's to pick: it takes these definitions before it searches the library, keeps the ones
// that something calls and drops the rest.
#include <string>

template class std::basic_string<char>;
