// Where the target's runs run, without a log: machine A or B (its GUID, or without it the system
// volume's serial), boot 41, session 1 that began at logon time 5000, sessions 0, 1 and 2
// alive; each answer can be taken away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handlelist/place.h"

namespace tolvane {

class LeanPlace final : public Place {
 public:
  static constexpr std::uint64_t kSystemStart = 1000000;
  bool machine_guid_known = true;
  bool logon_known = true;
  bool live_known = true;
  bool other_machine = false;  // machine B: another GUID and name

  std::string MachineText(const std::string& key, const std::string& value,
                          std::uint32_t access) override {
    if (machine_guid_known && (access & kKeyWow64_64Key) != 0 && value == "MachineGuid" &&
        key == "SOFTWARE\\Microsoft\\Cryptography")
      return other_machine ? "99999999-0000-1111-2222-333333333333"
                           : "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    return std::string();
  }
  std::uint32_t SystemVolumeSerial() override { return other_machine ? 0x5678 : 0x1234ABCD; }
  std::string ComputerName() override { return other_machine ? "MACHINE-B" : "MACHINE-A"; }
  std::string UserName() override { return "alice"; }
  std::uint32_t BootId() override { return 41; }
  bool ThisSession(std::uint32_t* id) override {
    *id = 1;
    return true;
  }
  bool SessionLogonTime(std::uint32_t id, std::uint64_t* time) override {
    if (!logon_known || id == 0 || id > 2) return false;
    *time = id == 1 ? 5000 : 6000;
    return true;
  }
  bool LiveSessions(std::vector<std::uint32_t>* ids) override {
    *ids = {0, 1, 2};
    return live_known;
  }
  std::uint64_t SystemStartTime() override { return kSystemStart; }
};

}  // namespace tolvane
