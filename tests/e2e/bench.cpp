#include "tests/e2e/bench.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/bench_internal.h"

extern char** environ;

namespace tolvane::e2e {
namespace fs = std::filesystem;

namespace {

// Bump when the way the cached prefix is made changes: the stamp then no longer matches and
// the prefix is rebuilt.
constexpr const char* kPrefixRecipe = "tolvane-prefix-3 win32 desktop=1024x768";

std::string Env(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string SourceDir() { return TOLVANE_SOURCE_DIR; }
std::string Win32Dir() { return Env("TOLVANE_WIN32_DIR", SourceDir() + "/build/win32"); }
std::string WineDir() { return Env("TOLVANE_WINE_DIR", SourceDir() + "/build/wine"); }

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "e2e bench: %s\n", what.c_str());
  std::fflush(stderr);
  throw std::runtime_error(what);
}

bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

std::string FromHex(const std::string& hex) {
  std::string s;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    s += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return s;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The display and prefixes of this run; read by the signal handler too.
struct Globals {
  std::string display;
  pid_t xvfb = -1;
  std::string run_dir;
  std::unique_ptr<WinePrefix> main;
  int derived_count = 0;
  int test_dir_count = 0;
};
Globals g;

// Prefixes with a persistent server, for the signal handler: prepared argv/envp for
// `wineserver -k`, since nothing else may be allocated there.
struct KillCommand {
  std::vector<std::string> env_strings;
  std::vector<char*> envp;
  bool used = false;
};
KillCommand kill_commands[32];

void RegisterServer(const std::string& prefix) {
  for (auto& k : kill_commands) {
    if (k.used) continue;
    k.env_strings = {"WINEPREFIX=" + prefix, "WINEARCH=win32", "PATH=/usr/bin:/bin"};
    k.envp.clear();
    for (auto& s : k.env_strings) k.envp.push_back(s.data());
    k.envp.push_back(nullptr);
    k.used = true;
    return;
  }
}

void UnregisterServer(const std::string& prefix) {
  for (auto& k : kill_commands)
    if (k.used && k.env_strings[0] == "WINEPREFIX=" + prefix) k.used = false;
}

void OnSignal(int sig) {
  for (auto& k : kill_commands) {
    if (!k.used) continue;
    pid_t pid = fork();
    if (pid == 0) {
      char arg0[] = "wineserver", arg1[] = "-k";
      char* argv[] = {arg0, arg1, nullptr};
      execve("/usr/bin/wineserver", argv, k.envp.data());
      _exit(127);
    }
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
  if (g.xvfb > 0) kill(g.xvfb, SIGTERM);
  signal(sig, SIG_DFL);
  raise(sig);
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// --- spawning ----------------------------------------------------------------------------------

Spawned Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
              const std::string& cwd, bool pipes) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (pipes && (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)))
    Die("pipe failed");
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.push_back(*e);
  for (const auto& e : extra_env) env_strings.push_back(e);
  std::vector<char*> envp, args;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) Die("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    if (pipes) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
    } else {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  Spawned s;
  s.pid = pid;
  if (pipes) {
    close(in[0]);
    close(out[1]);
    close(err[1]);
    s.in = in[1];
    s.out = out[0];
    s.err = err[0];
    SetNonBlocking(s.out);
    SetNonBlocking(s.err);
    signal(SIGPIPE, SIG_IGN);
  }
  return s;
}

int WaitExit(pid_t pid, double timeout_seconds) {
  double end = Now() + timeout_seconds;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Now() > end) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1000;
    }
    usleep(20000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int RunQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             double timeout_seconds) {
  return WaitExit(Spawn(argv, env, {}, false).pid, timeout_seconds);
}

// --- WineProcess -------------------------------------------------------------------------------

WineProcess::~WineProcess() {
  CloseStdin();
  if (!done_) Wait(30);
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

void WineProcess::CloseStdin() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void WineProcess::Write(const std::string& bytes) {
  if (in_ < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// Reads what is there (waiting up to `timeout_seconds` for something); notes the end of the
// process. Returns false when nothing more can come.
bool WineProcess::Pump(double timeout_seconds) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  int ms = int(timeout_seconds * 1000);
  if (ms > 50) ms = 50;
  poll(fds, 2, ms);
  char buf[65536];
  bool any = false;
  for (int i = 0; i < 2; ++i) {
    int fd = i == 0 ? out_ : err_;
    if (fd < 0) continue;
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? out_buf_ : err_buf_).append(buf, size_t(n));
        any = true;
        continue;
      }
      if (n == 0) {  // end of file: every writer is gone
        close(fd);
        (i == 0 ? out_ : err_) = -1;
      }
      break;
    }
  }
  if (!done_ && waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
  // Processes that Wine starts in the background (the desktop, services) may inherit the pipes,
  // so the end of file can come late or never: the end of the process is what counts.
  return any || !done_;
}

bool WineProcess::Ended() {
  if (!done_) Pump(0);
  return done_;
}

std::optional<std::string> WineProcess::ReadLine(double timeout_seconds) {
  double end = Now() + timeout_seconds;
  for (bool last = false;;) {
    size_t nl = out_buf_.find('\n');
    if (nl != std::string::npos) {
      std::string line = Trim(out_buf_.substr(0, nl));
      out_buf_.erase(0, nl + 1);
      return line;
    }
    if (last) return std::nullopt;
    // Once the time is up, what has come is still read: with 0 seconds, the line already there.
    last = Now() >= end;
    if (!Pump(std::max(0.0, end - Now())) && done_) {
      Pump(0);
      if (out_buf_.find('\n') != std::string::npos) continue;
      return std::nullopt;
    }
  }
}

RunResult WineProcess::Wait(double timeout_seconds) {
  double end = Now() + timeout_seconds;
  RunResult r;
  while (!done_) {
    if (Now() > end) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      done_ = true;
      ADD_FAILURE() << "Wine process " << pid_ << " killed after " << timeout_seconds << " s";
      r.exit_code = -1000;
      break;
    }
    Pump(end - Now());
  }
  while (Pump(0)) {
  }
  if (r.exit_code != -1000)
    r.exit_code = WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_);
  r.out = std::move(out_buf_);
  r.err = std::move(err_buf_);
  out_buf_.clear();
  err_buf_.clear();
  return r;
}

// --- WinePrefix --------------------------------------------------------------------------------

WinePrefix::WinePrefix(std::string path, std::string host_name)
    : path_(std::move(path)), host_name_(std::move(host_name)) {}

WinePrefix::~WinePrefix() {
  StopServer();
  if (this != g.main.get() && !std::getenv("TOLVANE_E2E_KEEP")) {
    std::error_code ec;
    fs::remove_all(fs::path(path_).parent_path(), ec);
  }
}

std::vector<std::string> WinePrefix::Environment() const { return WineEnvironment(path_); }

std::vector<std::string> WinePrefix::Command(const std::vector<std::string>& argv) const {
  if (host_name_.empty()) return argv;
  // unshare and sh both end in exec: the pid stays the program's, as without them.
  std::vector<std::string> command = {
      "unshare", "--uts", "--", "sh", "-c", "hostname \"$0\" && exec \"$@\"", host_name_};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

std::vector<std::string> WineEnvironment(const std::string& prefix) {
  return {"WINEPREFIX=" + prefix, "WINEARCH=win32", "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d",
          "DISPLAY=" + g.display};
}

void WinePrefix::StartServer() {
  if (RunQuiet(Command({"wineserver", "-p"}), Environment(), 60) != 0) Die("wineserver -p failed");
  server_up_ = true;
  RegisterServer(path_);
  // The first program that loads user32 starts the desktop and takes longest; do it here, with
  // no pipes of ours for the desktop process to inherit.
  if (RunQuiet(Command({"wine", FixtureExe("query.exe")}), Environment(), 180) != 0)
    Die("first Wine program failed in " + path_);
}

void WinePrefix::StopServer() {
  if (!server_up_) return;
  RunQuiet({"wineserver", "-k"}, Environment(), 30);
  RunQuiet({"wineserver", "-w"}, Environment(), 30);
  server_up_ = false;
  UnregisterServer(path_);
}

WinePrefix& WinePrefix::Main() {
  if (!g.main) Die("the bench is not set up (is the Environment installed?)");
  return *g.main;
}

std::string WinePrefix::CopyCached(const std::string& kind) {
  std::string dir = g.run_dir + "/" + kind + "-" + std::to_string(++g.derived_count);
  fs::create_directories(dir);
  std::string path = dir + "/prefix";
  if (RunQuiet({"cp", "-a", WineDir() + "/prefix", path}, {}, 120) != 0)
    Die("copying the prefix failed");
  return path;
}

std::unique_ptr<WinePrefix> WinePrefix::Derive(const std::vector<std::string>& reg_files) {
  const std::string path = CopyCached("derived");
  std::unique_ptr<WinePrefix> p(new WinePrefix(path));
  if (RunQuiet({"wineserver", "-p"}, p->Environment(), 60) != 0) Die("wineserver -p failed");
  p->server_up_ = true;
  RegisterServer(path);
  for (const auto& reg : reg_files) {
    RunResult r = p->Run({"reg", "import", WinPath(reg)});
    if (r.exit_code != 0) Die("wine reg import " + reg + " failed: " + r.err);
  }
  if (RunQuiet({"wine", FixtureExe("query.exe")}, p->Environment(), 180) != 0)
    Die("first Wine program failed in " + path);
  return p;
}

std::unique_ptr<WinePrefix> WinePrefix::Machine(const std::string& host_name) {
  const std::string path = CopyCached("machine-" + host_name);
  // Each copy of the cached prefix has the GUID that wineboot gave it; a machine gets its own,
  // written while no server holds the registry.
  const std::string registry = path + "/system.reg";
  std::string reg = ReadFile(registry).value_or("");
  const std::string name = "\"MachineGuid\"=\"";
  const size_t at = reg.find(name),
               end = at == std::string::npos ? at : reg.find('"', at + name.size());
  const std::string guid = Trim(ReadFile("/proc/sys/kernel/random/uuid").value_or(""));
  if (end == std::string::npos || guid.size() != 36)
    Die("no MachineGuid to replace in " + registry);
  reg.replace(at + name.size(), end - at - name.size(), guid);
  WriteFile(registry, reg);
  std::unique_ptr<WinePrefix> p(new WinePrefix(path, host_name));
  p->StartServer();
  return p;
}

std::unique_ptr<WineProcess> WinePrefix::Start(const std::vector<std::string>& argv,
                                               const std::string& cwd,
                                               const std::vector<std::string>& env) {
  std::vector<std::string> full = {"wine"};
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<std::string> environment = Environment();
  for (const std::string& entry : env) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    auto same = [&name](const std::string& e) { return e.rfind(name, 0) == 0; };
    environment.erase(std::remove_if(environment.begin(), environment.end(), same),
                      environment.end());
    environment.push_back(entry);
  }
  Spawned s = Spawn(Command(full), environment, cwd.empty() ? g.run_dir : cwd, true);
  std::unique_ptr<WineProcess> p(new WineProcess);
  p->pid_ = s.pid;
  p->in_ = s.in;
  p->out_ = s.out;
  p->err_ = s.err;
  return p;
}

RunResult WinePrefix::Run(const std::vector<std::string>& argv, const ProcessOptions& options) {
  auto p = Start(argv, options.cwd, options.env);
  p->Write(options.stdin_bytes);
  p->CloseStdin();
  return p->Wait(options.timeout_seconds);
}

// --- paths -------------------------------------------------------------------------------------

std::string WinPath(const std::string& host_path) {
  std::string s = "Z:" + fs::absolute(host_path).lexically_normal().string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string TolvaneExe() { return Win32Dir() + "/Tolvane.exe"; }
std::string TolvaneListExe() { return Win32Dir() + "/TolvaneList.exe"; }
std::string FixtureExe(const std::string& name) { return Win32Dir() + "/wine/" + name; }

std::optional<std::string> ReadFile(const std::string& host_path) {
  std::ifstream f(host_path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const std::string& host_path, const std::string& bytes) {
  std::ofstream f(host_path, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) ADD_FAILURE() << "cannot write " << host_path;
}

// --- windows -----------------------------------------------------------------------------------

bool WindowState::operator==(const WindowState& o) const {
  return exists == o.exists && visible == o.visible && topmost == o.topmost &&
         maximised == o.maximised && minimised == o.minimised && foreground == o.foreground;
}

std::string ToString(const WindowState& s) {
  std::string t;
  auto add = [&](const char* name, bool v) {
    t += std::string(t.empty() ? "" : " ") + name + "=" + (v ? "1" : "0");
  };
  add("exists", s.exists);
  add("visible", s.visible);
  add("topmost", s.topmost);
  add("maximised", s.maximised);
  add("minimised", s.minimised);
  add("foreground", s.foreground);
  return t;
}

void PrintTo(const WindowState& s, std::ostream* os) { *os << ToString(s); }

WindowState Is(const std::string& flags) {
  WindowState state;
  state.exists = true;
  state.visible = flags.find('v') != std::string::npos;
  state.topmost = flags.find('t') != std::string::npos;
  state.maximised = flags.find('x') != std::string::npos;
  state.minimised = flags.find('n') != std::string::npos;
  return state;
}

std::vector<WindowState> QueryWindows(const std::vector<int32_t>& handles, WinePrefix& prefix) {
  std::vector<std::string> argv = {FixtureExe("query.exe")};
  for (int32_t h : handles) argv.push_back(std::to_string(h));
  RunResult r = prefix.Run(argv);
  std::vector<WindowState> states;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    auto flag = [&](const std::string& key) {
      size_t at = line.find(key + "=");
      return at != std::string::npos && line[at + key.size() + 1] == '1';
    };
    WindowState s;
    s.exists = flag("exists");
    s.visible = flag("visible");
    s.topmost = flag("topmost");
    s.maximised = flag("maximised");
    s.minimised = flag("minimised");
    s.foreground = flag("foreground");
    states.push_back(s);
  }
  if (r.exit_code != 0 || states.size() != handles.size()) {
    ADD_FAILURE() << "query failed (exit " << r.exit_code << "): " << r.out << r.err;
    states.resize(handles.size());
  }
  return states;
}

WindowState QueryWindow(int32_t handle, WinePrefix& prefix) {
  return QueryWindows({handle}, prefix).at(0);
}

std::string HexBytes(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

std::string HexOf(int32_t handle) {
  std::string text = "0x00000000";
  uint32_t bits = uint32_t(handle);
  for (size_t i = text.size(); bits != 0; bits >>= 4) text[--i] = "0123456789ABCDEF"[bits & 0xF];
  return text;
}

std::vector<std::string> SortedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at) + " (no CR LF)");
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

void ExpectStates(const std::vector<WindowState>& actual, const std::vector<WindowState>& wanted,
                  const std::string& when) {
  ASSERT_EQ(actual.size(), wanted.size()) << when;
  for (size_t i = 0; i < wanted.size(); ++i) {
    WindowState state = actual[i];
    state.foreground = wanted[i].foreground;
    EXPECT_EQ(state, wanted[i]) << when << (when.empty() ? "" : ": ") << "window " << i << ": "
                                << ToString(actual[i]) << ", wanted " << ToString(wanted[i]);
  }
}

FixtureWindows::FixtureWindows(const std::vector<bool>& visible, WinePrefix& prefix)
    : FixtureWindows(
          [&] {
            std::string letters;
            for (bool v : visible) letters += v ? 'v' : 'h';
            return letters;
          }(),
          prefix) {}

FixtureWindows::FixtureWindows(const std::string& letters, WinePrefix& prefix) {
  process_ = prefix.Start({FixtureExe("windows.exe"), letters});
  for (size_t i = 0; i < letters.size(); ++i) {
    auto line = process_->ReadLine();
    if (!line) {
      RunResult r = process_->Wait(10);
      ADD_FAILURE() << "window fixture gave " << handles_.size() << " of " << letters.size()
                    << " handles; exit " << r.exit_code << ": " << r.err;
      break;
    }
    handles_.push_back(int32_t(std::stoll(*line)));
  }
}

FixtureWindows::FixtureWindows(int visible_count, int hidden_count, WinePrefix& prefix)
    : FixtureWindows(
          [&] {
            std::vector<bool> v(size_t(visible_count), true);
            v.resize(size_t(visible_count + hidden_count), false);
            return v;
          }(),
          prefix) {}

FixtureWindows::~FixtureWindows() { Close(); }

void FixtureWindows::FallSilent(int milliseconds) {
  process_->Write("silent " + std::to_string(milliseconds) + "\n");
  auto line = process_->ReadLine();
  if (!line || *line != "silent") ADD_FAILURE() << "window fixture did not fall silent";
}

bool FixtureWindows::AnswersAgain(double timeout_seconds) {
  auto line = process_->ReadLine(timeout_seconds);
  return line && *line == "answering";
}

void FixtureWindows::Answer() { process_->Write("answer\n"); }

pid_t FixtureWindows::pid() const { return process_->pid(); }

void FixtureWindows::Close() {
  if (!process_) return;
  process_->Write("answer\nquit\n");
  process_->CloseStdin();
  process_->Wait(60);
  process_.reset();
}

std::vector<Ended> StartAndKill(const std::vector<std::vector<std::string>>& argvs,
                                const std::vector<std::string>& cwds,
                                const std::vector<double>& kill_after, WinePrefix& prefix) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::unique_ptr<WineProcess>> runs;
  std::vector<Clock::time_point> started;
  for (size_t i = 0; i < argvs.size(); ++i) {
    runs.push_back(prefix.Start(argvs[i], cwds[i]));
    started.push_back(Clock::now());
  }
  auto since = [&](size_t i) {
    return std::chrono::duration<double>(Clock::now() - started[i]).count();
  };
  std::vector<Ended> ended(runs.size());
  std::vector<bool> done(runs.size(), false);
  for (size_t left = runs.size(); left > 0;) {
    for (size_t i = 0; i < runs.size(); ++i) {
      if (done[i]) continue;
      if (runs[i]->Ended()) {
        ended[i].seconds = since(i);
        ended[i].killed = runs[i]->Wait(0).exit_code == -SIGKILL;
        done[i] = true;
        --left;
      } else if (kill_after[i] >= 0 && since(i) >= kill_after[i]) {
        kill(runs[i]->pid(), SIGKILL);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ended;
}

std::vector<Ended> StartAndKill(const std::vector<std::vector<std::string>>& argvs,
                                const std::vector<std::string>& cwds,
                                const std::vector<double>& kill_after) {
  return StartAndKill(argvs, cwds, kill_after, WinePrefix::Main());
}

FileLock::FileLock(const std::string& host_path, bool create, WinePrefix& prefix) {
  std::vector<std::string> argv = {FixtureExe("locker.exe"), WinPath(host_path)};
  if (create) argv.push_back("create");
  process_ = prefix.Start(argv);
  auto line = process_->ReadLine();
  if (!line || *line != "locked") {
    RunResult r = process_->Wait(10);
    ADD_FAILURE() << "locker could not hold " << host_path << ": " << line.value_or("") << r.err;
  }
}

FileLock::~FileLock() {
  process_->Write("\n");
  process_->CloseStdin();
  process_->Wait(60);
}

// --- machines ----------------------------------------------------------------------------------

MachineFacts AskMachine(WinePrefix& prefix) {
  RunResult r = prefix.Run({FixtureExe("probe.exe"), "machine"});
  std::istringstream lines(r.out);
  std::string computer, user, guid;
  if (r.exit_code != 0 || !std::getline(lines, computer) || !std::getline(lines, user) ||
      !std::getline(lines, guid))
    ADD_FAILURE() << "probe failed (exit " << r.exit_code << "): " << r.out << r.err;
  return {FromHex(Trim(computer)), FromHex(Trim(user)), FromHex(Trim(guid))};
}

// --- system texts ------------------------------------------------------------------------------

std::optional<std::string> SystemMessage(uint32_t code, uint32_t language, WinePrefix& prefix) {
  static std::map<std::tuple<std::string, uint32_t, uint32_t>, std::optional<std::string>> cache;
  auto key = std::make_tuple(prefix.path(), code, language);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  RunResult r =
      prefix.Run({FixtureExe("probe.exe"), "msg", std::to_string(code), std::to_string(language)});
  std::string line = Trim(r.out);
  if (r.exit_code != 0) ADD_FAILURE() << "probe failed: " << r.err;
  std::optional<std::string> text;
  if (line != "none") text = FromHex(line);
  cache[key] = text;
  return text;
}

std::string ToOem(const std::string& ansi, WinePrefix& prefix) {
  if (ansi.empty()) return ansi;
  RunResult r = prefix.Run({FixtureExe("probe.exe"), "oem", HexBytes(ansi)});
  if (r.exit_code != 0) ADD_FAILURE() << "probe failed: " << r.err;
  return FromHex(Trim(r.out));
}

std::string ToCodePage(const std::string& utf8, uint32_t code_page, WinePrefix& prefix) {
  if (utf8.empty()) return utf8;
  RunResult r =
      prefix.Run({FixtureExe("probe.exe"), "cp", std::to_string(code_page), HexBytes(utf8)});
  if (r.exit_code != 0) ADD_FAILURE() << "probe failed: " << r.err;
  return FromHex(Trim(r.out));
}

std::optional<std::string> ConsoleScreen(const std::string& command_line, int* exit_code,
                                         WinePrefix& prefix, uint32_t code_page) {
  std::vector<std::string> argv = {FixtureExe("console.exe")};
  if (code_page != 0) argv.insert(argv.end(), {"--cp", std::to_string(code_page)});
  argv.push_back(HexBytes(command_line));
  RunResult r = prefix.Run(argv);
  std::istringstream lines(r.out);
  std::string screen, exit;
  if (r.exit_code != 0 || !std::getline(lines, screen) || !std::getline(lines, exit) ||
      exit.rfind("exit ", 0) != 0) {
    std::cerr << "console fixture: exit " << r.exit_code << ": " << r.out << r.err << "\n";
    return std::nullopt;
  }
  *exit_code = std::stoi(exit.substr(5));
  return FromHex(Trim(screen));
}

void ExpectFileReport(const std::string& err, const std::string& kind, const std::string& lead,
                      const std::string& win_path, uint32_t code, const std::string& module) {
  std::string text = SystemMessage(code).value_or("");
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 0x20 || text.back() == '.'))
    text.pop_back();
  std::string message = lead + " \"" + win_path + "\". " + text;
  if (message.back() != '.') message += '.';
  auto ascii = [](unsigned char c) { return c < 0x80; };
  if (!std::all_of(message.begin(), message.end(), ascii)) message = ToOem(message);
  const std::string head = "Exception " + kind + " in module " + module + " at ";
  const std::string tail = ".\r\n" + message + "\r\n\r\n";
  ASSERT_EQ(err.size(), head.size() + 8 + tail.size()) << err;
  EXPECT_EQ(err.substr(0, head.size()), head) << err;
  EXPECT_EQ(err.find_first_not_of("0123456789ABCDEF", head.size()), head.size() + 8) << err;
  EXPECT_EQ(err.substr(head.size() + 8), tail) << err;
}

// --- TestDir -----------------------------------------------------------------------------------

TestDir::TestDir(WinePrefix& prefix, const std::string& folder) : prefix_(prefix) {
  std::string name = "test";
  if (auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  dir_ = g.run_dir + "/tests/" + name + "-" + std::to_string(++g.test_dir_count);
  std::error_code ec;
  fs::remove_all(dir_, ec);
  start_dir_ = dir_;
  if (!folder.empty()) {
    dir_ += "/" + folder;
    utf8_ = true;
    direct_ = WinPath(dir_ + "/TolvaneList.exe").size() >= 260;  // MAX_PATH
  }
  fs::create_directories(dir_);
  fs::copy_file(TolvaneExe(), exe());
  fs::copy_file(TolvaneListExe(), list_exe());
}

TestDir::TestDir(const TestDir& shared, WinePrefix& prefix)
    : prefix_(prefix),
      dir_(shared.dir_),
      start_dir_(shared.start_dir_),
      utf8_(shared.utf8_),
      direct_(shared.direct_) {}

std::string TestDir::exe() const { return dir_ + "/Tolvane.exe"; }
std::string TestDir::list_exe() const { return dir_ + "/TolvaneList.exe"; }
std::string TestDir::list_path() const { return dir_ + "/HandleList.txt"; }

std::string TestDir::Path(const std::string& relative, bool mkdirs) const {
  std::string p = dir_ + "/" + relative;
  if (mkdirs) fs::create_directories(fs::path(p).parent_path());
  return p;
}

std::optional<std::string> TestDir::ReadList() const {
  if (!fs::is_regular_file(list_path())) return std::nullopt;
  return ReadFile(list_path());
}

void TestDir::WriteList(const std::string& bytes) const { WriteFile(list_path(), bytes); }

void TestDir::RemoveList() const {
  std::error_code ec;
  fs::remove(list_path(), ec);
}

std::string TestDir::QuotedExe() const { return "\"" + WinPath(exe()) + "\""; }
std::string TestDir::QuotedListExe() const { return "\"" + WinPath(list_exe()) + "\""; }

namespace {
std::string HandleOption(const StdHandle& h) {
  switch (h.kind) {
    case StdHandle::kPipe:
      return "pipe";
    case StdHandle::kNull:
      return "null";
    case StdHandle::kInvalid:
      return "invalid";
    case StdHandle::kFile:
      return "file:" + WinPath(h.path);
    case StdHandle::kBroken:
      return "broken";
  }
  return "pipe";
}
}  // namespace

RunResult TestDir::RunRaw(const std::string& command_line, const LaunchOptions& options) const {
  std::vector<std::string> argv = {FixtureExe("launcher.exe"),
                                   "--cwd",
                                   WinPath(options.cwd.empty() ? start_dir_ : options.cwd),
                                   "--in",
                                   HandleOption(options.in),
                                   "--out",
                                   HandleOption(options.out),
                                   "--err",
                                   HandleOption(options.err),
                                   HexBytes(command_line)};
  if (options.utf8 || utf8_) argv.insert(argv.begin() + 1, "--utf8");
  ProcessOptions process;
  process.env = options.env;
  RunResult r = prefix_.Run(argv, process);
  if (r.exit_code == 254) ADD_FAILURE() << "launcher failed: " << r.err;
  return r;
}

RunResult TestDir::Run(const std::string& args, const LaunchOptions& options) const {
  if (direct_) return RunDirect(exe(), {args}).at(0);
  return RunRaw(args.empty() ? QuotedExe() : QuotedExe() + " " + args, options);
}

RunResult TestDir::RunList(const std::string& args, const LaunchOptions& options) const {
  if (direct_) return RunDirect(list_exe(), {args}).at(0);
  return RunRaw(args.empty() ? QuotedListExe() : QuotedListExe() + " " + args, options);
}

std::vector<RunResult> TestDir::RunDirect(const std::string& exe,
                                          const std::vector<std::string>& args) const {
  std::vector<std::unique_ptr<WineProcess>> started;
  for (const std::string& line : args) {
    std::vector<std::string> argv = {exe};
    std::istringstream words(line);
    for (std::string word; words >> word;) argv.push_back(word);
    started.push_back(prefix_.Start(argv, start_dir_));
  }
  std::vector<RunResult> results;
  for (auto& process : started) {
    process->CloseStdin();
    results.push_back(process->Wait());
  }
  return results;
}

std::vector<RunResult> TestDir::RunRawTogether(const std::vector<std::string>& lines,
                                               bool utf8) const {
  // Atomic: two machines' batches may start at once from two threads of a test.
  static std::atomic<int> batch{0};
  std::string out_dir = start_dir_ + "/together-" + std::to_string(++batch);
  fs::create_directories(out_dir);
  // The lines go through a file: a hundred of them would not fit in one command line.
  std::string hex;
  for (const auto& l : lines) hex += HexBytes(l) + "\n";
  WriteFile(out_dir + "/lines.txt", hex);
  std::vector<std::string> argv = {
      FixtureExe("launcher.exe"), "--cwd",
      WinPath(start_dir_),        "--together",
      WinPath(out_dir),           "@" + WinPath(out_dir + "/lines.txt")};
  if (utf8 || utf8_) argv.insert(argv.begin() + 1, "--utf8");
  ProcessOptions options;
  options.timeout_seconds = 120 + 2.0 * lines.size();
  RunResult r = prefix_.Run(argv, options);
  std::vector<RunResult> results(lines.size());
  if (r.exit_code != 0) {
    ADD_FAILURE() << "launcher failed (exit " << r.exit_code << "): " << r.err;
    return results;
  }
  std::istringstream codes(r.out);
  for (size_t i = 0; i < lines.size(); ++i) {
    long code = -1;
    codes >> code >> results[i].seconds;
    results[i].exit_code = int(code & 0xff);
    results[i].out = ReadFile(out_dir + "/" + std::to_string(i) + ".out").value_or("");
    results[i].err = ReadFile(out_dir + "/" + std::to_string(i) + ".err").value_or("");
  }
  return results;
}

std::vector<RunResult> TestDir::RunTogether(const std::vector<std::string>& args) const {
  if (direct_) return RunDirect(exe(), args);
  std::vector<std::string> lines;
  for (const auto& a : args) lines.push_back(a.empty() ? QuotedExe() : QuotedExe() + " " + a);
  return RunRawTogether(lines);
}

std::string PeHeaders(const std::string& host_path) {
  std::string dump;
  if (FILE* pipe = popen(("objdump -p '" + host_path + "'").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) dump.append(buf, n);
    if (pclose(pipe) != 0) dump.clear();
  }
  return dump;
}

std::vector<std::string> ImportedDlls(const std::string& pe_headers) {
  std::vector<std::string> dlls;
  const std::regex dll_name("DLL Name: (\\S+)");
  for (std::sregex_iterator it(pe_headers.begin(), pe_headers.end(), dll_name), end; it != end;
       ++it) {
    std::string name = (*it)[1];
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    dlls.push_back(name);
  }
  return dlls;
}

struct BenchAccess {
  static void StartMain(const std::string& prefix) {
    g.main.reset(new WinePrefix(prefix));
    g.main->StartServer();
  }
};

// --- the bench's life --------------------------------------------------------------------------

namespace {

// Takes down what a run that died without cleaning up left under runs/: its Xvfb (by the pid
// it recorded, and only when that pid still is an Xvfb) and its wineservers.
void CleanStaleRuns() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(WineDir() + "/runs", ec)) {
    auto owner = ReadFile(entry.path().string() + "/owner");
    if (owner && Alive(pid_t(std::atol(owner->c_str())))) continue;
    auto xvfb = ReadFile(entry.path().string() + "/xvfb.pid");
    if (xvfb) {
      pid_t pid = pid_t(std::atol(xvfb->c_str()));
      auto comm = ReadFile("/proc/" + std::to_string(pid) + "/comm");
      if (comm && Trim(*comm) == "Xvfb") kill(pid, SIGTERM);
    }
    for (const auto& sub : fs::directory_iterator(entry.path(), ec)) {
      if (fs::exists(sub.path() / "prefix" / "system.reg"))
        RunQuiet({"wineserver", "-k"}, WineEnvironment((sub.path() / "prefix").string()), 30);
    }
    if (fs::exists(entry.path() / "prefix" / "system.reg"))
      RunQuiet({"wineserver", "-k"}, WineEnvironment((entry.path() / "prefix").string()), 30);
    fs::remove_all(entry.path(), ec);
  }
}

void StartXvfb() {
  int fds[2];
  if (pipe(fds)) Die("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  g.xvfb = pid;
  WriteFile(g.run_dir + "/xvfb.pid", std::to_string(pid));
  std::string number;
  char c;
  double end = Now() + 30;
  pollfd p = {fds[0], POLLIN, 0};
  while (Now() < end && poll(&p, 1, 1000) >= 0) {
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) Die("Xvfb did not start (is it installed? scripts/bootstrap installs it)");
  g.display = ":" + number;
}

std::string WineVersion() {
  Spawned s = Spawn({"wine", "--version"}, {}, {}, true);
  close(s.in);
  std::string v;
  char buf[256];
  double end = Now() + 30;
  while (Now() < end) {
    ssize_t n = read(s.out, buf, sizeof buf);
    if (n > 0)
      v.append(buf, size_t(n));
    else if (n == 0)
      break;
    else
      usleep(20000);
  }
  close(s.out);
  close(s.err);
  if (WaitExit(s.pid, 30) != 0) Die("wine does not run (scripts/bootstrap installs it)");
  return Trim(v);
}

// The cached prefix: made once, complete only when its stamp says so.
void EnsureCachedPrefix() {
  std::string prefix = WineDir() + "/prefix";
  std::string stamp_path = WineDir() + "/prefix.stamp";
  std::string stamp = std::string(kPrefixRecipe) + " " + WineVersion();
  int lock = open((WineDir() + "/prefix.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) Die("cannot lock the cached prefix");
  if (ReadFile(stamp_path).value_or("") == stamp && fs::exists(prefix + "/system.reg")) {
    close(lock);
    return;
  }
  std::fprintf(stderr, "e2e bench: making the Wine prefix %s\n", prefix.c_str());
  std::error_code ec;
  fs::remove(stamp_path, ec);
  RunQuiet({"wineserver", "-k"}, WineEnvironment(prefix), 30);
  fs::remove_all(prefix, ec);
  auto env = WineEnvironment(prefix);
  if (RunQuiet({"wineboot", "-i"}, env, 300) != 0) Die("wineboot -i failed");
  if (RunQuiet({"wine", "reg", "add", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/d",
                "Default", "/f"},
               env, 120) != 0 ||
      RunQuiet({"wine", "reg", "add", "HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", "Default",
                "/d", "1024x768", "/f"},
               env, 120) != 0)
    Die("setting up the virtual desktop failed");
  // The registry reaches the disk when the server ends.
  RunQuiet({"wineserver", "-w"}, env, 120);
  WriteFile(stamp_path, stamp);
  close(lock);
}

class BenchEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    try {
      Start();
    } catch (const std::exception&) {
      // Nothing runs without the bench: take down what came up and fail the whole binary.
      TearDown();
      std::exit(1);
    }
  }

  void Start() {
    double start = Now();
    fs::create_directories(WineDir() + "/runs");
    CleanStaleRuns();
    for (const char* tool : {"wine", "wineserver", "Xvfb"}) {
      if (RunQuiet({"sh", "-c", std::string("command -v ") + tool}, {}, 10) != 0)
        Die(std::string(tool) + " is missing (scripts/bootstrap installs it)");
    }
    for (const auto& p : {TolvaneExe(), TolvaneListExe(), FixtureExe("launcher.exe")})
      if (!fs::exists(p)) Die(p + " is missing: build the win32 preset first (scripts/build)");
    g.run_dir = WineDir() + "/runs/" + std::to_string(getpid());
    fs::create_directories(g.run_dir);
    WriteFile(g.run_dir + "/owner", std::to_string(getpid()));
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGHUP, OnSignal);
    StartXvfb();
    EnsureCachedPrefix();
    std::string prefix = g.run_dir + "/prefix";
    if (RunQuiet({"cp", "-a", WineDir() + "/prefix", prefix}, {}, 120) != 0)
      Die("copying the prefix failed");
    BenchAccess::StartMain(prefix);
    std::fprintf(stderr, "e2e bench: display %s, prefix %s, ready in %.1f s\n", g.display.c_str(),
                 prefix.c_str(), Now() - start);
  }

  void TearDown() override {
    g.main.reset();
    if (g.xvfb > 0) {
      kill(g.xvfb, SIGTERM);
      WaitExit(g.xvfb, 10);
      g.xvfb = -1;
    }
    std::error_code ec;
    if (!std::getenv("TOLVANE_E2E_KEEP")) fs::remove_all(g.run_dir, ec);
  }
};

}  // namespace

void InstallBench() { ::testing::AddGlobalTestEnvironment(new BenchEnvironment); }

}  // namespace tolvane::e2e
