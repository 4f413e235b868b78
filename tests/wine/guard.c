/* Guard fixture: takes or opens the guard that Tolvane.exe's commands hold while they work on
 * the list file at PATH, as another run would. The guard is a named mutex, "Tolvane.HandleList."
 * and, in sixteen upper-case hexadecimal digits, the FNV-1a 64 hash of the file's key
 * upper-cased in the ANSI code page. The key is the file's folder as the file system names it
 * (GetFinalPathNameByHandleW with VOLUME_NAME_GUID, else VOLUME_NAME_NT), a backslash and the
 * file's name; the full path where the folder cannot be named.
 *
 *   guard.exe PATH hold   takes the guard and prints "held"
 *   guard.exe PATH open   opens the guard without taking it and prints "open", which keeps the
 *                         mutex alive when its holder ends
 *   guard.exe PATH lock   takes the folder's lock alone, as a run of another session or
 *                         computer holds it: an exclusive lock of byte 4096 of PATH.lock
 *                         (made where missing), and prints "locked"
 *
 * Then waits for a line or the end of standard input and ends without releasing anything. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* Replaces the full path in `path` by its key, where the folder can be named. */
static void FolderKey(char* path, size_t size) {
  char* slash = strrchr(path, '\\');
  char folder[MAX_PATH], key[MAX_PATH * 2];
  wchar_t wide[MAX_PATH * 2];
  HANDLE handle;
  DWORD n;
  if (!slash) return;
  snprintf(folder, sizeof folder, "%.*s", (int)(slash - path + 1), path);
  handle = CreateFileA(folder, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (handle == INVALID_HANDLE_VALUE) return;
  n = GetFinalPathNameByHandleW(handle, wide, MAX_PATH * 2, VOLUME_NAME_GUID);
  if (n == 0 || n >= MAX_PATH * 2)
    n = GetFinalPathNameByHandleW(handle, wide, MAX_PATH * 2, VOLUME_NAME_NT);
  CloseHandle(handle);
  if (n == 0 || n >= MAX_PATH * 2) return;
  /* As the tool names its guard: no look-alikes, "?" for what the code page lacks. */
  if (!WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, key, MAX_PATH, "?", NULL))
    return;
  if (key[strlen(key) - 1] != '\\') strcat(key, "\\");
  if (strlen(key) + strlen(slash + 1) >= size) return;
  strcat(key, slash + 1);
  strcpy(path, key);
}

int main(int argc, char** argv) {
  char path[MAX_PATH], name[64], line[64];
  unsigned long long hash = 14695981039346656037ull;
  const unsigned char* p;
  DWORD length;
  HANDLE mutex;
  if (argc < 3 || (strcmp(argv[2], "hold") != 0 && strcmp(argv[2], "open") != 0 &&
                    strcmp(argv[2], "lock") != 0)) {
    fprintf(stderr, "usage: guard.exe PATH hold|open|lock\n");
    return 2;
  }
  if (strcmp(argv[2], "lock") == 0) {
    char lock_path[MAX_PATH + 8];
    OVERLAPPED at;
    HANDLE file;
    snprintf(lock_path, sizeof lock_path, "%s.lock", argv[1]);
    file = CreateFileA(lock_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    memset(&at, 0, sizeof at);
    at.Offset = 4096;
    if (file == INVALID_HANDLE_VALUE ||
        !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      printf("error %lu\n", GetLastError());
      return 1;
    }
    printf("locked\n");
    fflush(stdout);
    fgets(line, sizeof line, stdin);
    return 0;
  }
  length = GetFullPathNameA(argv[1], sizeof path, path, NULL);
  if (length == 0 || length >= sizeof path) {
    printf("error %lu\n", GetLastError());
    return 1;
  }
  FolderKey(path, sizeof path);
  length = (DWORD)strlen(path);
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
