// The start-up code hands the executable's pseudo-relocations (references to data that a DLL
// exports, which the linker could not resolve through the import table) to a relocator that
// patches them in place. These programs import functions alone, so the linker writes an empty
// list, and the relocator with its search of the image's sections (some 3.5 KB of the static
// executable) would have nothing to do. Should a pseudo-relocation ever appear, the run stops
// at once instead of going on with an unpatched reference. The linker takes this definition in
// place of the library's; should the library's object ever be linked too, the link fails.
#include <cstdint>
#include <cstdlib>

// Where the linker puts the list, and where it ends.
extern "C" const char __RUNTIME_PSEUDO_RELOC_LIST__[];
extern "C" const char __RUNTIME_PSEUDO_RELOC_LIST_END__[];

extern "C" void _pei386_runtime_relocator() {
  std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(__RUNTIME_PSEUDO_RELOC_LIST__);
  std::uintptr_t end = reinterpret_cast<std::uintptr_t>(__RUNTIME_PSEUDO_RELOC_LIST_END__);
  // Two symbols of the linker's, which the compiler must not take for distinct objects.
  asm("" : "+r"(begin), "+r"(end));
  if (begin != end) std::abort();
}
