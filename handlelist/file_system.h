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
constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
constexpr std::uint32_t kFileAttributeHidden = 0x02;
constexpr std::uint32_t kFileAttributeSystem = 0x04;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;
constexpr std::uint32_t kFileAttributeArchive = 0x20;
constexpr std::uint32_t kFileAttributeNotContentIndexed = 0x2000;

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorLockViolation = 33;
constexpr std::uint32_t kErrorInvalidData = 13;
constexpr std::uint32_t kErrorWriteProtect = 19;
constexpr std::uint32_t kErrorFileExists = 80;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorAlreadyExists = 183;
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

// The guard that lets one run at a time work on a handle list file, opened and not yet taken. It
// is two locks, taken in turn: the queue of this session's runs (a named mutex, whose names live
// in one Terminal Services session of one computer), and the folder's lock (an exclusive
// byte-range lock on a lock file beside the list, which the file system enforces between the
// sessions and the computers that open the file, an SMB server between its clients). Beside the
// queue a count of the turns that runs have ended at it, and whether its holder waits on a
// window's program or is in a call of the file system; in the lock file a count of the turns
// ended at the folder's lock. A run that waits tells by them whether the runs ahead of it are
// taking their turns or one of them keeps the guard. When destroyed, a guard that was taken whole
// has both counts advanced and is released; one whose folder's lock was not had releases the
// queue without a count.
class RunGuard {
 public:
  virtual ~RunGuard() = default;

  // Waits at most `timeout_ms` for the queue: 0 once it is ours, kWaitTimeout when the time ran
  // out while another run held it, else the system's error code. A queue whose holder ended
  // without releasing it is taken over.
  virtual std::uint32_t Wait(std::uint32_t timeout_ms) = 0;

  // Once the queue is ours: waits at most `timeout_ms` for the folder's lock, trying it in short
  // steps. 0 once it is ours, and also where the folder has no lock file and none can be made
  // there (no run can write in such a folder); kWaitTimeout when another run, of any session or
  // computer, held it all the time; else the system's error code. A lock whose holder's process
  // ended is the system's to release, and is taken at the next step.
  virtual std::uint32_t WaitForFolder(std::uint32_t timeout_ms) = 0;

  // The turns that runs have ended at the queue so far, and the progress noted (NoteProgress);
  // it wraps around, and stays 0 where the count cannot be kept.
  virtual std::uint32_t TurnsEnded() = 0;

  // The turns that runs have ended at the folder's lock so far, as the lock file counts them; 0
  // where it cannot be read.
  virtual std::uint32_t FolderTurnsEnded() = 0;

  // For the holder of the queue that waits for the folder's lock: tells the runs waiting for the
  // queue that the runs ahead at the folder's lock move (advances TurnsEnded).
  virtual void NoteProgress() = 0;

  // For the holder: whether it is waiting on a window's program (a call that the window's own
  // thread carries out); false again whenever a run takes the guard.
  virtual void SetWaitingOnWindow(bool waiting) = 0;

  // Whether the holder of the queue said it is waiting on a window's program; false where that
  // cannot be kept.
  virtual bool HolderWaitsOnWindow() = 0;

  // Whether the holder of the queue is in a call of the file system now (which a share that went
  // away keeps from returning); false where that cannot be kept.
  virtual bool HolderInFileCall() = 0;
};

// A file that FindFiles found.
struct FoundFile {
  std::string name;  // without its folder
  std::uint64_t last_write = 0;
  std::uint32_t attributes = 0;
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

  // Creates a new file for reading and writing with no sharing, with `attributes` (kept by the
  // file from then on, renames included; FILE_ATTRIBUTE_NORMAL where 0): CreateFileW with
  // GENERIC_READ | GENERIC_WRITE, share mode 0, CREATE_NEW. Fails with kErrorFileExists where
  // a file of that name exists, whoever made it. Sets `file` on success.
  virtual std::uint32_t CreateNew(const std::string& path, std::uint32_t attributes,
                                  std::unique_ptr<File>* file) = 0;

  // Renames the closed file `from` to `to`, where nothing of that name exists (MoveFileExW with
  // no flags); fails with kErrorAlreadyExists or kErrorFileExists where something does.
  virtual std::uint32_t Rename(const std::string& from, const std::string& to) = 0;

  // Puts the closed file `from` in the place of `to` in one step, replacing a file there
  // (MoveFileExW with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH). On NTFS the rename
  // is one step of the file system's journal; FAT and exFAT keep no journal, and a power cut or a
  // pulled stick during it can leave `from` alone. MOVEFILE_WRITE_THROUGH waits for the disk
  // only where the move is made as a copy and a delete (to another volume), never for a rename:
  // what `from` holds must have been flushed before. On failure both stay as they were.
  virtual std::uint32_t Replace(const std::string& from, const std::string& to) = 0;

  // DeleteFileW.
  virtual std::uint32_t Remove(const std::string& path) = 0;

  // The files (not directories) whose paths begin with `prefix`, a folder and the start of a
  // name: FindFirstFileW of `prefix` and "*", then FindNextFileW. Names as the folder keeps
  // them; the pattern also matches short (8.3) names, so a caller checks each name it is given.
  // 0 with no files where none is there, else the system's error code.
  virtual std::uint32_t FindFiles(const std::string& prefix, std::vector<FoundFile>* found) = 0;

  // This process's id (GetCurrentProcessId).
  virtual std::uint32_t ProcessId() = 0;

  // GetFullPathNameW; empty text when the call fails.
  virtual std::string FullPathName(const std::string& path) = 0;

  // The system's text for an error code as FormatMessageA gives it with
  // FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
  // language 0, into a buffer of 256 characters, untrimmed, in UTF-8; empty when there is none.
  virtual std::string SystemErrorText(std::uint32_t code) = 0;

  // UTF-8 text in the ANSI code page, in `ansi`; false where the code page lacks one of its
  // characters (WC_NO_BEST_FIT_CHARS: never a look-alike).
  virtual bool ExactAnsiText(const std::string& text, std::string* ansi) = 0;

  // The folder `folder` as the file system names it, whatever spelling reached it: the folder
  // opened with FILE_FLAG_BACKUP_SEMANTICS, then GetFinalPathNameByHandleW with
  // VOLUME_NAME_GUID, else VOLUME_NAME_NT. Empty when the folder cannot be opened or neither
  // call gives a name (some network shares).
  virtual std::string FinalPath(const std::string& folder) = 0;

  // Opens the guard named by `key`, a path (letter case does not matter), creating its queue
  // where no run has it open, without taking it; its folder's lock is the lock file at
  // `lock_path`, opened once the queue is ours. A run that may write (`writes`) creates the lock
  // file where it is missing and counts its turns in it; a reader neither creates nor writes it.
  // Sets `guard` on success.
  virtual std::uint32_t OpenRunGuard(const std::string& key, const std::string& lock_path,
                                     bool writes, std::unique_ptr<RunGuard>* guard) = 0;
};

}  // namespace tolvane
