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

// The control pictures, U+2400 to U+241F and U+2421, whole or not at all.
constexpr char kControlPictures[] =
    "\u2400\u2401\u2402\u2403\u2404\u2405\u2406\u2407\u2408\u2409\u240A\u240B\u240C\u240D\u240E"
    "\u240F\u2410\u2411\u2412\u2413\u2414\u2415\u2416\u2417\u2418\u2419\u241A\u241B\u241C\u241D"
    "\u241E\u241F\u2421";

// Where the rows go: a console holds every stand-in, and so does UTF-8; a code page is asked,
// for the table only, since CSV and the handles reach a file or a pipe as they are.
RowsOutput OutputOfRows(Process& process, const ListOptions& options) {
  RowsOutput output;
  output.console = process.StdHandleKind(StdStream::Output) == HandleKind::Console;
  if (output.console || options.utf8 || options.form != OutputForm::kTable) return output;
  const std::uint32_t code_page = process.OutputCodePage();
  output.stand_ins.pictures = process.CodePageHolds(kControlPictures, code_page);
  output.stand_ins.replacement = process.CodePageHolds("\uFFFD", code_page);
  return output;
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
  WriteChecked(p.out, FormatRows(rows, options, OutputOfRows(p.process, options)), bytes);
  return 0;
}

}  // namespace

void RunLister(ListerPlatform& platform) {
  RunProgram(platform.process, platform.out, List, &platform);
}

}  // namespace tolvane
