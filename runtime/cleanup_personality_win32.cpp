// Link-time optimisation gives the C++ functions that only release what they hold on the way
// out (no catch) the C language's personality routine, which the library keeps in an object of
// its own (some 1.5 KB of the static executable) although the C++ routine reads the same
// tables and runs the same cleanups. So the C routine's name leads to the C++ one. The linker
// takes this definition in place of the library's; should the library's object ever be linked
// too, the link fails. The optimiser brings in the references to this routine only as it
// writes the program, after it has looked for callers: hence `used`, which keeps it all the same.
#include <unwind.h>

extern "C" _Unwind_Reason_Code __gxx_personality_v0(int, _Unwind_Action, _Unwind_Exception_Class,
                                                    _Unwind_Exception*, _Unwind_Context*);

extern "C" __attribute__((used, externally_visible)) _Unwind_Reason_Code __gcc_personality_v0(
    int version, _Unwind_Action actions, _Unwind_Exception_Class exception_class,
    _Unwind_Exception* exception, _Unwind_Context* context) {
  return __gxx_personality_v0(version, actions, exception_class, exception, context);
}
