/* What the least programs share: the start that both tools make (DLLs from the system folder
 * only), the path of HandleList.txt beside the executable, the rule that voids a list written
 * before this session, and the walk over the top-level windows. Included by each least
 * program's single source file. */
#ifndef TOLVANE_BENCH_LEAST_COMMON_H_
#define TOLVANE_BENCH_LEAST_COMMON_H_

#include <windows.h>
#include <ntsecapi.h>
#include <stdlib.h>

/* The path of HandleList.txt beside the executable, in UTF-16, through the W calls, as the tool
 * names its list. */
static inline const wchar_t* ListPath(void) {
  static wchar_t path[MAX_PATH + 32];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/') --n;
  wcscpy(path + n, L"HandleList.txt");
  return path;
}

static inline ULONGLONG Value(FILETIME t) { return ((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime; }

/* As the tool starts: DLLs from the system folder only, each loaded by its full path there. */
static inline void KeepDllSearchInSystemFolder(void) {
  typedef BOOL(WINAPI * SetDefault)(DWORD);
  SetDefault set_default =
      (SetDefault)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (!set_default || !set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

static inline HMODULE SystemLibrary(const wchar_t* name) {
  wchar_t full[MAX_PATH + 32];
  UINT n = GetSystemDirectoryW(full, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return NULL;
  full[n] = L'\\';
  wcscpy(full + n + 1, name);
  return LoadLibraryExW(full, NULL, 0);
}

static inline ULONGLONG LogonTime(void) {
  typedef BOOL(WINAPI * OpenToken)(HANDLE, DWORD, PHANDLE);
  typedef BOOL(WINAPI * TokenInformation)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
  typedef NTSTATUS(NTAPI * SessionData)(PLUID, PSECURITY_LOGON_SESSION_DATA*);
  typedef NTSTATUS(NTAPI * FreeBuffer)(PVOID);
  HMODULE advapi = SystemLibrary(L"advapi32.dll"), secur = SystemLibrary(L"secur32.dll");
  OpenToken open_token = (OpenToken)(void*)GetProcAddress(advapi, "OpenProcessToken");
  TokenInformation information =
      (TokenInformation)(void*)GetProcAddress(advapi, "GetTokenInformation");
  SessionData session_data = (SessionData)(void*)GetProcAddress(secur, "LsaGetLogonSessionData");
  FreeBuffer free_buffer = (FreeBuffer)(void*)GetProcAddress(secur, "LsaFreeReturnBuffer");
  HANDLE token;
  TOKEN_STATISTICS statistics;
  PSECURITY_LOGON_SESSION_DATA data = NULL;
  DWORD n;
  ULONGLONG time = 0;
  if (!open_token || !information || !session_data || !free_buffer) return 0;
  if (!open_token(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
  if (information(token, TokenStatistics, &statistics, sizeof statistics, &n) &&
      session_data(&statistics.AuthenticationId, &data) == 0 && data) {
    time = (ULONGLONG)data->LogonTime.QuadPart;
    free_buffer(data);
  }
  CloseHandle(token);
  return time;
}

static inline int Stale(HANDLE h) {
  FILETIME written, now;
  ULONGLONG start, logon;
  if (!GetFileTime(h, NULL, NULL, &written)) return 0;
  GetSystemTimeAsFileTime(&now);
  start = Value(now) - GetTickCount64() * 10000;
  if (Value(written) < start) return 1;
  logon = LogonTime();
  return logon != 0 && Value(written) < logon;
}

/* The top-level windows, as EnumWindows hands them over to AddWindow. */
typedef struct {
  HWND* handles;
  int count, room;
} WindowList;

static inline BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
  WindowList* w = (WindowList*)list;
  if (w->count == w->room) {
    w->room = w->room ? w->room * 2 : 256;
    w->handles = (HWND*)realloc(w->handles, w->room * sizeof(HWND));
  }
  w->handles[w->count++] = window;
  return TRUE;
}

#endif /* TOLVANE_BENCH_LEAST_COMMON_H_ */
