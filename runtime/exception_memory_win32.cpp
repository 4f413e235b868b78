// Memory for thrown exceptions. The library's own allocator falls back, when the heap is
// exhausted, on a pool that it takes from the heap at start-up and shares between threads
// behind a mutex, which links the thread library (some 4.5 KB of the static executable). Here the
// fallback is a small reserve in the program's own data: enough for the few exceptions that are
// alive at once in these programs (an out-of-memory failure, and one more raised while it is
// reported). The linker takes these definitions in place of the library's; should the
// library's object ever be linked too, the link fails.
#include <cxxabi.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// What the library's handlers keep in front of each thrown object (its type, destructor,
// handler data, reference count and unwinder header), and the size of the record that
// std::rethrow_exception throws: the sizes the library is built with for 32-bit Windows.
constexpr std::size_t kExceptionHeader = 96;
constexpr std::size_t kDependentException = 80;

constexpr std::size_t kReserveBlock = 512;
constexpr int kReserveBlocks = 4;
alignas(16) unsigned char reserve[kReserveBlocks][kReserveBlock];
bool reserve_taken[kReserveBlocks];

// Zeroes the first `cleared` bytes of the block; aborts the run when there is none.
unsigned char* Allocate(std::size_t size, std::size_t cleared) noexcept {
  void* block = std::malloc(size);
  for (int i = 0; block == nullptr && i < kReserveBlocks && size <= kReserveBlock; ++i) {
    if (!reserve_taken[i]) {
      reserve_taken[i] = true;
      block = reserve[i];
    }
  }
  if (block == nullptr) std::terminate();
  std::memset(block, 0, cleared);
  return static_cast<unsigned char*>(block);
}

void Release(void* block) noexcept {
  for (int i = 0; i < kReserveBlocks; ++i) {
    if (block == reserve[i]) {
      reserve_taken[i] = false;
      return;
    }
  }
  std::free(block);
}

}  // namespace

extern "C" void* __cxxabiv1::__cxa_allocate_exception(std::size_t thrown_size) noexcept {
  return Allocate(kExceptionHeader + thrown_size, kExceptionHeader) + kExceptionHeader;
}

extern "C" void __cxxabiv1::__cxa_free_exception(void* thrown) noexcept {
  Release(static_cast<unsigned char*>(thrown) - kExceptionHeader);
}

extern "C" __cxxabiv1::__cxa_dependent_exception*
__cxxabiv1::__cxa_allocate_dependent_exception() noexcept {
  return reinterpret_cast<__cxa_dependent_exception*>(
      Allocate(kDependentException, kDependentException));
}

extern "C" void __cxxabiv1::__cxa_free_dependent_exception(
    __cxa_dependent_exception* dependent) noexcept {
  Release(dependent);
}
