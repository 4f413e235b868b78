// Failures: one type per kind, each carrying a message and the code address at which it was
// raised. They are thrown only through Raise and caught in one place, the failure report at
// the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tolvane {

class Failure {
 public:
  explicit Failure(std::string message) : message_(std::move(message)) {}
  virtual ~Failure() = default;

  // The name the failure report prints: the most specific kind.
  virtual const char* KindName() const = 0;

  const std::string& Message() const { return message_; }
  std::uintptr_t Address() const { return address_; }  // 0: no raising address
  void SetAddress(std::uintptr_t address) { address_ = address; }

 private:
  std::string message_;
  std::uintptr_t address_ = 0;
};

#define TOLVANE_FAILURE_KIND(Name, Base)                    \
  class Name : public Base {                                \
   public:                                                  \
    using Base::Base;                                       \
    const char* KindName() const override { return #Name; } \
  }

// Raises `failure` with the address of Raise's caller as its raising address. Never inlined,
// so that the return address is the caller's code.
template <class Kind>
[[noreturn]] __attribute__((noinline)) void Raise(Kind failure) {
  failure.SetAddress(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
  throw failure;
}

// Memory ran out in any operation.
TOLVANE_FAILURE_KIND(EOutOfMemory, Failure);

}  // namespace tolvane
