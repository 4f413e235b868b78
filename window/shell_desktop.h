// The shell's desktop-wide operations (minimise all and undo, cascade, tile), asked of the
// shell's automation object "Shell.Application" through late-bound IDispatch calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/failure.h"
#include "window/com.h"

namespace tolvane {

// The shell object does not know a method name.
TOLVANE_FAILURE_KIND(EOleError, Failure);

// A COM call returned a failing status; carries it.
class EOleSysError : public EOleError {
 public:
  EOleSysError(std::string message, HResult code) : EOleError(std::move(message)), code_(code) {}
  const char* KindName() const override { return "EOleSysError"; }
  HResult Code() const { return code_; }

 private:
  HResult code_;
};

// The shell object reported an exception of its own; the code is the exception's scode.
TOLVANE_FAILURE_KIND(EOleException, EOleSysError);

// Selects the shell method; values above TileVertically name none.
enum class ShellDesktopOp : std::uint8_t {
  MinimizeAll = 0,
  UndoMinimizeALL = 1,
  CascadeWindows = 2,
  TileHorizontally = 3,
  TileVertically = 4,
};

// One reference to an automation object, released through the Com it came from.
class DispatchRef {
 public:
  DispatchRef(Com& com, ComObject* object) : com_(&com), object_(object) {}
  DispatchRef(DispatchRef&& other) noexcept : com_(other.com_), object_(other.object_) {
    other.object_ = nullptr;
  }
  DispatchRef(const DispatchRef&) = delete;
  DispatchRef& operator=(const DispatchRef&) = delete;
  DispatchRef& operator=(DispatchRef&&) = delete;
  ~DispatchRef() {
    if (object_ != nullptr) com_->Release(object_);
  }

  ComObject* Get() const { return object_; }

 private:
  Com* com_;
  ComObject* object_;
};

// Starts COM on this thread (never stopped; a second start is harmless), creates a
// "Shell.Application" object and calls the selected method on it with no arguments. For a
// selector above 4 the object is created and released, and nothing is called. Every
// reference is released before it returns or a failure leaves it. Raises EOleError,
// EOleSysError or EOleException.
void RunShellDesktopOp(Com& com, ShellDesktopOp op);

// A new object of the class registered under `prog_id`, through its IDispatch interface.
// Raises EOleSysError whose message names the ProgID.
DispatchRef CreateAutomationObject(Com& com, const std::string& prog_id);

// Calls the method `name` of `object` as DISPATCH_METHOD with no arguments and no result.
// Raises EOleError for an unknown name, EOleException for an exception that the object
// reports, EOleSysError for any other status but S_OK (S_FALSE included).
void InvokeMethodByName(Com& com, const DispatchRef& object, const std::string& name);

// The system's text for `code` without trailing dots, blanks and control characters, or
// "OLE error XXXXXXXX" when none remains.
std::string StatusMessage(Com& com, HResult code);

// The exception's description trimmed as in StatusMessage, or StatusMessage of `scode`
// when none remains. An absent description is empty.
std::string ExceptionMessage(Com& com, std::u16string_view description, HResult scode);

}  // namespace tolvane
