// The file and locking services behind the handle list file, behind one interface so that the
// core builds and runs without Windows. file_system_win32.cpp implements it with kernel32 and
// user32; tests use an in-memory fake that records every call.
//
// Times are counts of 100-nanosecond intervals since 1601-01-01 UTC (a FILETIME).
//
// Paths are UTF-8 (runtime/wtf8.h); the implementation hands them to the system's UTF-16 calls
// whole, in the form for a path beyond MAX_PATH where they are that long.
//
// Operations that can fail return 0 on success or the system error code that the failed call
// left (GetLastError), read at once by the implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {

constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorLockViolation = 33;
constexpr std::uint32_t kErrorInvalidData = 13;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorFileTooLarge = 223;
constexpr std::uint32_t kWaitTimeout = 258;

// An open file; closed (CloseHandle) when destroyed.
class File {
 public:
  virtual ~File() = default;

  // The file's size in bytes at this moment (GetFileSizeEx).
  virtual std::uint32_t Size(std::uint64_t* size) = 0;

  // One ReadFile of up to `size` bytes at the file position; `read` receives the count, 0 at
  // the end of the file.
  virtual std::uint32_t Read(char* data, std::uint32_t size, std::uint32_t* read) = 0;

  // One WriteFile; `written` receives the count of bytes written, which may fall short.
  virtual std::uint32_t Write(const char* data, std::uint32_t size, std::uint32_t* written) = 0;

  // Puts what was written on the disk (FlushFileBuffers).
  virtual std::uint32_t Flush() = 0;

  // When the file was last written (GetFileTime).
  virtual std::uint32_t LastWriteTime(std::uint64_t* time) = 0;
};

// The guard that lets one run at a time work on a handle list file, opened and not yet taken,
// and beside it a count of the turns that runs have ended at it and whether its holder waits on
// a window's program: a run that waits tells by them whether the runs ahead of it are taking
// their turns or one of them keeps the guard. When destroyed, a guard that was taken has the
// count advanced and is released.
class RunGuard {
 public:
  virtual ~RunGuard() = default;

  // Waits at most `timeout_ms` for the guard: 0 once it is ours, kWaitTimeout when the time ran
  // out while another run held it, else the system's error code. A guard whose holder ended
  // without releasing it is taken over.
  virtual std::uint32_t Wait(std::uint32_t timeout_ms) = 0;

  // The turns that all runs have ended at this guard so far; it wraps around, and stays 0
  // where the count cannot be kept.
  virtual std::uint32_t TurnsEnded() = 0;

  // For the holder: whether it is waiting on a window's program (a call that the window's own
  // thread carries out); false again whenever a run takes the guard.
  virtual void SetWaitingOnWindow(bool waiting) = 0;

  // Whether the holder said it is waiting on a window's program; false where that cannot be
  // kept.
  virtual bool HolderWaitsOnWindow() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // GetFileAttributesW: kInvalidFileAttributes when nothing of that name can be found.
  virtual std::uint32_t FileAttributes(const std::string& path) = 0;

  // Opens an existing file for reading, shared with readers only: CreateFileW with
  // GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL. Sets `file` on success.
  virtual std::uint32_t OpenForReading(const std::string& path, std::unique_ptr<File>* file) = 0;

  // Opens an existing file for reading and writing with no sharing, without changing it:
  // CreateFileW with GENERIC_READ | GENERIC_WRITE, share mode 0, OPEN_EXISTING,
  // FILE_ATTRIBUTE_NORMAL. Sets `file` on success. Fails as creating over the file would (a
  // read-only file, a directory, a file that another process holds open).
  virtual std::uint32_t OpenForReplacing(const std::string& path, std::unique_ptr<File>* file) = 0;

  // Creates a file, or cuts an existing one to length 0, for reading and writing with no
  // sharing: CreateFileW with GENERIC_READ | GENERIC_WRITE, share mode 0, CREATE_ALWAYS,
  // FILE_ATTRIBUTE_NORMAL. Sets `file` on success.
  virtual std::uint32_t Create(const std::string& path, std::unique_ptr<File>* file) = 0;

  // Puts the closed file `from` in the place of `to` in one step, replacing a file there, and
  // returns once the change is on the disk (MoveFileExW with MOVEFILE_REPLACE_EXISTING and
  // MOVEFILE_WRITE_THROUGH). On failure both stay as they were.
  virtual std::uint32_t Replace(const std::string& from, const std::string& to) = 0;

  // DeleteFileW.
  virtual std::uint32_t Remove(const std::string& path) = 0;

  // GetFullPathNameW; empty text when the call fails.
  virtual std::string FullPathName(const std::string& path) = 0;

  // The system's text for an error code as FormatMessageA gives it with
  // FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
  // language 0, into a buffer of 256 characters, untrimmed; empty when there is none.
  virtual std::string SystemErrorText(std::uint32_t code) = 0;

  // UTF-8 text (a path) in the ANSI code page, each character that it lacks as "?" (never as a
  // look-alike: no best fit): the form of a path in a failure message. Asked only for text that
  // is not ASCII.
  virtual std::string AnsiText(const std::string& text) = 0;

  // The folder `folder` as the file system names it, whatever spelling reached it: the folder
  // opened with FILE_FLAG_BACKUP_SEMANTICS, then GetFinalPathNameByHandleW with
  // VOLUME_NAME_GUID, else VOLUME_NAME_NT. Empty when the folder cannot be opened or neither
  // call gives a name (some network shares).
  virtual std::string FinalPath(const std::string& folder) = 0;

  // Opens the guard named by `key`, a path (letter case does not matter), creating it where no
  // run has it open, without taking it. Sets `guard` on success.
  virtual std::uint32_t OpenRunGuard(const std::string& key, std::unique_ptr<RunGuard>* guard) = 0;
};

}  // namespace tolvane
