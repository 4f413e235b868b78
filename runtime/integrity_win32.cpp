#include "runtime/integrity_win32.h"

#include <windows.h>

#include "runtime/system_library_win32.h"

namespace tolvane {
namespace {

// advapi32's token calls, looked up once.
struct TokenCalls {
  decltype(::OpenProcessToken)* open_process_token = nullptr;
  decltype(::GetTokenInformation)* get_token_information = nullptr;
  decltype(::GetSidSubAuthorityCount)* get_sid_sub_authority_count = nullptr;
  decltype(::GetSidSubAuthority)* get_sid_sub_authority = nullptr;
};

const TokenCalls* Tokens() {
  static bool looked_up = false;
  static TokenCalls calls;
  if (!looked_up) {
    looked_up = true;
    calls.open_process_token =
        SystemFunctionOf<decltype(::OpenProcessToken)>("advapi32.dll", "OpenProcessToken");
    calls.get_token_information =
        SystemFunctionOf<decltype(::GetTokenInformation)>("advapi32.dll", "GetTokenInformation");
    calls.get_sid_sub_authority_count = SystemFunctionOf<decltype(::GetSidSubAuthorityCount)>(
        "advapi32.dll", "GetSidSubAuthorityCount");
    calls.get_sid_sub_authority =
        SystemFunctionOf<decltype(::GetSidSubAuthority)>("advapi32.dll", "GetSidSubAuthority");
  }
  const bool whole =
      calls.open_process_token != nullptr && calls.get_token_information != nullptr &&
      calls.get_sid_sub_authority_count != nullptr && calls.get_sid_sub_authority != nullptr;
  return whole ? &calls : nullptr;
}

// The level of the token of `process`: the last subauthority of the SID of its mandatory label
// (TOKEN_MANDATORY_LABEL), read into room for the largest SID there is.
bool IntegrityOfProcess(HANDLE process, std::uint32_t* level) {
  const TokenCalls* calls = Tokens();
  if (calls == nullptr) return false;
  HANDLE token = nullptr;
  if (!calls->open_process_token(process, TOKEN_QUERY, &token)) return false;
  union {
    TOKEN_MANDATORY_LABEL label;
    unsigned char room[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  } label;
  DWORD used = 0;
  const BOOL read =
      calls->get_token_information(token, TokenIntegrityLevel, &label, sizeof label, &used);
  ::CloseHandle(token);
  if (!read || label.label.Label.Sid == nullptr) return false;
  const UCHAR count = *calls->get_sid_sub_authority_count(label.label.Label.Sid);
  if (count == 0) return false;
  *level = *calls->get_sid_sub_authority(label.label.Label.Sid, count - 1u);
  return true;
}

}  // namespace

bool ProcessIntegrityLevel(std::uint32_t pid, std::uint32_t* level) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  const bool read = IntegrityOfProcess(process, level);
  ::CloseHandle(process);
  return read;
}

bool OwnIntegrityLevel(std::uint32_t* level) {
  return IntegrityOfProcess(::GetCurrentProcess(), level);
}

}  // namespace tolvane
