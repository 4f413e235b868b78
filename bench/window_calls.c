/* What each call that TolvaneList.exe asks of a window costs: every top-level window asked once
 * per round, for ROUNDS rounds (default 3), each call on its own, timed with the performance
 * counter. Prints one line per call: its name, the number of calls, microseconds per call. It
 * says which of a listing's calls are worth leaving out where they cannot matter.
 *
 *   window_calls.exe [ROUNDS] */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "least_common.h"

typedef HRESULT(WINAPI* DwmAttribute)(HWND, DWORD, PVOID, DWORD);

static DwmAttribute dwm_attribute;

static volatile LONG_PTR sink;

static void IsWindowCall(HWND w) { sink += IsWindow(w); }
static void ThreadProcessId(HWND w) {
  DWORD pid;
  sink += GetWindowThreadProcessId(w, &pid);
}
static void Visible(HWND w) { sink += IsWindowVisible(w); }
static void ExStyle(HWND w) { sink += GetWindowLongA(w, GWL_EXSTYLE); }
static void Iconic(HWND w) { sink += IsIconic(w); }
static void Zoomed(HWND w) { sink += IsZoomed(w); }
static void Cloaked(HWND w) {
  DWORD value = 0;
  if (dwm_attribute) sink += dwm_attribute(w, 14 /* DWMWA_CLOAKED */, &value, sizeof value);
}
static void Monitor(HWND w) { sink += (LONG_PTR)MonitorFromWindow(w, MONITOR_DEFAULTTONULL); }
static void Hung(HWND w) { sink += IsHungAppWindow(w); }
static void Owner(HWND w) { sink += (LONG_PTR)GetWindow(w, GW_OWNER); }
static void ClassName(HWND w) {
  WCHAR name[257];
  sink += GetClassNameW(w, name, 257);
}
static void Title(HWND w) {
  WCHAR title[256];
  sink += GetWindowTextW(w, title, 256);
}
static void Place(HWND w) {
  RECT r;
  sink += GetWindowRect(w, &r);
}
static void Placement(HWND w) {
  WINDOWPLACEMENT p;
  p.length = sizeof p;
  sink += GetWindowPlacement(w, &p);
}
static void MonitorOfPlace(HWND w) {
  RECT r = {0, 0, 100, 100};
  MONITORINFO info;
  (void)w;
  info.cbSize = sizeof info;
  sink += GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTOPRIMARY), &info);
}
typedef BOOL(WINAPI* OpenTokenCall)(HANDLE, DWORD, PHANDLE);
typedef BOOL(WINAPI* TokenInformationCall)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
static OpenTokenCall open_token;
static TokenInformationCall token_information;

/* What the lister asks once per process that owns a window: its token's integrity level. */
static void Integrity(HWND w) {
  union {
    TOKEN_MANDATORY_LABEL label;
    unsigned char room[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  } label;
  DWORD pid = 0, used;
  HANDLE process, token;
  GetWindowThreadProcessId(w, &pid);
  process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return;
  if (open_token && token_information && open_token(process, TOKEN_QUERY, &token)) {
    sink += token_information(token, TokenIntegrityLevel, &label, sizeof label, &used);
    CloseHandle(token);
  }
  CloseHandle(process);
}
static void AppInside(HWND w) {
  sink += (LONG_PTR)FindWindowExW(w, NULL, L"Windows.UI.Core.CoreWindow", NULL);
}

static const struct {
  const char* name;
  void (*call)(HWND);
} kCalls[] = {
    {"IsWindow", IsWindowCall},
    {"GetWindowThreadProcessId", ThreadProcessId},
    {"IsWindowVisible", Visible},
    {"GetWindowLongA(GWL_EXSTYLE)", ExStyle},
    {"IsIconic", Iconic},
    {"IsZoomed", Zoomed},
    {"DwmGetWindowAttribute(CLOAKED)", Cloaked},
    {"MonitorFromWindow", Monitor},
    {"IsHungAppWindow", Hung},
    {"GetWindow(GW_OWNER)", Owner},
    {"GetClassNameW", ClassName},
    {"GetWindowTextW", Title},
    {"FindWindowExW(child of class)", AppInside},
    {"GetWindowRect (/pos)", Place},
    {"GetWindowPlacement (/pos, minimised)", Placement},
    {"MonitorFromRect+GetMonitorInfoW (/pos, min.)", MonitorOfPlace},
    {"integrity level (once per process)", Integrity},
};

int main(int argc, char** argv) {
  WindowList windows = {NULL, 0, 0};
  int rounds = argc > 1 ? atoi(argv[1]) : 3;
  LARGE_INTEGER frequency, start, end;
  size_t c;
  HMODULE dwm;
  KeepDllSearchInSystemFolder();
  dwm = SystemLibrary(L"dwmapi.dll");
  if (dwm) dwm_attribute = (DwmAttribute)(void*)GetProcAddress(dwm, "DwmGetWindowAttribute");
  open_token =
      (OpenTokenCall)(void*)GetProcAddress(SystemLibrary(L"advapi32.dll"), "OpenProcessToken");
  token_information = (TokenInformationCall)(void*)GetProcAddress(SystemLibrary(L"advapi32.dll"),
                                                                  "GetTokenInformation");
  if (rounds < 1) rounds = 1;
  EnumWindows(AddWindow, (LPARAM)&windows);
  if (windows.count == 0) return 1;
  QueryPerformanceFrequency(&frequency);
  for (c = 0; c < sizeof kCalls / sizeof kCalls[0]; ++c) {
    int r, i;
    kCalls[c].call(windows.handles[0]); /* the first call of a kind may look something up */
    QueryPerformanceCounter(&start);
    for (r = 0; r < rounds; ++r)
      for (i = 0; i < windows.count; ++i) kCalls[c].call(windows.handles[i]);
    QueryPerformanceCounter(&end);
    printf("%-32s %7d %9.2f\n", kCalls[c].name, rounds * windows.count,
           (double)(end.QuadPart - start.QuadPart) * 1e6 / (double)frequency.QuadPart /
               (double)(rounds * windows.count));
  }
  return 0;
}
