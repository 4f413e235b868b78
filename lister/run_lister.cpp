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

// Text written in a code page, as it reads back from there.
struct CodePageWritten final : WrittenText {
  explicit CodePageWritten(Process& p) : process(p) {}
  std::string Of(std::string_view text) override { return process.TextAsWritten(text, code_page); }

  Process& process;
  std::uint32_t code_page = 0;
};

// Where the rows go: a console holds every character and every stand-in, and so does UTF-8;
// a file or a pipe in a code page holds what the code page has, and for the table the code
// page is asked which stand-ins it has, since CSV and the handles reach a file or a pipe as
// they are.
RowsOutput OutputOfRows(Process& process, const ListOptions& options, CodePageWritten* written) {
  RowsOutput output;
  output.console = process.StdHandleKind(StdStream::Output) == HandleKind::Console;
  if (output.console || options.utf8) return output;
  const std::uint32_t code_page = process.OutputCodePage();
  written->code_page = code_page;
  output.written = written;
  if (options.form != OutputForm::kTable) return output;
  output.stand_ins.pictures = process.CodePageHolds(kControlPictures, code_page);
  output.stand_ins.replacement = process.CodePageHolds("\uFFFD", code_page);
  return output;
}

// Filters that matched no window leave standard output with the header alone, or empty; a
// person at a console is told why on standard error. A file or a pipe there is a program's,
// which reads the listing, and gets nothing. A failure to say it changes nothing of the run.
void SayWhenNothingMatched(ListerPlatform& p, const ListOptions& options,
                           const std::vector<Row>& rows) {
  if (!rows.empty() || !HasFilter(options)) return;
  if (p.process.StdHandleKind(StdStream::Error) != HandleKind::Console) return;
  p.err.WriteAllText("No window matches.\r\n", TextBytes::kOutputCodePage);
  p.err.TakeError();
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
  std::vector<Row> rows =
      CollectRows(p.desktop, p.files, p.place, path, options.from_file, options.apps);
  MarkForeground(p.desktop, rows);
  rows = SelectRows(p.text, std::move(rows), options);
  if (options.pos) AddPlaces(p.desktop, rows);
  CodePageWritten written(p.process);
  WriteChecked(p.out, FormatRows(rows, options, OutputOfRows(p.process, options, &written)), bytes);
  SayWhenNothingMatched(p, options, rows);
  return 0;
}

}  // namespace

void RunLister(ListerPlatform& platform) {
  RunProgram(platform.process, platform.out, List, &platform);
}

}  // namespace tolvane
