// The command front end as a user sees it: the real Tolvane.exe under Wine.
#include <gtest/gtest.h>

#include "tests/e2e/bench.h"

namespace tolvane::e2e {
namespace {

TEST(FrontEnd, NoArgumentPrintsUsage) {
  TestDir t;
  RunResult r = t.Run("");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("NAME\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tolvane::e2e
