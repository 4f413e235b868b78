#include "tolvane/fake_platform.h"

#include "tolvane/dispatch.h"
#include "tolvane/usage.h"

namespace tolvane {

Run FakePlatform::MakeRun(std::vector<std::string> words) {
  Run run(Get());
  SetUpRun(run, process.module_file_name, words, words);
  return run;
}

std::string FakePlatform::StdoutText() {
  out.Flush();
  return process.out.bytes;
}

std::string FakePlatform::UsageText() {
  FakeProcess process;
  StdOutput out(process);
  ShowUsage(out);
  out.Flush();
  return process.out.bytes;
}

}  // namespace tolvane
