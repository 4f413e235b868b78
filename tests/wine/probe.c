/* Asks the platform for texts that differ between Wine and Windows, so tests never hard-code
 * them. Output is hexadecimal bytes on one line, or "none".
 *
 *   probe.exe msg CODE [LANGUAGE]   FormatMessageA(FROM_SYSTEM | IGNORE_INSERTS) of CODE
 *   probe.exe oem HEX               the ANSI bytes as UTF-16, then in the OEM code page
 *   probe.exe cp CP HEX             the UTF-8 bytes as UTF-16, then in the code page CP
 *                                   (0 ANSI, 1 OEM)
 *   probe.exe machine               three lines: the computer's name (GetComputerNameW), the
 *                                   user's name (GetUserNameW) and the MachineGuid value of
 *                                   HKLM\Software\Microsoft\Cryptography, each in hexadecimal UTF-8
 * Both conversions to a code page as the programs make them: WideCharToMultiByte with
 * WC_NO_BEST_FIT_CHARS and "?" for a character that the code page lacks. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void PrintHex(const char* s, size_t n) {
  size_t i;
  for (i = 0; i < n; ++i) printf("%02x", (unsigned char)s[i]);
  printf("\n");
}

static void PrintWide(const wchar_t* text) {
  char bytes[1024];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
  PrintHex(bytes, n > 0 ? (size_t)n - 1 : 0);
}

static void PrintMachine(void) {
  wchar_t text[512];
  DWORD n = sizeof text / sizeof text[0];
  HKEY key;
  if (!GetComputerNameW(text, &n)) text[0] = 0;
  PrintWide(text);
  n = sizeof text / sizeof text[0];
  if (!GetUserNameW(text, &n)) text[0] = 0;
  PrintWide(text);
  text[0] = 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Cryptography", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    DWORD size = sizeof text - sizeof text[0], type = 0;
    if (RegQueryValueExW(key, L"MachineGuid", NULL, &type, (BYTE*)text, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      size = 0;
    text[size / sizeof text[0]] = 0;
    RegCloseKey(key);
  }
  PrintWide(text);
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "machine") == 0) {
    PrintMachine();
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "msg") == 0) {
    char text[4096];
    DWORD code = strtoul(argv[2], NULL, 0);
    DWORD language = argc > 3 ? strtoul(argv[3], NULL, 0) : 0;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code,
                             language, text, sizeof text, NULL);
    if (n == 0)
      printf("none\n");
    else
      PrintHex(text, n);
    return 0;
  }
  if (argc >= 3 && (strcmp(argv[1], "oem") == 0 || strcmp(argv[1], "cp") == 0)) {
    const int oem = strcmp(argv[1], "oem") == 0;
    const char* hex = oem ? argv[2] : argc >= 4 ? argv[3] : "";
    UINT code_page = oem ? CP_OEMCP : strtoul(argv[2], NULL, 0);
    size_t n = strlen(hex) / 2, i;
    char* s = (char*)calloc(n + 1, 1);
    wchar_t* wide = (wchar_t*)calloc(n + 1, sizeof(wchar_t));
    char* out = (char*)calloc(4 * n + 1, 1);
    int units, bytes;
    if (!s || !wide || !out) return 1;
    for (i = 0; i < n; ++i) {
      unsigned v;
      sscanf(hex + 2 * i, "%2x", &v);
      s[i] = (char)v;
    }
    units = MultiByteToWideChar(oem ? CP_ACP : CP_UTF8, 0, s, (int)n, wide, (int)n + 1);
    bytes = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, wide, units, out, (int)(4 * n + 1),
                                "?", NULL);
    PrintHex(out, bytes > 0 ? (size_t)bytes : 0);
    return 0;
  }
  fprintf(stderr, "usage: probe.exe msg CODE [LANGUAGE] | oem HEX | cp CP HEX | machine\n");
  return 2;
}
