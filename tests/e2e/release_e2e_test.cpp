// What ships: each program's manifest and version resource as Windows reads them, and
// executables without a time stamp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The programs of the release, beside each other in the build folder.
std::vector<std::string> Programs() {
  fs::path folder = fs::path(TolvaneExe()).parent_path();
  return {(folder / "Tolvane.exe").string(), (folder / "TolvaneList.exe").string()};
}

// TOLVANE_VERSION (CMakeLists.txt's project version) in the four parts of a version resource.
std::string FourPartVersion() {
  std::string version = TOLVANE_VERSION;
  int dots = 0;
  for (char c : version) dots += c == '.';
  for (; dots < 3; ++dots) version += ".0";
  return version;
}

struct Resources {
  std::string fixed;                           // "FILEVERSION PRODUCTVERSION"
  std::map<std::string, std::string> strings;  // the version resource's strings
  std::string manifest;
};

// What tests/wine/resources.exe reads from each file, in one Wine process.
std::map<std::string, Resources> ReadResources(const std::vector<std::string>& files) {
  std::vector<std::string> argv = {FixtureExe("resources.exe")};
  for (const std::string& f : files) argv.push_back(WinPath(f));
  RunResult r = WinePrefix::Main().Run(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::map<std::string, Resources> all;
  Resources* current = nullptr;
  std::size_t pos = 0;
  while (pos < r.out.size()) {
    std::size_t end = r.out.find('\n', pos);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("file ", 0) == 0) {
      current = &all[line.substr(5)];
    } else if (current == nullptr) {
      ADD_FAILURE() << "unexpected line " << line;
    } else if (line.rfind("fixed ", 0) == 0) {
      current->fixed = line.substr(6);
    } else if (line.rfind("string ", 0) == 0) {
      std::size_t eq = line.find('=');
      if (eq != std::string::npos) current->strings[line.substr(7, eq - 7)] = line.substr(eq + 1);
    } else if (line.rfind("manifest ", 0) == 0 && line != "manifest none") {
      std::size_t size = std::stoul(line.substr(9));
      current->manifest = r.out.substr(pos, size);
      pos += size + 1;
    }
  }
  return all;
}

TEST(Release, EachProgramCarriesItsManifestAndVersion) {
  const std::string version = FourPartVersion();
  std::vector<std::string> programs = Programs();
  std::map<std::string, Resources> all = ReadResources(programs);
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const std::string name = fs::path(program).stem().string();
    const Resources& r = all[WinPath(program)];
    EXPECT_EQ(r.fixed, version + " " + version);
    EXPECT_EQ(r.strings.at("FileVersion"), version);
    EXPECT_EQ(r.strings.at("ProductVersion"), TOLVANE_VERSION);
    EXPECT_EQ(r.strings.at("ProductName"), "Tolvane");
    EXPECT_EQ(r.strings.at("InternalName"), name);
    EXPECT_EQ(r.strings.at("OriginalFilename"), name + ".exe");
    EXPECT_THAT(r.strings.at("LegalCopyright"), HasSubstr("Tolvane developers"));
    EXPECT_THAT(r.strings.at("FileDescription"), HasSubstr("Tolvane"));

    EXPECT_THAT(r.manifest, HasSubstr("<requestedExecutionLevel level=\"asInvoker\" "
                                      "uiAccess=\"false\"/>"));
    EXPECT_THAT(r.manifest, HasSubstr("name=\"Tolvane." + name + "\" version=\"" + version + "\""));
    // Windows Vista, 7, 8, 8.1, and 10 and 11.
    for (const char* id :
         {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
          "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
          "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
      EXPECT_THAT(r.manifest, HasSubstr(std::string("<supportedOS Id=\"{") + id + "}\"/>"));
    // Text stays in the ANSI code page.
    EXPECT_THAT(r.manifest, Not(HasSubstr("activeCodePage")));
    // Aware of each monitor's DPI, so that other programs' windows and the monitors come in the
    // screen's own pixels: per-monitor v2 where Windows knows it (Windows 10 1703), per-monitor
    // before it (1607, and Windows 8.1 through dpiAware); in the asm.v3 application settings,
    // each element in its own namespace, as the loader reads them.
    const std::string settings = "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">";
    ASSERT_THAT(r.manifest, HasSubstr(settings));
    const std::string application = r.manifest.substr(r.manifest.find(settings));
    EXPECT_THAT(application.substr(0, application.find("</application>")),
                AllOf(HasSubstr("<windowsSettings>"),
                      HasSubstr("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                                "WindowsSettings\">true/pm</dpiAware>"),
                      HasSubstr("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                                "WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>")));
  }
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

std::uint32_t Le16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes.at(at)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 1))) << 8;
}

// Both executables as the loader hardens them: a relocatable image (relocations kept, not
// stripped) at a random base, data that never runs as code, aware of terminal servers; and
// imports from the allowed system DLLs alone, none of them delayed.
TEST(Release, ExecutablesAreHardenedAndImportSystemDllsOnly) {
  constexpr std::uint32_t kRelocsStripped = 0x0001;
  constexpr std::uint32_t kDynamicBase = 0x0040, kNxCompat = 0x0100, kTerminalServerAware = 0x8000;
  const std::set<std::string> allowed = {"kernel32.dll", "msvcrt.dll"};
  for (const std::string& program : Programs()) {
    SCOPED_TRACE(program);
    const std::string bytes = ReadFile(program).value_or("");
    ASSERT_GT(bytes.size(), 0x400u);
    const std::size_t pe = Le32(bytes, 0x3C);
    ASSERT_EQ(bytes.substr(pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(Le16(bytes, pe + 22) & kRelocsStripped, 0u) << "Characteristics";
    const std::size_t optional = pe + 24;
    ASSERT_EQ(Le16(bytes, optional), 0x10Bu) << "PE32";
    const std::uint32_t flags = Le16(bytes, optional + 70);
    EXPECT_EQ(flags & kDynamicBase, kDynamicBase) << "DYNAMIC_BASE";
    EXPECT_EQ(flags & kNxCompat, kNxCompat) << "NX_COMPAT";
    EXPECT_EQ(flags & kTerminalServerAware, kTerminalServerAware) << "TERMINAL_SERVER_AWARE";
    const std::size_t directories = optional + 96;
    EXPECT_GT(Le32(bytes, directories + 5 * 8 + 4), 0u) << "base relocation table size";
    EXPECT_EQ(Le32(bytes, directories + 13 * 8 + 4), 0u) << "delay import table size";
    const std::vector<std::string> dlls = ImportedDlls(PeHeaders(program));
    EXPECT_FALSE(dlls.empty());
    for (const std::string& dll : dlls) EXPECT_TRUE(allowed.count(dll)) << dll << " is imported";
  }
}

// The same sources build the same bytes: the PE header's time stamp is 0 and there is no
// debug directory (which would hold another time stamp).
TEST(Release, ExecutablesHoldNoTimeStamp) {
  for (const std::string& program : Programs()) {
    SCOPED_TRACE(program);
    std::ifstream f(program, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 0x400u);
    std::size_t pe = Le32(bytes, 0x3C);
    ASSERT_EQ(bytes.substr(pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(Le32(bytes, pe + 8), 0u) << "TimeDateStamp";
    std::size_t optional = pe + 24;
    ASSERT_EQ(Le32(bytes, optional) & 0xFFFF, 0x10Bu) << "PE32";
    std::size_t debug_entry = optional + 96 + 6 * 8;
    EXPECT_EQ(Le32(bytes, debug_entry + 4), 0u) << "debug directory size";
  }
}

}  // namespace
}  // namespace tolvane::e2e
