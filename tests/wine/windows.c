/* Window fixture: creates real top-level windows in this process, prints their handles in
 * decimal, one per line, and keeps them alive until a line "quit" or the end of standard input.
 *
 *   windows.exe LETTERS [--stay]   LETTERS: one letter per window, v visible, h hidden (e.g. vvh);
 *                                  r visible, q hidden and R visible and topmost, each of a window
 *                                  that refuses every change (class TolvaneRefusing)
 *
 * With --stay standard input is ignored and the process lives until its prefix's wineserver
 * ends (scripts/run keeps sample windows that way between calls).
 *
 * A line "silent MS" on standard input makes the process stop reading its messages for MS
 * milliseconds, as a program that is busy or frozen does: it prints "silent" as the silence
 * begins and "answering" as it ends, and then reads its messages again, those that came
 * meanwhile first. A line "answer" ends the silence at once. All its windows fall silent
 * together (they belong to one thread).
 *
 * Windows are titled "Tolvane fixture N", N counting from 1, of the class TolvaneFixture.
 *
 * A refusing window keeps itself as it is, as a program that keeps itself on screen does: it
 * takes the z-order change, the hide and the show out of every WM_WINDOWPOSCHANGING it gets
 * (adds SWP_NOZORDER, clears SWP_HIDEWINDOW and SWP_SHOWWINDOW), and ignores the WM_SYSCOMMAND
 * of a maximise, a minimise and a restore.
 *
 *   windows.exe --scene            windows of chosen classes, titles and states instead, one per
 *                                  line of standard input up to an empty line:
 *                                    FLAGS CLASS TITLE [PARENT]
 *     FLAGS: v visible (else hidden), t topmost, n minimised, x maximised, in any order ("-" for
 *     none), u for a window made through the W calls; o owned by the window of the line before,
 *     w a tool window (WS_EX_TOOLWINDOW), a an app window (WS_EX_APPWINDOW), f made far off
 *     every monitor, at (5000, 5000), g shown activated and made the foreground window; every
 *     other window N (from 0) is made at (60 + 24 * (N % 16)) on both axes, 360 by 220 pixels;
 *     c made a child of the window of the line before, p of the
 *     window PARENT (a handle in decimal, of any process), with SetParent; r: each "#" of the
 *     title stands for the handle of the window of the line before, in decimal (a title that
 *     forges a row of another window). CLASS: a class name without blanks, in hexadecimal UTF-8
 *     with u; TITLE: the title's bytes in hexadecimal (UTF-8 with u), "-" for an empty title.
 *     Prints "pid N" (its process id) before the handles. A window is made hidden, then
 *     minimised, maximised or shown without activation, then hidden where asked, so a hidden
 *     window keeps its minimised or maximised state. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static DWORD main_thread;
static HANDLE answer; /* set by the watcher to end a silence */

/* Posted to the main thread by the watcher: fall silent for wParam milliseconds. */
#define WM_FALL_SILENT (WM_APP + 1)

static DWORD WINAPI WatchStdin(LPVOID unused) {
  char line[256];
  (void)unused;
  while (fgets(line, sizeof line, stdin)) {
    if (strncmp(line, "quit", 4) == 0) break;
    if (strncmp(line, "answer", 6) == 0) SetEvent(answer);
    if (strncmp(line, "silent ", 7) == 0)
      PostThreadMessageA(main_thread, WM_FALL_SILENT, (WPARAM)strtoul(line + 7, NULL, 10), 0);
  }
  PostThreadMessageA(main_thread, WM_QUIT, 0, 0);
  return 0;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static void FromHex(const char* hex, char* out) {
  size_t n = 0;
  if (strcmp(hex, "-") != 0) {
    for (; HexValue(hex[0]) >= 0 && HexValue(hex[1]) >= 0; hex += 2)
      out[n++] = (char)(HexValue(hex[0]) * 16 + HexValue(hex[1]));
  }
  out[n] = 0;
}

/* Registers the class `name` unless this process has already: through the W calls, so that
 * windows made with either kind of call can be of it. */
static int Registered(const wchar_t* name) {
  WNDCLASSW wc;
  if (GetClassInfoW(GetModuleHandleW(NULL), name, &wc)) return 1;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = name;
  if (RegisterClassW(&wc)) return 1;
  fprintf(stderr, "windows: RegisterClassW failed (%lu)\n", GetLastError());
  return 0;
}

/* `title` with each "#" replaced by `handle` in decimal, in place; `size` bytes of room. */
static void PutHandle(char* title, size_t size, HWND handle) {
  static char with[8192];
  char number[16];
  size_t n = 0, i, k;
  snprintf(number, sizeof number, "%ld", (long)(LONG_PTR)handle);
  for (i = 0; title[i] && n + sizeof number < sizeof with; ++i) {
    if (title[i] != '#') {
      with[n++] = title[i];
      continue;
    }
    for (k = 0; number[k]; ++k) with[n++] = number[k];
  }
  with[n] = 0;
  snprintf(title, size, "%s", with);
}

/* Set once the windows are made: a refusing window is made in its state first. */
static int refusing;

static LRESULT CALLBACK Refusing(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
  if (refusing && message == WM_WINDOWPOSCHANGING) {
    WINDOWPOS* pos = (WINDOWPOS*)lparam;
    pos->flags |= SWP_NOZORDER;
    pos->flags &= ~(UINT)(SWP_HIDEWINDOW | SWP_SHOWWINDOW);
    return 0;
  }
  if (refusing && message == WM_SYSCOMMAND) {
    UINT command = (UINT)(wparam & 0xFFF0);
    if (command == SC_MAXIMIZE || command == SC_MINIMIZE || command == SC_RESTORE) return 0;
  }
  return DefWindowProcW(w, message, wparam, lparam);
}

/* UTF-8 as UTF-16, into a buffer of `size` units. */
static void Wide(const char* utf8, wchar_t* out, int size) {
  if (!MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, size)) out[0] = 0;
}

/* The windows of --scene, read from standard input; 0 on success. */
static int CreateScene(void) {
  static char line[16384], flags[64], name[300], hex[16384], title[8192];
  int i = 0;
  HWND before = NULL;
  printf("pid %lu\n", GetCurrentProcessId());
  while (fgets(line, sizeof line, stdin) && line[0] != '\n' && line[0] != '\r') {
    HWND w;
    long parent = 0;
    DWORD ex_style;
    HWND owner;
    int x, y;
    if (sscanf(line, "%63s %299s %16383s %ld", flags, name, hex, &parent) < 3) {
      fprintf(stderr, "windows: cannot read the line %s", line);
      return 1;
    }
    FromHex(hex, title);
    if (strchr(flags, 'r')) PutHandle(title, sizeof title, before);
    ex_style = (strchr(flags, 't') ? WS_EX_TOPMOST : 0) |
               (strchr(flags, 'w') ? WS_EX_TOOLWINDOW : 0) |
               (strchr(flags, 'a') ? WS_EX_APPWINDOW : 0);
    owner = strchr(flags, 'o') ? before : NULL;
    x = strchr(flags, 'f') ? 5000 : 60 + 24 * (i % 16);
    y = strchr(flags, 'f') ? 5000 : 60 + 24 * (i % 16);
    if (strchr(flags, 'u')) {
      static char class_utf8[300];
      static wchar_t class_wide[300], title_wide[8192];
      FromHex(name, class_utf8);
      Wide(class_utf8, class_wide, 300);
      Wide(title, title_wide, 8192);
      if (!Registered(class_wide)) return 1;
      w = CreateWindowExW(ex_style, class_wide, title_wide, WS_OVERLAPPEDWINDOW, x, y, 360, 220,
                          owner, NULL, GetModuleHandleW(NULL), NULL);
    } else {
      static wchar_t class_wide[300];
      if (!MultiByteToWideChar(CP_ACP, 0, name, -1, class_wide, 300)) class_wide[0] = 0;
      if (!Registered(class_wide)) return 1;
      w = CreateWindowExA(ex_style, name, title, WS_OVERLAPPEDWINDOW, x, y, 360, 220, owner, NULL,
                          GetModuleHandleA(NULL), NULL);
    }
    if (!w) {
      fprintf(stderr, "windows: CreateWindowExA failed (%lu)\n", GetLastError());
      return 1;
    }
    if (strchr(flags, 'n'))
      ShowWindow(w, SW_SHOWMINNOACTIVE);
    else if (strchr(flags, 'x'))
      ShowWindow(w, SW_SHOWMAXIMIZED);
    else if (strchr(flags, 'g'))
      ShowWindow(w, SW_SHOW);
    else if (strchr(flags, 'v'))
      ShowWindow(w, SW_SHOWNOACTIVATE);
    if (strchr(flags, 'g') && !SetForegroundWindow(w)) {
      fprintf(stderr, "windows: SetForegroundWindow failed (%lu)\n", GetLastError());
      return 1;
    }
    if (!strchr(flags, 'v')) ShowWindow(w, SW_HIDE);
    if (strchr(flags, 'c')) parent = (long)(LONG_PTR)before;
    if ((strchr(flags, 'c') || strchr(flags, 'p')) && !SetParent(w, (HWND)(LONG_PTR)parent)) {
      fprintf(stderr, "windows: SetParent failed (%lu)\n", GetLastError());
      return 1;
    }
    printf("%ld\n", (long)(LONG_PTR)w);
    before = w;
    ++i;
  }
  return 0;
}

int main(int argc, char** argv) {
  const char* letters = argc > 1 ? argv[1] : "v";
  const char* class_name = "TolvaneFixture";
  MSG msg;
  int i;
  if (strcmp(letters, "--scene") == 0) {
    if (CreateScene() != 0) return 1;
    letters = "";
  } else if (!Registered(L"TolvaneFixture")) {
    return 1;
  }
  if (strpbrk(letters, "rqR")) {
    WNDCLASSW wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = Refusing;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = L"TolvaneRefusing";
    if (!RegisterClassW(&wc)) {
      fprintf(stderr, "windows: RegisterClassW failed (%lu)\n", GetLastError());
      return 1;
    }
  }
  for (i = 0; letters[i]; ++i) {
    char title[64];
    HWND w;
    const int refusing = strchr("rqR", letters[i]) != NULL;
    snprintf(title, sizeof title, "Tolvane fixture %d", i + 1);
    w = CreateWindowExA(
        letters[i] == 'R' ? WS_EX_TOPMOST : 0, refusing ? "TolvaneRefusing" : class_name, title,
        WS_OVERLAPPEDWINDOW | (letters[i] == 'h' || letters[i] == 'q' ? 0 : WS_VISIBLE),
        40 + 30 * (i % 16), 40 + 30 * (i % 16), 320, 200, NULL, NULL, GetModuleHandleA(NULL), NULL);
    if (!w) {
      fprintf(stderr, "windows: CreateWindowExA failed (%lu)\n", GetLastError());
      return 1;
    }
    printf("%ld\n", (long)(LONG_PTR)w);
  }
  refusing = 1;
  fflush(stdout);
  main_thread = GetCurrentThreadId();
  answer = CreateEventA(NULL, TRUE, FALSE, NULL);
  /* Make sure the thread has a message queue before the watcher may post to it. */
  PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);
  if (!(argc > 2 && strcmp(argv[2], "--stay") == 0))
    CreateThread(NULL, 0, WatchStdin, NULL, 0, NULL);
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    if (msg.hwnd == NULL && msg.message == WM_FALL_SILENT) {
      ResetEvent(answer);
      printf("silent\n");
      fflush(stdout);
      WaitForSingleObject(answer, (DWORD)msg.wParam);
      printf("answering\n");
      fflush(stdout);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
