/* Query fixture: for each handle given (decimal, or 0x hexadecimal) prints one line
 *   HANDLE exists=B visible=B topmost=B maximised=B minimised=B foreground=B
 * with B 0 or 1: IsWindow, IsWindowVisible, WS_EX_TOPMOST, IsZoomed, IsIconic and
 * GetForegroundWindow. Without handles it prints nothing (the bench uses that to start the
 * desktop). */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  HWND fg = GetForegroundWindow();
  int i;
  for (i = 1; i < argc; ++i) {
    long value = (long)strtoll(argv[i], NULL, 0);
    HWND w = (HWND)(LONG_PTR)value;
    int exists = IsWindow(w) != 0;
    printf("%ld exists=%d visible=%d topmost=%d maximised=%d minimised=%d foreground=%d\n", value,
           exists, exists && IsWindowVisible(w),
           exists && (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
           exists && IsZoomed(w), exists && IsIconic(w), exists && fg == w);
  }
  fflush(stdout);
  return 0;
}
