// The handle list file "HandleList.txt": one record per line, newest first, "Hide=" or "Top="
// followed by a window handle in decimal. A command loads the whole file into a HandleList,
// changes it in memory and saves it back whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/failure.h"

namespace tolvane {

class FileSystem;
class RunGuard;
class TextCompare;

// The file exists but cannot be opened or read, or holds what is no list of lines (a zero byte,
// text after a byte-order mark that is not of its form, a character that the ANSI code page
// lacks): it is left as it is.
TOLVANE_FAILURE_KIND(EFOpenError, Failure);
// The file cannot be created or replaced.
TOLVANE_FAILURE_KIND(EFCreateError, Failure);
// Fewer bytes reached the file than it should hold.
TOLVANE_FAILURE_KIND(EWriteError, Failure);
// Another run held the file's guard for kRunGuardTimeoutMs without a turn ending, or the runs
// ahead held it in turn for kRunQueueTimeoutMs.
TOLVANE_FAILURE_KIND(EFLockError, Failure);

constexpr std::string_view kHidePrefix = "Hide=";
constexpr std::string_view kTopPrefix = "Top=";

// A run waits for the guard (LockHandleList) in slices of kRunGuardSliceMs, and counts the slices
// it waited, so that a run that the system starves of time waits longer, never shorter. It gives
// up when kRunGuardTimeoutMs passed without progress: no turn ended at this session's queue or at
// the folder's lock, and the holder of the queue did not wait on a window's program. A turn is
// the list's work alone (a load, a window call or two, a save), which takes seconds at most on a
// machine swamped by runs, so ninety seconds without any turn ending is a holder that does not
// move on: stopped in a debugger or suspended, or blocked in a call on a share that went away.
// That is also longer than the time after which Windows' network redirector gives up a call on a
// server that does not answer (its session time-out, 60 seconds by default), so a holder blocked
// on a share fails on its own first and its waiters go on. A holder that ended is never waited
// for: the system releases its mutex (abandoned) and its byte-range lock with its handles. However
// the queue moves, a run gives up after kRunQueueTimeoutMs: a wait that runs out leaves the
// queue, and the next slice joins it again at its end, so turns do not go by arrival.
constexpr std::uint32_t kRunGuardSliceMs = 500;
constexpr std::uint32_t kRunGuardTimeoutMs = 90000;
constexpr std::uint32_t kRunQueueTimeoutMs = 600000;

// Entry 0 is the first line of the file. No entry holds CR, LF or a zero byte.
using HandleList = std::vector<std::string>;

// What a TakeRecords step answers.
// kGoOn and kStop: the record is taken, and the walk goes on or stops; kKeep: the record stays
// where it is (its window could not be changed), and the walk goes on.
enum class Walk { kGoOn, kStop, kKeep };
using RecordStep = std::function<Walk(std::int32_t handle)>;

// True when `path` names an existing file, or, where it names nothing, when a complete file of an
// interrupted save of it stands beside it (NewestCompleteSave); a directory of that name counts
// as missing.
bool ListFileExists(FileSystem& files, const std::string& path);

// What a run knows of the session it runs in, for telling a list file of this session from an
// older one; asked with the rest of where the run runs (AskPlace in handlelist/place.h), before
// the guard. Not asked: no file is judged by its time.
struct SessionFacts {
  bool asked = false;
  std::uint64_t system_start = 0;  // when the system last started; 0: unknown
  std::uint64_t logon_time = 0;    // when this session's user logged on; 0: unknown
};

// The lines of the file at `path`; empty when ListFileExists gives false. Where no file is at
// `path` but a complete file of an interrupted save is (NewestCompleteSave), that file's lines
// (a writer has put it in the place of `path` when it took the guard; a reader reads it where it
// stands). Reads on until the end of the file however the reads fall. Raises EFOpenError when the
// file cannot be opened or a read fails, or when it holds no list of lines (ListBytesOf).
//
// Window handles are reused once their windows are gone, so the records of a file last written
// before the current session began (or, where the logon time is unknown, before the system
// last started) name windows of other programs by now: such a file loads without its
// RecordLike lines, and the next save leaves them out, where `session` has been asked.
HandleList LoadHandleList(FileSystem& files, const std::string& path, SessionFacts& session);
HandleList LoadHandleList(FileSystem& files, const std::string& path);

// True when a file last written at `last_write` was written before this session: before the
// session's user logged on where that time is known, otherwise before the system last started.
// False where neither time can be had.
// The lines of the file at `path` as they stand, and in `stale` whether the file was written
// before this session (WrittenBeforeThisSession): LoadHandleList without dropping anything.
HandleList LoadListLines(FileSystem& files, const std::string& path, SessionFacts& session,
                         bool* stale);

// The whole content of the file at `path` into `content`: 0, or the error of its opening
// (kErrorFileNotFound, kErrorPathNotFound where none is there) or of a read, or
// kErrorFileTooLarge where it holds more than `limit` bytes. Never raises.
std::uint32_t ReadFileUpTo(FileSystem& files, const std::string& path, std::uint64_t limit,
                           std::string* content);

// Puts `text` in the place of the file at `path` so that the file at `path` is at every moment
// the old one or the new one, and a save cut short at any instant (a kill, a power cut, a pulled
// stick) leaves a state that the next writer's guard recovers (RecoverInterruptedSaves):
//   1. a temporary file of this run's own beside `path`, "<path>.<pid>-<n>.tmp", created new
//      (CREATE_NEW, the next n where that name is taken) with the attributes of the file at
//      `path` (hidden, system, not indexed), so that they survive the save; the text
//      written, flushed to the disk, closed;
//   2. renamed to "<path>.<pid>-<n>.new": a ".new" file is complete, since its rename came after
//      its flush;
//   3. put in the place of `path` in one step (FileSystem::Replace).
// A kill before 3 leaves the old file and a leftover that the next writer removes; on a file
// system without a journal a cut during 3 can leave the ".new" file alone, which the next run
// takes. The file at `path` is opened first as a truncating create would open it, and a refusal
// there (a read-only file, a file held open) raises EFCreateError before anything is written, as
// does a failure to create, rename or replace; a write or flush that fails or falls short raises
// EWriteError. Every failure removes the run's own temporary file.
void SaveWholeFile(FileSystem& files, const std::string& path, std::string_view text);

// The bytes of the lines of a list file's `content`, in `bytes`; empty text, or why the content
// is no list of lines. Without a byte-order mark the lines are the file's bytes. A list that
// Notepad or PowerShell saved as UTF-16 (LE, FF FE, or BE, FE FF) or as UTF-8 with its mark
// (EF BB BF) is read as the text it holds, in the ANSI code page, as a list of that text saved
// by the tool holds it. Refused: a zero byte (a zero character), text after a mark that is not of
// its form, and a character that the ANSI code page lacks, which a save could not keep.
std::string ListBytesOf(FileSystem& files, std::string_view content, std::string* bytes);

// The length of the byte-order mark that `text` begins with (UTF-8, UTF-16 LE or BE); 0: none.
std::size_t MarkLength(std::string_view text);

// A file of an interrupted save of the file whose name is `base_name`: a name "<base_name>.<pid>-
// <n>.tmp" or ".new", letter case ignored; `complete` tells which.
bool IsSaveOf(std::string_view name, std::string_view base_name, bool* complete);

// The path of the newest complete file (".new", by its last write) of an interrupted save of the
// file at `path`; empty where there is none.
std::string NewestCompleteSave(FileSystem& files, const std::string& path);

// For a writer that holds the guard of the list file at `path`: the files of interrupted saves of
// the list and of each file named after it ("<list>.<anything>", its companion's among them).
// Where such a file is missing and complete saves of it stand beside it, the newest of them is
// put in its place; every other leftover (incomplete ".tmp" files, older ".new" files, and all of
// them where the file is there) is removed. No other writer can be at work while the guard is
// held, so every such file is a leftover. Failures are left alone: the next writer tries again.
void RecoverInterruptedSaves(FileSystem& files, const std::string& path);

bool WrittenBeforeThisSession(const SessionFacts& session, std::uint64_t last_write);

// True for every line that a command could act on as a record: a bare handle line, or a line
// whose trimmed text holds "Hide=" or "Top=" in any letter case.
bool RecordLike(std::string_view line);

// Writes every entry followed by CR LF in the place of the file at `path` (SaveWholeFile),
// failing as it does. The bytes of byte-order marks at the start of the first entry are left
// out, so that the file reads back as the plain list it is (ListBytesOf).
void SaveHandleList(FileSystem& files, const std::string& path, const HandleList& list);

// Takes the guard of the file at `path`, so that the commands of concurrent runs take turns: this
// session's queue, then the folder's lock (RunGuard), held by one run at a time of every session
// and every computer that reaches the folder. The queue is named by the file's folder as the file
// system names it (FileSystem::FinalPath) and the file's name, so that every spelling of one
// folder (two drive letters, a mapped drive and its UNC path, a short name, a \\?\ path, a
// junction) has one queue; by the full path where the folder's own name cannot be had. The lock
// file is LockFilePathFor(path), which any spelling reaches. Waits while the runs ahead take
// their turns, and raises EFLockError by the rule of kRunGuardSliceMs. Once the guard is ours,
// recovers interrupted saves (RecoverInterruptedSaves). A run holds the guard for the list's own
// work only: the load, the change, the save and the window call; what it can have without the
// list (its DLLs, the session's facts, the window's) it has before.
std::unique_ptr<RunGuard> LockHandleList(FileSystem& files, const std::string& path);

// LockHandleList for a run that only reads: the lock file is neither made nor written, and
// nothing is recovered or removed (a missing list's complete save is read where it stands).
std::unique_ptr<RunGuard> LockHandleListToRead(FileSystem& files, const std::string& path);

// The lock file of the list file at `path`: "<path>.lock".
std::string LockFilePathFor(const std::string& path);

// Trims every entry; an entry whose trimmed text reads as a handle number greater than 0
// becomes "Hide=" followed by that text unchanged (007 becomes Hide=007).
void NormaliseHideRecords(HandleList& list);
// The same for one entry.
void NormaliseHideRecord(std::string& entry);

// The prefix followed by the handle in decimal.
std::string RecordText(std::string_view prefix, std::int32_t handle);

// Inserts RecordText(prefix, handle) as entry 0.
void AddNewestRecord(HandleList& list, std::string_view prefix, std::int32_t handle);

// The index of the first entry, untrimmed, equal to RecordText(prefix, handle) by the user's
// locale with letter case ignored; -1 when there is none.
std::int32_t FindRecord(TextCompare& text, const HandleList& list, std::string_view prefix,
                        std::int32_t handle);

// Removes entry `index`; the entries behind it move up by one.
void RemoveEntry(HandleList& list, std::int32_t index);

// The characters of `line` after its first prefix.size() characters, wherever the prefix
// stands in the line; empty when there are no more.
std::string_view ValueAfterPrefix(std::string_view line, std::string_view prefix);

// ValueAfterPrefix read as a handle number; 0 where it is no number.
std::int32_t RecordHandle(std::string_view line, std::string_view prefix);

// Walks the list from the front. Every entry whose trimmed text contains the prefix (letter
// case exact) is handed to `step` as the RecordHandle of that trimmed text, and removed unless
// the step answers kKeep, until the step answers kStop; all other entries keep their order.
// One pass, whatever the length.
void TakeRecords(HandleList& list, std::string_view prefix, const RecordStep& step);

// The text without its leading and trailing bytes 0x00 to 0x20.
std::string_view Trimmed(std::string_view text);

// The entries of file content: CR LF, a lone LF and a lone CR each end a line; a zero byte
// ends the content; a last line without a line end is an entry too.
HandleList SplitLines(std::string_view content);
// The same lines as views of `content`.
std::vector<std::string_view> LineViews(std::string_view content);

// Every entry followed by CR LF.
std::string JoinLines(const HandleList& list);

// A system error text without its trailing bytes up to 0x20 and trailing full stops.
std::string TrimmedSystemText(std::string text);

// Where a save by process `pid` of the file at `path` writes, its `n`th name: "<path>.<pid>-
// <n>.tmp"; and what that file is renamed to once complete, "<path>.<pid>-<n>.new".
std::string TemporaryPathFor(const std::string& path, std::uint32_t pid, std::uint32_t n);
std::string CompletePathFor(const std::string& path, std::uint32_t pid, std::uint32_t n);

// The message of an EFOpenError for the file at `path` and the system error code that the
// failed call left: "Cannot open file "<full path>". <system text>".
std::string OpenMessage(FileSystem& files, const std::string& path, std::uint32_t error);

}  // namespace tolvane
