/* Guard fixture: takes or opens the guard that Tolvane.exe's commands hold while they work on
 * the list file at PATH, as another run would. The guard is a named mutex, named after the full
 * path upper-cased in the ANSI code page: "Tolvane.HandleList." and the FNV-1a 64 hash of that
 * text in sixteen upper-case hexadecimal digits.
 *
 *   guard.exe PATH hold   takes the guard and prints "held"
 *   guard.exe PATH open   opens the guard without taking it and prints "open", which keeps the
 *                         mutex alive when its holder ends
 *
 * Then waits for a line or the end of standard input and ends without releasing anything. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  char path[MAX_PATH], name[64], line[64];
  unsigned long long hash = 14695981039346656037ull;
  const unsigned char* p;
  DWORD length;
  HANDLE mutex;
  if (argc < 3 || (strcmp(argv[2], "hold") != 0 && strcmp(argv[2], "open") != 0)) {
    fprintf(stderr, "usage: guard.exe PATH hold|open\n");
    return 2;
  }
  length = GetFullPathNameA(argv[1], sizeof path, path, NULL);
  if (length == 0 || length >= sizeof path) {
    printf("error %lu\n", GetLastError());
    return 1;
  }
  CharUpperBuffA(path, length);
  for (p = (const unsigned char*)path; *p; ++p) {
    hash ^= *p;
    hash *= 1099511628211ull;
  }
  snprintf(name, sizeof name, "Tolvane.HandleList.%08lX%08lX", (unsigned long)(hash >> 32),
           (unsigned long)(hash & 0xFFFFFFFFu));
  mutex = CreateMutexA(NULL, FALSE, name);
  if (mutex == NULL) {
    printf("error %lu\n", GetLastError());
    return 1;
  }
  if (strcmp(argv[2], "hold") == 0) {
    DWORD wait = WaitForSingleObject(mutex, 30000);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
      printf("error wait %lu\n", wait);
      return 1;
    }
    printf("held\n");
  } else {
    printf("open\n");
  }
  fflush(stdout);
  fgets(line, sizeof line, stdin);
  return 0;
}
