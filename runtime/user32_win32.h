// user32 on first use. A console program that imports user32 pays for its load and its
// connection to the window station at every start, which under Wine is about 0.4 of a run
// that only prints. Calls into user32 therefore go through a User32Function, which loads the
// DLL the first time one of them is called, so that a run that touches no window and meets no
// byte beyond ASCII never loads it.
//
//   User32Function<decltype(::IsWindow)> is_window("IsWindow");
//   ...
//   BOOL exists = is_window(hwnd);
//
// decltype only names the type: the function itself is never referenced, so the executable's
// import table names no user32.
#pragma once

#include <utility>

namespace tolvane {

// The address of a user32 function, user32 being loaded by the first call that needs it;
// null when the DLL or the function cannot be had (GetLastError tells why).
void* User32Address(const char* name);

template <typename Function>
class User32Function {
 public:
  // Constant: objects at namespace scope need no code at start-up.
  constexpr explicit User32Function(const char* name) : name_(name) {}
  User32Function(const User32Function&) = delete;
  User32Function& operator=(const User32Function&) = delete;

  // Calls the function. When it cannot be had the result is that of a failed call: 0 (or
  // null), as the callers read a failure of the call itself.
  template <typename... Args>
  auto operator()(Args... args) -> decltype(std::declval<Function*>()(args...)) {
    if (!looked_up_) {
      function_ = reinterpret_cast<Function*>(User32Address(name_));
      looked_up_ = true;
    }
    if (function_ == nullptr) return {};
    return function_(args...);
  }

 private:
  const char* name_;
  Function* function_ = nullptr;
  bool looked_up_ = false;
};

}  // namespace tolvane
