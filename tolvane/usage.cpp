#include "tolvane/usage.h"

#include "runtime/std_output.h"

namespace tolvane {
namespace {

// The command words appear in mixed case although they are matched lower-cased, and the
// program is always named Tolvane.exe here, whatever the executable is called.
const char* const kUsageLines[] = {
    "",
    "",
    "NAME",
    "    Tolvane - Contrl Window to Max/Min/Tile/Hide/UnHide/Top/UnTop/ShowOnly",
    "",
    "",
    "VERSION",
    "    V0.3",
    "",
    "",
    "USAGE",
    "    Max Window:",
    "        Tolvane.exe Max Handle",
    "",
    "    Min Window:",
    "        Tolvane.exe Min Handle",
    "",
    "    Min All Window:",
    "        Tolvane.exe MinAll",
    "",
    "    Undo Min All Window:",
    "        Tolvane.exe UnMinAll",
    "",
    "    Cascade Windows:",
    "        Tolvane.exe Cas",
    "",
    "    Tile Horizontally Windows:",
    "        Tolvane.exe TH",
    "",
    "    Tile Vertically Windows:",
    "        Tolvane.exe TV",
    "",
    "    Hide Window:",
    "        Tolvane.exe Hide Handle",
    "",
    "    UnHide Window (UnHide the latest hided window if Handle is empty):",
    "        Tolvane.exe UnHide [Handle]",
    "",
    "    UnHide All Hided Windows:",
    "        Tolvane.exe UnHide ALL",
    "",
    "    Top Window:",
    "        Tolvane.exe Top Handle",
    "",
    "    UnTop Window (UnTop the latest Topd window if Handle is empty):",
    "        Tolvane.exe UnTop [Handle]",
    "",
    "    UnTop All Top Windows:",
    "        Tolvane.exe UnTop ALL",
    "",
    "    Show the Only Window:",
    "       Tolvane.exe ShowOnly Handle [WindowState] [Delay]",
    "",
    "",
    "DESCRIPTION",
    "    Handle       - Handle number of window, e.g. 265182",
    "    WindowState  - Restore = 0, Maxmize = 1; Default is 0",
    "    Delay        - Delay after minimize all windows",
    "                   Unit is MicroSecond; Default is 500",
    "",
    "",
    "AUTHOR",
    "    Tolvane developers",
};

static_assert(sizeof kUsageLines / sizeof kUsageLines[0] == 63, "the usage text has 63 lines");

}  // namespace

void ShowUsage(StdOutput& out) {
  for (const char* line : kUsageLines) {
    out.Write(line);
    out.WriteLineEnd();
    if (std::uint32_t error = out.TakeError()) Raise(EInOutError(error));
  }
}

}  // namespace tolvane
