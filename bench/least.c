/* The least program for each measured command: the same window calls as Tolvane.exe makes, and
 * the same change to HandleList.txt beside this executable, done as plainly as C allows (the
 * whole file read, changed in memory, written back). It links user32 and nothing else beyond the
 * C runtime, so its cost is the floor for a window command. Like the tool, it leaves out the
 * records of a list written before this session: before the system's start, or else before the
 * logon session began (asked of advapi32 and secur32, loaded only then, as the tool does).
 *
 *   least.exe top H        IsWindowVisible; record Top=H first; SetWindowPos(HWND_TOPMOST)
 *   least.exe untop H      SetWindowPos(HWND_NOTOPMOST), SetForegroundWindow; drop Top=H
 *   least.exe hide H       IsWindowVisible; record Hide=H first; ShowWindow(SW_HIDE)
 *   least.exe unhide       for the first Hide= record of an existing window: ShowWindow twice,
 *                          SetForegroundWindow; records up to it dropped
 *   least.exe untopall     for every Top= record: IsWindow, and for a window SetWindowPos
 *                          (HWND_NOTOPMOST), ShowWindow(SW_SHOW); every Top= record dropped
 * As the tool does, each ShowWindow and SetWindowPos is preceded by the question whether the
 * window's thread answers (WM_NULL through SendMessageTimeoutW, SMTO_ABORTIFHUNG, 1000 ms); a
 * window that exists and does not answer gets ShowWindowAsync, or SWP_ASYNCWINDOWPOS.
 * Exit code 0, or 2 for arguments it does not know. */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "least_common.h"

static const wchar_t* path;

static char* text;  /* the file, lines ended by CR LF once read */
static DWORD size;

static DWORD Filter(char* out, int (*drop)(const char* line, size_t n));

/* A bare handle line, or one that holds Hide= or Top= in any letter case. */
static int DropRecordLike(const char* line, size_t n) {
  size_t i;
  while (n > 0 && (unsigned char)line[0] <= ' ') ++line, --n;
  while (n > 0 && (unsigned char)line[n - 1] <= ' ') --n;
  for (i = 0; i + 4 <= n; ++i)
    if (_strnicmp(line + i, "top=", 4) == 0 || (i + 5 <= n && _strnicmp(line + i, "hide=", 5) == 0))
      return 1;
  if (n == 0 || n > 10) return 0;
  for (i = 0; i < n; ++i)
    if (line[i] < '0' || line[i] > '9') return 0;
  return strtol(line, NULL, 10) > 0;
}

static void Load(void) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  DWORD got = 0;
  size = 0;
  if (h == INVALID_HANDLE_VALUE) {
    text = (char*)calloc(1, 1);
    return;
  }
  size = GetFileSize(h, NULL);
  text = (char*)malloc(size + 1);
  ReadFile(h, text, size, &got, NULL);
  size = got;
  text[size] = 0;
  if (Stale(h)) {
    char* kept = (char*)malloc(size * 2 + 3);
    size = Filter(kept, DropRecordLike);
    text = kept;
  }
  CloseHandle(h);
}

static void Save(const char* head, const char* body, DWORD body_size) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  DWORD put;
  if (h == INVALID_HANDLE_VALUE) return;
  if (head) WriteFile(h, head, (DWORD)strlen(head), &put, NULL);
  WriteFile(h, body, body_size, &put, NULL);
  CloseHandle(h);
}

/* Copies the lines of `text` to `out`, each ended by CR LF, leaving out those for which `drop`
 * gives 1 or 2; after a 2 the rest is copied unchanged. `out` holds at least 2 * size + 2. */
static DWORD Filter(char* out, int (*drop)(const char* line, size_t n)) {
  char* p = text;
  char* end = text + size;
  DWORD kept = 0;
  int done = 0, verdict;
  while (p < end) {
    char* e = p;
    size_t n;
    while (e < end && *e != '\r' && *e != '\n') ++e;
    n = (size_t)(e - p);
    if (e < end && *e == '\r') ++e;
    if (e < end && *e == '\n') ++e;
    verdict = done ? 0 : drop(p, n);
    if (verdict == 2) done = 1;
    if (verdict == 0) {
      memcpy(out + kept, p, n);
      kept += (DWORD)n;
      out[kept++] = '\r';
      out[kept++] = '\n';
    }
    p = e;
  }
  return kept;
}

/* A window that exists and does not read its messages within a second. */
static int Silent(HWND w) {
  DWORD_PTR result;
  return !SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) && IsWindow(w);
}

static BOOL Show(HWND w, int command) {
  return Silent(w) ? ShowWindowAsync(w, command) : ShowWindow(w, command);
}

static BOOL Place(HWND w, HWND after) {
  UINT flags = SWP_NOMOVE | SWP_NOSIZE;
  if (Silent(w)) flags |= SWP_ASYNCWINDOWPOS;
  return SetWindowPos(w, after, 0, 0, 0, 0, flags);
}

static HWND target;
static char record[32];

static int DropRecord(const char* line, size_t n) {
  return n == strlen(record) && _strnicmp(line, record, n) == 0 ? 2 : 0;
}

static HWND RecordHandle(const char* line, size_t n, const char* prefix) {
  size_t k = strlen(prefix);
  char digits[24];
  if (n <= k || n - k >= sizeof digits || _strnicmp(line, prefix, k) != 0) return NULL;
  memcpy(digits, line + k, n - k);
  digits[n - k] = 0;
  return (HWND)(LONG_PTR)strtol(digits, NULL, 10);
}

static int UnhideLatest(const char* line, size_t n) {
  HWND w = RecordHandle(line, n, "Hide=");
  if (!w) return 0;
  if (!IsWindow(w)) return 1;
  Show(w, SW_SHOW);
  Show(w, SW_SHOW);
  SetForegroundWindow(w);
  return 2;
}

static int UntopOne(const char* line, size_t n) {
  HWND w = RecordHandle(line, n, "Top=");
  if (!w) return 0;
  if (IsWindow(w)) {
    Place(w, HWND_NOTOPMOST);
    Show(w, SW_SHOW);
  }
  return 1;
}

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  char* out;
  KeepDllSearchInSystemFolder();
  path = ListPath();
  if (argc > 2) target = (HWND)(LONG_PTR)strtol(argv[2], NULL, 10);
  if (strcmp(mode, "top") == 0 || strcmp(mode, "hide") == 0) {
    int top = mode[0] == 't';
    if (!IsWindowVisible(target)) return 0;
    Load();
    wsprintfA(record, "%s%ld\r\n", top ? "Top=" : "Hide=", (long)(LONG_PTR)target);
    Save(record, text, size);
    if (top) {
      Place(target, HWND_TOPMOST);
    } else {
      Show(target, SW_HIDE);
    }
    return 0;
  }
  if (strcmp(mode, "untop") == 0) {
    if (!Place(target, HWND_NOTOPMOST)) return 0;
    SetForegroundWindow(target);
    Load();
    wsprintfA(record, "Top=%ld", (long)(LONG_PTR)target);
    out = (char*)malloc(size * 2 + 3);
    Save(NULL, out, Filter(out, DropRecord));
    return 0;
  }
  if (strcmp(mode, "unhide") == 0 || strcmp(mode, "untopall") == 0) {
    Load();
    if (size == 0) return 0;
    out = (char*)malloc(size * 2 + 3);
    Save(NULL, out, Filter(out, mode[2] == 'h' ? UnhideLatest : UntopOne));
    return 0;
  }
  return 2;
}
