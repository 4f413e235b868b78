// The Wine test bench: runs the real Tolvane.exe and the Windows fixtures of tests/wine under
// 32-bit Wine on an Xvfb display that the test binary starts itself.
//
// One bench per test binary (a gtest Environment, installed by bench_main.cpp): it starts Xvfb
// on a free display, makes sure the cached prefix under build/wine/prefix is complete (it is
// rebuilt when its stamp is missing or stale), copies it to a prefix private to this run, keeps
// `wineserver -p` up on it, and at the end stops exactly what it started (the Xvfb pid and
// `wineserver -k` on its own prefixes), also when tests fail.
//
// Every Wine process start costs about a second under emulation: prefer one fixture process for
// many windows and one query for many handles.
#ifndef TOLVANE_TESTS_E2E_BENCH_H_
#define TOLVANE_TESTS_E2E_BENCH_H_

#include <sys/types.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::e2e {

// What a finished process left: the exact bytes of its standard output and standard error, and
// its exit code (as Wine relays it to the host: the low 8 bits of the Windows exit code).
struct RunResult {
  std::string out;
  std::string err;
  int exit_code = -1;
  // Runs started together: the seconds from their common start to this one's end; else -1.
  double seconds = -1;
};

// How the launcher hands a standard handle to Tolvane.exe (STARTF_USESTDHANDLES).
struct StdHandle {
  enum Kind {
    kPipe,     // a pipe that the bench reads (stdin: a pipe at its end of file)
    kNull,     // no handle at all (GetStdHandle gives 0)
    kInvalid,  // INVALID_HANDLE_VALUE
    kFile,     // a file created (replaced) at `path`, a host path; read it back yourself
    kBroken,   // a pipe whose reading end is closed: every write fails
  };
  Kind kind = kPipe;
  std::string path;

  static StdHandle Pipe() { return {kPipe, {}}; }
  static StdHandle Null() { return {kNull, {}}; }
  static StdHandle Invalid() { return {kInvalid, {}}; }
  static StdHandle File(std::string host_path) { return {kFile, std::move(host_path)}; }
  static StdHandle Broken() { return {kBroken, {}}; }
};

// Options of one Tolvane.exe run through the launcher.
struct LaunchOptions {
  // Working directory of the child, a host path; empty: the test directory.
  std::string cwd;
  StdHandle out = StdHandle::Pipe();
  StdHandle err = StdHandle::Pipe();
  StdHandle in = StdHandle::Pipe();
  // The command line is UTF-8 and is started as UTF-16 (CreateProcessW), so that characters
  // beyond the ANSI code page reach the program whole. Always so in a TestDir with a folder.
  bool utf8 = false;
  // More environment, NAME=value, each in place of the bench's own of that name (such as
  // WINEDLLOVERRIDES or WINEDEBUG); the launcher hands it on to the program.
  std::vector<std::string> env;
};

// Options of a direct Wine process start (fixtures and other helper programs).
struct ProcessOptions {
  std::string cwd;               // host path; empty: the bench's run directory
  std::string stdin_bytes;       // written to the process's standard input, which is then closed
  double timeout_seconds = 120;  // the process is killed and the test fails after this
  std::vector<std::string> env;  // as LaunchOptions::env
};

// Host path <-> path as Wine programs see it (drive Z: is the host's root).
std::string WinPath(const std::string& host_path);

// A running Wine process with pipes to its standard streams. The destructor closes standard
// input and waits for the process (killing it after a grace period).
class WineProcess {
 public:
  WineProcess(const WineProcess&) = delete;
  WineProcess& operator=(const WineProcess&) = delete;
  ~WineProcess();

  // Next line of standard output without its line end (LF or CR LF); nullopt at the end of
  // file or after `timeout_seconds` (with 0, the line that has come already, if any).
  std::optional<std::string> ReadLine(double timeout_seconds = 120);
  void Write(const std::string& bytes);
  void CloseStdin();
  // Waits for the end of the process: what it still wrote, and its exit code.
  RunResult Wait(double timeout_seconds = 120);
  // Reads what is there without waiting; true once the process has ended (Wait then returns at
  // once).
  bool Ended();
  pid_t pid() const { return pid_; }

 private:
  friend class WinePrefix;
  WineProcess() = default;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string out_buf_, err_buf_;
  bool done_ = false;
  int status_ = 0;
  bool Pump(double timeout_seconds);
};

// A Wine prefix with its own persistent wineserver, on the bench's display.
class WinePrefix {
 public:
  // The bench's prefix, up for the whole test binary.
  static WinePrefix& Main();

  // A new prefix copied from the cached one, with the given .reg files imported (`wine reg
  // import`, host paths), its own wineserver, and its own copy torn down by the destructor. For
  // tests that register test doubles (register COM classes under HKLM\Software\Classes).
  static std::unique_ptr<WinePrefix> Derive(const std::vector<std::string>& reg_files);

  // Another computer on the same host and display: a new prefix copied from the cached one,
  // with its own wineserver, its own MachineGuid (HKLM\Software\Microsoft\Cryptography) and
  // its own computer name. Every process of it, its wineserver included, runs in a UTS
  // namespace of its own whose host name is `host_name` (`unshare --uts`, as root); Wine takes
  // the computer name from the host name of the prefix's first process (see tests/wine/README.md),
  // so GetComputerNameW gives `host_name` upper-cased. Keep it to 15 characters or fewer.
  // Torn down by the destructor.
  static std::unique_ptr<WinePrefix> Machine(const std::string& host_name);

  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;
  ~WinePrefix();

  const std::string& path() const { return path_; }

  // Runs `wine argv...` to its end; argv[0] is an executable's host path or Windows path, the
  // other arguments reach it as Wine quotes them (use the launcher for exact command lines).
  RunResult Run(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  // Starts `wine argv...` and returns at once; `env` as ProcessOptions::env.
  std::unique_ptr<WineProcess> Start(const std::vector<std::string>& argv,
                                     const std::string& cwd = {},
                                     const std::vector<std::string>& env = {});

 private:
  friend struct BenchAccess;
  explicit WinePrefix(std::string path, std::string host_name = {});
  // A copy of the cached prefix in a new folder of the run, named `kind`-N.
  static std::string CopyCached(const std::string& kind);
  void StartServer();
  void StopServer();
  std::vector<std::string> Environment() const;
  // argv as it is started for this prefix: in a UTS namespace of its own for a machine.
  std::vector<std::string> Command(const std::vector<std::string>& argv) const;
  std::string path_;
  std::string host_name_;  // empty: the host's own
  bool server_up_ = false;
};

// Who and where a prefix's programs run, as they ask the system: GetComputerNameW,
// GetUserNameW and the MachineGuid, in UTF-8.
struct MachineFacts {
  std::string computer;
  std::string user;
  std::string guid;
};
MachineFacts AskMachine(WinePrefix& prefix = WinePrefix::Main());

// Host paths of the built programs (build/win32 unless TOLVANE_WIN32_DIR says otherwise).
std::string TolvaneExe();
std::string TolvaneListExe();
// A fixture of tests/wine by file name, e.g. FixtureExe("launcher.exe").
std::string FixtureExe(const std::string& name);

// One window's state as the query fixture reads it.
struct WindowState {
  bool exists = false;
  bool visible = false;
  bool topmost = false;     // WS_EX_TOPMOST
  bool maximised = false;   // IsZoomed
  bool minimised = false;   // IsIconic
  bool foreground = false;  // GetForegroundWindow
  bool operator==(const WindowState& o) const;
};
std::string ToString(const WindowState& state);
void PrintTo(const WindowState& state, std::ostream* os);
// A window that exists, in the states that `flags` names: v visible, t topmost, x maximised,
// n minimised.
WindowState Is(const std::string& flags);

// Checks each window's state against the one wanted at the same place, everything but the
// foreground, which the window manager hands around as windows change state.
void ExpectStates(const std::vector<WindowState>& actual, const std::vector<WindowState>& wanted,
                  const std::string& when = "");

// States of many windows with one query process.
std::vector<WindowState> QueryWindows(const std::vector<int32_t>& handles,
                                      WinePrefix& prefix = WinePrefix::Main());
WindowState QueryWindow(int32_t handle, WinePrefix& prefix = WinePrefix::Main());

// A silence of the window fixture (FallSilent) that lasts until the test ends it (Answer, or
// the end of the fixture): some 24 days. A test that waits for the silence to end by itself
// would hold only as long as a loaded machine keeps within it.
constexpr int kSilentUntilAnswered = 2147483647;

// Real top-level windows, titled "Tolvane fixture N", in one process of their own, alive until
// the object is destroyed (which ends a silence first). `visible` gives one window per entry.
class FixtureWindows {
 public:
  explicit FixtureWindows(const std::vector<bool>& visible,
                          WinePrefix& prefix = WinePrefix::Main());
  // One window per letter, as tests/wine/windows.c takes them: v visible, h hidden; r, q and R
  // windows that refuse every change, visible, hidden, and visible and topmost.
  explicit FixtureWindows(const std::string& letters, WinePrefix& prefix = WinePrefix::Main());
  // `visible_count` visible windows, then `hidden_count` hidden ones.
  FixtureWindows(int visible_count, int hidden_count, WinePrefix& prefix = WinePrefix::Main());
  ~FixtureWindows();
  const std::vector<int32_t>& handles() const { return handles_; }
  int32_t operator[](size_t i) const { return handles_.at(i); }
  // Ends the fixture process now: its windows no longer exist afterwards.
  void Close();
  // Makes the fixture's program stop reading its messages for `milliseconds`, as a frozen
  // program does; returns once the silence has begun.
  void FallSilent(int milliseconds);
  // Waits until the program reads its messages again after FallSilent; false when it did not
  // within `timeout_seconds`.
  bool AnswersAgain(double timeout_seconds = 120);
  // Ends the silence now; AnswersAgain then tells when the program reads its messages again.
  void Answer();
  // The host pid of the fixture's Wine process (for SIGSTOP and SIGCONT).
  pid_t pid() const;

 private:
  std::unique_ptr<WineProcess> process_;
  std::vector<int32_t> handles_;
};

// Starts every argv at once on `prefix`, each in its own folder, and kills each with SIGKILL
// once kill_after[i] seconds have passed since its start (a negative time: never). Gives each
// run's wall time from its start to its end, and whether the kill ended it.
struct Ended {
  double seconds = 0;
  bool killed = false;
};
std::vector<Ended> StartAndKill(const std::vector<std::vector<std::string>>& argvs,
                                const std::vector<std::string>& cwds,
                                const std::vector<double>& kill_after, WinePrefix& prefix);
std::vector<Ended> StartAndKill(const std::vector<std::vector<std::string>>& argvs,
                                const std::vector<std::string>& cwds,
                                const std::vector<double>& kill_after);

// Holds a file open without sharing (CreateFileA with share mode 0) from another process until
// the object is destroyed. The file must exist unless `create` is set.
class FileLock {
 public:
  explicit FileLock(const std::string& host_path, bool create = false,
                    WinePrefix& prefix = WinePrefix::Main());
  ~FileLock();

 private:
  std::unique_ptr<WineProcess> process_;
};

// The system's text for a message code (FormatMessageA with FORMAT_MESSAGE_FROM_SYSTEM |
// FORMAT_MESSAGE_IGNORE_INSERTS, the given language, 0 for the default), exactly as the platform
// gives it; nullopt when it has none.
std::optional<std::string> SystemMessage(uint32_t code, uint32_t language = 0,
                                         WinePrefix& prefix = WinePrefix::Main());
// Text converted from the ANSI to the OEM code page by the platform, as the programs convert
// it: through UTF-16, each character that the OEM code page lacks as "?", no best fit.
std::string ToOem(const std::string& ansi, WinePrefix& prefix = WinePrefix::Main());

// UTF-8 text converted by the platform to a code page (WideCharToMultiByte; kAnsi, kOem), as
// the programs convert it: each character that it lacks as "?", no best fit.
constexpr uint32_t kAnsi = 0, kOem = 1;
std::string ToCodePage(const std::string& utf8, uint32_t code_page,
                       WinePrefix& prefix = WinePrefix::Main());

// What a console shows after a program ran on it: `command_line` (UTF-8, started as UTF-16) on
// a new console of its own, rows of 300 cells, its screen buffer read back as characters
// (tests/wine/console.c),
// each row without its trailing blanks, rows joined by LF; nullopt when this Wine cannot give
// the program a console. `exit_code` receives the program's exit code. With `code_page`, the
// console's output code page is that (SetConsoleOutputCP) before the program starts.
std::optional<std::string> ConsoleScreen(const std::string& command_line, int* exit_code,
                                         WinePrefix& prefix = WinePrefix::Main(),
                                         uint32_t code_page = 0);

// Checks `err` against the failure report of a file failure: the kind in `module`, its raising
// address as eight upper-case hexadecimal digits, then "<lead> "<full path>". <system text>."
// with the platform's text for `code` without its trailing blanks, line ends and full stops, all
// in the OEM code page. `win_path` is the file's full Windows path in the ANSI code page.
void ExpectFileReport(const std::string& err, const std::string& kind, const std::string& lead,
                      const std::string& win_path, uint32_t code,
                      const std::string& module = "Tolvane.exe");

// A fresh directory for one test, named after it, holding a copy of Tolvane.exe and of
// TolvaneList.exe (so HandleList.txt is the test's own). With `folder` (a relative path in
// UTF-8, of any length), the copies stand in that folder below the test's directory instead:
// runs then start from the test's directory, with their command lines in UTF-8. Where the
// folder's full path reaches MAX_PATH, which Wine's CreateProcess refuses for a program, Run,
// RunList and RunTogether start the program as `wine <path> <words of args>` instead (Wine
// itself takes any length), started at once and waited for together for RunTogether.
class TestDir {
 public:
  explicit TestDir(WinePrefix& prefix = WinePrefix::Main(), const std::string& folder = "");
  // The directory of `shared` (its programs, HandleList.txt and all), used from `prefix`: a
  // second machine that runs the same tools folder, reached through Z: as well.
  TestDir(const TestDir& shared, WinePrefix& prefix);
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::string& dir() const { return dir_; }  // host path, no trailing slash
  std::string exe() const;                         // host path of the copy of Tolvane.exe
  std::string list_exe() const;                    // host path of the copy of TolvaneList.exe
  std::string list_path() const;                   // host path of its HandleList.txt
  // Host path of `relative` inside the directory (directories made on the way, if `mkdirs`).
  std::string Path(const std::string& relative, bool mkdirs = false) const;

  // The exact bytes of HandleList.txt; nullopt when it does not exist.
  std::optional<std::string> ReadList() const;
  void WriteList(const std::string& bytes) const;
  void RemoveList() const;

  // Runs Tolvane.exe with this exact raw command line (program name included), through the
  // launcher (CreateProcessA). Example: RunRaw("\"" + WinPath(exe()) + "\" max 123").
  RunResult RunRaw(const std::string& command_line, const LaunchOptions& options = {}) const;
  // Runs Tolvane.exe with `"<Windows path of the copy>" args` as the raw command line; with empty
  // `args` the line is the quoted program path alone.
  RunResult Run(const std::string& args, const LaunchOptions& options = {}) const;
  // Starts all these raw command lines at the same moment (created suspended, then resumed
  // together by one launcher) and waits for all; results in the same order.
  std::vector<RunResult> RunRawTogether(const std::vector<std::string>& command_lines,
                                        bool utf8 = false) const;
  // The same with `"<Windows path of the copy>" args` for each.
  std::vector<RunResult> RunTogether(const std::vector<std::string>& args) const;

  // TolvaneList.exe with `"<Windows path of its copy>" args` as the raw command line.
  RunResult RunList(const std::string& args, const LaunchOptions& options = {}) const;

  // The raw command line prefix: the quoted Windows path of the copy.
  std::string QuotedExe() const;
  // The same for TolvaneList.exe.
  std::string QuotedListExe() const;
  WinePrefix& prefix() const { return prefix_; }

 private:
  WinePrefix& prefix_;
  std::string dir_;
  std::string start_dir_;  // where runs start: dir_, or the test's directory above the folder
  bool utf8_ = false;
  bool direct_ = false;  // started by wine itself, not through the launcher
  std::vector<RunResult> RunDirect(const std::string& exe,
                                   const std::vector<std::string>& args) const;
};

// What `objdump -p` prints of an executable's headers (empty when objdump fails), and the DLLs
// that its import table names, lower-cased, in the order named.
std::string PeHeaders(const std::string& host_path);
std::vector<std::string> ImportedDlls(const std::string& pe_headers);

// The lines of a list file's bytes, sorted: runs started together save their records in the
// order in which they take the list's guard. A last line without its CR LF comes with " (no CR
// LF)" after it, so that it equals no line that a test expects.
std::vector<std::string> SortedLines(const std::string& bytes);

// Bytes as lowercase hexadecimal digits, two for each byte.
std::string HexBytes(const std::string& bytes);
// A handle's 32 bits as TolvaneList.exe's Hex column shows them: 0x and eight upper-case digits.
std::string HexOf(int32_t handle);

// The bytes of a host file; nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& host_path);
void WriteFile(const std::string& host_path, const std::string& bytes);

}  // namespace tolvane::e2e

#endif  // TOLVANE_TESTS_E2E_BENCH_H_
