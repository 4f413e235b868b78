#include <gtest/gtest.h>

#include "tests/e2e/bench_internal.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tolvane::e2e::InstallBench();
  return RUN_ALL_TESTS();
}
