#include "tolvane/run.h"

#include "runtime/command_line.h"

namespace tolvane {
namespace {

// At namespace scope rather than a local static, which would need a thread-safe guard.
const std::string kNoArgument;

}  // namespace

const std::string& Arguments::operator[](int n) const {
  if (n == 0) return program_;
  if (n < 0 || n > Count()) return kNoArgument;
  return words_[static_cast<std::size_t>(n) - 1];
}

std::int32_t NumberArgument(const Run& run, int n, std::int32_t default_value) {
  if (run.args[n] != run.wide_args[n]) return default_value;
  return ParseHandleNumber(run.args[n], default_value);
}

}  // namespace tolvane
