// TolvaneList.exe /pos on a display set to 144 DPI (150 %), in a prefix of its own. Wine takes
// the system's DPI from LogPixels (HKCU\Control Panel\Desktop), but Wine 8 gives every process
// per-monitor awareness whatever its manifest says, and so scales no coordinates between
// processes (tests/wine/README.md): here the places and the monitor are the screen's own pixels
// for the fixture and the lister alike, and the lister must show them as they are, never
// scaled by the DPI. The manifests' awareness, which makes Windows do the same, is the release
// test's.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

TEST(ScaledDisplay, PlacesAndMonitorAreTheScreensOwnPixels) {
  TestDir home;
  const std::string reg = home.Path("dpi.reg");
  WriteFile(reg,
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
            "\"LogPixels\"=dword:00000090\r\n");
  std::unique_ptr<WinePrefix> prefix = WinePrefix::Derive({reg});
  RunResult set = prefix->Run({"reg", "query", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels"});
  ASSERT_NE(set.out.find("0x90"), std::string::npos) << set.out << set.err;

  // Made at (60, 60), 360 by 220, and far off every monitor at (5000, 5000)
  // (tests/wine/windows.c).
  std::unique_ptr<WineProcess> fixture = prefix->Start({FixtureExe("windows.exe"), "--scene"});
  fixture->Write("v TolvanePlace " + HexBytes("Known") + "\nvf TolvanePlace " + HexBytes("Far") +
                 "\n\n");
  const std::optional<std::string> pid_line = fixture->ReadLine();
  ASSERT_TRUE(pid_line && pid_line->rfind("pid ", 0) == 0) << pid_line.value_or("(none)");
  const std::string pid = pid_line->substr(4);
  std::vector<int32_t> handles;
  for (int i = 0; i < 2; ++i) {
    const std::optional<std::string> line = fixture->ReadLine();
    ASSERT_TRUE(line) << fixture->Wait(10).err;
    handles.push_back(int32_t(std::stoll(*line)));
  }

  TestDir t(*prefix);
  RunResult r = t.RunList("/csv /nh /pos /class TolvanePlace /pid " + pid);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto row = [&](size_t i, const std::string& rest) {
    return std::to_string(handles[i]) + "," + HexOf(handles[i]) + "," + rest;
  };
  EXPECT_EQ(
      SortedLines(r.out),
      SortedLines(row(0, "visible,," + pid + ",windows.exe,TolvanePlace,Known,60,60,360,220,1,") +
                  "\r\n" +
                  row(1, "visible offscreen,," + pid +
                             ",windows.exe,TolvanePlace,Far,5000,5000,360,220,,") +
                  "\r\n"))
      << r.out;

  fixture->Write("quit\n");
  fixture->CloseStdin();
  fixture->Wait(60);
}

}  // namespace
}  // namespace tolvane::e2e
