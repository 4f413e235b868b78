/* What the least programs share: the start that both tools make (DLLs from the system folder
 * only), the path of HandleList.txt beside the executable, where the run runs (the facts and
 * SHA-256 digests that HandleList.txt.made keeps for each record), the rule that voids a list
 * written before this session, the list's lines paired with the companion's facts, and the
 * walk over the top-level windows. Included by each least program's single source file. */
#ifndef TOLVANE_BENCH_LEAST_COMMON_H_
#define TOLVANE_BENCH_LEAST_COMMON_H_

#include <windows.h>
#include <wtsapi32.h>
#include <stdlib.h>
#include <string.h>

/* The path of HandleList.txt beside the executable, in UTF-16, through the W calls, as the tool
 * names its list. */
static inline const wchar_t* ListPath(void) {
  static wchar_t path[MAX_PATH + 32];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/') --n;
  wcscpy(path + n, L"HandleList.txt");
  return path;
}

/* HandleList.txt.made beside it, the companion that keeps where each record was made. */
static inline const wchar_t* MadePath(void) {
  static wchar_t path[MAX_PATH + 40];
  wcscpy(path, ListPath());
  wcscat(path, L".made");
  return path;
}

static inline ULONGLONG Value(FILETIME t) { return ((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime; }

/* As the tool starts: DLLs from the system folder only, each loaded by its full path there. */
static inline void KeepDllSearchInSystemFolder(void) {
  typedef BOOL(WINAPI * SetDefault)(DWORD);
  SetDefault set_default =
      (SetDefault)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (!set_default || !set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

static inline HMODULE SystemLibrary(const wchar_t* name) {
  wchar_t full[MAX_PATH + 32];
  UINT n = GetSystemDirectoryW(full, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return NULL;
  full[n] = L'\\';
  wcscpy(full + n + 1, name);
  return LoadLibraryExW(full, NULL, 0);
}

/* SHA-256 (FIPS 180-4) of `n` bytes, for the digests that the companion file holds. */
static const unsigned int kShaK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

#define SHA_ROR(x, n) (((x) >> (n)) | ((x) << (32 - (n))))

static inline void ShaBlock(unsigned int h[8], const unsigned char* p) {
  unsigned int w[64], a, b, c, d, e, f, g, k, t1, t2;
  int i;
  for (i = 0; i < 16; ++i)
    w[i] = (unsigned int)p[4 * i] << 24 | (unsigned int)p[4 * i + 1] << 16 |
           (unsigned int)p[4 * i + 2] << 8 | p[4 * i + 3];
  for (i = 16; i < 64; ++i)
    w[i] = w[i - 16] + (SHA_ROR(w[i - 15], 7) ^ SHA_ROR(w[i - 15], 18) ^ (w[i - 15] >> 3)) +
           w[i - 7] + (SHA_ROR(w[i - 2], 17) ^ SHA_ROR(w[i - 2], 19) ^ (w[i - 2] >> 10));
  a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (i = 0; i < 64; ++i) {
    t1 = k + (SHA_ROR(e, 6) ^ SHA_ROR(e, 11) ^ SHA_ROR(e, 25)) + ((e & f) ^ (~e & g)) + kShaK[i] +
         w[i];
    t2 = (SHA_ROR(a, 2) ^ SHA_ROR(a, 13) ^ SHA_ROR(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

static inline void Sha256(const unsigned char* data, size_t n, unsigned char out[32]) {
  unsigned int h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char tail[128];
  unsigned long long bits = (unsigned long long)n * 8;
  size_t done = n / 64 * 64, rest = n - done, room, i;
  for (i = 0; i < done; i += 64) ShaBlock(h, data + i);
  memcpy(tail, data + done, rest);
  tail[rest] = 0x80;
  room = rest < 56 ? 64 : 128;
  memset(tail + rest + 1, 0, room - rest - 1);
  for (i = 0; i < 8; ++i) tail[room - 1 - i] = (unsigned char)(bits >> (8 * i));
  for (i = 0; i < room; i += 64) ShaBlock(h, tail + i);
  for (i = 0; i < 32; ++i) out[i] = (unsigned char)(h[i / 4] >> (24 - 8 * (i % 4)));
}

/* The first 16 bytes, in lowercase hexadecimal, of SHA-256 over what "\n" key "\n" value. */
static inline void Digest(const char* what, const char* key, const char* value, char hex[33]) {
  char input[1024];
  unsigned char digest[32];
  int i, n = wsprintfA(input, "%s\n%s\n%s", what, key, value);
  Sha256((const unsigned char*)input, (size_t)n, digest);
  for (i = 0; i < 16; ++i) {
    hex[2 * i] = "0123456789abcdef"[digest[i] >> 4];
    hex[2 * i + 1] = "0123456789abcdef"[digest[i] & 0xF];
  }
  hex[32] = 0;
}

static inline void Decimal(ULONGLONG value, char* out) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
  } while ((value /= 10) != 0);
  while (n > 0) *out++ = digits[--n];
  *out = 0;
}

/* UTF-16 text as the companion keeps it: UTF-8, each control character as "?", at most 256
 * bytes, cut between characters. */
static inline void FactText(const WCHAR* text, int n, char out[260]) {
  char all[3 * MAX_PATH + 8];
  int bytes = n > 0 && n <= MAX_PATH
                  ? WideCharToMultiByte(CP_UTF8, 0, text, n, all, sizeof all, NULL, NULL)
                  : 0;
  int i;
  if (bytes < 0) bytes = 0;
  if (bytes > 256) {
    bytes = 256; /* cut between characters, never inside one */
    while (bytes > 0 && ((unsigned char)all[bytes] & 0xC0) == 0x80) --bytes;
  }
  memcpy(out, all, (size_t)bytes);
  for (i = 0; i < bytes; ++i)
    if ((unsigned char)out[i] < 0x20 || out[i] == 0x7F) out[i] = '?';
  out[bytes] = 0;
}

/* Where this run runs, as the companion names it. */
typedef struct {
  char key[300]; /* what the digests are keyed by */
  char machine[33], boot[33], session[33];
  DWORD session_id;
  ULONGLONG logon_time; /* 0: unknown */
  char computer[260], user_name[260];
} PlaceFacts;

static PlaceFacts place;

/* Asks where the run runs, as the tool does: MachineGuid from the registry's 64-bit view (else
 * the serial number of the Windows folder's volume) keys the digests of the machine (with its
 * name), the boot count of the shared user data page, and the Terminal Services session with
 * its logon time. advapi32 and wtsapi32 are loaded by full path. */
static inline void AskPlace(void) {
  typedef LONG(WINAPI * OpenKey)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
  typedef LONG(WINAPI * QueryValue)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  typedef LONG(WINAPI * CloseKey)(HKEY);
  typedef BOOL(WINAPI * UserName)(LPWSTR, LPDWORD);
  typedef BOOL(WINAPI * QuerySession)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
  typedef void(WINAPI * FreeMemory)(PVOID);
  HMODULE advapi = SystemLibrary(L"advapi32.dll"), wts = SystemLibrary(L"wtsapi32.dll");
  OpenKey open_key = (OpenKey)(void*)GetProcAddress(advapi, "RegOpenKeyExW");
  QueryValue query_value = (QueryValue)(void*)GetProcAddress(advapi, "RegQueryValueExW");
  CloseKey close_key = (CloseKey)(void*)GetProcAddress(advapi, "RegCloseKey");
  UserName user_name = (UserName)(void*)GetProcAddress(advapi, "GetUserNameW");
  QuerySession query =
      wts ? (QuerySession)(void*)GetProcAddress(wts, "WTSQuerySessionInformationW") : NULL;
  FreeMemory free_memory = wts ? (FreeMemory)(void*)GetProcAddress(wts, "WTSFreeMemory") : NULL;
  const volatile unsigned char* shared = (const volatile unsigned char*)0x7FFE0000;
  WCHAR text[260];
  char guid[260], upper[260], value[80], number[24];
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1, type, size, i, boot = 0, serial = 0;
  int known = 0;
  HKEY key;
  LPWSTR info = NULL;

  guid[0] = 0;
  if (open_key && query_value && close_key &&
      open_key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", 0,
               KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
    size = sizeof text - sizeof(WCHAR);
    if (query_value(key, L"MachineGuid", NULL, &type, (BYTE*)text, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      size /= sizeof(WCHAR);
      while (size > 0 && text[size - 1] == 0) --size;
      n = (DWORD)WideCharToMultiByte(CP_UTF8, 0, text, (int)size, guid, 259, NULL, NULL);
      guid[n] = 0;
      for (i = 0; i < n; ++i)
        if (guid[i] >= 'A' && guid[i] <= 'Z') guid[i] = (char)(guid[i] - 'A' + 'a');
    }
    close_key(key);
  }
  n = MAX_COMPUTERNAME_LENGTH + 1;
  FactText(text, GetComputerNameW(text, &n) ? (int)n : 0, place.computer);
  if (guid[0]) {
    wsprintfA(place.key, "guid %s", guid);
  } else {
    UINT length = GetWindowsDirectoryW(text, MAX_PATH + 1);
    if (length >= 3 && length <= MAX_PATH && text[1] == L':') {
      text[3] = 0;
      if (!GetVolumeInformationW(text, NULL, 0, &serial, NULL, NULL, NULL, 0)) serial = 0;
    }
    Decimal(serial, number);
    wsprintfA(place.key, "volume %s", number);
  }
  for (i = 0; place.computer[i]; ++i)
    upper[i] = place.computer[i] >= 'a' && place.computer[i] <= 'z'
                   ? (char)(place.computer[i] - 'a' + 'A')
                   : place.computer[i];
  upper[i] = 0;
  Digest("machine", place.key, upper, place.machine);
  if (*(const volatile DWORD*)(shared + 0x26C) >= 10) boot = *(const volatile DWORD*)(shared + 0x2C4);
  Decimal(boot, number);
  Digest("boot", place.key, number, place.boot);
  ProcessIdToSessionId(GetCurrentProcessId(), &place.session_id);
  if (query && free_memory &&
      query(WTS_CURRENT_SERVER_HANDLE, place.session_id, WTSSessionInfo, &info, &size) && info) {
    if (size >= sizeof(WTSINFOW)) {
      place.logon_time = (ULONGLONG)((WTSINFOW*)info)->LogonTime.QuadPart;
      known = 1;
    }
    free_memory(info);
  }
  Decimal(boot, value);
  strcat(value, " ");
  Decimal(place.session_id, value + strlen(value));
  strcat(value, " ");
  if (known)
    Decimal(place.logon_time, value + strlen(value));
  else
    strcat(value, "?");
  Digest("session", place.key, value, place.session);
  n = 257;
  FactText(text, user_name && user_name(text, &n) && n > 0 ? (int)n - 1 : 0, place.user_name);
}

static inline ULONGLONG SystemStart(void) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Value(now) - GetTickCount64() * 10000;
}

/* A file written before this session: before the system's start, or before the logon. */
static inline int Stale(HANDLE h) {
  FILETIME written;
  if (!GetFileTime(h, NULL, NULL, &written)) return 0;
  if (Value(written) < SystemStart()) return 1;
  return place.logon_time != 0 && Value(written) < place.logon_time;
}

/* The whole file at `path` with a terminating zero, or NULL; its size in `size`. `opened`, when
 * given, gets the handle, left open for the caller. */
static inline char* ReadWhole(const wchar_t* path, DWORD* size, HANDLE* opened) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  DWORD got = 0;
  char* text;
  *size = 0;
  if (h == INVALID_HANDLE_VALUE) return NULL;
  *size = GetFileSize(h, NULL);
  text = (char*)malloc(*size + 1);
  ReadFile(h, text, *size, &got, NULL);
  text[got] = 0;
  *size = got;
  if (opened)
    *opened = h;
  else
    CloseHandle(h);
  return text;
}

#define MADE_HEADER "Tolvane record facts 2"

/* A line of the list, with the facts that the companion gives it: the rest of its companion
 * line from the TAB on (NULL: none). */
typedef struct {
  char* text;
  size_t n;
  const char* facts;
  size_t facts_n;
  int kept;
} Line;

/* Splits `text` (zero-terminated, `size` bytes) into lines at CR LF, CR or LF; the lines are
 * ended with a zero in place. */
static inline Line* SplitLines(char* text, DWORD size, int* count) {
  Line* lines = NULL;
  int n = 0, room = 0;
  char *p = text, *end = text + size;
  while (p < end) {
    char* e = p;
    while (e < end && *e != '\r' && *e != '\n') ++e;
    if (n == room) {
      room = room ? room * 2 : 64;
      lines = (Line*)realloc(lines, room * sizeof(Line));
    }
    lines[n].text = p;
    lines[n].n = (size_t)(e - p);
    lines[n].facts = NULL;
    lines[n].facts_n = 0;
    lines[n].kept = 1;
    ++n;
    if (e < end && *e == '\r') *e++ = 0;
    if (e < end && *e == '\n') *e++ = 0;
    p = e;
  }
  *count = n;
  return lines;
}

/* A record as the tool writes it: Hide= or Top= and the handle in plain decimal. */
static inline int WrittenRecord(const Line* line) {
  char again[32];
  const char* digits;
  if (strncmp(line->text, "Hide=", 5) == 0)
    digits = line->text + 5;
  else if (strncmp(line->text, "Top=", 4) == 0)
    digits = line->text + 4;
  else
    return 0;
  if (line->n > 20) return 0;
  wsprintfA(again, "%ld", strtol(digits, NULL, 10));
  return strlen(again) == line->n - (size_t)(digits - line->text) &&
         memcmp(again, digits, strlen(again)) == 0;
}

/* The first 16 bytes of SHA-256 over `lines`, each followed by CR LF, in hexadecimal: how the
 * companion names the list it describes. */
static inline void ListDigest(const Line* lines, int count, char hex[33]) {
  size_t room = 1, used = 0;
  char* joined;
  unsigned char digest[32];
  int i;
  for (i = 0; i < count; ++i) room += lines[i].n + 2;
  joined = (char*)malloc(room);
  for (i = 0; i < count; ++i) {
    memcpy(joined + used, lines[i].text, lines[i].n);
    used += lines[i].n;
    joined[used++] = '\r';
    joined[used++] = '\n';
  }
  Sha256((const unsigned char*)joined, used, digest);
  free(joined);
  for (i = 0; i < 16; ++i) {
    hex[2 * i] = "0123456789abcdef"[digest[i] >> 4];
    hex[2 * i + 1] = "0123456789abcdef"[digest[i] & 0xF];
  }
  hex[32] = 0;
}

/* Gives the records of `lines` the facts of the companion's text: the companion describes the
 * list it was written for and the one before it, each as "list"/"before", its digest and count,
 * and an entry line per list line; a list that is one of them is paired line by line (the
 * tool also aligns a list edited by hand, which these runs never meet). */
static inline void PairFacts(Line* lines, int count, char* made, DWORD made_size) {
  int made_count, i, at = 1, section;
  char digest[33], lead[48];
  Line* facts;
  if (!made) return;
  facts = SplitLines(made, made_size, &made_count);
  if (made_count == 0 || strcmp(facts[0].text, MADE_HEADER) != 0) return;
  ListDigest(lines, count, digest);
  for (section = 0; section < 2 && at < made_count; ++section) {
    const char* name = section == 0 ? "list " : "before ";
    int n = 0;
    size_t k = strlen(name);
    if (strncmp(facts[at].text, name, k) != 0) return;
    n = (int)strtol(facts[at].text + k + 33, NULL, 10);
    wsprintfA(lead, "%s%s %d", name, digest, count);
    if (strcmp(facts[at].text, lead) == 0 && at + 1 + count <= made_count) {
      for (i = 0; i < count; ++i) {
        const Line* f = &facts[at + 1 + i];
        if (!WrittenRecord(&lines[i]) || f->n <= lines[i].n || f->text[lines[i].n] != '\t') continue;
        lines[i].facts = f->text + lines[i].n;
        lines[i].facts_n = f->n - lines[i].n;
      }
      return;
    }
    at += 1 + n;
  }
}

/* Field `k` (0: the machine) of a record's facts, its length in `n`. */
static inline const char* FactField(const Line* line, int k, size_t* n) {
  const char *p = line->facts + 1, *end = line->facts + line->facts_n, *e;
  for (; k > 0 && p < end; --k) {
    while (p < end && *p != '\t') ++p;
    if (p < end) ++p;
  }
  for (e = p; e < end && *e != '\t';) ++e;
  *n = (size_t)(e - p);
  return p;
}

/* A record made elsewhere: its facts name another machine. */
static inline int MadeElsewhere(const Line* line) {
  size_t n;
  const char* machine;
  if (!line->facts) return 0;
  machine = FactField(line, 0, &n);
  return n != 32 || memcmp(machine, place.machine, 32) != 0;
}

/* The window's class as the companion keeps it. */
static inline void ClassFact(HWND window, char out[260]) {
  WCHAR name[257];
  FactText(name, GetClassNameW(window, name, 257), out);
}

/* Whether the window that `line`'s record names is still there: its process and class are the
 * recorded ones (without facts, any window is). */
static inline int StillNamed(HWND window, const Line* line) {
  DWORD pid = 0;
  size_t n;
  const char* field;
  char class_name[260];
  if (!line->facts) return 1;
  if (!GetWindowThreadProcessId(window, &pid)) return 0;
  field = FactField(line, 4, &n);
  if (strtoul(field, NULL, 10) != pid) return 0;
  ClassFact(window, class_name);
  field = FactField(line, 8, &n);
  return strlen(class_name) == n && memcmp(class_name, field, n) == 0;
}

/* The top-level windows, as EnumWindows hands them over to AddWindow. */
typedef struct {
  HWND* handles;
  int count, room;
} WindowList;

static inline BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
  WindowList* w = (WindowList*)list;
  if (w->count == w->room) {
    w->room = w->room ? w->room * 2 : 256;
    w->handles = (HWND*)realloc(w->handles, w->room * sizeof(HWND));
  }
  w->handles[w->count++] = window;
  return TRUE;
}

#endif /* TOLVANE_BENCH_LEAST_COMMON_H_ */
