// Both programs in folders that 8-bit paths cannot name: one named in scripts beyond the ANSI
// code page, and one whose full path is longer than MAX_PATH. Each keeps its own HandleList.txt
// beside the executables, and nothing is written anywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAccessDenied = 5;

std::string N(int32_t handle) { return std::to_string(handle); }

std::multiset<std::string> LinesOf(const std::string& text) {
  std::multiset<std::string> lines;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.insert(text.substr(at, end - at));
  return lines;
}

// Every file below `root` that a run of the tools may have written.
std::vector<std::string> ListFilesBelow(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name == "HandleList.txt" || name.find(".tmp") != std::string::npos ||
        name.find(".new") != std::string::npos)
      found.push_back(entry.path().string());
  }
  return found;
}

void ExpectSilent(const RunResult& r, const std::string& what) {
  EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
  EXPECT_EQ(r.out, "") << what;
  EXPECT_EQ(r.err, "") << what;
}

// hide, top, the lister, unhide, untop, and a last hide undone by "unhide all", each acting on
// its window and recording beside the executables; then a hide that cannot save its record (a
// folder stands in the file's place), reported with the file's path in the ANSI, then OEM, code
// page; and eight hides at once, which the guard takes in turns.
void ExpectOwnListInFolder(const std::string& folder) {
  TestDir t(WinePrefix::Main(), folder);
  const std::string top = fs::path(t.dir()).parent_path().string();
  FixtureWindows w(10, 0);
  ASSERT_EQ(w.handles().size(), 10u);
  const std::string a = N(w[0]), b = N(w[1]);

  ExpectSilent(t.Run("hide " + a), "hide");
  EXPECT_EQ(t.ReadList(), "Hide=" + a + "\r\n");
  ExpectSilent(t.Run("top " + b), "top");
  EXPECT_EQ(t.ReadList(), "Top=" + b + "\r\nHide=" + a + "\r\n");
  std::vector<WindowState> states = QueryWindows({w[0], w[1]});
  EXPECT_FALSE(states[0].visible);
  EXPECT_TRUE(states[1].topmost);

  RunResult listed = t.RunList("/handles /recorded");
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(LinesOf(listed.out), (std::multiset<std::string>{a, b}));

  ExpectSilent(t.Run("unhide"), "unhide");
  EXPECT_EQ(t.ReadList(), "Top=" + b + "\r\n");
  ExpectSilent(t.Run("untop"), "untop");
  EXPECT_EQ(t.ReadList(), "");
  ExpectSilent(t.Run("hide " + a), "hide again");
  ExpectSilent(t.Run("unhide all"), "unhide all");
  EXPECT_EQ(t.ReadList(), "");
  states = QueryWindows({w[0], w[1]});
  EXPECT_TRUE(states[0].visible);
  EXPECT_FALSE(states[1].topmost);
  EXPECT_EQ(ListFilesBelow(top), std::vector<std::string>{t.list_path()});

  // The report names the file by its path converted to the ANSI code page, as every 8-bit
  // text of the tool is, and the file it names is the one beside the executables.
  t.RemoveList();
  fs::create_directory(t.list_path());
  RunResult failed = t.Run("hide " + a);
  ExpectFileReport(failed.err, "EFCreateError", "Cannot create file",
                   ToCodePage(WinPath(t.list_path()), kAnsi), kAccessDenied);
  EXPECT_EQ(failed.out, "");
  fs::remove(t.list_path());

  std::vector<std::string> hides;
  std::multiset<std::string> wanted;
  for (size_t i = 2; i < 10; ++i) {
    hides.push_back("hide " + N(w[i]));
    wanted.insert("Hide=" + N(w[i]));
  }
  std::vector<RunResult> together = t.RunTogether(hides);
  ASSERT_EQ(together.size(), hides.size());
  for (size_t i = 0; i < together.size(); ++i) ExpectSilent(together[i], hides[i]);
  EXPECT_EQ(LinesOf(t.ReadList().value_or("")), wanted);
  EXPECT_EQ(ListFilesBelow(top), std::vector<std::string>{t.list_path()});
}

TEST(FoldersE2e, FolderNamedBeyondTheAnsiCodePage) {
  ExpectOwnListInFolder("\u0141\u00F3d\u017A \u65E5\u672C \U0001F642");
}

TEST(FoldersE2e, FolderBeyondMaxPath) {
  std::string folder;
  while (folder.size() < 300) folder += (folder.empty() ? "" : "/") + std::string(60, 'd');
  ExpectOwnListInFolder(folder);
}

}  // namespace
}  // namespace tolvane::e2e
