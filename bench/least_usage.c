/* The least programs for the runs that touch no window. It loads kernel32 alone (besides the
 * C runtime), as a program that only writes to its console or looks at a file should.
 *
 *   least_usage.exe          the 63 lines of the usage text in one WriteFile to standard
 *                            output; scripts/bench checks that its bytes equal Tolvane.exe's
 *   least_usage.exe unhide   looks for HandleList.txt beside the executable and, finding none,
 *                            ends, as "Tolvane.exe unhide" does without a list file */
#include <windows.h>
#include <string.h>

#include "least_common.h"

static const char kUsage[] =
    "\r\n"
    "\r\n"
    "NAME\r\n"
    "    Tolvane - Contrl Window to Max/Min/Tile/Hide/UnHide/Top/UnTop/ShowOnly\r\n"
    "\r\n"
    "\r\n"
    "VERSION\r\n"
    "    V0.3\r\n"
    "\r\n"
    "\r\n"
    "USAGE\r\n"
    "    Max Window:\r\n"
    "        Tolvane.exe Max Handle\r\n"
    "\r\n"
    "    Min Window:\r\n"
    "        Tolvane.exe Min Handle\r\n"
    "\r\n"
    "    Min All Window:\r\n"
    "        Tolvane.exe MinAll\r\n"
    "\r\n"
    "    Undo Min All Window:\r\n"
    "        Tolvane.exe UnMinAll\r\n"
    "\r\n"
    "    Cascade Windows:\r\n"
    "        Tolvane.exe Cas\r\n"
    "\r\n"
    "    Tile Horizontally Windows:\r\n"
    "        Tolvane.exe TH\r\n"
    "\r\n"
    "    Tile Vertically Windows:\r\n"
    "        Tolvane.exe TV\r\n"
    "\r\n"
    "    Hide Window:\r\n"
    "        Tolvane.exe Hide Handle\r\n"
    "\r\n"
    "    UnHide Window (UnHide the latest hided window if Handle is empty):\r\n"
    "        Tolvane.exe UnHide [Handle]\r\n"
    "\r\n"
    "    UnHide All Hided Windows:\r\n"
    "        Tolvane.exe UnHide ALL\r\n"
    "\r\n"
    "    Top Window:\r\n"
    "        Tolvane.exe Top Handle\r\n"
    "\r\n"
    "    UnTop Window (UnTop the latest Topd window if Handle is empty):\r\n"
    "        Tolvane.exe UnTop [Handle]\r\n"
    "\r\n"
    "    UnTop All Top Windows:\r\n"
    "        Tolvane.exe UnTop ALL\r\n"
    "\r\n"
    "    Show the Only Window:\r\n"
    "       Tolvane.exe ShowOnly Handle [WindowState] [Delay]\r\n"
    "\r\n"
    "\r\n"
    "DESCRIPTION\r\n"
    "    Handle       - Handle number of window, e.g. 265182\r\n"
    "    WindowState  - Restore = 0, Maxmize = 1; Default is 0\r\n"
    "    Delay        - Delay after minimize all windows\r\n"
    "                   Unit is MicroSecond; Default is 500\r\n"
    "\r\n"
    "\r\n"
    "AUTHOR\r\n"
    "    Tolvane developers\r\n";

int main(int argc, char** argv) {
  DWORD put;
  KeepDllSearchInSystemFolder();
  if (argc > 1 && strcmp(argv[1], "unhide") == 0)
    return GetFileAttributesW(ListPath()) == INVALID_FILE_ATTRIBUTES ? 0 : 1;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kUsage, sizeof kUsage - 1, &put, NULL);
  return 0;
}
