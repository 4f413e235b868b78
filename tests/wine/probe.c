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
 *   probe.exe place                 what tells this boot and this session: the session of this
 *                                   process (ProcessIdToSessionId), its WTSSessionInfo (state,
 *                                   id, logon and connect times, user), the sessions of
 *                                   WTSEnumerateSessionsW (id and state), the system volume's
 *                                   serial, WTSSessionId, and the BootId and NtMajorVersion of
 *                                   the shared user data page, one per line
 * Both conversions to a code page as the programs make them: WideCharToMultiByte with
 * WC_NO_BEST_FIT_CHARS and "?" for a character that the code page lacks. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <wtsapi32.h>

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

/* The page of data that the kernel shares read-only with every process, at the address that
 * ntddk.h gives for user mode. */
#define SHARED_USER_DATA ((const volatile unsigned char*)0x7FFE0000)

static void PrintPlace(void) {
  DWORD session = 0xFFFFFFFF, count = 0, i, size = 0;
  WTSINFOW* info = NULL;
  WTS_SESSION_INFOW* sessions = NULL;
  BOOL known = ProcessIdToSessionId(GetCurrentProcessId(), &session);
  printf("ProcessIdToSessionId %s %lu (error %lu)\n", known ? "ok" : "failed",
         (unsigned long)session, known ? 0ul : (unsigned long)GetLastError());
  SetLastError(0);
  if (WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, known ? session : WTS_CURRENT_SESSION,
                                  WTSSessionInfo, (LPWSTR*)&info, &size) &&
      info != NULL) {
    char user[256];
    WideCharToMultiByte(CP_UTF8, 0, info->UserName, -1, user, sizeof user, NULL, NULL);
    printf("WTSSessionInfo ok size %lu state %d id %lu logon %08lx%08lx user '%s'\n",
           (unsigned long)size, (int)info->State, (unsigned long)info->SessionId,
           (unsigned long)(info->LogonTime.QuadPart >> 32),
           (unsigned long)(info->LogonTime.QuadPart & 0xFFFFFFFF), user);
    WTSFreeMemory(info);
  } else {
    printf("WTSSessionInfo failed (error %lu)\n", (unsigned long)GetLastError());
  }
  if (WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) {
    printf("WTSEnumerateSessionsW ok %lu:", (unsigned long)count);
    for (i = 0; i < count; ++i)
      printf(" %lu/%d", (unsigned long)sessions[i].SessionId, (int)sessions[i].State);
    printf("\n");
    if (sessions != NULL) WTSFreeMemory(sessions);
  } else {
    printf("WTSEnumerateSessionsW failed (error %lu)\n", (unsigned long)GetLastError());
  }
  {
    wchar_t folder[MAX_PATH + 1];
    DWORD serial = 0;
    UINT n = GetWindowsDirectoryW(folder, MAX_PATH + 1);
    if (n >= 3 && n <= MAX_PATH) folder[3] = 0;
    printf("GetVolumeInformationW %s %08lx\n",
           n >= 3 && GetVolumeInformationW(folder, NULL, 0, &serial, NULL, NULL, NULL, 0)
               ? "ok"
               : "failed",
           (unsigned long)serial);
  }
  SetLastError(0);
  {
    LPWSTR text = NULL;
    DWORD n = 0;
    BOOL ok = WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION,
                                          WTSSessionId, &text, &n);
    printf("WTSSessionId %s %lu (error %lu)\n", ok ? "ok" : "failed",
           ok && text != NULL ? (unsigned long)*(DWORD*)text : 0ul, (unsigned long)GetLastError());
    if (text != NULL) WTSFreeMemory(text);
  }
  printf("BootId %lu NtMajorVersion %lu\n",
         (unsigned long)*(const volatile DWORD*)(SHARED_USER_DATA + 0x2C4),
         (unsigned long)*(const volatile DWORD*)(SHARED_USER_DATA + 0x26C));
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "place") == 0) {
    PrintPlace();
    return 0;
  }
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
  fprintf(stderr, "usage: probe.exe msg CODE [LANGUAGE] | oem HEX | cp CP HEX | machine | place\n");
  return 2;
}
