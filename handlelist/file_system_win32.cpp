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

// What runs share beside the guard's mutex, in a named section of the paging file that lives
// while any run has it open (zeros when made).
struct TurnCounts {
  LONG ended;              // turns ended, and progress noted at the folder's lock
  LONG waiting_on_window;  // the holder waits on a window's program
  LONG in_file_call;       // the holder is in a call of the file system
};

// The counts of the guard that this process holds the queue of; null while it holds none. Each
// call of the file system below marks itself there, so that the runs waiting for the queue can
// tell a holder blocked on a share that went away.
volatile TurnCounts* held_counts = nullptr;

// Marks a call of the file system for as long as it lasts.
class FileCall {
 public:
  FileCall() : counts_(held_counts) {
    if (counts_ != nullptr) ::InterlockedExchange(&counts_->in_file_call, 1);
  }
  FileCall(const FileCall&) = delete;
  FileCall& operator=(const FileCall&) = delete;
  ~FileCall() {
    if (counts_ != nullptr) ::InterlockedExchange(&counts_->in_file_call, 0);
  }

 private:
  volatile TurnCounts* counts_;
};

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
    FileCall call;
    DWORD count = 0;
    BOOL ok = ::ReadFile(handle_.Get(), data, size, &count, nullptr);
    *read = count;
    return ok ? 0 : ::GetLastError();
  }

  std::uint32_t Write(const char* data, std::uint32_t size, std::uint32_t* written) override {
    FileCall call;
    DWORD count = 0;
    BOOL ok = ::WriteFile(handle_.Get(), data, size, &count, nullptr);
    *written = count;
    return ok ? 0 : ::GetLastError();
  }

  std::uint32_t Flush() override {
    FileCall call;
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

// The folder's lock is one byte of the lock file, far behind the count of turns at its start:
// LockFileEx may lock bytes beyond the end of a file, and a locked byte can be read or written by
// no other handle, so the count stays readable to the waiters.
constexpr DWORD kFolderLockOffset = 4096;
// How often a run that waits for the folder's lock tries it again. LockFileEx can wait for a
// lock by itself, but without a bound, and under Wine a lock held by another wineserver's
// process never wakes such a wait: LOCKFILE_FAIL_IMMEDIATELY, tried in steps, works everywhere.
constexpr DWORD kFolderLockStepMs = 50;

// The named mutex of a list file, the section beside it, and the lock file. Without the section
// the count stays 0 and the holder never waits on a window, and a waiter gives up as on a holder
// that keeps the guard.
class Win32RunGuard final : public RunGuard {
 public:
  Win32RunGuard(HANDLE mutex, HANDLE section, volatile TurnCounts* counts, WideString lock_path,
                bool writes)
      : mutex_(mutex),
        section_(section),
        counts_(counts),
        lock_path_(std::move(lock_path)),
        writes_(writes) {}
  Win32RunGuard(const Win32RunGuard&) = delete;
  Win32RunGuard& operator=(const Win32RunGuard&) = delete;
  ~Win32RunGuard() override {
    const bool whole = owned_ && (folder_owned_ || lockless_);
    if (folder_owned_) {
      // The count first: the next holder's turn must not be counted as ours. Then the lock,
      // released by the call Microsoft asks for rather than left to the close.
      if (writes_) {
        FileCall call;
        DWORD ended = ReadFolderCount() + 1;
        OVERLAPPED at = {};
        DWORD written = 0;
        ::WriteFile(lock_file_, &ended, sizeof ended, &written, &at);
      }
      OVERLAPPED at = {};
      at.Offset = kFolderLockOffset;
      ::UnlockFileEx(lock_file_, 0, 1, 0, &at);
    }
    if (lock_file_ != INVALID_HANDLE_VALUE) ::CloseHandle(lock_file_);
    if (owned_) {
      // Before the release, likewise; a run that gave up on the folder's lock ended no turn.
      if (whole && counts_ != nullptr) ::InterlockedIncrement(&counts_->ended);
      held_counts = nullptr;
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
        if (counts_ != nullptr) ::InterlockedExchange(&counts_->in_file_call, 0);
        held_counts = counts_;
        return 0;
      case WAIT_TIMEOUT:
        return WAIT_TIMEOUT;
      default:
        return ::GetLastError();
    }
  }

  std::uint32_t WaitForFolder(std::uint32_t timeout_ms) override {
    if (lockless_ || folder_owned_) return 0;
    if (lock_file_ == INVALID_HANDLE_VALUE) {
      const std::uint32_t error = OpenLockFile();
      if (error != 0) return error;
      if (lockless_) return 0;
    }
    for (DWORD waited = 0;; waited += kFolderLockStepMs) {
      {
        FileCall call;
        OVERLAPPED at = {};
        at.Offset = kFolderLockOffset;
        if (::LockFileEx(lock_file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &at)) {
          folder_owned_ = true;
          return 0;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return error;
      }
      if (waited >= timeout_ms) return WAIT_TIMEOUT;
      ::Sleep(kFolderLockStepMs);
    }
  }

  std::uint32_t TurnsEnded() override {
    if (counts_ == nullptr) return 0;
    return static_cast<std::uint32_t>(::InterlockedCompareExchange(&counts_->ended, 0, 0));
  }

  std::uint32_t FolderTurnsEnded() override {
    if (lock_file_ == INVALID_HANDLE_VALUE) return 0;
    FileCall call;
    return ReadFolderCount();
  }

  void NoteProgress() override {
    if (counts_ != nullptr) ::InterlockedIncrement(&counts_->ended);
  }

  void SetWaitingOnWindow(bool waiting) override {
    if (counts_ != nullptr) ::InterlockedExchange(&counts_->waiting_on_window, waiting ? 1 : 0);
  }

  bool HolderWaitsOnWindow() override {
    return counts_ != nullptr &&
           ::InterlockedCompareExchange(&counts_->waiting_on_window, 0, 0) != 0;
  }

  bool HolderInFileCall() override {
    return counts_ != nullptr && ::InterlockedCompareExchange(&counts_->in_file_call, 0, 0) != 0;
  }

 private:
  // Opens the lock file, shared with every other run (but not with a delete, which would leave
  // a file that nobody can open until the last run closes it). A writer makes it where it is
  // missing, and takes it for reading alone where it may not write it (a read-only lock file):
  // LockFileEx takes a handle with either right. Where there is none and none can be made, nobody
  // can write the list either, and the queue alone guards the readers.
  std::uint32_t OpenLockFile() {
    FileCall call;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (writes_) {
      lock_file_ = ::CreateFileW(Units(lock_path_), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (lock_file_ != INVALID_HANDLE_VALUE) return 0;
      const DWORD error = ::GetLastError();
      if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT) return error;
      writes_ = false;
    }
    lock_file_ = ::CreateFileW(Units(lock_path_), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock_file_ != INVALID_HANDLE_VALUE) return 0;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_ACCESS_DENIED &&
        error != ERROR_WRITE_PROTECT)
      return error;
    lockless_ = true;
    return 0;
  }

  // The count at the start of the lock file (4 bytes, low byte first); 0 where it cannot be read.
  DWORD ReadFolderCount() {
    unsigned char bytes[4] = {};
    OVERLAPPED at = {};
    DWORD read = 0;
    if (!::ReadFile(lock_file_, bytes, sizeof bytes, &read, &at) || read != sizeof bytes) return 0;
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
  }

  HANDLE mutex_;
  HANDLE section_;
  volatile TurnCounts* counts_;
  WideString lock_path_;
  bool writes_;
  HANDLE lock_file_ = INVALID_HANDLE_VALUE;
  bool owned_ = false;
  bool folder_owned_ = false;
  bool lockless_ = false;
};

std::uint32_t OpenFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                       std::unique_ptr<File>* file, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  FileCall call;
  HANDLE handle = ::CreateFileW(Units(SystemPath(path)), access, share, nullptr, disposition,
                                attributes, nullptr);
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
  FileCall call;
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

std::uint32_t Win32FileSystem::CreateNew(const std::string& path, std::uint32_t attributes,
                                         std::unique_ptr<File>* file) {
  return OpenFile(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, file,
                  attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
}

std::uint32_t Win32FileSystem::Rename(const std::string& from, const std::string& to) {
  FileCall call;
  return ::MoveFileExW(Units(SystemPath(from)), Units(SystemPath(to)), 0) ? 0 : ::GetLastError();
}

std::uint32_t Win32FileSystem::Replace(const std::string& from, const std::string& to) {
  FileCall call;
  if (::MoveFileExW(Units(SystemPath(from)), Units(SystemPath(to)),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return ::GetLastError();
}

std::uint32_t Win32FileSystem::Remove(const std::string& path) {
  FileCall call;
  return ::DeleteFileW(Units(SystemPath(path))) ? 0 : ::GetLastError();
}

std::uint32_t Win32FileSystem::FindFiles(const std::string& prefix, std::vector<FoundFile>* found) {
  FileCall call;
  WIN32_FIND_DATAW data;
  WideString pattern = SystemPath(prefix + "*");
  HANDLE find = ::FindFirstFileW(Units(pattern), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? 0 : error;
  }
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    FoundFile file;
    file.name = Utf8Text(data.cFileName, std::char_traits<wchar_t>::length(data.cFileName));
    file.last_write = FileTimeValue(data.ftLastWriteTime);
    file.attributes = data.dwFileAttributes;
    found->push_back(std::move(file));
  } while (::FindNextFileW(find, &data));
  const DWORD error = ::GetLastError();
  ::FindClose(find);
  return error == ERROR_NO_MORE_FILES ? 0 : error;
}

std::uint32_t Win32FileSystem::ProcessId() { return ::GetCurrentProcessId(); }

bool Win32FileSystem::ExactAnsiText(const std::string& text, std::string* ansi) {
  bool lossless = false;
  *ansi = CodePageBytes(WideText(text), CP_ACP, &lossless);
  return lossless && !(ansi->empty() && !text.empty());
}

std::string Win32FileSystem::FullPathName(const std::string& path) {
  return Utf8Text(FullWidePath(WideText(path)));
}

std::string Win32FileSystem::SystemErrorText(std::uint32_t code) {
  char text[256];
  DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, code, 0, text, sizeof text, nullptr);
  // In the ANSI code page, which the failure report writes it in again: the same bytes.
  return Utf8Text(WideOfCodePage(std::string_view(text, length), CP_ACP));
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

std::uint32_t Win32FileSystem::OpenRunGuard(const std::string& key, const std::string& lock_path,
                                            bool writes, std::unique_ptr<RunGuard>* guard) {
  // The names are ASCII, so their UTF-16 forms name the same objects as the 8-bit ones. They have
  // no namespace prefix: each Terminal Services session has a queue of its own (a "Global\"
  // name would need a right that not every account holds), and the lock file is the folder's.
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
  *guard = std::make_unique<Win32RunGuard>(mutex, section, counts, SystemPath(lock_path), writes);
  return 0;
}

}  // namespace tolvane
