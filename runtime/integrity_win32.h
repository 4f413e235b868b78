// The integrity level of a process's token. User interface privilege isolation keeps a program
// of a lower level from changing the windows of one of a higher level (a program run as
// administrator, a service), so both programs ask it of the windows they meet.
#pragma once

#include <cstdint>

namespace tolvane {

// The integrity level (the last subauthority of the token's mandatory label: 0x2000 medium,
// 0x3000 high, 0x4000 system) of process `pid`, opened with PROCESS_QUERY_LIMITED_INFORMATION;
// false where the process or its token cannot be read. advapi32 is loaded from the system
// folder on the first question, so a run that asks none never loads it for this.
bool ProcessIntegrityLevel(std::uint32_t pid, std::uint32_t* level);

// The same of this process.
bool OwnIntegrityLevel(std::uint32_t* level);

}  // namespace tolvane
