#include "lister/run_lister.h"

#include <string>
#include <string_view>
#include <vector>

#include "lister/filter.h"
#include "lister/format.h"
#include "lister/listing.h"
#include "lister/switches.h"
#include "lister/usage.h"
#include "runtime/command_line.h"
#include "runtime/process.h"
#include "runtime/run_program.h"
#include "runtime/std_output.h"

namespace tolvane {
namespace {

// Writes the whole text and raises EInOutError when any write of it failed.
void WriteChecked(StdOutput& stream, std::string_view text, TextBytes bytes) {
  stream.WriteAllText(text, bytes);
  if (std::uint32_t error = stream.TakeError()) Raise(EInOutError(error));
}

std::uint32_t List(void* context) {
  ListerPlatform& p = *static_cast<ListerPlatform*>(context);
  const ParsedSwitches parsed = ParseSwitches(SplitWideCommandLine(p.process.WideCommandLine()));
  const ListOptions& options = parsed.options;
  const TextBytes bytes = options.utf8 ? TextBytes::kUtf8 : TextBytes::kOutputCodePage;
  if (parsed.outcome == ParsedSwitches::kHelp) {
    WriteChecked(p.out, ListUsageText(), bytes);
    return 0;
  }
  if (parsed.outcome == ParsedSwitches::kUsageError) {
    WriteChecked(p.err, parsed.problem + "\r\n" + ListUsageText(), TextBytes::kOutputCodePage);
    return kUsageErrorExitCode;
  }
  const std::string path =
      options.from_file ? options.file : DirectoryOf(p.process.ModuleFileName()) + "HandleList.txt";
  std::vector<Row> rows = CollectRows(p.desktop, p.files, path, options.from_file, options.apps);
  rows = SelectRows(p.text, std::move(rows), options);
  WriteChecked(p.out, FormatRows(rows, options), bytes);
  return 0;
}

}  // namespace

void RunLister(ListerPlatform& platform) {
  RunProgram(platform.process, platform.out, List, &platform);
}

}  // namespace tolvane
