#include "handlelist/place_win32.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <wtsapi32.h>

#include "runtime/system_library_win32.h"
#include "runtime/system_text_win32.h"

namespace tolvane {
namespace {

std::uint64_t FileTimeValue(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The page of data that the kernel shares, read-only, with every process, at the address that
// ntddk.h gives it in user mode (MM_SHARED_USER_DATA_VA), and the offsets in it of
// KUSER_SHARED_DATA's NtMajorVersion and BootId. BootId is there from Windows 10 on; before, the
// four bytes at its place are padding.
const volatile unsigned char* const kSharedUserData =
    reinterpret_cast<const volatile unsigned char*>(0x7FFE0000);
constexpr std::size_t kNtMajorVersionAt = 0x26C;
constexpr std::size_t kBootIdAt = 0x2C4;

std::uint32_t SharedValue(std::size_t at) {
  return *reinterpret_cast<const volatile std::uint32_t*>(kSharedUserData + at);
}

}  // namespace

std::string Win32Place::MachineText(const std::string& key, const std::string& value,
                                    std::uint32_t access) {
  auto open_key = SystemFunctionOf<decltype(::RegOpenKeyExW)>("advapi32.dll", "RegOpenKeyExW");
  auto query_value =
      SystemFunctionOf<decltype(::RegQueryValueExW)>("advapi32.dll", "RegQueryValueExW");
  auto close_key = SystemFunctionOf<decltype(::RegCloseKey)>("advapi32.dll", "RegCloseKey");
  if (open_key == nullptr || query_value == nullptr || close_key == nullptr) return std::string();
  WideString wide_key = WideText(key);
  WideString wide_value = WideText(value);
  HKEY opened = nullptr;
  if (open_key(HKEY_LOCAL_MACHINE, Units(wide_key), 0, access, &opened) != ERROR_SUCCESS)
    return std::string();
  wchar_t text[128];
  DWORD type = 0;
  DWORD size = sizeof text - sizeof(wchar_t);
  LONG result =
      query_value(opened, Units(wide_value), nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  close_key(opened);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::string();
  std::size_t length = size / sizeof(wchar_t);
  while (length > 0 && text[length - 1] == L'\0') --length;
  return Utf8Text(text, length);
}

std::uint32_t Win32Place::SystemVolumeSerial() {
  wchar_t folder[MAX_PATH + 1];
  const UINT length = ::GetWindowsDirectoryW(folder, MAX_PATH + 1);
  if (length < 3 || length > MAX_PATH || folder[1] != L':') return 0;
  folder[3] = L'\0';  // the drive's root: "C:\"
  DWORD serial = 0;
  if (!::GetVolumeInformationW(folder, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return 0;
  return serial;
}

std::string Win32Place::ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  return ::GetComputerNameW(name, &length) ? Utf8Text(name, length) : std::string();
}

std::string Win32Place::UserName() {
  auto user_name = SystemFunctionOf<decltype(::GetUserNameW)>("advapi32.dll", "GetUserNameW");
  wchar_t name[257];
  DWORD length = 257;
  if (user_name == nullptr || !user_name(name, &length) || length == 0) return std::string();
  return Utf8Text(name, length - 1);  // the count holds the terminating zero
}

std::uint32_t Win32Place::BootId() {
  return SharedValue(kNtMajorVersionAt) >= 10 ? SharedValue(kBootIdAt) : 0;
}

bool Win32Place::ThisSession(std::uint32_t* id) {
  DWORD session = 0;
  if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return false;
  *id = session;
  return true;
}

bool Win32Place::SessionLogonTime(std::uint32_t id, std::uint64_t* time) {
  auto query = SystemFunctionOf<decltype(::WTSQuerySessionInformationW)>(
      "wtsapi32.dll", "WTSQuerySessionInformationW");
  auto free_memory = SystemFunctionOf<decltype(::WTSFreeMemory)>("wtsapi32.dll", "WTSFreeMemory");
  if (query == nullptr || free_memory == nullptr) return false;
  LPWSTR buffer = nullptr;
  DWORD size = 0;
  if (!query(WTS_CURRENT_SERVER_HANDLE, id, WTSSessionInfo, &buffer, &size) || buffer == nullptr)
    return false;
  const bool whole = size >= sizeof(WTSINFOW);
  if (whole) {
    const WTSINFOW* info = reinterpret_cast<const WTSINFOW*>(buffer);
    *time = static_cast<std::uint64_t>(info->LogonTime.QuadPart);
  }
  free_memory(buffer);
  return whole;
}

bool Win32Place::LiveSessions(std::vector<std::uint32_t>* ids) {
  auto enumerate =
      SystemFunctionOf<decltype(::WTSEnumerateSessionsW)>("wtsapi32.dll", "WTSEnumerateSessionsW");
  auto free_memory = SystemFunctionOf<decltype(::WTSFreeMemory)>("wtsapi32.dll", "WTSFreeMemory");
  if (enumerate == nullptr || free_memory == nullptr) return false;
  WTS_SESSION_INFOW* sessions = nullptr;
  DWORD count = 0;
  if (!enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) return false;
  for (DWORD i = 0; i < count; ++i) ids->push_back(sessions[i].SessionId);
  if (sessions != nullptr) free_memory(sessions);
  return true;
}

std::uint64_t Win32Place::SystemStartTime() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  std::uint64_t since_start = ::GetTickCount64() * 10000;  // milliseconds to 100 ns
  std::uint64_t time = FileTimeValue(now);
  return since_start < time ? time - since_start : 0;
}

}  // namespace tolvane
