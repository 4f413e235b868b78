#include "handlelist/file_system_win32.h"

#include <windows.h>

#include <utility>

#include "runtime/command_line.h"
#include "runtime/system_text_win32.h"
#include "runtime/user32_win32.h"

namespace tolvane {
namespace {

// A path that `call(buffer, size)` writes into a buffer and whose length it gives, or, for a
// buffer too small, the size needed, terminator included: GetFullPathNameW,
// GetFinalPathNameByHandleW. Empty when the call fails.
template <class Call>
WideString PathFromCall(Call call) {
  WideString path(MAX_PATH, u'\0');
  DWORD length = call(Units(path), static_cast<DWORD>(path.size()));
  if (length >= path.size()) {
    path.assign(length, u'\0');
    length = call(Units(path), static_cast<DWORD>(path.size()));
    if (length >= path.size()) return WideString();
  }
  path.resize(length);
  return path;
}

// GetFullPathNameW of `path`; empty when the call fails.
WideString FullWidePath(const WideString& path) {
  return PathFromCall([&path](wchar_t* buffer, DWORD size) {
    return ::GetFullPathNameW(Units(path), size, buffer, nullptr);
  });
}

// A path as the W calls take it: UTF-16, and, from MAX_PATH units on, the full path in the
// \\?\ form, which the system takes beyond MAX_PATH (up to about 32767 units) and hands to
// the file system unparsed: a folder of any depth the file system allows keeps its own list.
WideString SystemPath(const std::string& path) {
  WideString wide = WideText(path);
  if (wide.size() < MAX_PATH || wide.rfind(u"\\\\?\\", 0) == 0) return wide;
  const WideString full = FullWidePath(wide);
  if (full.empty()) return wide;
  if (full.rfind(u"\\\\", 0) == 0) return u"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return u"\\\\?\\" + full;
}

// A file handle, closed once. CreateFileW reports failure with INVALID_HANDLE_VALUE, not null;
// both count as no handle here, but only a real handle is ever closed.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (Valid()) ::CloseHandle(handle_);
  }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::uint64_t FileTimeValue(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}

  std::uint32_t Size(std::uint64_t* size) override {
    LARGE_INTEGER value;
    if (!::GetFileSizeEx(handle_.Get(), &value)) return ::GetLastError();
    *size = static_cast<std::uint64_t>(value.QuadPart);
    return 0;
  }

  std::uint32_t Read(char* data, std::uint32_t size, std::uint32_t* read) override {
    DWORD count = 0;
    BOOL ok = ::ReadFile(handle_.Get(), data, size, &count, nullptr);
    *read = count;
    return ok ? 0 : ::GetLastError();
  }

  std::uint32_t Write(const char* data, std::uint32_t size, std::uint32_t* written) override {
    DWORD count = 0;
    BOOL ok = ::WriteFile(handle_.Get(), data, size, &count, nullptr);
    *written = count;
    return ok ? 0 : ::GetLastError();
  }

  std::uint32_t Flush() override {
    return ::FlushFileBuffers(handle_.Get()) ? 0 : ::GetLastError();
  }

  std::uint32_t LastWriteTime(std::uint64_t* time) override {
    FILETIME written;
    if (!::GetFileTime(handle_.Get(), nullptr, nullptr, &written)) return ::GetLastError();
    *time = FileTimeValue(written);
    return 0;
  }

 private:
  FileHandle handle_;
};

// What runs share beside the guard's mutex, in a named section of the paging file that lives
// while any run has it open (zeros when made).
struct TurnCounts {
  LONG ended;              // turns ended
  LONG waiting_on_window;  // the holder waits on a window's program
};

// The named mutex of a list file, and the section beside it. Without the section the count
// stays 0 and the holder never waits on a window, and a waiter gives up as on a holder that
// keeps the guard.
class Win32RunGuard final : public RunGuard {
 public:
  Win32RunGuard(HANDLE mutex, HANDLE section, volatile TurnCounts* counts)
      : mutex_(mutex), section_(section), counts_(counts) {}
  Win32RunGuard(const Win32RunGuard&) = delete;
  Win32RunGuard& operator=(const Win32RunGuard&) = delete;
  ~Win32RunGuard() override {
    if (owned_) {
      // Before the release: the next holder's turn must not be counted as ours.
      if (counts_ != nullptr) ::InterlockedIncrement(&counts_->ended);
      ::ReleaseMutex(mutex_);
    }
    if (counts_ != nullptr) ::UnmapViewOfFile(const_cast<TurnCounts*>(counts_));
    if (section_ != nullptr) ::CloseHandle(section_);
    ::CloseHandle(mutex_);
  }

  std::uint32_t Wait(std::uint32_t timeout_ms) override {
    switch (::WaitForSingleObject(mutex_, timeout_ms)) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:  // the last holder ended without releasing it: ours now
        owned_ = true;
        SetWaitingOnWindow(false);
        return 0;
      case WAIT_TIMEOUT:
        return WAIT_TIMEOUT;
      default:
        return ::GetLastError();
    }
  }

  std::uint32_t TurnsEnded() override {
    if (counts_ == nullptr) return 0;
    return static_cast<std::uint32_t>(::InterlockedCompareExchange(&counts_->ended, 0, 0));
  }

  void SetWaitingOnWindow(bool waiting) override {
    if (counts_ != nullptr) ::InterlockedExchange(&counts_->waiting_on_window, waiting ? 1 : 0);
  }

  bool HolderWaitsOnWindow() override {
    return counts_ != nullptr &&
           ::InterlockedCompareExchange(&counts_->waiting_on_window, 0, 0) != 0;
  }

 private:
  HANDLE mutex_;
  HANDLE section_;
  volatile TurnCounts* counts_;
  bool owned_ = false;
};

std::uint32_t OpenFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                       std::unique_ptr<File>* file) {
  HANDLE handle = ::CreateFileW(Units(SystemPath(path)), access, share, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  *file = std::make_unique<Win32File>(handle);
  return 0;
}

User32Function<decltype(::CharUpperBuffA)> char_upper_buff("CharUpperBuffA");
User32Function<decltype(::CharUpperBuffW)> char_upper_buff_w("CharUpperBuffW");

// Upper-cased in the ANSI code page. ASCII letters are a to z in every code page, so ASCII
// text is upper-cased here without asking user32.
void UpperCaseAnsi(std::string* text) {
  if (IsAscii(*text)) {
    *text = AsciiUpper(std::move(*text));
    return;
  }
  char_upper_buff(&(*text)[0], static_cast<DWORD>(text->size()));
}

constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ull;  // FNV-1a, 64 bits

std::uint64_t AddToHash(std::uint64_t hash, unsigned char byte) {
  return (hash ^ byte) * 1099511628211ull;
}

// GetFinalPathNameByHandleW of `handle` with `flags`; empty when the call fails.
WideString FinalPathOf(HANDLE handle, DWORD flags) {
  return PathFromCall([handle, flags](wchar_t* buffer, DWORD size) {
    return ::GetFinalPathNameByHandleW(handle, buffer, size, flags);
  });
}

// A mutex name may hold no backslash and is limited to MAX_PATH characters, so the name is a
// hash of the key rather than the key itself, of one length whatever the key's. The key is
// upper-cased first, since the file system ignores letter case. A key that the ANSI code page
// holds is hashed in that code page; any other key is hashed as its UTF-16 units, low byte
// first, upper-cased by the system's rules.
std::string GuardName(const std::string& key) {
  WideString wide = WideText(key);
  bool lossless = false;
  std::string ansi = CodePageBytes(wide, CP_ACP, &lossless);
  std::uint64_t hash = kFnvOffsetBasis;
  if (lossless) {
    UpperCaseAnsi(&ansi);
    for (unsigned char c : ansi) hash = AddToHash(hash, c);
  } else {
    if (!wide.empty()) char_upper_buff_w(Units(wide), static_cast<DWORD>(wide.size()));
    for (char16_t unit : wide) {
      hash = AddToHash(hash, static_cast<unsigned char>(unit & 0xFF));
      hash = AddToHash(hash, static_cast<unsigned char>((unit >> 8) & 0xFF));
    }
  }
  // Sixteen upper-case hexadecimal digits, made here: the C library's formatting would bring
  // a whole printf engine into the executable for this one line.
  std::string name = "Tolvane.HandleList.";
  for (int shift = 60; shift >= 0; shift -= 4) name += "0123456789ABCDEF"[(hash >> shift) & 0xF];
  return name;
}

}  // namespace

std::uint32_t Win32FileSystem::FileAttributes(const std::string& path) {
  return ::GetFileAttributesW(Units(SystemPath(path)));
}

std::uint32_t Win32FileSystem::OpenForReading(const std::string& path,
                                              std::unique_ptr<File>* file) {
  return OpenFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, file);
}

std::uint32_t Win32FileSystem::OpenForReplacing(const std::string& path,
                                                std::unique_ptr<File>* file) {
  return OpenFile(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, file);
}

std::uint32_t Win32FileSystem::Create(const std::string& path, std::unique_ptr<File>* file) {
  return OpenFile(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, file);
}

std::uint32_t Win32FileSystem::Replace(const std::string& from, const std::string& to) {
  if (::MoveFileExW(Units(SystemPath(from)), Units(SystemPath(to)),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return ::GetLastError();
}

std::uint32_t Win32FileSystem::Remove(const std::string& path) {
  return ::DeleteFileW(Units(SystemPath(path))) ? 0 : ::GetLastError();
}

std::string Win32FileSystem::FullPathName(const std::string& path) {
  return Utf8Text(FullWidePath(WideText(path)));
}

std::string Win32FileSystem::AnsiText(const std::string& text) {
  return CodePageBytes(WideText(text), CP_ACP);
}

std::string Win32FileSystem::SystemErrorText(std::uint32_t code) {
  char text[256];
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, code, 0, text, sizeof text, nullptr);
  return std::string(text, length);
}

std::string Win32FileSystem::FinalPath(const std::string& folder) {
  // No access asked beyond the attributes, and every kind of sharing granted: the folder is
  // only named, and nobody else's use of it is held up.
  FileHandle handle(::CreateFileW(Units(SystemPath(folder)), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.Valid()) return std::string();
  WideString path = FinalPathOf(handle.Get(), VOLUME_NAME_GUID);
  if (path.empty()) path = FinalPathOf(handle.Get(), VOLUME_NAME_NT);
  return Utf8Text(path);
}

std::uint32_t Win32FileSystem::OpenRunGuard(const std::string& key,
                                            std::unique_ptr<RunGuard>* guard) {
  // The names are ASCII, so their UTF-16 forms name the same objects as the 8-bit ones.
  const std::string name = GuardName(key);
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, Units(WideText(name)));
  if (mutex == nullptr) return ::GetLastError();
  HANDLE section = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(TurnCounts), Units(WideText(name + ".Turns")));
  volatile TurnCounts* counts = nullptr;
  if (section != nullptr) {
    counts = static_cast<volatile TurnCounts*>(
        ::MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof(TurnCounts)));
    if (counts == nullptr) {
      ::CloseHandle(section);
      section = nullptr;
    }
  }
  *guard = std::make_unique<Win32RunGuard>(mutex, section, counts);
  return 0;
}

}  // namespace tolvane
