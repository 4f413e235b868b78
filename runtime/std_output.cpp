#include "runtime/std_output.h"

#include <cstring>
#include <string>

#include "runtime/command_line.h"
#include "runtime/wtf8.h"

namespace tolvane {
namespace {

std::string InOutErrorMessage(std::uint32_t code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      // The code is printed as the signed value the run-time library keeps it as.
      return "I/O error " + SignedDecimalText(static_cast<std::int32_t>(code));
  }
}

}  // namespace

EInOutError::EInOutError(std::uint32_t code) : Failure(InOutErrorMessage(code)), code_(code) {}

void StdOutput::Write(std::string_view text) {
  if (!Ready()) return;
  Append(text);
}

void StdOutput::WriteLineEnd() {
  if (!Ready()) return;
  Append("\r\n");
  if (console_ && error_ == 0) WriteOut();
}

void StdOutput::WriteAll(std::string_view text) {
  if (!Ready()) return;
  WriteOut();
  while (!text.empty() && error_ == 0) {
    std::uint32_t size =
        text.size() < kMaxWrite ? static_cast<std::uint32_t>(text.size()) : kMaxWrite;
    WriteToHandle(text.data(), size);
    text.remove_prefix(size);
  }
}

void StdOutput::WriteAllText(std::string_view text, TextBytes bytes) {
  if (!Ready()) return;
  if (!console_) {
    if (IsAscii(text)) return WriteAll(text);
    if (bytes == TextBytes::kUtf8) return WriteAll(StrictUtf8(text));
    return WriteAll(process_.CodePageText(text, process_.OutputCodePage()));
  }
  WriteOut();
  const std::u16string wide = Utf16FromUtf8(text);
  std::u16string_view rest = wide;
  constexpr std::size_t kMaxUnits = kMaxWrite / 2;
  while (!rest.empty() && error_ == 0) {
    std::size_t size = rest.size() < kMaxUnits ? rest.size() : kMaxUnits;
    if (size < rest.size() && rest[size - 1] >= 0xD800 && rest[size - 1] <= 0xDBFF) --size;
    std::uint32_t written = 0;
    std::uint32_t error =
        process_.WriteConsole(stream_, rest.data(), static_cast<std::uint32_t>(size), &written);
    if (error == 0 && written != size) error = kShortWrite;
    error_ = error;
    rest.remove_prefix(size);
  }
}

std::uint32_t StdOutput::TakeError() {
  std::uint32_t error = error_;
  error_ = 0;
  return error;
}

void StdOutput::Flush() {
  if (opened_ && usable_) WriteOut();
}

bool StdOutput::Ready() {
  if (!opened_) {
    opened_ = true;
    HandleKind kind = process_.StdHandleKind(stream_);
    usable_ = kind != HandleKind::None && kind != HandleKind::Unknown;
    console_ = kind == HandleKind::Console;
  }
  if (error_ != 0) return false;
  if (!usable_) {
    error_ = kNotOpen;
    return false;
  }
  return true;
}

void StdOutput::Append(std::string_view text) {
  while (!text.empty() && error_ == 0) {
    std::size_t room = sizeof buffer_ - used_;
    std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(buffer_ + used_, text.data(), n);
    used_ += static_cast<std::uint32_t>(n);
    text.remove_prefix(n);
    if (used_ == sizeof buffer_) WriteOut();
  }
}

void StdOutput::WriteOut() {
  if (used_ == 0) return;
  std::uint32_t size = used_;
  // The buffer is given up either way: bytes that failed to go out are not tried again.
  used_ = 0;
  WriteToHandle(buffer_, size);
}

void StdOutput::WriteToHandle(const char* data, std::uint32_t size) {
  std::uint32_t written = 0;
  std::uint32_t error = process_.Write(stream_, data, size, &written);
  if (error == 0 && written != size) error = kShortWrite;
  if (error_ == 0) error_ = error;
}

}  // namespace tolvane
