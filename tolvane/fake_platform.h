// All fakes of one run together, for handler and front-end tests.
#pragma once

#include <string>
#include <vector>

#include "runtime/std_output.h"
#include "tests/fakes/fake_com.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_place.h"
#include "tests/fakes/fake_process.h"
#include "tests/fakes/fake_text_compare.h"
#include "tests/fakes/fake_window_ops.h"
#include "tolvane/run.h"

namespace tolvane {

struct FakePlatform {
  FakeProcess process;
  StdOutput out{process};
  FakeWindowOps windows;
  FakeCom com;
  FakeFileSystem files;
  FakeTextCompare text;
  FakePlace place;
  // What the run calls for windows in place of `windows` where set (a wrapper over it).
  WindowOps* window_ops = nullptr;

  Platform Get() {
    return Platform{process, out, window_ops ? *window_ops : windows, com, files, text, place};
  }

  // A run whose arguments are `words` (argument 1 first), as the front end would set it up.
  Run MakeRun(std::vector<std::string> words);

  // Everything written to standard output so far, the buffer flushed first.
  std::string StdoutText();

  // The usage text as ShowUsage prints it, line ends included.
  static std::string UsageText();
};

}  // namespace tolvane
