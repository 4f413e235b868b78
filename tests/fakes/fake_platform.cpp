#include "tests/fakes/fake_platform.h"

#include "cli/dispatch.h"

namespace tolvane {

Run FakePlatform::MakeRun(std::vector<std::string> words) {
  Run run(Get());
  SetUpRun(run, process.module_file_name, std::move(words));
  return run;
}

}  // namespace tolvane
