#include "runtime/system_library_win32.h"

#include <windows.h>

#include "runtime/system_text_win32.h"

namespace tolvane {
namespace {

// Whether the process's default search is the system folder: a DLL loaded by full path then
// takes its own imports from there too.
bool search_restricted = false;

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
using SetDllDirectoryWFunction = BOOL(WINAPI*)(LPCWSTR);

// kernel32 is in every process before its first instruction: asking for its handle loads
// nothing.
void* Kernel32Function(const char* name) {
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(kernel32, name));
}

}  // namespace

void KeepDllSearchInSystemFolder() {
  auto set_default = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      Kernel32Function("SetDefaultDllDirectories"));
  if (set_default != nullptr && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    search_restricted = true;
    return;
  }
  auto set_dll_directory =
      reinterpret_cast<SetDllDirectoryWFunction>(Kernel32Function("SetDllDirectoryW"));
  if (set_dll_directory != nullptr) set_dll_directory(L"");
}

void* LoadSystemLibrary(const char* name) {
  wchar_t folder[MAX_PATH];
  UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    if (length != 0) ::SetLastError(ERROR_BUFFER_OVERFLOW);
    return nullptr;
  }
  WideString path(reinterpret_cast<const char16_t*>(folder), length);
  if (path.back() != u'\\') path += u'\\';
  for (const char* c = name; *c != '\0'; ++c) path += static_cast<char16_t>(*c);
  // With the search restricted, the DLL's own imports come from the system folder. Without it,
  // the altered search looks for them in the DLL's folder, the system folder, before the
  // program's.
  const DWORD flags = search_restricted ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH;
  return reinterpret_cast<void*>(::LoadLibraryExW(Units(WideView(path)), nullptr, flags));
}

void* SystemFunction(const char* name, const char* function) {
  HMODULE module = static_cast<HMODULE>(LoadSystemLibrary(name));
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(module, function));
}

}  // namespace tolvane
