// Arbitrary bytes through the front end: argument splitting, handle number parsing, and whole
// runs on the fakes. Byte 0 of an input chooses the setting (double-byte code page, kind and
// health of standard output); the rest is the raw command line and the number text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/command_line.h"
#include "tolvane/dispatch.h"
#include "tolvane/fake_platform.h"
#include "tolvane/run_tool.h"

namespace tolvane {
namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void UseDoubleByteCodePage(FakeProcess& process) {
  for (int b = 0x81; b <= 0x9F; ++b) process.lead_bytes.insert(static_cast<unsigned char>(b));
  for (int b = 0xE0; b <= 0xFC; ++b) process.lead_bytes.insert(static_cast<unsigned char>(b));
}

std::string Hex(std::uint32_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

void CheckHandleNumber(const std::string& text) {
  // A valid text gives its value whatever the default; an invalid one gives the default.
  std::int32_t a = ParseHandleNumber(text, 0x13579BDF);
  std::int32_t b = ParseHandleNumber(text, -7);
  Check(a == b || (a == 0x13579BDF && b == -7));

  if (text.size() < 4) return;
  std::uint32_t bits;
  std::memcpy(&bits, text.data(), sizeof bits);
  std::int32_t value = static_cast<std::int32_t>(bits);
  Check(ParseHandleNumber(std::to_string(value), 1) == value);
  Check(ParseHandleNumber("  +00" + std::to_string(bits), 1) == (bits <= 0x7FFFFFFF ? value : 1));
  Check(ParseHandleNumber("$" + Hex(bits), 1) == value);
  Check(ParseHandleNumber("-0X000" + Hex(0u - bits), 1) == value);
}

void CheckSplit(const std::string& line, bool double_byte) {
  FakeProcess process;
  if (double_byte) UseDoubleByteCodePage(process);
  std::size_t total = 0;
  for (const std::string& word : SplitCommandLine(line, process)) {
    Check(!word.empty());
    Check(word.find('\0') == std::string::npos);
    // Only a trail byte can be a quote within an argument.
    if (!double_byte) Check(word.find('"') == std::string::npos);
    total += word.size();
  }
  Check(total <= line.size());
}

void CheckWholeRun(const std::string& line, std::uint8_t setting) {
  static const HandleKind kKinds[] = {HandleKind::Console, HandleKind::File, HandleKind::Pipe,
                                      HandleKind::None, HandleKind::Unknown};
  FakePlatform p;
  p.process.command_line = line;
  if (setting & 1) UseDoubleByteCodePage(p.process);
  p.process.out.kind = kKinds[(setting >> 1) % 5];
  if (setting & 0x10) p.process.out.fail_with = 5;
  if (setting & 0x20) p.process.out.capacity = 100;
  if (setting & 0x40) p.process.err.fail_with = 6;  // the report is lost
  const bool healthy_output = (setting >> 1) % 5 < 3 && (setting & 0x30) == 0;

  std::uint32_t code = 255;
  Platform platform = p.Get();
  try {
    RunTool(platform);
  } catch (const ExitCalled& exit) {
    code = exit.code;
  }
  Check(p.process.exits.size() == 1);
  Check(code == 0 || code == 1);
  if (code == 0) Check(p.process.err.bytes.empty());
  if (code == 1 && (setting & 0x40) == 0) {
    Check(p.process.err.writes.size() == 2);
    Check(p.process.err.writes[0].compare(0, 10, "Exception ") == 0);
    Check(p.process.err.writes[1] == "\r\n");
  }
  static const std::string kUsage = FakePlatform::UsageText();
  const std::string& out = p.process.out.bytes;
  Check(kUsage.compare(0, out.size(), out) == 0);
  if (healthy_output) Check(out.empty() || out == kUsage);

  // The values the handlers read, from the same words.
  tolvane::Run run(p.Get());
  std::vector<std::string> words = SplitCommandLine(line, p.process);
  SetUpRun(run, p.process.module_file_name, words);
  Check(run.args.Count() == static_cast<int>(words.size()));
  if (!words.empty()) {
    Check(run.ListFilePath == "C:\\Tools\\HandleList.txt");
    Check(run.CommandWord.size() == words[0].size());
  }
  Check(run.TargetHandle == (words.size() >= 2 ? ParseHandleNumber(words[1], 0) : 0));
}

}  // namespace
}  // namespace tolvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  tolvane::CheckHandleNumber(rest);
  tolvane::CheckSplit(rest, data[0] & 1);
  tolvane::CheckWholeRun(rest, data[0]);
  return 0;
}
