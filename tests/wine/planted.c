/* A DLL that must never run: copies of it, named like the system DLLs that the programs'
 * processes load, stand beside the programs in a test folder. When a process loads one, its
 * entry point leaves a marker beside it, named after the copy with ".ran" added, holding the
 * command line of the process that ran it. It exports nothing, so a process that takes one for
 * a system DLL's imports fails to load that DLL, and the entry point never runs then: the test
 * reads the loader's own trace for those. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  wchar_t path[MAX_PATH + 8];
  DWORD n;
  HANDLE marker;
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  n = GetModuleFileNameW(instance, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  lstrcpyW(path + n, L".ran");
  marker = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL);
  if (marker != INVALID_HANDLE_VALUE) {
    const char* line = GetCommandLineA();
    DWORD written;
    WriteFile(marker, line, (DWORD)lstrlenA(line), &written, NULL);
    CloseHandle(marker);
  }
  return TRUE;
}
