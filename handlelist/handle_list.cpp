#include "handlelist/handle_list.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "handlelist/file_system.h"
#include "runtime/command_line.h"
#include "text/text_compare.h"

namespace tolvane {
namespace {

constexpr char kCr = '\x0D';
constexpr char kLf = '\x0A';

// Reads and writes are made in pieces no larger than this, so that a count always fits the
// 32-bit count of the file layer.
constexpr std::uint32_t kMaxTransfer = 0x40000000;

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string FullPathOf(FileSystem& files, const std::string& path) {
  std::string full = files.FullPathName(path);
  return full.empty() ? path : full;
}

// A path as a message shows it: in the ANSI code page, like the rest of the message.
std::string MessagePath(FileSystem& files, const std::string& path) {
  return IsAscii(path) ? path : files.AnsiText(path);
}

// "<lead> "<full path>". <system text>", the form shared by the file failures.
std::string FileMessage(FileSystem& files, const char* lead, const std::string& path,
                        std::uint32_t error) {
  return std::string(lead) + " \"" + MessagePath(files, FullPathOf(files, path)) + "\". " +
         TrimmedSystemText(files.SystemErrorText(error));
}

std::string CreateMessage(FileSystem& files, const std::string& path, std::uint32_t error) {
  return FileMessage(files, "Cannot create file", path, error);
}

// The temporary file of one save: closed and removed on the way out unless it has taken the
// place of the list file.
class TemporaryFile {
 public:
  TemporaryFile(FileSystem& files, std::string path, std::unique_ptr<File> file)
      : files_(files), path_(std::move(path)), file_(std::move(file)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    file_.reset();  // a file still open cannot be removed
    if (!moved_) files_.Remove(path_);
  }

  File& Get() { return *file_; }
  void Close() { file_.reset(); }
  void SetMoved() { moved_ = true; }

 private:
  FileSystem& files_;
  std::string path_;
  std::unique_ptr<File> file_;
  bool moved_ = false;
};

void WriteAll(File& file, std::string_view text) {
  while (!text.empty()) {
    std::uint32_t size =
        static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), kMaxTransfer));
    std::uint32_t written = 0;
    if (file.Write(text.data(), size, &written) != 0 || written < size)
      Raise(EWriteError("Stream write error"));
    text.remove_prefix(size);
  }
}

// The file's content from its position to its end, into `content`, however the reads fall:
// 0, the error code of a failed read, or kErrorFileTooLarge beyond `limit` bytes.
std::uint32_t ReadContent(File& file, std::uint64_t limit, std::string* content) {
  // The size is only a hint for the buffer: reading goes on until a read finds the end, and
  // the byte to spare lets that last read happen without growing the buffer.
  std::uint64_t size = 0;
  if (file.Size(&size) != 0) size = 0;
  if (size > limit) return kErrorFileTooLarge;
  content->resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxTransfer)) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == content->size()) {
      if (used > limit) return kErrorFileTooLarge;
      content->resize(content->size() * 2);
    }
    std::uint32_t room =
        static_cast<std::uint32_t>(std::min<std::size_t>(content->size() - used, kMaxTransfer));
    std::uint32_t read = 0;
    std::uint32_t error = file.Read(&(*content)[used], room, &read);
    if (error != 0) return error;
    if (read == 0) break;
    used += read;
  }
  if (used > limit) return kErrorFileTooLarge;
  content->resize(used);
  return 0;
}

std::string ReadAll(FileSystem& files, const std::string& path, File& file) {
  std::string content;
  const std::uint32_t error = ReadContent(file, UINT64_MAX, &content);
  if (error != 0) Raise(EFOpenError(OpenMessage(files, path, error)));
  return content;
}

}  // namespace

bool ListFileExists(FileSystem& files, const std::string& path) {
  std::uint32_t attributes = files.FileAttributes(path);
  return attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory) == 0;
}

HandleList LoadHandleList(FileSystem& files, const std::string& path) {
  SessionFacts session;
  return LoadHandleList(files, path, session);
}

HandleList LoadHandleList(FileSystem& files, const std::string& path, SessionFacts& session) {
  bool stale = false;
  HandleList list = LoadListLines(files, path, session, &stale);
  if (stale) list.erase(std::remove_if(list.begin(), list.end(), RecordLike), list.end());
  return list;
}

HandleList LoadListLines(FileSystem& files, const std::string& path, SessionFacts& session,
                         bool* stale) {
  *stale = false;
  if (!ListFileExists(files, path)) return HandleList();
  std::unique_ptr<File> file;
  std::uint32_t error = files.OpenForReading(path, &file);
  if (error != 0) Raise(EFOpenError(OpenMessage(files, path, error)));
  std::string content = ReadAll(files, path, *file);
  std::uint64_t last_write = 0;
  if (session.asked && file->LastWriteTime(&last_write) == 0 && last_write != 0)
    *stale = WrittenBeforeThisSession(session, last_write);
  file.reset();
  return SplitLines(content);
}

std::uint32_t ReadFileUpTo(FileSystem& files, const std::string& path, std::uint64_t limit,
                           std::string* content) {
  std::unique_ptr<File> file;
  const std::uint32_t error = files.OpenForReading(path, &file);
  return error != 0 ? error : ReadContent(*file, limit, content);
}

bool WrittenBeforeThisSession(const SessionFacts& session, std::uint64_t last_write) {
  // A file older than the system's start is stale whatever the logon time.
  if (session.system_start != 0 && last_write < session.system_start) return true;
  return session.logon_time != 0 && last_write < session.logon_time;
}

bool RecordLike(std::string_view line) {
  std::string_view trimmed = Trimmed(line);
  if (ParseHandleNumber(trimmed, -1) > 0) return true;
  std::string lower = AsciiLower(std::string(trimmed));
  return lower.find("hide=") != std::string::npos || lower.find("top=") != std::string::npos;
}

void SaveHandleList(FileSystem& files, const std::string& path, const HandleList& list) {
  ReplaceFile(files, path, JoinLines(list));
}

void ReplaceFile(FileSystem& files, const std::string& path, std::string_view text) {
  // Replacing by a move does not fail where truncating in place would have (a read-only
  // file, a file another process holds open), or fails with another error, so the old file
  // is opened as a truncating create would open it, first: its refusal is the one reported.
  {
    std::unique_ptr<File> old;
    std::uint32_t error = files.OpenForReplacing(path, &old);
    if (error != 0 && error != kErrorFileNotFound)
      Raise(EFCreateError(CreateMessage(files, path, error)));
  }

  std::string temporary_path = TemporaryPathFor(path);
  std::unique_ptr<File> file;
  std::uint32_t error = files.Create(temporary_path, &file);
  if (error != 0) Raise(EFCreateError(CreateMessage(files, path, error)));
  TemporaryFile temporary(files, temporary_path, std::move(file));

  WriteAll(temporary.Get(), text);
  if (temporary.Get().Flush() != 0) Raise(EWriteError("Stream write error"));
  temporary.Close();

  error = files.Replace(temporary_path, path);
  if (error != 0) Raise(EFCreateError(CreateMessage(files, path, error)));
  temporary.SetMoved();
}

namespace {

// The name of the guard of the file at `full_path` (see LockHandleList).
std::string GuardKey(FileSystem& files, const std::string& full_path) {
  const std::size_t slash = full_path.find_last_of("\\/");
  if (slash == std::string::npos) return full_path;
  // With its last backslash, so that a drive's root stays one ("C:" alone would name the
  // drive's current folder).
  std::string folder = files.FinalPath(full_path.substr(0, slash + 1));
  if (folder.empty()) return full_path;
  if (folder.back() != '\\') folder += '\\';
  return folder + full_path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<RunGuard> LockHandleList(FileSystem& files, const std::string& path) {
  std::string full = FullPathOf(files, path);
  const std::string lead = "Cannot lock file \"" + MessagePath(files, full) + "\". ";
  std::unique_ptr<RunGuard> guard;
  std::uint32_t error = files.OpenRunGuard(GuardKey(files, full), &guard);
  if (error != 0) Raise(EFLockError(lead + TrimmedSystemText(files.SystemErrorText(error))));
  // A wait that runs out leaves the queue, and the next slice joins it again at its end: the
  // guard does not go by turns of arrival, and each run's wait is bounded all the same.
  std::uint32_t turns = guard->TurnsEnded();
  std::uint32_t waited_ms = 0;
  std::uint32_t still_ms = 0;  // waited since a run last ended its turn
  for (;;) {
    error = guard->Wait(kRunGuardSliceMs);
    if (error == 0) return guard;
    if (error != kWaitTimeout)
      Raise(EFLockError(lead + TrimmedSystemText(files.SystemErrorText(error))));
    waited_ms += kRunGuardSliceMs;
    // A holder that waits on a window's program keeps the guard for as long as that program
    // takes (each of those calls is preceded by a bounded question whether it answers), and
    // is not stuck: on a machine swamped by runs starting together that can take longer than
    // kRunGuardTimeoutMs.
    const std::uint32_t now = guard->TurnsEnded();
    still_ms = now != turns || guard->HolderWaitsOnWindow() ? 0 : still_ms + kRunGuardSliceMs;
    turns = now;
    if (still_ms >= kRunGuardTimeoutMs)
      Raise(EFLockError(lead + "Another run of the tool held it for " +
                        std::to_string(kRunGuardTimeoutMs / 1000) + " seconds"));
    if (waited_ms >= kRunQueueTimeoutMs)
      Raise(EFLockError(lead + "Other runs of the tool held it in turn for " +
                        std::to_string(kRunQueueTimeoutMs / 1000) + " seconds"));
  }
}

void NormaliseHideRecords(HandleList& list) {
  for (std::string& entry : list) NormaliseHideRecord(entry);
}

void NormaliseHideRecord(std::string& entry) {
  std::string_view trimmed = Trimmed(entry);
  if (ParseHandleNumber(trimmed, -1) > 0) {
    entry = std::string(kHidePrefix) + std::string(trimmed);
  } else if (trimmed.size() != entry.size()) {
    entry = std::string(trimmed);
  }
}

std::string RecordText(std::string_view prefix, std::int32_t handle) {
  return std::string(prefix) + std::to_string(handle);
}

void AddNewestRecord(HandleList& list, std::string_view prefix, std::int32_t handle) {
  list.insert(list.begin(), RecordText(prefix, handle));
}

std::int32_t FindRecord(TextCompare& text, const HandleList& list, std::string_view prefix,
                        std::int32_t handle) {
  std::string target = RecordText(prefix, handle);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (text.CompareIgnoringCase(list[i], target) == kCstrEqual)
      return static_cast<std::int32_t>(i);
  return -1;
}

void RemoveEntry(HandleList& list, std::int32_t index) { list.erase(list.begin() + index); }

std::string_view ValueAfterPrefix(std::string_view line, std::string_view prefix) {
  if (line.size() <= prefix.size()) return std::string_view();
  return line.substr(prefix.size());
}

std::int32_t RecordHandle(std::string_view line, std::string_view prefix) {
  return ParseHandleNumber(ValueAfterPrefix(line, prefix), 0);
}

void TakeRecords(HandleList& list, std::string_view prefix, const RecordStep& step) {
  // Taken records leave gaps that the entries behind them close in the same pass; removing
  // each one on its own would move the whole tail every time.
  std::size_t kept = 0;
  bool walking = true;
  for (std::size_t next = 0; next < list.size(); ++next) {
    if (walking) {
      std::string_view trimmed = Trimmed(list[next]);
      if (trimmed.find(prefix) != std::string_view::npos) {
        walking = step(RecordHandle(trimmed, prefix)) == Walk::kGoOn;
        continue;
      }
    }
    if (kept != next) list[kept] = std::move(list[next]);
    ++kept;
  }
  list.resize(kept);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> LineViews(std::string_view content) {
  content = content.substr(0, content.find('\0'));
  std::vector<std::string_view> lines;
  // Room for every line at once: no more lines than line ends, plus one.
  std::size_t ends = 1;
  for (char end : {kCr, kLf})
    for (std::size_t at = content.find(end); at != std::string_view::npos;
         at = content.find(end, at + 1))
      ++ends;
  lines.reserve(ends);
  // The next CR and the next LF, each looked for again only once the cut has passed it: the
  // search of a string view runs through the C library's own scan, without a step of ours for
  // each character.
  std::size_t next_cr = content.find(kCr), next_lf = content.find(kLf);
  std::size_t at = 0;
  while (at < content.size()) {
    if (next_cr < at) next_cr = content.find(kCr, at);
    if (next_lf < at) next_lf = content.find(kLf, at);
    const std::size_t end = std::min({next_cr, next_lf, content.size()});
    lines.push_back(content.substr(at, end - at));
    at = end;
    if (at < content.size() && content[at] == kCr) ++at;
    if (at < content.size() && content[at] == kLf) ++at;
  }
  return lines;
}

HandleList SplitLines(std::string_view content) {
  const std::vector<std::string_view> views = LineViews(content);
  return HandleList(views.begin(), views.end());
}

std::string JoinLines(const HandleList& list) {
  std::size_t size = 0;
  for (const std::string& entry : list) size += entry.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& entry : list) {
    text += entry;
    text += kCr;
    text += kLf;
  }
  return text;
}

std::string TrimmedSystemText(std::string text) {
  while (!text.empty() && (IsTrimmed(text.back()) || text.back() == '.')) text.pop_back();
  return text;
}

std::string TemporaryPathFor(const std::string& path) { return path + ".tmp"; }

std::string OpenMessage(FileSystem& files, const std::string& path, std::uint32_t error) {
  return FileMessage(files, "Cannot open file", path, error);
}

}  // namespace tolvane
