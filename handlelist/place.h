// Where a run runs, as far as a window handle is concerned. A handle names a window of one
// window station and desktop, and those belong to one Terminal Services session of one boot of
// one machine: every process on that desktop shares the handles, whatever its token (an
// elevated prompt, a normal one and a program started with runas on one desktop hold tokens of
// different logon sessions, and still see one set of windows). So the place of a record is the
// machine, its boot and the session; the user's name is kept for people to read and decides
// nothing.
//
// - The machine: MachineGuid (HKLM\SOFTWARE\Microsoft\Cryptography, from the 64-bit view,
//   KEY_WOW64_64KEY) together with the computer's name, so that clones of one image made without
//   sysprep, which share the GUID, stay apart.
// - The boot: the boot count that the kernel keeps in the page of data it shares with every
//   process (BootId, Windows 10 and later), which no change of the clock moves.
// - The session: its id (ProcessIdToSessionId) and its logon time (WTSSessionInfo), which tells
//   it from an earlier session that had the same id. Times are compared for equality only.
//
// The place and its facts are asked through Place, behind which the system stands
// (place_win32.cpp) or a fake (tests/fakes/fake_place.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handlelist/handle_list.h"

namespace tolvane {

// Registry access rights: reading a value, and the 64-bit view of the registry. A 32-bit
// program on 64-bit Windows that asks without kKeyWow64_64Key reads the redirected keys under
// WOW6432Node instead, which lack some values of the system's own (MachineGuid among them).
constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeyWow64_64Key = 0x0100;

// The system's answers about where this process runs. Calls that cannot answer say so; none
// raises.
class Place {
 public:
  virtual ~Place() = default;

  // A text value under HKEY_LOCAL_MACHINE (RegOpenKeyExW with `access`, RegQueryValueExW of a
  // REG_SZ); empty when it cannot be read.
  virtual std::string MachineText(const std::string& key, const std::string& value,
                                  std::uint32_t access) = 0;

  // The serial number of the volume that holds the Windows folder (GetWindowsDirectoryW,
  // GetVolumeInformationW); 0 when it cannot be had.
  virtual std::uint32_t SystemVolumeSerial() = 0;

  // The computer's name (GetComputerNameW); empty when it cannot be had.
  virtual std::string ComputerName() = 0;

  // The user's name (GetUserNameW); empty when it cannot be had.
  virtual std::string UserName() = 0;

  // This boot's count (BootId of the shared user data page); 0 where the system keeps none.
  virtual std::uint32_t BootId() = 0;

  // The Terminal Services session of this process (ProcessIdToSessionId); false when it cannot
  // be had.
  virtual bool ThisSession(std::uint32_t* id) = 0;

  // When the user logged on to session `id` (WTSQuerySessionInformationW, WTSSessionInfo,
  // LogonTime, a FILETIME); false when it cannot be had.
  virtual bool SessionLogonTime(std::uint32_t id, std::uint64_t* time) = 0;

  // The sessions that the machine has now (WTSEnumerateSessionsW); false when it cannot tell.
  virtual bool LiveSessions(std::vector<std::uint32_t>* ids) = 0;

  // When the system last started: the current time less the time since the start; 0 when it
  // cannot be had. Only for telling a list file of an earlier start by its write time.
  virtual std::uint64_t SystemStartTime() = 0;
};

// What a run knows of where it runs, asked once (AskPlace). The digests are 32 lowercase
// hexadecimal digits, keyed by `key`, which is never written anywhere: MachineGuid, or where it
// cannot be read the serial number of the system's volume, never the computer's name that
// stands beside them in the companion.
struct PlaceFacts {
  bool asked = false;
  SessionFacts times;  // for the list file's own rule (LoadListLines)

  std::string key;
  std::string machine;           // digest of the key and the computer's name
  std::uint32_t boot_count = 0;  // 0: the system keeps none
  std::string boot;              // digest of the boot count
  // Whether the session of this process could be had; without it no record with facts is
  // taken as made here (see OriginOf).
  bool session_known = false;
  std::uint32_t session_id = 0;
  bool logon_known = false;         // the session's logon time could be had
  std::string session;              // digest of the boot, the session's id and its logon time
  std::string unknown_session;      // the session of a record made where it could not be had
  std::string computer, user_name;  // as the system gives them

  // The sessions of this machine that live, asked once where a record of another session of
  // this boot is met, and the digests of those asked about; `live_known` false: cannot tell.
  bool live_asked = false;
  bool live_known = false;
  std::vector<std::uint32_t> live;
  // Session number and digest; an empty digest: its logon time is unknown.
  std::vector<std::pair<std::uint32_t, std::string>> live_digests;
};

// 128 bits of SHA-256 over what is digested, the key and the value, in hexadecimal: a digest
// of a small value (a boot count, a logon time) cannot be undone by trying every likely value
// without the key.
std::string PlaceDigest(std::string_view what, const std::string& key, std::string_view value);

// The digest of session `id` of the boot `boot_count` that began at `logon_time` (false: not
// known).
std::string SessionDigest(const std::string& key, std::uint32_t boot_count, std::uint32_t id,
                          bool logon_known, std::uint64_t logon_time);

// Asks the system where this run runs, unless it has been asked. Asking loads DLLs (advapi32
// for the registry and the user's name, wtsapi32 for the session), which can take long, so a
// run asks before it takes the list's guard, where nobody waits for it.
void AskPlace(Place& place, PlaceFacts& here);

}  // namespace tolvane
