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

// The file exists but cannot be opened or read.
TOLVANE_FAILURE_KIND(EFOpenError, Failure);
// The file cannot be created or replaced.
TOLVANE_FAILURE_KIND(EFCreateError, Failure);
// Fewer bytes reached the file than it should hold.
TOLVANE_FAILURE_KIND(EWriteError, Failure);
// Another run held the file's guard for kRunGuardTimeoutMs, or the runs ahead held it in turn
// for kRunQueueTimeoutMs.
TOLVANE_FAILURE_KIND(EFLockError, Failure);

constexpr std::string_view kHidePrefix = "Hide=";
constexpr std::string_view kTopPrefix = "Top=";

// A run waits for the guard in slices of kRunGuardSliceMs. It gives up when no run has ended
// its turn for kRunGuardTimeoutMs while the holder did not wait on a window's program (one run
// keeps the guard: it is stopped in a debugger, or suspended), and, however the queue ahead of
// it moves, after kRunQueueTimeoutMs. Both count the slices waited, so a run that the system
// starves of time waits longer, never shorter.
constexpr std::uint32_t kRunGuardSliceMs = 500;
constexpr std::uint32_t kRunGuardTimeoutMs = 10000;
constexpr std::uint32_t kRunQueueTimeoutMs = 300000;

// Entry 0 is the first line of the file. No entry holds CR, LF or a zero byte.
using HandleList = std::vector<std::string>;

// What a TakeRecords step answers.
enum class Walk { kGoOn, kStop };
using RecordStep = std::function<Walk(std::int32_t handle)>;

// True when `path` names an existing file; a directory of that name counts as missing.
bool ListFileExists(FileSystem& files, const std::string& path);

// What a run knows of the session it runs in, for telling a list file of this session from an
// older one; asked with the rest of where the run runs (AskPlace in handlelist/place.h), before
// the guard. Not asked: no file is judged by its time.
struct SessionFacts {
  bool asked = false;
  std::uint64_t system_start = 0;  // when the system last started; 0: unknown
  std::uint64_t logon_time = 0;    // when this session's user logged on; 0: unknown
};

// The lines of the file at `path`; empty when ListFileExists gives false. Reads on until the
// end of the file however the reads fall. Raises EFOpenError when the file cannot be opened
// or a read fails.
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

// Puts `text` in the place of the file at `path` as SaveHandleList does, failing as it does.
void ReplaceFile(FileSystem& files, const std::string& path, std::string_view text);

bool WrittenBeforeThisSession(const SessionFacts& session, std::uint64_t last_write);

// True for every line that a command could act on as a record: a bare handle line, or a line
// whose trimmed text holds "Hide=" or "Top=" in any letter case.
bool RecordLike(std::string_view line);

// Writes every entry followed by CR LF to a temporary file beside `path` and then puts it in
// the place of `path` in one step, so that the file at `path` is at every moment the old list
// or the new one. Raises EFCreateError when the file cannot be created or replaced (checked
// before anything is written), EWriteError when a write falls short or fails; the temporary
// file is removed on every failure after its creation.
void SaveHandleList(FileSystem& files, const std::string& path, const HandleList& list);

// Takes the guard of the file at `path`, so that the commands of concurrent runs take turns.
// The guard is named by the file's folder as the file system names it (FileSystem::FinalPath)
// and the file's name, so that every spelling of one folder (two drive letters, a mapped drive
// and its UNC path, a short name, a \\?\ path, a junction) has one guard; by the full path
// where the folder's own name cannot be had. Waits while the runs ahead take their turns, and
// raises EFLockError when none of them ended its turn for kRunGuardTimeoutMs (the holder's
// waits on a window's program not counted), or after kRunQueueTimeoutMs (see kRunGuardSliceMs). A
// run holds the guard for the list's own work only: the load, the change, the save and the window
// call; what it can have without the list (its DLLs, the session's facts, the window's) it has
// before.
std::unique_ptr<RunGuard> LockHandleList(FileSystem& files, const std::string& path);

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
// case exact) is removed and the RecordHandle of that trimmed text handed to `step`, until
// the step answers kStop; all other entries keep their order. One pass, whatever the length.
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

// Where SaveHandleList writes before it replaces the file at `path`.
std::string TemporaryPathFor(const std::string& path);

// The message of an EFOpenError for the file at `path` and the system error code that the
// failed call left: "Cannot open file "<full path>". <system text>".
std::string OpenMessage(FileSystem& files, const std::string& path, std::uint32_t error);

}  // namespace tolvane
