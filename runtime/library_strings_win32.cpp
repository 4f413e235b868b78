// The library compiles all of std::string's members into one object, so a call to any of them
// links every one of them, with their unwind tables (some 30 KB of the static executable).
// Instantiated here, they are part of the program's link-time optimisation, which keeps the
// members that something calls and drops the rest; the linker takes these definitions before
// it searches the library, whose object (string-inst.o) then is never linked. This rests on
// the name of the class template alone. How a break shows: the library's object is linked all
// the same when the code calls a function that it instantiates and this file does not (such
// as operator+ of a character pointer and a string). Its members are COMDAT, like these, so
// the link does not fail: the linker keeps one copy of each pair without a word and adds
// every member that the optimisation dropped here, some 30 KiB more (with GCC 12, Tolvane.exe
// from 140,800 to 171,520 bytes). cmake/check_program.cmake stops the build on that object
// (it reports its bytes) and on the size budget.
#include <string>

template class std::basic_string<char>;
