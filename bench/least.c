/* The least program for each measured command: the same window calls as Tolvane.exe makes, and
 * the same change to HandleList.txt and its companion HandleList.txt.made beside this
 * executable, done as plainly as C allows (each whole file read, changed in memory, written
 * back through a file of the run's own, under the same guard as the tool's). It links user32 and
 * nothing else beyond the C runtime, so its cost is the floor for a window command. Like the tool,
 * a run that finds a list or makes a record first asks where it runs (MachineGuid from the
 * registry's 64-bit view, KEY_WOW64_64KEY; the computer's name, the boot count, the Terminal
 * Services session and its logon time, the user's name: advapi32 and wtsapi32, loaded by full
 * path) and makes the three SHA-256 digests of the companion, which it writes first, describing
 * the new list and the old one; it leaves out the records without facts of a list written before
 * this session (before the system's start or the logon), and acts on no record whose facts name
 * another machine.
 *
 *   least.exe top H        the window's pid (GetWindowThreadProcessId), image name
 *                          (QueryFullProcessImageNameW) and class; IsWindowVisible; record
 *                          Top=H first in both files; SetWindowPos(HWND_TOPMOST)
 *   least.exe untop H      SetWindowPos(HWND_NOTOPMOST), SetForegroundWindow; drop the first
 *                          Top=H made here
 *   least.exe hide H       as top, recording Hide=H; ShowWindow(SW_HIDE)
 *   least.exe unhide       for the first Hide= record made here whose window is still the
 *                          recorded one (pid and class, where it has facts) and exists:
 *                          ShowWindow twice, SetForegroundWindow; the records made here up to
 *                          it dropped
 *   least.exe untopall     for every Top= record made here: for one with facts, the window's
 *                          pid and class, else IsWindow; for the recorded window SetWindowPos
 *                          (HWND_NOTOPMOST), ShowWindow(SW_SHOW); every such record dropped
 * As the tool does, each ShowWindow and SetWindowPos is preceded by the question whether the
 * window's thread answers (WM_NULL through SendMessageTimeoutW, SMTO_ABORTIFHUNG, 1000 ms); a
 * window that exists and does not answer gets ShowWindowAsync, or SWP_ASYNCWINDOWPOS. As the
 * tool does, each change is confirmed by the state read back (IsWindowVisible, WS_EX_TOPMOST
 * in GWL_EXSTYLE), "top" of a window that is topmost already makes no record, and "untop" asks
 * IsWindow first.
 * Exit code 0, 1 where a change did not take, or 2 for arguments it does not know. */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "least_common.h"

static Line* lines;
static int count;
static int made_file; /* the companion was there */

/* A bare handle line, or one that holds Hide= or Top= in any letter case. */
static int RecordLike(const char* line, size_t n) {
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
  HANDLE h;
  DWORD size, made_size;
  char *text = ReadWhole(ListPath(), &size, &h), *made;
  int i;
  if (!text) return;
  lines = SplitLines(text, size, &count);
  made = ReadWhole(MadePath(), &made_size, NULL);
  made_file = made != NULL;
  PairFacts(lines, count, made, made_size);
  if (Stale(h))
    for (i = 0; i < count; ++i)
      if (!lines[i].facts && RecordLike(lines[i].text, lines[i].n)) lines[i].kept = 0;
  CloseHandle(h);
}

static void Put(char** out, DWORD* used, const char* text, size_t n) {
  memcpy(*out + *used, text, n);
  *used += (DWORD)n;
}

/* As the tool saves a whole file: a file of this run's own, flushed, renamed to .new, then put in
 * the place of `path` in one step. */
static void WriteWhole(const wchar_t* path, const char* text, DWORD size) {
  wchar_t temporary[MAX_PATH + 80], complete[MAX_PATH + 80];
  HANDLE h;
  DWORD put;
  wsprintfW(temporary, L"%s.%lu-0.tmp", path, GetCurrentProcessId());
  wsprintfW(complete, L"%s.%lu-0.new", path, GetCurrentProcessId());
  GetFileAttributesW(path);
  h = CreateFileW(temporary, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return;
  WriteFile(h, text, size, &put, NULL);
  FlushFileBuffers(h);
  CloseHandle(h);
  MoveFileExW(temporary, complete, 0);
  MoveFileExW(complete, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

/* As the tool takes its guard: this session's queue, then the folder's lock, a byte-range lock on
 * HandleList.txt.lock (waited for without a bound here); then a look for leftovers of saves. */
static HANDLE lock_file = INVALID_HANDLE_VALUE;
static void Guard(void) {
  wchar_t path[MAX_PATH + 40];
  OVERLAPPED at;
  WIN32_FIND_DATAW found;
  HANDLE find;
  WaitForSingleObject(CreateMutexW(NULL, FALSE, L"Tolvane.least"), INFINITE);
  wcscpy(path, ListPath());
  wcscat(path, L".lock");
  lock_file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  memset(&at, 0, sizeof at);
  at.Offset = 4096;
  LockFileEx(lock_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
  wcscpy(path, ListPath());
  wcscat(path, L".*");
  find = FindFirstFileW(path, &found);
  if (find != INVALID_HANDLE_VALUE) {
    while (FindNextFileW(find, &found)) {
    }
    FindClose(find);
  }
}

/* The turn's end: the lock file's count advanced, the lock released. */
static void Unguard(void) {
  OVERLAPPED at;
  DWORD count = 0, n = 0;
  memset(&at, 0, sizeof at);
  ReadFile(lock_file, &count, sizeof count, &n, &at);
  ++count;
  WriteFile(lock_file, &count, sizeof count, &n, &at);
  at.Offset = 4096;
  UnlockFileEx(lock_file, 0, 1, 0, &at);
  CloseHandle(lock_file);
}

/* An entry line of the companion for `line`: its text and facts for a record as the tool writes
 * it, empty for any other line. */
static void PutEntry(char** made, DWORD* used, const Line* line) {
  if (WrittenRecord(line)) {
    Put(made, used, line->text, line->n);
    if (line->facts) Put(made, used, line->facts, line->facts_n);
  }
  Put(made, used, "\r\n", 2);
}

/* Writes the companion, describing the kept lines with `head` (a new record, NULL: none) first
 * and the lines as loaded, where either has facts or the companion was there; then the list. */
static void Save(const char* head, const char* head_facts) {
  size_t room = 2 * strlen(MADE_HEADER) + 200 + (head ? strlen(head) + strlen(head_facts) + 4 : 0);
  char *out, *made, digest[33], lead[64];
  DWORD used = 0, made_used = 0;
  int i, facts = head != NULL, kept = 0;
  Line* after;
  for (i = 0; i < count; ++i) room += 2 * (lines[i].n + lines[i].facts_n + 2);
  out = (char*)malloc(room);
  made = (char*)malloc(room);
  after = (Line*)malloc((count + 1) * sizeof(Line));
  if (head) {
    Put(&out, &used, head, strlen(head));
    Put(&out, &used, "\r\n", 2);
    after[kept].text = (char*)head;
    after[kept].n = strlen(head);
    after[kept].facts = head_facts;
    after[kept].facts_n = strlen(head_facts);
    ++kept;
  }
  for (i = 0; i < count; ++i) {
    if (lines[i].facts) facts = 1;
    if (!lines[i].kept) continue;
    Put(&out, &used, lines[i].text, lines[i].n);
    Put(&out, &used, "\r\n", 2);
    after[kept++] = lines[i];
  }
  Put(&made, &made_used, MADE_HEADER "\r\n", strlen(MADE_HEADER) + 2);
  ListDigest(after, kept, digest);
  made_used += (DWORD)wsprintfA(made + made_used, "list %s %d\r\n", digest, kept);
  for (i = 0; i < kept; ++i) PutEntry(&made, &made_used, &after[i]);
  ListDigest(lines, count, digest);
  wsprintfA(lead, "before %s %d\r\n", digest, count);
  Put(&made, &made_used, lead, strlen(lead));
  for (i = 0; i < count; ++i) PutEntry(&made, &made_used, &lines[i]);
  if (facts || made_file) WriteWhole(MadePath(), made, made_used);
  WriteWhole(ListPath(), out, used);
  free(after);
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

static int Topmost(HWND w) { return (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
static int failed;

static HWND RecordHandle(const Line* line, const char* prefix) {
  size_t k = strlen(prefix);
  if (line->n <= k || _strnicmp(line->text, prefix, k) != 0) return NULL;
  return (HWND)(LONG_PTR)strtol(line->text + k, NULL, 10);
}

/* Hands each record of `prefix` made here to `step` and drops it, until a step gives 2. */
static void Take(const char* prefix, int (*step)(HWND w)) {
  int i;
  for (i = 0; i < count; ++i) {
    HWND w = RecordHandle(&lines[i], prefix);
    if (!w || !lines[i].kept || MadeElsewhere(&lines[i])) continue;
    lines[i].kept = 0;
    if (StillNamed(w, &lines[i]) && step(w) == 2) return;
  }
}

static int UnhideLatest(HWND w) {
  if (!IsWindow(w)) return 1;
  Show(w, SW_SHOW);
  Show(w, SW_SHOW);
  SetForegroundWindow(w);
  if (!IsWindowVisible(w)) failed = 1;
  return 2;
}

static int UntopOne(HWND w) {
  if (IsWindow(w)) {
    Place(w, HWND_NOTOPMOST);
    Show(w, SW_SHOW);
    if (Topmost(w) || !IsWindowVisible(w)) failed = 1;
  }
  return 1;
}

static int ListThere(void) { return GetFileAttributesW(ListPath()) != INVALID_FILE_ATTRIBUTES; }

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  char record[32];
  int i;
  KeepDllSearchInSystemFolder();
  if (argc > 2) target = (HWND)(LONG_PTR)strtol(argv[2], NULL, 10);
  if (strcmp(mode, "top") == 0 || strcmp(mode, "hide") == 0) {
    int top = mode[0] == 't';
    char facts[1200], pid_text[16], image[260], class_name[260];
    WCHAR image_path[MAX_PATH];
    DWORD pid = 0, n = MAX_PATH, start;
    HANDLE process;
    AskPlace();
    GetWindowThreadProcessId(target, &pid);
    image[0] = 0;
    process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process) {
      if (QueryFullProcessImageNameW(process, 0, image_path, &n)) {
        for (start = n;
             start > 0 && image_path[start - 1] != L'\\' && image_path[start - 1] != L'/';)
          --start;
        FactText(image_path + start, (int)(n - start), image);
      }
      CloseHandle(process);
    }
    ClassFact(target, class_name);
    if (!IsWindowVisible(target)) return 0;
    if (top && Topmost(target)) return 0;
    Guard();
    Load();
    Decimal(pid, pid_text);
    wsprintfA(record, "%s%ld", top ? "Top=" : "Hide=", (long)(LONG_PTR)target);
    wsprintfA(facts, "\t%s\t%s\t", place.machine, place.boot);
    Decimal(place.session_id, facts + strlen(facts));
    wsprintfA(facts + strlen(facts), "\t%s\t%s\t%s\t%s\t%s\t%s", place.session, pid_text,
              place.computer, place.user_name, image, class_name);
    Save(record, facts);
    if (top) {
      Place(target, HWND_TOPMOST);
      failed = !Topmost(target);
    } else {
      Show(target, SW_HIDE);
      failed = IsWindowVisible(target) != 0;
    }
    Unguard();
    return failed;
  }
  if (strcmp(mode, "untop") == 0) {
    if (ListThere()) AskPlace();
    if (!IsWindow(target)) return 0;
    Guard();
    Place(target, HWND_NOTOPMOST);
    if (Topmost(target)) {
      Unguard();
      return 1;
    }
    SetForegroundWindow(target);
    Load();
    wsprintfA(record, "Top=%ld", (long)(LONG_PTR)target);
    for (i = 0; i < count; ++i) {
      if (lines[i].kept && lines[i].n == strlen(record) &&
          _strnicmp(lines[i].text, record, lines[i].n) == 0 && !MadeElsewhere(&lines[i])) {
        lines[i].kept = 0;
        break;
      }
    }
    Save(NULL, NULL);
    Unguard();
    return 0;
  }
  if (strcmp(mode, "unhide") == 0 || strcmp(mode, "untopall") == 0) {
    if (!ListThere()) return 0;
    AskPlace();
    Guard();
    Load();
    if (count == 0) return 0;
    if (mode[2] == 'h')
      Take("Hide=", UnhideLatest);
    else
      Take("Top=", UntopOne);
    Save(NULL, NULL);
    Unguard();
    return failed;
  }
  return 2;
}
