#include "handlelist/place.h"

#include "runtime/command_line.h"
#include "runtime/sha256.h"

namespace tolvane {
namespace {

constexpr std::size_t kDigestBytes = 16;
const char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string PlaceDigest(std::string_view what, const std::string& key, std::string_view value) {
  std::string input(what);
  input += '\n';
  input += key;
  input += '\n';
  input += value;
  const Sha256Digest digest = Sha256(input);
  std::string hex;
  for (std::size_t i = 0; i < kDigestBytes; ++i) {
    hex += kHexDigits[digest[i] >> 4];
    hex += kHexDigits[digest[i] & 0xF];
  }
  return hex;
}

std::string SessionDigest(const std::string& key, std::uint32_t boot_count, std::uint32_t id,
                          bool logon_known, std::uint64_t logon_time) {
  return PlaceDigest("session", key,
                     DecimalText(boot_count) + " " + DecimalText(id) + " " +
                         (logon_known ? DecimalText(logon_time) : std::string("?")));
}

void AskPlace(Place& place, PlaceFacts& here) {
  if (here.asked) return;
  here.asked = true;
  // KEY_WOW64_64KEY: the system's own key, not the 32-bit view without MachineGuid.
  const std::string guid = place.MachineText("SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                                             kKeyQueryValue | kKeyWow64_64Key);
  const std::uint32_t serial = guid.empty() ? place.SystemVolumeSerial() : 0;
  here.key = !guid.empty() ? "guid " + AsciiLower(guid) : "volume " + DecimalText(serial);
  here.computer = place.ComputerName();
  here.user_name = place.UserName();
  here.machine = PlaceDigest("machine", here.key, AsciiUpper(here.computer));
  here.boot_count = place.BootId();
  here.boot = PlaceDigest("boot", here.key, DecimalText(here.boot_count));
  here.session_known = place.ThisSession(&here.session_id);
  std::uint64_t logon_time = 0;
  here.logon_known = here.session_known && place.SessionLogonTime(here.session_id, &logon_time);
  if (here.session_known)
    here.session =
        SessionDigest(here.key, here.boot_count, here.session_id, here.logon_known, logon_time);
  here.unknown_session = PlaceDigest("session", here.key, "?");
  here.times.system_start = place.SystemStartTime();
  here.times.logon_time = here.logon_known ? logon_time : 0;
  here.times.asked = true;
}

}  // namespace tolvane
