/* Starts programs with an exact raw command line (CreateProcessA), since `wine prog args` builds
 * the line itself. Each command line comes as hexadecimal bytes, so any byte reaches the child.
 * With --utf8 the bytes are UTF-8 and the line is started as UTF-16 (CreateProcessW), so that
 * characters beyond the ANSI code page reach the child whole.
 *
 *   launcher.exe [--utf8] [--cwd DIR] [--in S] [--out S] [--err S] HEXLINE
 *     runs one line, waits, and exits with the child's exit code.
 *   launcher.exe [--utf8] [--cwd DIR] --together OUTDIR HEXLINE...
 *   launcher.exe [--utf8] [--cwd DIR] --together OUTDIR @FILE
 *     creates every child suspended, resumes them together, waits for all; child N (from 0)
 *     writes to OUTDIR\N.out and OUTDIR\N.err; prints each exit code and the seconds from the
 *     resumption to the child's end, one line per child. With @FILE the lines come from FILE,
 *     one HEXLINE per line, so that their number and length are not bound by the launcher's
 *     own command line.
 *
 * S (a standard handle of the child): pipe (the launcher's own, the default), null (no handle),
 * invalid (INVALID_HANDLE_VALUE), file:PATH (created or replaced), broken (the write end of a pipe
 * whose read end is already closed, so every write fails).
 * The launcher's own failures: a line on its standard error and exit code 254. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Fail(const char* what) {
  fprintf(stderr, "launcher: %s failed (%lu)\n", what, GetLastError());
  fflush(stderr);
  ExitProcess(254);
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static char* FromHex(const char* hex) {
  size_t n = strlen(hex) / 2, i;
  char* s = (char*)malloc(n + 1);
  if (!s) Fail("malloc");
  for (i = 0; i < n; ++i) {
    int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      SetLastError(0);
      Fail("reading the hexadecimal command line");
    }
    s[i] = (char)(hi * 16 + lo);
  }
  s[n] = 0;
  return s;
}

/* The HEXLINEs of FILE, one per line (LF or CR LF); their count in `count`. */
static char** LinesOf(const char* path, int* count) {
  FILE* file = fopen(path, "rb");
  char** lines = NULL;
  char* line;
  size_t size = 0, n = 0;
  long length;
  if (!file || fseek(file, 0, SEEK_END) != 0 || (length = ftell(file)) < 0) Fail("opening @FILE");
  rewind(file);
  line = (char*)malloc((size_t)length + 2);
  if (!line || fread(line, 1, (size_t)length, file) != (size_t)length) Fail("reading @FILE");
  fclose(file);
  line[length] = 0;
  while (*line) {
    char* end = line + strcspn(line, "\r\n");
    if (n == size) {
      size = size ? 2 * size : 64;
      lines = (char**)realloc(lines, size * sizeof *lines);
      if (!lines) Fail("realloc");
    }
    if (end > line) lines[n++] = line;
    line = end + strspn(end, "\r\n");
    *end = 0;
  }
  *count = (int)n;
  return lines;
}

static HANDLE Inheritable(HANDLE h) {
  HANDLE copy;
  if (h == NULL || h == INVALID_HANDLE_VALUE) return h;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return h;
  return copy;
}

static HANDLE CreateFor(const char* path, int input) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
  HANDLE h = CreateFileA(path, input ? GENERIC_READ : GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         input ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) Fail("CreateFileA of a standard handle file");
  return h;
}

static HANDLE StdFor(const char* how, DWORD which) {
  if (strcmp(how, "pipe") == 0) return Inheritable(GetStdHandle(which));
  if (strcmp(how, "null") == 0) return NULL;
  if (strcmp(how, "invalid") == 0) return INVALID_HANDLE_VALUE;
  if (strcmp(how, "broken") == 0) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
    HANDLE r, w;
    if (!CreatePipe(&r, &w, &sa, 0)) Fail("CreatePipe");
    CloseHandle(r);
    return w;
  }
  if (strncmp(how, "file:", 5) == 0) return CreateFor(how + 5, which == STD_INPUT_HANDLE);
  SetLastError(0);
  Fail("reading a standard handle option");
  return NULL;
}

static int utf8;

/* A FILETIME as one count of 100-nanosecond intervals. */
static ULONGLONG Ticks(FILETIME t) { return ((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime; }

/* For a program path beyond MAX_PATH, which the system finds only in the \\?\ form: that form
 * of the line's first word, quoted or not; NULL (the line's own first word) otherwise. */
static wchar_t* ApplicationName(const wchar_t* line) {
  const wchar_t* start = line;
  const wchar_t* end;
  wchar_t* name;
  size_t n;
  if (*start == L'"') {
    ++start;
    end = wcschr(start, L'"');
  } else {
    end = wcschr(start, L' ');
  }
  n = end ? (size_t)(end - start) : wcslen(start);
  if (n < MAX_PATH) return NULL;
  name = (wchar_t*)calloc(n + 5, sizeof(wchar_t));
  if (!name) Fail("calloc");
  wcscpy(name, L"\\\\?\\");
  wcsncat(name, start, n);
  return name;
}

static PROCESS_INFORMATION Start(char* line, HANDLE in, HANDLE out, HANDLE err, DWORD flags) {
  STARTUPINFOA si;
  PROCESS_INFORMATION pi;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  if (utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, line, -1, NULL, 0);
    wchar_t* wide = (wchar_t*)malloc(sizeof(wchar_t) * (n > 0 ? n : 1));
    if (!wide || n <= 0 || !MultiByteToWideChar(CP_UTF8, 0, line, -1, wide, n))
      Fail("MultiByteToWideChar");
    /* STARTUPINFOW is STARTUPINFOA with wide strings, and this one holds no string. */
    if (!CreateProcessW(ApplicationName(wide), wide, NULL, NULL, TRUE, flags, NULL, NULL,
                        (STARTUPINFOW*)&si, &pi))
      Fail("CreateProcessW");
    return pi;
  }
  if (!CreateProcessA(NULL, line, NULL, NULL, TRUE, flags, NULL, NULL, &si, &pi))
    Fail("CreateProcessA");
  return pi;
}

int main(int argc, char** argv) {
  const char *in = "pipe", *out = "pipe", *err = "pipe", *together = NULL;
  DWORD code = 0;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
    if (strcmp(argv[i], "--utf8") == 0) {
      utf8 = 1;
      --i;
      continue;
    }
    if (i + 1 >= argc) break;
    if (strcmp(argv[i], "--cwd") == 0) {
      /* The launcher's own directory, so a relative program path resolves against it too. */
      if (!SetCurrentDirectoryA(argv[i + 1])) Fail("SetCurrentDirectoryA");
    } else if (strcmp(argv[i], "--in") == 0) {
      in = argv[i + 1];
    } else if (strcmp(argv[i], "--out") == 0) {
      out = argv[i + 1];
    } else if (strcmp(argv[i], "--err") == 0) {
      err = argv[i + 1];
    } else if (strcmp(argv[i], "--together") == 0) {
      together = argv[i + 1];
    } else {
      SetLastError(0);
      Fail("reading the options");
    }
  }
  if (i >= argc) {
    SetLastError(0);
    Fail("finding a command line");
  }
  if (!together) {
    PROCESS_INFORMATION pi =
        Start(FromHex(argv[i]), StdFor(in, STD_INPUT_HANDLE), StdFor(out, STD_OUTPUT_HANDLE),
              StdFor(err, STD_ERROR_HANDLE), 0);
    WaitForSingleObject(pi.hProcess, INFINITE);
    if (!GetExitCodeProcess(pi.hProcess, &code)) Fail("GetExitCodeProcess");
    ExitProcess(code);
  }
  {
    int n = argc - i, k;
    char** hex = argv + i;
    PROCESS_INFORMATION* pis;
    HANDLE* waits;
    FILETIME resumed;
    if (n == 1 && argv[i][0] == '@') hex = LinesOf(argv[i] + 1, &n);
    pis = (PROCESS_INFORMATION*)calloc(n, sizeof *pis);
    waits = (HANDLE*)calloc(n, sizeof *waits);
    if (!pis || !waits) Fail("preparing the children");
    for (k = 0; k < n; ++k) {
      char path[MAX_PATH + 16];
      HANDLE o, e;
      snprintf(path, sizeof path, "%s\\%d.out", together, k);
      o = CreateFor(path, 0);
      snprintf(path, sizeof path, "%s\\%d.err", together, k);
      e = CreateFor(path, 0);
      pis[k] = Start(FromHex(hex[k]), NULL, o, e, CREATE_SUSPENDED);
      CloseHandle(o);
      CloseHandle(e);
      waits[k] = pis[k].hProcess;
    }
    GetSystemTimeAsFileTime(&resumed);
    for (k = 0; k < n; ++k) ResumeThread(pis[k].hThread);
    /* At most MAXIMUM_WAIT_OBJECTS handles per wait: all of each group in turn. */
    for (k = 0; k < n; k += MAXIMUM_WAIT_OBJECTS)
      WaitForMultipleObjects(n - k < MAXIMUM_WAIT_OBJECTS ? n - k : MAXIMUM_WAIT_OBJECTS, waits + k,
                             TRUE, INFINITE);
    for (k = 0; k < n; ++k) {
      FILETIME created, exited, kernel, user;
      if (!GetExitCodeProcess(pis[k].hProcess, &code)) Fail("GetExitCodeProcess");
      if (!GetProcessTimes(pis[k].hProcess, &created, &exited, &kernel, &user))
        Fail("GetProcessTimes");
      printf("%lu %.3f\n", code, (double)(Ticks(exited) - Ticks(resumed)) / 1e7);
    }
    fflush(stdout);
  }
  return 0;
}
