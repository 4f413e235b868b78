// The start-up code names the C library's handler of math errors, which prints each one to
// standard error, and installs it only when the program asks for it
// (_MINGW_INSTALL_DEBUG_MATHERR), which these do not: the handler never runs, but its reference
// links it and formatted output with it. This one is never installed either, so every math
// error keeps the C library's own handling, as before. This rests on the name _matherr alone.
// How a break shows:
// - should start-up name another handler, this one goes unused and the library's (merr.o of
//   libmingw32.a) is linked, without a word: some 500 bytes more (with GCC 12, Tolvane.exe
//   from 140,800 to 141,312), a handler that is still never installed. Too little for the
//   size budget: cmake/check_program.cmake stops the build on that object.
// - should merr.o come to hold another name that something calls, it is linked for it, and
//   under link-time optimisation the linker takes its handler in place of this one without a
//   word, no "multiple definition" (so tried with GCC 12 and its linker). The build stops on
//   the object all the same.
struct _exception;

extern "C" int _matherr(_exception*) { return 0; }
