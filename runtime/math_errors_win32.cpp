// The start-up code names the C library's handler of math errors, which prints each one to
// standard error, and installs it only when the program asks for it
// (_MINGW_INSTALL_DEBUG_MATHERR), which these do not: the handler never runs, but its reference
// links it and formatted output with it. This one is never installed either, so every math
// error keeps the C library's own handling, as before. The linker takes this definition in
// place of the library's; should the library's object ever be linked too, the link fails.
struct _exception;

extern "C" int _matherr(_exception*) { return 0; }
