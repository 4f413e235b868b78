// Where a run runs, for unit tests: machine A (its GUID and name), boot 41, session 1 that began
// at logon time 5000, with sessions 0, 1 and 2 alive; every answer can be changed or taken away.
// Calls are logged, in the order made, to `calls` and `also_log` where set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "handlelist/place.h"

namespace tolvane {

class FakePlace : public Place {
 public:
  std::string machine_guid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  std::uint32_t volume_serial = 0x1234ABCD;
  std::string computer_name = "MACHINE-A";
  std::string user_name = "alice";
  std::uint32_t boot_id = 41;
  bool session_known = true;
  std::uint32_t session_id = 1;
  // The logon time of each session that has one to give.
  std::map<std::uint32_t, std::uint64_t> logon_times = {{1, 5000}, {2, 6000}};
  std::vector<std::uint32_t> live_sessions = {0, 1, 2};
  bool live_known = true;
  std::uint64_t system_start = 1000000;

  std::vector<std::string> calls;
  std::vector<std::string>* also_log = nullptr;

  std::string MachineText(const std::string& key, const std::string& value,
                          std::uint32_t access) override {
    Log("MachineText " + key + " " + value);
    // As a 32-bit program on 64-bit Windows sees it: the 32-bit view lacks MachineGuid.
    if (key == "SOFTWARE\\Microsoft\\Cryptography" && value == "MachineGuid" &&
        (access & kKeyWow64_64Key) != 0)
      return machine_guid;
    return std::string();
  }
  std::uint32_t SystemVolumeSerial() override {
    Log("SystemVolumeSerial");
    return volume_serial;
  }
  std::string ComputerName() override { return computer_name; }
  std::string UserName() override { return user_name; }
  std::uint32_t BootId() override { return boot_id; }
  bool ThisSession(std::uint32_t* id) override {
    Log("ThisSession");
    *id = session_id;
    return session_known;
  }
  bool SessionLogonTime(std::uint32_t id, std::uint64_t* time) override {
    Log("SessionLogonTime(" + std::to_string(id) + ")");
    auto found = logon_times.find(id);
    if (found == logon_times.end()) return false;
    *time = found->second;
    return true;
  }
  bool LiveSessions(std::vector<std::uint32_t>* ids) override {
    Log("LiveSessions");
    *ids = live_sessions;
    return live_known;
  }
  std::uint64_t SystemStartTime() override { return system_start; }

 private:
  void Log(std::string call) {
    if (also_log) also_log->push_back(call);
    calls.push_back(std::move(call));
  }
};

}  // namespace tolvane
