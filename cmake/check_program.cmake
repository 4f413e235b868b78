# Checks one linked program against what its link may not do silently, from the executable and
# the linker's map of it; a failure stops the build with the reason.
#   cmake -DPROGRAM=<exe> -DMAP=<map> -DBUDGET=<bytes> -DTOOLCHAIN_LIBRARIES=<dir;dir> -P ...
# - The executable fits its budget of bytes.
# - No runtime internal (the C++ ABI's exception handling, the unwinder and its frame registry,
#   the personality routines, emulated thread-local storage, the start-up relocator) is defined
#   anywhere but in the toolchain's own libraries (TOOLCHAIN_LIBRARIES): the project replaces
#   none of them, since their layouts and protocols are private and change with the compiler.
# - None of the library objects that runtime/*_win32.cpp keep out by defining the names they
#   hold is linked after all. Each is linked without a word when the library stops using one of
#   those names (or, for the string instantiation, when the code calls one of its functions
#   that runtime/library_strings_win32.cpp does not instantiate: its COMDAT copies are then
#   merged with ours, again without a word).
cmake_minimum_required(VERSION 3.20)
foreach(variable PROGRAM MAP BUDGET TOOLCHAIN_LIBRARIES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_program: ${variable} is not set")
  endif()
endforeach()
get_filename_component(name "${PROGRAM}" NAME)
set(problems)

file(SIZE "${PROGRAM}" size)
if(size GREATER BUDGET)
  list(APPEND problems "${name} is ${size} bytes, over its budget of ${BUDGET}")
endif()

# Names of runtime internals, as the map writes them (without the leading underscore of the
# i386 C names; C++ names demangled).
set(internal_names
  "^__cxa_"
  "^__cxxabiv1::"
  "^_Unwind_"
  "^__register_frame"
  "^__deregister_frame"
  "^__gcc_personality_"
  "^__gxx_personality_"
  "^__emutls_"
  "^_pei386_runtime_relocator$")
# The library objects kept out, each with what keeps it out.
set(kept_out
  "libstdc\\+\\+\\.a\\(string-inst\\.o\\)|the string instantiation of runtime/library_strings_win32.cpp"
  "libstdc\\+\\+\\.a\\(functexcept\\.o\\)|the throw helpers of runtime/library_errors_win32.cpp"
  "libstdc\\+\\+\\.a\\(vterminate\\.o\\)|the terminate handler of runtime/terminate_win32.cpp"
  "libstdc\\+\\+\\.a\\(cp-demangle\\.o\\)|the terminate handler of runtime/terminate_win32.cpp"
  "libmingw32\\.a\\([^)]*merr\\.o\\)|the math-error hook of runtime/math_errors_win32.cpp")

set(toolchain_folders)
foreach(folder IN LISTS TOOLCHAIN_LIBRARIES)
  get_filename_component(folder "${folder}" REALPATH)
  list(APPEND toolchain_folders "${folder}/")
endforeach()

# Whether an input file of the link (an object, or "archive(member)") is the toolchain's.
function(is_toolchain_file file result)
  string(REGEX REPLACE "\\([^)]*\\)$" "" path "${file}")
  get_filename_component(path "${path}" REALPATH)
  foreach(folder IN LISTS toolchain_folders)
    string(FIND "${path}" "${folder}" at)
    if(at EQUAL 0)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

# The memory map, one line an element: characters that would split or join a CMake list
# (";", and brackets in demangled names) become blanks first.
file(READ "${MAP}" text)
string(FIND "${text}" "\nLinker script and memory map\n" start)
if(start LESS 0)
  message(FATAL_ERROR "check_program: ${MAP} holds no memory map")
endif()
string(SUBSTRING "${text}" ${start} -1 text)
string(REGEX REPLACE "[][;]" " " text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(file "")
set(judged)
set(kept_out_bytes)
foreach(line IN LISTS lines)
  # An input section: " name 0xADDRESS 0xSIZE file", or the same without the name when the
  # name stood alone on the line above.
  if(line MATCHES "^ [^ ]* *0x[0-9a-f]+ +0x([0-9a-f]+) (.+)$")
    set(file "${CMAKE_MATCH_2}")
    math(EXPR bytes "0x${CMAKE_MATCH_1}")
    foreach(entry IN LISTS kept_out)
      string(REPLACE "|" ";" entry "${entry}")
      list(GET entry 0 pattern)
      if(file MATCHES "${pattern}" AND bytes GREATER 0)
        string(MD5 key "${pattern}")
        if(NOT DEFINED kept_out_${key})
          set(kept_out_${key} 0)
          list(APPEND kept_out_bytes "${key}")
          list(GET entry 1 keeper_${key})
          set(member_${key} "${file}")
        endif()
        math(EXPR kept_out_${key} "${kept_out_${key}} + ${bytes}")
      endif()
    endforeach()
  elseif(line MATCHES "^ +0x[0-9a-f]+ +([^ ].*[^ ]|[^ ])$")
    # A global symbol that the current input section defines (or an assignment of the linker
    # script's, "name = value", which the patterns below never match).
    set(symbol "${CMAKE_MATCH_1}")
    foreach(pattern IN LISTS internal_names)
      if(symbol MATCHES "${pattern}" AND NOT file STREQUAL "")
        is_toolchain_file("${file}" ours)
        if(NOT ours)
          list(APPEND problems
               "${name}: the runtime internal ${symbol} is defined by the program's own code (in ${file}), not by the toolchain's libraries")
        endif()
      endif()
    endforeach()
  endif()
endforeach()
foreach(key IN LISTS kept_out_bytes)
  get_filename_component(member "${member_${key}}" NAME)
  list(APPEND problems "${name}: the library's ${member} is linked (${kept_out_${key}} bytes), \
although ${keeper_${key}} should keep it out")
endforeach()

if(problems)
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "check_program:\n  ${report}")
endif()
