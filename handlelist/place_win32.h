// Place on kernel32, with advapi32 (the registry, the user's name) and wtsapi32 (the sessions)
// loaded from the system folder where they are asked for.
#pragma once

#include "handlelist/place.h"

namespace tolvane {

class Win32Place final : public Place {
 public:
  std::string MachineText(const std::string& key, const std::string& value,
                          std::uint32_t access) override;
  std::uint32_t SystemVolumeSerial() override;
  std::string ComputerName() override;
  std::string UserName() override;
  std::uint32_t BootId() override;
  bool ThisSession(std::uint32_t* id) override;
  bool SessionLogonTime(std::uint32_t id, std::uint64_t* time) override;
  bool LiveSessions(std::vector<std::uint32_t>* ids) override;
  std::uint64_t SystemStartTime() override;
};

}  // namespace tolvane
