// A DLL beside the programs never runs. The programs may be unpacked into any folder, a
// download folder among them, and Windows looks for a DLL that is not one of its KnownDLLs in
// the program's own folder first; Wine does the same for a name that it is told to take native
// first (WINEDLLOVERRIDES=name=n,b). Copies of tests/wine/planted.dll under such names stand
// beside Tolvane.exe and TolvaneList.exe while every command and the lister's forms run, and
// the loader's trace (WINEDEBUG=+loaddll) names each module that a run loaded and from where.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// The DLLs that these programs' processes load and that are not KnownDLLs, as the trace names
// them: the session check's wtsapi32, secur32 with the packages and network DLLs it brings, and
// user32's version and uxtheme; and sspicli, dwmapi and cryptbase, which Windows loads where
// Wine has none of them.
const char* const kPlanted[] = {"wtsapi32", "secur32",  "sspicli",   "version",
                                "uxtheme",  "dwmapi",   "cryptbase", "dnsapi",
                                "iphlpapi", "netapi32", "kerberos",  "msv1_0"};

// What no folder beside a program can replace: Windows' KnownDLLs, and the DLLs they import,
// which Windows maps with them (kernelbase, ucrtbase, win32u); and Wine's own modules, which no
// Windows has (zlib1, the X11 driver).
const std::set<std::string> kSystemOnly = {
    "advapi32.dll", "combase.dll", "gdi32.dll",    "imm32.dll",  "kernel32.dll",   "msvcrt.dll",
    "nsi.dll",      "ole32.dll",   "oleaut32.dll", "rpcrt4.dll", "sechost.dll",    "shcore.dll",
    "shell32.dll",  "shlwapi.dll", "user32.dll",   "ws2_32.dll", "kernelbase.dll", "ucrtbase.dll",
    "win32u.dll",   "zlib1.dll",   "winex11.drv"};

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A run's own standard error apart from the loader's trace, and the full Windows path of each
// module that the trace says was loaded, lower-cased.
struct Traced {
  std::string err;
  std::vector<std::string> loaded;
};

Traced Untrace(const std::string& err) {
  Traced traced;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(start, end - start);
    start = end;
    if (line.find(":trace:loaddll:") == std::string::npos) {
      traced.err += line;
      continue;
    }
    const std::string lead = "Loaded L\"";
    size_t at = line.find(lead);
    if (at == std::string::npos) continue;  // an unload
    at += lead.size();
    std::string path;
    for (; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] == '\\' && at + 1 < line.size()) ++at;  // the trace escapes backslashes
      path += line[at];
    }
    traced.loaded.push_back(Lower(path));
  }
  return traced;
}

TEST(PlantedDll, NeverRunsWhateverTheProgramsDo) {
  TestDir t;
  FixtureWindows w(3, 0);
  ASSERT_EQ(w.handles().size(), 3u);
  std::string names;
  for (const char* name : kPlanted) {
    fs::copy_file(FixtureExe("planted.dll"), t.Path(std::string(name) + ".dll"));
    names += std::string(names.empty() ? "" : ",") + name;
  }
  LaunchOptions planted;
  planted.env = {
      "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d;" + names + "=n,b",
      "WINEDEBUG=-all,+loaddll"};
  // With a list present, hide and unhide ask for the session (wtsapi32).
  t.WriteList("notes\r\n");
  WriteFile(t.Path("other.txt"), "Top=" + std::to_string(w[1]) + "\r\n");
  const std::string h0 = std::to_string(w[0]), h1 = std::to_string(w[1]), h2 = std::to_string(w[2]);

  std::set<std::string> loaded;
  auto run = [&](bool list, const std::string& args) {
    SCOPED_TRACE((list ? "TolvaneList.exe " : "Tolvane.exe ") + args);
    RunResult r = list ? t.RunList(args, planted) : t.Run(args, planted);
    Traced traced = Untrace(r.err);
    EXPECT_FALSE(traced.loaded.empty()) << "no trace of the loader: " << r.err;
    loaded.insert(traced.loaded.begin(), traced.loaded.end());
    r.err = traced.err;
    return r;
  };
  auto silent = [&](const std::string& args) {
    RunResult r = run(false, args);
    EXPECT_EQ(r.exit_code, 0) << args << ": " << r.err;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, "") << args;
  };
  auto listed = [&](const std::string& args) {
    RunResult r = run(true, args);
    EXPECT_EQ(r.exit_code, 0) << args << ": " << r.err;
    EXPECT_EQ(r.err, "") << args;
    return r.out;
  };
  // Wine's shell object reports E_NOTIMPL for every desktop method, as it does without DLLs
  // planted: the shell's server and its own DLLs were loaded and asked.
  auto shell = [&](const std::string& args) {
    RunResult r = run(false, args);
    EXPECT_EQ(r.exit_code, 1) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_THAT(r.err, StartsWith("Exception EOleException in module Tolvane.exe at ")) << args;
  };

  silent("hide " + h0);
  silent("top " + h1);
  silent("hide " + h2);
  const std::string table = listed("/recorded");
  EXPECT_THAT(table, StartsWith("Handle  "));
  for (const std::string& h : {h0, h1, h2})
    EXPECT_NE(table.find("\r\n" + h + " "), std::string::npos) << h;
  EXPECT_NE(listed("/csv").find("\r\n" + h1 + ",0x"), std::string::npos);
  EXPECT_EQ(listed("/handles /recorded /file other.txt"), h1 + "\r\n");
  silent("unhide " + h0);
  silent("untop " + h1);
  silent("unhide all");
  EXPECT_EQ(t.ReadList(), "notes\r\n");
  silent("max " + h0);
  silent("min " + h1);
  shell("minall");
  shell("cas");
  shell("showonly " + h2);

  std::vector<WindowState> states = QueryWindows(w.handles());
  EXPECT_TRUE(states[0].visible && states[0].maximised && !states[0].topmost)
      << ToString(states[0]);
  EXPECT_TRUE(states[1].visible && states[1].minimised && !states[1].topmost)
      << ToString(states[1]);
  EXPECT_TRUE(states[2].visible && !states[2].minimised) << ToString(states[2]);

  // No copy ran, none was loaded, and every system DLL that the runs loaded is planted or can
  // come from the system folder alone.
  // A marker is named after the module as the loader named it, in that letter case.
  for (const auto& entry : fs::directory_iterator(t.dir()))
    EXPECT_NE(entry.path().extension().string(), ".ran")
        << entry.path().filename() << ": " << ReadFile(entry.path().string()).value_or("");
  const std::string folder = Lower(WinPath(t.dir())) + "\\";
  const std::string system = "c:\\windows\\system32\\";
  std::set<std::string> planted_names;
  for (const char* name : kPlanted) planted_names.insert(std::string(name) + ".dll");
  for (const std::string& path : loaded) {
    if (path.rfind(folder, 0) == 0) {
      const std::string name = path.substr(folder.size());
      EXPECT_TRUE(name == "tolvane.exe" || name == "tolvanelist.exe") << "loaded " << path;
    } else if (path.rfind(system, 0) == 0) {
      const std::string name = path.substr(system.size());
      EXPECT_TRUE(planted_names.count(name) || kSystemOnly.count(name))
          << name << " was loaded and is not planted: add it to kPlanted";
    }
  }
  EXPECT_TRUE(loaded.count(system + "wtsapi32.dll")) << "the session check did not run";
}

}  // namespace
}  // namespace tolvane::e2e
