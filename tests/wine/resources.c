/* Reads the resources of executables as Windows reads them: the version resource through
 * GetFileVersionInfoA and VerQueryValueA, the application manifest (type 24, id 1) through
 * FindResourceA on the file loaded as data.
 *
 *   resources.exe PATH...
 *
 * For each PATH, lines ended by LF:
 *   file PATH
 *   fixed FILEVERSION PRODUCTVERSION     the numbers of VS_FIXEDFILEINFO, as a.b.c.d
 *   string NAME=VALUE                    for each name below, in the first translation
 *   manifest N                           then the N bytes of the manifest and an LF
 * A part that cannot be read gives "none" in place of its values. Exit code 0. */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

static const char* const kNames[] = {"FileDescription", "FileVersion",      "InternalName",
                                     "LegalCopyright",  "OriginalFilename", "ProductName",
                                     "ProductVersion"};

static void Version(const char* path) {
  DWORD ignored = 0, size = GetFileVersionInfoSizeA(path, &ignored);
  void* data = size ? malloc(size) : NULL;
  VS_FIXEDFILEINFO* fixed = NULL;
  WORD* translation = NULL;
  UINT length = 0;
  size_t i;
  if (!data || !GetFileVersionInfoA(path, 0, size, data)) {
    printf("fixed none\nstring none\n");
    free(data);
    return;
  }
  if (VerQueryValueA(data, "\\", (void**)&fixed, &length) && length >= sizeof *fixed)
    printf("fixed %u.%u.%u.%u %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
           LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
           LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
           LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
           LOWORD(fixed->dwProductVersionLS));
  else
    printf("fixed none\n");
  if (!VerQueryValueA(data, "\\VarFileInfo\\Translation", (void**)&translation, &length) ||
      length < 4) {
    printf("string none\n");
    free(data);
    return;
  }
  for (i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    char query[128];
    char* value = NULL;
    sprintf(query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], kNames[i]);
    if (VerQueryValueA(data, query, (void**)&value, &length) && value)
      printf("string %s=%s\n", kNames[i], value);
    else
      printf("string %s none\n", kNames[i]);
  }
  free(data);
}

static void Manifest(const char* path) {
  HMODULE module = LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
  HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) : NULL;
  HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
  const char* bytes = loaded ? (const char*)LockResource(loaded) : NULL;
  if (!bytes) {
    printf("manifest none\n");
  } else {
    DWORD size = SizeofResource(module, found);
    printf("manifest %lu\n", (unsigned long)size);
    fwrite(bytes, 1, size, stdout);
    printf("\n");
  }
  if (module) FreeLibrary(module);
}

int main(int argc, char** argv) {
  int i;
  _setmode(_fileno(stdout), _O_BINARY); /* the manifest's bytes as they are */
  for (i = 1; i < argc; ++i) {
    printf("file %s\n", argv[i]);
    Version(argv[i]);
    Manifest(argv[i]);
  }
  return 0;
}
