/* The least program for "TolvaneList.exe /csv": the same listing, each window asked the same
 * facts through the same user32 calls, done as plainly as C allows. It takes a named mutex and,
 * where HandleList.txt.lock is there, its byte-range lock while it reads, as the lister takes the
 * list's guard (a reader's: the lock file neither made nor written), reads HandleList.txt beside
 * this executable and its companion HandleList.txt.made (where a list is there, it first asks where
 * it runs, as the tool does: least_common.h's AskPlace), voids the records without facts of a
 * list of an earlier session, lists each record whose facts name another machine as a row of
 * its own (elsewhere, with the Made column) and a record of a window that is no longer the
 * recorded one (pid and class) as gone, walks the top-level windows, names their processes
 * from one toolhelp snapshot, and writes the CSV in the console's code page with one
 * WriteFile. Each window is asked:
 *   GetWindowThreadProcessId (0: the window is gone), IsWindowVisible, GetWindowLongA
 *   (GWL_EXSTYLE), IsIconic, IsZoomed; a visible one DwmGetWindowAttribute (DWMWA_CLOAKED,
 *   dwmapi loaded on the first), and one that is not minimised MonitorFromWindow;
 *   IsHungAppWindow, GetClassNameW, GetWindowTextW; a store app's frame FindWindowExW for the
 *   app inside and its GetWindowThreadProcessId. The process that owns a window is asked its
 *   integrity level once (OpenProcess with PROCESS_QUERY_LIMITED_INFORMATION, OpenProcessToken,
 *   GetTokenInformation(TokenIntegrityLevel), advapi32 loaded on the first), and so is this
 *   run's own token; a level above this run's, or a token that cannot be read, is "elevated".
 * It links user32 and nothing else beyond the C runtime, so its cost is the floor for a
 * listing.
 *
 *   least_list.exe /csv
 * Exit code 0, or 2 for arguments it does not know. */
#include <windows.h>
#include <tlhelp32.h>
#include <stdlib.h>
#include <string.h>

#include "least_common.h"

static const wchar_t* path;
static HANDLE lock_file = INVALID_HANDLE_VALUE;

#define HIDE 1
#define TOP 2

typedef struct {
  HWND window;
  unsigned kinds;
  int listed;        /* 1: among the top-level windows; 2: a gone window's (its facts say) */
  const Line* facts; /* its companion line; NULL: no facts */
  int elsewhere;     /* made on another machine: a row of its own */
} Record;

static Record* records;
static int record_count;

static WindowList windows;
static HWND foreground; /* GetForegroundWindow, asked once */

static PROCESSENTRY32W* processes;
static int process_count;

/* The listing, in UTF-16 until the end. */
static WCHAR* out;
static size_t used, room;

static void Put(const WCHAR* text, size_t n) {
  if (used + n > room) {
    room = (used + n) * 2 + 4096;
    out = (WCHAR*)realloc(out, room * sizeof(WCHAR));
  }
  memcpy(out + used, text, n * sizeof(WCHAR));
  used += n;
}

static void PutAscii(const char* text) {
  WCHAR wide[64];
  size_t n = 0;
  while (text[n]) {
    wide[n] = (WCHAR)(unsigned char)text[n];
    ++n;
  }
  Put(wide, n);
}

/* A CSV field: quoted, its quotes doubled, only when it holds a comma, a quote, CR or LF. */
static void PutField(const WCHAR* text, size_t n) {
  size_t i;
  for (i = 0; i < n; ++i)
    if (text[i] == L',' || text[i] == L'"' || text[i] == L'\r' || text[i] == L'\n') break;
  if (i == n) {
    Put(text, n);
    return;
  }
  Put(L"\"", 1);
  for (i = 0; i < n; ++i) {
    if (text[i] == L'"') Put(L"\"", 1);
    Put(text + i, 1);
  }
  Put(L"\"", 1);
}

static void AddRecord(HWND window, unsigned kind, const Line* line) {
  int i, elsewhere = MadeElsewhere(line);
  if (window == NULL) return;
  for (i = 0; i < record_count && !elsewhere; ++i) {
    if (records[i].window == window && !records[i].elsewhere) {
      records[i].kinds |= kind;
      if (!records[i].facts->facts) records[i].facts = line;
      return;
    }
  }
  records = (Record*)realloc(records, (record_count + 1) * sizeof(Record));
  records[record_count].window = window;
  records[record_count].kinds = kind;
  records[record_count].listed = 0;
  records[record_count].facts = line;
  records[record_count].elsewhere = elsewhere;
  ++record_count;
}

static void LoadRecords(void) {
  HANDLE h;
  DWORD size, made_size;
  char *text = ReadWhole(path, &size, &h), *made, *p;
  Line* lines;
  int count, i, stale;
  if (!text) return;
  AskPlace();
  lines = SplitLines(text, size, &count);
  made = ReadWhole(MadePath(), &made_size, NULL);
  PairFacts(lines, count, made, made_size);
  stale = Stale(h);
  CloseHandle(h);
  for (i = 0; i < count; ++i) {
    if (stale && !lines[i].facts) continue;
    p = lines[i].text;
    if (strncmp(p, "Hide=", 5) == 0)
      AddRecord((HWND)(LONG_PTR)strtol(p + 5, NULL, 10), HIDE, &lines[i]);
    else if (strncmp(p, "Top=", 4) == 0)
      AddRecord((HWND)(LONG_PTR)strtol(p + 4, NULL, 10), TOP, &lines[i]);
    else if (*p >= '1' && *p <= '9')
      AddRecord((HWND)(LONG_PTR)strtol(p, NULL, 10), HIDE, &lines[i]);
  }
}

static void TakeProcesses(void) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry;
  BOOL more;
  if (snapshot == INVALID_HANDLE_VALUE) return;
  entry.dwSize = sizeof entry;
  for (more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    processes = (PROCESSENTRY32W*)realloc(processes, (process_count + 1) * sizeof entry);
    processes[process_count++] = entry;
  }
  CloseHandle(snapshot);
}

static const WCHAR* ImageOf(DWORD pid) {
  int i;
  for (i = 0; i < process_count; ++i)
    if (processes[i].th32ProcessID == pid) return processes[i].szExeFile;
  return L"";
}

typedef HRESULT(WINAPI* DwmAttribute)(HWND, DWORD, PVOID, DWORD);

static int Cloaked(HWND window) {
  static DwmAttribute attribute;
  static int looked_up;
  DWORD value = 0;
  if (!looked_up) {
    HMODULE dwm = SystemLibrary(L"dwmapi.dll");
    looked_up = 1;
    if (dwm) attribute = (DwmAttribute)(void*)GetProcAddress(dwm, "DwmGetWindowAttribute");
  }
  if (!attribute) return 0;
  return SUCCEEDED(attribute(window, 14 /* DWMWA_CLOAKED */, &value, sizeof value)) && value != 0;
}

typedef BOOL(WINAPI* OpenTokenCall)(HANDLE, DWORD, PHANDLE);
typedef BOOL(WINAPI* TokenInformationCall)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
typedef PUCHAR(WINAPI* SubAuthorityCountCall)(PSID);
typedef PDWORD(WINAPI* SubAuthorityCall)(PSID, DWORD);

/* The integrity level of the token of `process`; 0 when it cannot be read. */
static DWORD IntegrityOf(HANDLE process) {
  static OpenTokenCall open_token;
  static TokenInformationCall information;
  static SubAuthorityCountCall count;
  static SubAuthorityCall sub_authority;
  union {
    TOKEN_MANDATORY_LABEL label;
    unsigned char room[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  } label;
  HANDLE token;
  DWORD used, level = 0;
  if (!open_token) {
    HMODULE advapi = SystemLibrary(L"advapi32.dll");
    open_token = (OpenTokenCall)(void*)GetProcAddress(advapi, "OpenProcessToken");
    information = (TokenInformationCall)(void*)GetProcAddress(advapi, "GetTokenInformation");
    count = (SubAuthorityCountCall)(void*)GetProcAddress(advapi, "GetSidSubAuthorityCount");
    sub_authority = (SubAuthorityCall)(void*)GetProcAddress(advapi, "GetSidSubAuthority");
  }
  if (!open_token(process, TOKEN_QUERY, &token)) return 0;
  if (information(token, TokenIntegrityLevel, &label, sizeof label, &used) &&
      *count(label.label.Label.Sid) > 0)
    level = *sub_authority(label.label.Label.Sid, *count(label.label.Label.Sid) - 1u);
  CloseHandle(token);
  return level;
}

/* Whether the process runs with more rights than this run, asked once per process. */
static int Elevated(DWORD pid) {
  static DWORD own;
  static DWORD* asked;
  static int* above;
  static int asked_count;
  HANDLE process;
  DWORD level = 0;
  int i;
  if (own == 0) own = IntegrityOf(GetCurrentProcess());
  for (i = 0; i < asked_count; ++i)
    if (asked[i] == pid) return above[i];
  process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process) {
    level = IntegrityOf(process);
    CloseHandle(process);
  }
  asked = (DWORD*)realloc(asked, (asked_count + 1) * sizeof *asked);
  above = (int*)realloc(above, (asked_count + 1) * sizeof *above);
  asked[asked_count] = pid;
  above[asked_count] = level == 0 || level > own;
  return above[asked_count++];
}

/* The process of the app inside a store app's frame, or the frame's own. */
static DWORD AppOfFrame(HWND frame, DWORD pid) {
  HWND child = NULL;
  while ((child = FindWindowExW(frame, child, L"Windows.UI.Core.CoreWindow", NULL)) != NULL) {
    DWORD app = 0;
    GetWindowThreadProcessId(child, &app);
    if (app != 0 && app != pid) return app;
  }
  return pid;
}

static const char* KindsText(unsigned kinds) {
  return kinds == (HIDE | TOP) ? "Hide Top" : kinds == HIDE ? "Hide" : kinds ? "Top" : "";
}

/* A fact field, UTF-8 in the companion, as a CSV field. */
static void PutFact(const Line* line, int k) {
  WCHAR wide[260];
  size_t n;
  const char* field = FactField(line, k, &n);
  int length = n > 0 ? MultiByteToWideChar(CP_UTF8, 0, field, (int)n, wide, 260) : 0;
  PutField(wide, length > 0 ? (size_t)length : 0);
}

/* A row of a record alone, with what its facts tell: made elsewhere, or a gone window's. */
static void PutRecordRow(const Record* record) {
  char number[40];
  size_t n;
  wsprintfA(number, "%ld,0x%08lX,%s,%s,", (long)(LONG_PTR)record->window,
            (unsigned long)(LONG_PTR)record->window, record->elsewhere ? "elsewhere" : "gone",
            KindsText(record->kinds));
  PutAscii(number);
  if (strtoul(FactField(record->facts, 4, &n), NULL, 10) != 0) PutFact(record->facts, 4);
  PutAscii(",");
  PutFact(record->facts, 7);
  PutAscii(",");
  PutFact(record->facts, 8);
  PutAscii(",,");
  if (record->elsewhere) {
    PutFact(record->facts, 5);
    PutAscii("\\");
    PutFact(record->facts, 6);
  }
  PutAscii("\r\n");
}

static void PutRow(HWND window, unsigned kinds) {
  static WCHAR* title;
  static int title_room;
  WCHAR name[257];
  char number[40];
  DWORD pid = 0;
  int length, visible, minimised;
  const WCHAR* image;
  wsprintfA(number, "%ld,0x%08lX,", (long)(LONG_PTR)window, (unsigned long)(LONG_PTR)window);
  PutAscii(number);
  if (GetWindowThreadProcessId(window, &pid) == 0) {
    PutAscii("gone,");
    PutAscii(KindsText(kinds));
    PutAscii(",,,,,\r\n");
    return;
  }
  visible = IsWindowVisible(window);
  PutAscii(visible ? "visible" : "hidden");
  if (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) PutAscii(" topmost");
  minimised = IsIconic(window);
  if (minimised) PutAscii(" minimised");
  if (IsZoomed(window)) PutAscii(" maximised");
  if (visible && Cloaked(window)) PutAscii(" cloaked");
  if (visible && !minimised && !MonitorFromWindow(window, MONITOR_DEFAULTTONULL))
    PutAscii(" offscreen");
  if (IsHungAppWindow(window)) PutAscii(" hung");
  if (Elevated(pid)) PutAscii(" elevated");
  if (foreground && window == foreground) PutAscii(" foreground");
  PutAscii(",");
  length = GetClassNameW(window, name, 257);
  if (length > 0 && wcscmp(name, L"ApplicationFrameWindow") == 0) pid = AppOfFrame(window, pid);
  PutAscii(KindsText(kinds));
  PutAscii(",");
  if (pid != 0) {
    wsprintfA(number, "%lu", (unsigned long)pid);
    PutAscii(number);
  }
  PutAscii(",");
  image = ImageOf(pid);
  PutField(image, wcslen(image));
  PutAscii(",");
  PutField(name, length > 0 ? (size_t)length : 0);
  PutAscii(",");
  if (title_room == 0) {
    title_room = 256;
    title = (WCHAR*)malloc(title_room * sizeof(WCHAR));
  }
  for (;;) {
    length = GetWindowTextW(window, title, title_room);
    if (length + 1 < title_room) break;
    title_room *= 2;
    title = (WCHAR*)realloc(title, title_room * sizeof(WCHAR));
  }
  PutField(title, length > 0 ? (size_t)length : 0);
  PutAscii(",\r\n");
}

int main(int argc, char** argv) {
  HANDLE guard;
  UINT code_page;
  DWORD flags;
  const char* unknown;
  int i, j, bytes;
  char* text;
  DWORD put;
  KeepDllSearchInSystemFolder();
  if (argc != 2 || strcmp(argv[1], "/csv") != 0) return 2;
  path = ListPath();
  guard = CreateMutexW(NULL, FALSE, L"Tolvane.least_list");
  WaitForSingleObject(guard, INFINITE);
  {
    wchar_t lock_path[MAX_PATH + 40];
    OVERLAPPED at;
    wcscpy(lock_path, path);
    wcscat(lock_path, L".lock");
    lock_file = CreateFileW(lock_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    memset(&at, 0, sizeof at);
    at.Offset = 4096;
    if (lock_file != INVALID_HANDLE_VALUE)
      LockFileEx(lock_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
  }
  LoadRecords();
  EnumWindows(AddWindow, (LPARAM)&windows);
  foreground = GetForegroundWindow();
  TakeProcesses();
  PutAscii("Handle,Hex,State,Record,Pid,Process,Class,Title,Made\r\n");
  for (i = 0; i < windows.count; ++i) {
    unsigned kinds = 0;
    for (j = 0; j < record_count; ++j) {
      if (records[j].window != windows.handles[i] || records[j].elsewhere) continue;
      records[j].listed = StillNamed(records[j].window, records[j].facts) ? 1 : 2;
      if (records[j].listed == 1) kinds = records[j].kinds;
    }
    PutRow(windows.handles[i], kinds);
  }
  for (j = 0; j < record_count; ++j) {
    if (records[j].elsewhere || records[j].listed == 2 ||
        (!records[j].listed && !StillNamed(records[j].window, records[j].facts)))
      PutRecordRow(&records[j]);
    else if (!records[j].listed)
      PutRow(records[j].window, records[j].kinds);
  }
  if (lock_file != INVALID_HANDLE_VALUE) {
    OVERLAPPED at;
    memset(&at, 0, sizeof at);
    at.Offset = 4096;
    UnlockFileEx(lock_file, 0, 1, 0, &at);
    CloseHandle(lock_file);
  }
  ReleaseMutex(guard);
  CloseHandle(guard);

  code_page = GetConsoleOutputCP();
  if (code_page == 0) code_page = GetOEMCP();
  /* UTF-8 takes neither the flag nor a default character. */
  flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  unknown = code_page == CP_UTF8 ? NULL : "?";
  bytes = WideCharToMultiByte(code_page, flags, out, (int)used, NULL, 0, unknown, NULL);
  text = (char*)malloc(bytes > 0 ? bytes : 1);
  bytes = WideCharToMultiByte(code_page, flags, out, (int)used, text, bytes, unknown, NULL);
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, bytes > 0 ? (DWORD)bytes : 0, &put, NULL);
  return 0;
}
