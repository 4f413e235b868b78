/* Holds a file open without sharing (share mode 0), so other processes can neither read nor
 * replace it, until a line or the end of standard input.
 *
 *   locker.exe PATH [create]   prints "locked" once the file is held, "error N" on failure */
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  HANDLE h;
  char line[64];
  if (argc < 2) {
    fprintf(stderr, "usage: locker.exe PATH [create]\n");
    return 2;
  }
  h = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL,
                  argc > 2 && strcmp(argv[2], "create") == 0 ? OPEN_ALWAYS : OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    printf("error %lu\n", GetLastError());
    fflush(stdout);
    return 1;
  }
  printf("locked\n");
  fflush(stdout);
  fgets(line, sizeof line, stdin);
  CloseHandle(h);
  return 0;
}
