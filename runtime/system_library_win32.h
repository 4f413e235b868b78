// DLLs from the system folder only. The programs may be unpacked into any folder, a download
// folder among them, and Windows looks for a DLL that is not one of its KnownDLLs in the
// program's own folder first: a DLL dropped beside the programs would run inside them. So the
// process's search is set to the system folder before anything is loaded, and every DLL that
// the programs load themselves is named by its full path there.
#pragma once

namespace tolvane {

// Puts the process's DLL search on the system folder alone, for the programs' own loads and
// for the DLLs that system DLLs load on their behalf: SetDefaultDllDirectories with
// LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 8 on, and Vista and 7 with their 2011 loader update,
// looked up in kernel32 for that reason). Where kernel32 lacks it, SetDllDirectoryW(L"") takes
// the current folder out of the search. The first thing each program does.
void KeepDllSearchInSystemFolder();

// Loads `name` (a DLL's file name, such as "user32.dll") from the system folder by its full
// path; null when it cannot be had (GetLastError tells why). The one place where the programs
// load a DLL.
void* LoadSystemLibrary(const char* name);

// The address of `function` in the DLL `name` of the system folder, loaded by the call; null
// when either cannot be had (GetLastError tells why).
void* SystemFunction(const char* name, const char* function);

// SystemFunction as a pointer to `Function`, for a function of a system DLL that is loaded on
// first use. decltype(::Call) names the type only, so the import table does not name the DLL:
//
//   auto normalize = SystemFunctionOf<decltype(::NormalizeString)>("kernel32.dll",
//                                                                   "NormalizeString");
template <class Function>
Function* SystemFunctionOf(const char* name, const char* function) {
  return reinterpret_cast<Function*>(SystemFunction(name, function));
}

}  // namespace tolvane
