#include "window/shell_desktop.h"

#include <cstddef>

#include "runtime/wtf8.h"

namespace tolvane {
namespace {

constexpr char kShellProgId[] = "Shell.Application";

// Indexed by ShellDesktopOp. The names go out exactly as the shell spells them, the capital
// ALL of UndoMinimizeALL included.
constexpr const char* kMethodNames[] = {
    "MinimizeAll", "UndoMinimizeALL", "CascadeWindows", "TileHorizontally", "TileVertically",
};
constexpr std::size_t kMethodCount = sizeof kMethodNames / sizeof kMethodNames[0];

// FormatMessageA texts end in a full stop and CR LF; descriptions often in blanks.
std::string TrimTrailing(std::string text) {
  std::size_t end = text.size();
  while (end > 0) {
    unsigned char c = static_cast<unsigned char>(text[end - 1]);
    if (c > 32 && c != '.') break;
    --end;
  }
  text.resize(end);
  return text;
}

// The three strings of an exception record, freed however Invoke and the message built
// from them turn out.
class ExceptionStrings {
 public:
  ExceptionStrings(Com& com, ExceptionInfo& info) : com_(com), info_(info) {}
  ExceptionStrings(const ExceptionStrings&) = delete;
  ExceptionStrings& operator=(const ExceptionStrings&) = delete;
  ~ExceptionStrings() {
    com_.SysFreeString(info_.source);
    com_.SysFreeString(info_.description);
    com_.SysFreeString(info_.help_file);
  }

 private:
  Com& com_;
  ExceptionInfo& info_;
};

}  // namespace

void RunShellDesktopOp(Com& com, ShellDesktopOp op) {
  // Its status says only whether COM was already started; a COM that cannot start shows
  // in the creation's failure.
  com.CoInitialize();
  DispatchRef shell = CreateAutomationObject(com, kShellProgId);
  auto index = static_cast<std::size_t>(op);
  if (index >= kMethodCount) return;
  InvokeMethodByName(com, shell, kMethodNames[index]);
}

DispatchRef CreateAutomationObject(Com& com, const std::string& prog_id) {
  auto creation_failure = [&](HResult status) {
    return EOleSysError(StatusMessage(com, status) + ", ProgID: \"" + prog_id + "\"", status);
  };
  Guid clsid{};
  HResult status = com.CLSIDFromProgID(com.AnsiToWide(prog_id), &clsid);
  if (Failed(status)) Raise(creation_failure(status));
  ComObject* object = nullptr;
  status =
      com.CoCreateInstance(clsid, kClsctxInprocServer | kClsctxLocalServer, kIidDispatch, &object);
  if (Failed(status)) Raise(creation_failure(status));
  return DispatchRef(com, object);
}

void InvokeMethodByName(Com& com, const DispatchRef& object, const std::string& name) {
  std::u16string wide_name = com.AnsiToWide(name);
  DispId member = 0;
  HResult status =
      com.GetIDsOfNames(object.Get(), kIidNull, wide_name, com.GetThreadLocale(), &member);
  if (status == kDispEUnknownName)
    Raise(EOleError("Method '" + name + "' not supported by automation object"));
  if (Failed(status)) Raise(EOleSysError(StatusMessage(com, status), status));

  ExceptionInfo exception;
  ExceptionStrings strings(com, exception);
  status = com.Invoke(object.Get(), member, kIidNull, 0, kDispatchMethod, &exception);
  if (status == kDispEException) {
    std::string message =
        ExceptionMessage(com, com.StringText(exception.description), exception.scode);
    Raise(EOleException(std::move(message), exception.scode));
  }
  if (status != kSOk) Raise(EOleSysError(StatusMessage(com, status), status));
}

std::string StatusMessage(Com& com, HResult code) {
  char buffer[256];
  std::uint32_t length =
      com.FormatMessageA(kFormatMessageSystemFlags, static_cast<std::uint32_t>(code), buffer, 256);
  // The system's text is in the ANSI code page; messages are UTF-8.
  std::string text = TrimTrailing(
      Utf8FromUtf16(com.AnsiToWide(std::string_view(buffer, length < sizeof buffer ? length : 0))));
  if (!text.empty()) return text;
  // Eight upper-case hexadecimal digits, made here rather than by the C library's printf,
  // which would be the largest piece of the executable.
  std::uint32_t bits = static_cast<std::uint32_t>(code);
  std::string fallback = "OLE error ";
  for (int shift = 28; shift >= 0; shift -= 4)
    fallback += "0123456789ABCDEF"[(bits >> shift) & 0xF];
  return fallback;
}

std::string ExceptionMessage(Com& com, std::u16string_view description, HResult scode) {
  std::string text = TrimTrailing(Utf8FromUtf16(description));
  if (!text.empty()) return text;
  return StatusMessage(com, scode);
}

}  // namespace tolvane
