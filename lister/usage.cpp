#include "lister/usage.h"

namespace tolvane {
namespace {

const char* const kUsageLines[] = {
    "TolvaneList - list the desktop's windows and the ones HandleList.txt remembers",
    "",
    "USAGE",
    "    TolvaneList.exe [/hidden] [/visible] [/recorded] [/apps] [/foreground]",
    "                    [/title TEXT] [/class NAME] [/process NAME] [/pid N]",
    "                    [/state WORD]... [/file PATH] [/csv | /handles] [/nh]",
    "                    [/pos] [/utf8]",
    "",
    "    Lists every top-level window in Z-order, topmost first, hidden ones",
    "    included, then the records of HandleList.txt that name none of them:",
    "    closed windows, and records made on another computer or in another",
    "    session (HandleList.txt.made beside it tells). It changes no window and",
    "    no file.",
    "",
    "FILTERS (all that are given must match)",
    "    /hidden          hidden windows only",
    "    /visible         visible windows only",
    "    /recorded        windows with a record in the list file only",
    "    /apps            programs' own windows only, as the taskbar counts them:",
    "                     unowned (or app windows), no tool windows, with a title",
    "    /foreground      the window you are working in (the foreground window) only",
    "    /title TEXT      the title contains TEXT, letter case ignored; a letter and",
    "                     a combining accent match the accented letter",
    "    /class NAME      the class name is NAME, letter case ignored",
    "    /process NAME    the process's image file name is NAME, e.g. notepad.exe;",
    "                     a NAME without extension also matches NAME.exe",
    "    /pid N           the process id is N",
    "    /state WORD      the State holds WORD, one of its words (see COLUMNS),",
    "                     e.g. /state offscreen; once per word, all must be there",
    "",
    "OUTPUT",
    "    (default)        a table with a header line",
    "    /csv             comma-separated values with a header line",
    "    /handles         the handles alone, one per line, for Tolvane.exe",
    "    /nh              no header line",
    "    /pos             Left Top Width Height Monitor after Title: the",
    "                     window's place in the desktop's pixels and the number of",
    "                     the monitor that shows most of it (empty: none); for a",
    "                     minimised window the place it comes back to",
    "    /utf8            to a file or a pipe in UTF-8 (no byte-order mark) instead",
    "                     of the console's code page; a console shows every",
    "                     character either way",
    "    /file PATH       the records from PATH instead of the HandleList.txt beside",
    "                     TolvaneList.exe; PATH must exist",
    "    /?               this text",
    "",
    "COLUMNS",
    "    Handle Hex State Record Pid Process Class Title Made",
    "    State is visible or hidden, then topmost, minimised, maximised, cloaked",
    "    (kept out of sight by the shell), offscreen (on no monitor), hung (its",
    "    program does not answer), elevated (its program runs with more rights",
    "    than this run: a run of Tolvane.exe as administrator can change the",
    "    window, no other) and foreground where they apply. For records",
    "    alone: gone (the window was closed; its handle names no window, or",
    "    another program's), elsewhere (made on another computer, or in another",
    "    session that goes on: Tolvane.exe leaves it alone here, and Made tells",
    "    COMPUTER\\user, and (session N) for this computer's), stale (an earlier",
    "    start or an ended session: Tolvane.exe's next run drops it). Pid, Process",
    "    and Class of",
    "    these rows are the recorded ones. Record is Hide, Top or Hide Top, from",
    "    the list file. /handles leaves out gone, elsewhere and stale rows: their",
    "    handles name no window of this desktop, or another program's.",
    "    Control characters in Process, Class, Title and Made show as stand-ins,",
    "    but CSV to a file or a pipe keeps them.",
    "",
    "EXIT CODE",
    "    0 listed (also when nothing matched: then a console is told so on",
    "    standard error), 1 failure, 2 wrong switches",
};

}  // namespace

std::string ListUsageText() {
  std::string text;
  for (const char* line : kUsageLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace tolvane
