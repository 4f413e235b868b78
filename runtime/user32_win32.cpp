#include "runtime/user32_win32.h"

#include <windows.h>

#include "runtime/system_library_win32.h"

namespace tolvane {
namespace {

HMODULE user32 = nullptr;
DWORD load_error = 0;
bool load_tried = false;

}  // namespace

void* User32Address(const char* name) {
  if (!load_tried) {
    load_tried = true;
    user32 = static_cast<HMODULE>(LoadSystemLibrary("user32.dll"));
    if (user32 == nullptr) load_error = ::GetLastError();
  }
  if (user32 == nullptr) {
    ::SetLastError(load_error);  // for every later call, not just the first
    return nullptr;
  }
  return reinterpret_cast<void*>(::GetProcAddress(user32, name));
}

}  // namespace tolvane
