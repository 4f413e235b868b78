// The library reports a misuse (a length beyond max_size, a position out of range) through
// these functions. Its own definitions all live in one object that builds std::logic_error and
// friends, whose copy-on-write message strings bring a second std::string implementation and
// std::random_device with them: some 50 KB of the static executable for messages that nothing
// here reads. RunTool catches every std::exception alike and reports it by its code alone, so
// an exception that derives from std::exception is all these need to throw. They rest on the
// helpers' names and signatures alone, which the library's headers call. How a break shows:
// - should the library throw through other names, these go unused and its object
//   (functexcept.o) is linked after all, without a word: some 55 KiB more (with GCC 12,
//   Tolvane.exe from 140,800 to 196,608 bytes). cmake/check_program.cmake stops the build on
//   that object, and on the size budget.
// - should that object be linked for a name it holds and this file does not, the link does
//   not fail either: under link-time optimisation the linker takes the object's definitions in
//   place of these, without a word (so tried with GCC 12 and its linker). The build stops on
//   the object all the same.
#include <exception>
#include <new>
#include <typeinfo>

namespace {

class LibraryError final : public std::exception {
 public:
  explicit LibraryError(const char* what) : what_(what) {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;
};

}  // namespace

namespace std {

void __throw_bad_exception() { throw std::bad_exception(); }
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_bad_cast() { throw std::bad_cast(); }
void __throw_bad_typeid() { throw std::bad_typeid(); }
void __throw_logic_error(const char* what) { throw LibraryError(what); }
void __throw_domain_error(const char* what) { throw LibraryError(what); }
void __throw_invalid_argument(const char* what) { throw LibraryError(what); }
void __throw_length_error(const char* what) { throw LibraryError(what); }
void __throw_out_of_range(const char* what) { throw LibraryError(what); }
void __throw_out_of_range_fmt(const char* format, ...) { throw LibraryError(format); }
void __throw_runtime_error(const char* what) { throw LibraryError(what); }
void __throw_range_error(const char* what) { throw LibraryError(what); }
void __throw_overflow_error(const char* what) { throw LibraryError(what); }
void __throw_underflow_error(const char* what) { throw LibraryError(what); }

}  // namespace std
