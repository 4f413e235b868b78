/* Console fixture: gives a program a console of its own and reads back what it shows.
 *
 *   console.exe [--cp N] HEXLINE
 *     makes a new console (AllocConsole), with --cp its output code page N
 *     (SetConsoleOutputCP), starts the UTF-8 command line HEXLINE on it
 *     (CreateProcessW, its standard handles the console's), waits for its end, and prints the
 *     console's screen buffer, 300 cells wide, as the characters it holds
 *     (ReadConsoleOutputCharacterW), each row without its trailing blanks, rows up to the
 *     cursor's joined by LF, as hexadecimal UTF-8 on one line, then "exit N" with the
 *     program's exit code.
 * Its own failures: a line on standard error and exit code 254. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Fail(const char* what) {
  fprintf(stderr, "console: %s failed (%lu)\n", what, GetLastError());
  fflush(stderr);
  ExitProcess(254);
}

int main(int argc, char** argv) {
  size_t n, i;
  char* line;
  wchar_t* wide;
  int units;
  HANDLE out, in;
  SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
  STARTUPINFOW si;
  PROCESS_INFORMATION pi;
  CONSOLE_SCREEN_BUFFER_INFO info;
  COORD rows;
  DWORD code = 0;
  SHORT row;
  /* The fixture's own output goes to the bench: kept before the console replaces it. */
  FILE* report = stdout;
  UINT code_page = 0;
  if (argc > 3 && strcmp(argv[1], "--cp") == 0) {
    code_page = strtoul(argv[2], NULL, 10);
    argv += 2;
    argc -= 2;
  }
  if (argc < 2) Fail("finding a command line");
  n = strlen(argv[1]) / 2;
  line = (char*)calloc(n + 1, 1);
  wide = (wchar_t*)calloc(n + 1, sizeof(wchar_t));
  if (!line || !wide) Fail("calloc");
  for (i = 0; i < n; ++i) {
    unsigned v;
    sscanf(argv[1] + 2 * i, "%2x", &v);
    line[i] = (char)v;
  }
  units = MultiByteToWideChar(CP_UTF8, 0, line, (int)n, wide, (int)n + 1);
  if (units <= 0) Fail("MultiByteToWideChar");
  wide[units] = 0;
  FreeConsole();
  if (!AllocConsole()) Fail("AllocConsole");
  out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &sa, OPEN_EXISTING, 0, NULL);
  in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   &sa, OPEN_EXISTING, 0, NULL);
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) Fail("opening the console");
  if (code_page != 0 && !SetConsoleOutputCP(code_page)) Fail("SetConsoleOutputCP");
  /* Rows of 300 cells, so that a long line of the program stays on one row. */
  if (!GetConsoleScreenBufferInfo(out, &info)) Fail("GetConsoleScreenBufferInfo");
  rows.X = 300;
  rows.Y = info.dwSize.Y;
  if (!SetConsoleScreenBufferSize(out, rows)) Fail("SetConsoleScreenBufferSize");
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = out;
  if (!CreateProcessW(NULL, wide, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi))
    Fail("CreateProcessW");
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &code);
  if (!GetConsoleScreenBufferInfo(out, &info)) Fail("GetConsoleScreenBufferInfo");
  for (row = 0; row <= info.dwCursorPosition.Y; ++row) {
    wchar_t* cells = (wchar_t*)calloc(info.dwSize.X + 1, sizeof(wchar_t));
    char* utf8 = (char*)calloc(4 * info.dwSize.X + 1, 1);
    COORD at = {0, row};
    DWORD read = 0;
    int bytes, k;
    if (!cells || !utf8) Fail("calloc");
    if (!ReadConsoleOutputCharacterW(out, cells, info.dwSize.X, at, &read))
      Fail("ReadConsoleOutputCharacterW");
    while (read > 0 && cells[read - 1] == L' ') --read;
    bytes = WideCharToMultiByte(CP_UTF8, 0, cells, (int)read, utf8, 4 * info.dwSize.X, NULL, NULL);
    if (row > 0) fprintf(report, "0a");
    for (k = 0; k < bytes; ++k) fprintf(report, "%02x", (unsigned char)utf8[k]);
    free(cells);
    free(utf8);
  }
  fprintf(report, "\nexit %lu\n", code);
  fflush(report);
  return 0;
}
