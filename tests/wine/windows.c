/* Window fixture: creates real top-level windows in this process, prints their handles in
 * decimal, one per line, and keeps them alive until a line "quit" or the end of standard input.
 *
 *   windows.exe LETTERS [--stay]   LETTERS: one letter per window, v visible, h hidden (e.g. vvh)
 *
 * With --stay standard input is ignored and the process lives until its prefix's wineserver
 * ends (scripts/run keeps sample windows that way between calls).
 *
 * Windows are titled "Tolvane fixture N", N counting from 1. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static DWORD main_thread;

static DWORD WINAPI WatchStdin(LPVOID unused) {
  char line[256];
  (void)unused;
  while (fgets(line, sizeof line, stdin)) {
    if (strncmp(line, "quit", 4) == 0) break;
  }
  PostThreadMessageA(main_thread, WM_QUIT, 0, 0);
  return 0;
}

int main(int argc, char** argv) {
  const char* letters = argc > 1 ? argv[1] : "v";
  WNDCLASSA wc;
  MSG msg;
  int i;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = "TolvaneFixture";
  if (!RegisterClassA(&wc)) {
    fprintf(stderr, "windows: RegisterClassA failed (%lu)\n", GetLastError());
    return 1;
  }
  for (i = 0; letters[i]; ++i) {
    char title[64];
    HWND w;
    snprintf(title, sizeof title, "Tolvane fixture %d", i + 1);
    w = CreateWindowExA(0, wc.lpszClassName, title,
                        WS_OVERLAPPEDWINDOW | (letters[i] == 'h' ? 0 : WS_VISIBLE),
                        40 + 30 * (i % 16), 40 + 30 * (i % 16), 320, 200, NULL, NULL,
                        wc.hInstance, NULL);
    if (!w) {
      fprintf(stderr, "windows: CreateWindowExA failed (%lu)\n", GetLastError());
      return 1;
    }
    printf("%ld\n", (long)(LONG_PTR)w);
  }
  fflush(stdout);
  main_thread = GetCurrentThreadId();
  /* Make sure the thread has a message queue before the watcher may post to it. */
  PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);
  if (!(argc > 2 && strcmp(argv[2], "--stay") == 0))
    CreateThread(NULL, 0, WatchStdin, NULL, 0, NULL);
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
