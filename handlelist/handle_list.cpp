#include "handlelist/handle_list.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "handlelist/file_system.h"
#include "runtime/command_line.h"
#include "runtime/wtf8.h"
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

// "<lead> "<full path>". <system text>", the form shared by the file failures. Messages are
// UTF-8: the failure report writes them in the ANSI code page's bytes, or as they are on a
// console.
std::string FileMessage(FileSystem& files, const char* lead, const std::string& path,
                        std::uint32_t error) {
  return std::string(lead) + " \"" + FullPathOf(files, path) + "\". " +
         TrimmedSystemText(files.SystemErrorText(error));
}

std::string CreateMessage(FileSystem& files, const std::string& path, std::uint32_t error) {
  return FileMessage(files, "Cannot create file", path, error);
}

// The temporary file of one save: closed and removed on the way out, under the name it has by
// then, unless it has taken the place of the file saved.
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
  const std::string& Path() const { return path_; }
  void Close() { file_.reset(); }
  void Renamed(std::string path) { path_ = std::move(path); }
  void SetMoved() { moved_ = true; }

 private:
  FileSystem& files_;
  std::string path_;
  std::unique_ptr<File> file_;
  bool moved_ = false;
};

// A name holds no more tries than this: beyond it, something else makes names faster than a save.
constexpr std::uint32_t kTemporaryNameTries = 1000;

// The attributes of a file that its save keeps: the others are the system's to set (directory,
// compressed, archive on every new file) or refuse the save (read-only).
constexpr std::uint32_t kKeptAttributes =
    kFileAttributeHidden | kFileAttributeSystem | kFileAttributeNotContentIndexed;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiLower(std::string(a)) == AsciiLower(std::string(b));
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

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
  const std::uint32_t attributes = files.FileAttributes(path);
  if (attributes == kInvalidFileAttributes) return !NewestCompleteSave(files, path).empty();
  return (attributes & kFileAttributeDirectory) == 0;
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
  const std::uint32_t attributes = files.FileAttributes(path);
  if (attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory) != 0)
    return HandleList();
  // A reader reads a missing list's complete save where it stands; a writer has put it in place.
  const std::string source =
      attributes == kInvalidFileAttributes ? NewestCompleteSave(files, path) : path;
  if (source.empty()) return HandleList();
  std::unique_ptr<File> file;
  std::uint32_t error = files.OpenForReading(source, &file);
  if (error != 0) Raise(EFOpenError(OpenMessage(files, source, error)));
  const std::string content = ReadAll(files, source, *file);
  std::uint64_t last_write = 0;
  if (session.asked && file->LastWriteTime(&last_write) == 0 && last_write != 0)
    *stale = WrittenBeforeThisSession(session, last_write);
  file.reset();
  std::string bytes;
  const std::string problem = ListBytesOf(files, content, &bytes);
  if (!problem.empty())
    Raise(EFOpenError("Cannot open file \"" + FullPathOf(files, source) +
                      "\". " + problem));
  return SplitLines(bytes);
}

std::uint32_t ReadFileUpTo(FileSystem& files, const std::string& path, std::uint64_t limit,
                           std::string* content) {
  std::unique_ptr<File> file;
  std::uint32_t error = files.OpenForReading(path, &file);
  if (error == kErrorFileNotFound) {
    // A reader reads a missing file's complete save where it stands; a writer has put it in place.
    const std::string saved = NewestCompleteSave(files, path);
    if (!saved.empty()) error = files.OpenForReading(saved, &file);
  }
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

std::size_t MarkLength(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return 3;
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return 2;
  return 0;
}

void SaveHandleList(FileSystem& files, const std::string& path, const HandleList& list) {
  std::string text = JoinLines(list);
  // A list whose first line begins with the bytes of a byte-order mark (a line that an older
  // release saved from a list with a mark, now moved to the front) would read back as text of
  // that form: the mark's bytes are left out.
  std::size_t mark = 0;
  while (MarkLength(std::string_view(text).substr(mark)) != 0)
    mark += MarkLength(std::string_view(text).substr(mark));
  SaveWholeFile(files, path, std::string_view(text).substr(mark));
}

void SaveWholeFile(FileSystem& files, const std::string& path, std::string_view text) {
  // Replacing by a move does not fail where truncating in place would have (a read-only
  // file, a file another process holds open), or fails with another error, so the old file
  // is opened as a truncating create would open it, first: its refusal is the one reported.
  {
    std::unique_ptr<File> old;
    std::uint32_t error = files.OpenForReplacing(path, &old);
    if (error != 0 && error != kErrorFileNotFound)
      Raise(EFCreateError(CreateMessage(files, path, error)));
  }
  const std::uint32_t old_attributes = files.FileAttributes(path);
  const std::uint32_t attributes =
      old_attributes == kInvalidFileAttributes ? 0 : old_attributes & kKeptAttributes;

  // A name of this run's own: no other writer, of this computer or another, ever opens it.
  const std::uint32_t pid = files.ProcessId();
  std::uint32_t n = 0;
  std::unique_ptr<File> file;
  std::uint32_t error = 0;
  for (; n < kTemporaryNameTries; ++n) {
    error = files.CreateNew(TemporaryPathFor(path, pid, n), attributes, &file);
    if (error != kErrorFileExists && error != kErrorAlreadyExists) break;
  }
  if (error != 0) Raise(EFCreateError(CreateMessage(files, path, error)));
  TemporaryFile temporary(files, TemporaryPathFor(path, pid, n), std::move(file));

  WriteAll(temporary.Get(), text);
  if (temporary.Get().Flush() != 0) Raise(EWriteError("Stream write error"));
  temporary.Close();

  const std::string complete = CompletePathFor(path, pid, n);
  error = files.Rename(temporary.Path(), complete);
  if (error != 0) Raise(EFCreateError(CreateMessage(files, path, error)));
  temporary.Renamed(complete);

  error = files.Replace(complete, path);
  if (error != 0) Raise(EFCreateError(CreateMessage(files, path, error)));
  temporary.SetMoved();
}

std::string ListBytesOf(FileSystem& files, std::string_view content, std::string* bytes) {
  bytes->clear();
  const bool little = content.substr(0, 2) == "\xFF\xFE";
  const bool big = content.substr(0, 2) == "\xFE\xFF";
  std::string text;  // UTF-8 where a mark says what the content is
  if (little || big) {
    content.remove_prefix(2);
    const char* const not_utf16 =
        "It begins with the byte-order mark of UTF-16, and what follows is no UTF-16 text";
    if (content.size() % 2 != 0) return not_utf16;
    std::u16string units(content.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
      const unsigned char first = static_cast<unsigned char>(content[2 * i]);
      const unsigned char second = static_cast<unsigned char>(content[2 * i + 1]);
      units[i] = static_cast<char16_t>(little ? first | second << 8 : first << 8 | second);
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
      const char16_t unit = units[i];
      if (unit == 0) return "It holds a zero character, which no list of text lines holds";
      if (unit >= 0xDC00 && unit <= 0xDFFF) return not_utf16;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
          return not_utf16;
        ++i;
      }
    }
    text = Utf8FromUtf16(units);
  } else if (content.substr(0, 3) == "\xEF\xBB\xBF") {
    content.remove_prefix(3);
    for (std::size_t at = 0; at < content.size();) {
      std::size_t length = 0;
      const char32_t code = ReadCodePoint(content, at, &length);
      if ((code == 0xFFFD && length == 1) || (code >= 0xD800 && code <= 0xDFFF))
        return "It begins with the byte-order mark of UTF-8, and what follows is no UTF-8 text";
      at += length;
    }
    text = std::string(content);
  } else {
    if (content.find('\0') != std::string_view::npos)
      return "It holds a zero byte, which no list of text lines holds";
    *bytes = std::string(content);
    return std::string();
  }
  if (text.find('\0') != std::string::npos)
    return "It holds a zero character, which no list of text lines holds";
  if (IsAscii(text)) {
    *bytes = std::move(text);
    return std::string();
  }
  if (!files.ExactAnsiText(text, bytes)) {
    bytes->clear();
    return "It holds a character that the ANSI code page lacks, which the list could not keep";
  }
  return std::string();
}

bool IsSaveOf(std::string_view name, std::string_view base_name, bool* complete) {
  // "<base>.<pid>-<n>.tmp" or ".new": at least a dot, two digits, a hyphen and the ending.
  if (name.size() < base_name.size() + 8) return false;
  if (!EqualIgnoringCase(name.substr(0, base_name.size()), base_name)) return false;
  std::string_view rest = name.substr(base_name.size());
  const std::string_view ending = rest.substr(rest.size() - 4);
  if (EqualIgnoringCase(ending, ".new")) {
    *complete = true;
  } else if (EqualIgnoringCase(ending, ".tmp")) {
    *complete = false;
  } else {
    return false;
  }
  rest.remove_suffix(4);
  if (rest.front() != '.') return false;
  rest.remove_prefix(1);
  const std::size_t hyphen = rest.find('-');
  return hyphen != std::string_view::npos && AllDigits(rest.substr(0, hyphen)) &&
         AllDigits(rest.substr(hyphen + 1));
}

namespace {

// The files of interrupted saves beside the file at `path`, whatever file of the folder they save.
std::vector<FoundFile> SavesBeside(FileSystem& files, const std::string& path) {
  std::vector<FoundFile> found;
  if (files.FindFiles(path + ".", &found) != 0) found.clear();
  return found;
}

// The newest complete save among `found` of the file named `base_name`; null where none.
const FoundFile* NewestOf(const std::vector<FoundFile>& found, std::string_view base_name) {
  const FoundFile* newest = nullptr;
  for (const FoundFile& file : found) {
    bool complete = false;
    if ((file.attributes & kFileAttributeDirectory) != 0 ||
        !IsSaveOf(file.name, base_name, &complete) || !complete)
      continue;
    // The later write, and of two written at once the later name, as the later save has it.
    if (newest == nullptr || file.last_write > newest->last_write ||
        (file.last_write == newest->last_write && file.name > newest->name))
      newest = &file;
  }
  return newest;
}

}  // namespace

std::string NewestCompleteSave(FileSystem& files, const std::string& path) {
  const std::vector<FoundFile> found = SavesBeside(files, path);
  const FoundFile* newest = NewestOf(found, FileNameOf(path));
  return newest == nullptr ? std::string() : DirectoryOf(path) + newest->name;
}

void RecoverInterruptedSaves(FileSystem& files, const std::string& path) {
  const std::vector<FoundFile> found = SavesBeside(files, path);
  if (found.empty()) return;
  const std::string folder = DirectoryOf(path);
  const std::string list_name = FileNameOf(path);
  // The files saved: the list, and each file named after it whose saves stand here.
  std::vector<std::string> bases = {list_name};
  for (const FoundFile& file : found) {
    if (file.name.size() < list_name.size() + 8) continue;
    const std::size_t dot = file.name.rfind('.', file.name.size() - 5);
    if (dot == std::string::npos || dot < list_name.size()) continue;
    const std::string base = file.name.substr(0, dot);
    const bool named_after_list =
        EqualIgnoringCase(std::string_view(base).substr(0, list_name.size()), list_name) &&
        (base.size() == list_name.size() || base[list_name.size()] == '.');
    bool complete = false;
    if (named_after_list && IsSaveOf(file.name, base, &complete) &&
        std::find(bases.begin(), bases.end(), base) == bases.end())
      bases.push_back(base);
  }
  for (const std::string& base : bases) {
    const FoundFile* taken = nullptr;
    if (files.FileAttributes(folder + base) == kInvalidFileAttributes) {
      taken = NewestOf(found, base);
      if (taken != nullptr && files.Replace(folder + taken->name, folder + base) != 0)
        taken = nullptr;
    }
    for (const FoundFile& file : found) {
      bool complete = false;
      if (&file != taken && (file.attributes & kFileAttributeDirectory) == 0 &&
          IsSaveOf(file.name, base, &complete))
        files.Remove(folder + file.name);
    }
  }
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

namespace {

std::string Seconds(std::uint32_t ms) { return DecimalText(ms / 1000) + " seconds"; }

// The guard of the file at `path` (see LockHandleList), for a writer or a reader.
std::unique_ptr<RunGuard> TakeGuard(FileSystem& files, const std::string& path, bool writes) {
  std::string full = FullPathOf(files, path);
  const std::string lead = "Cannot lock file \"" + full + "\". ";
  auto fail = [&](const std::string& why) { Raise(EFLockError(lead + why)); };
  auto fail_with = [&](std::uint32_t error) {
    fail(TrimmedSystemText(files.SystemErrorText(error)));
  };
  std::unique_ptr<RunGuard> guard;
  std::uint32_t error =
      files.OpenRunGuard(GuardKey(files, full), LockFilePathFor(full), writes, &guard);
  if (error != 0) fail_with(error);
  std::uint32_t waited_ms = 0;
  std::uint32_t still_ms = 0;  // waited since the runs ahead last moved on
  auto waited_too_long = [&]() {
    waited_ms += kRunGuardSliceMs;
    if (waited_ms >= kRunQueueTimeoutMs)
      fail("Other runs of the tool held it in turn for " + Seconds(kRunQueueTimeoutMs));
  };

  // This session's queue. A holder that waits on a window's program keeps the guard for as long
  // as that program takes (each of those calls is preceded by a bounded question whether it
  // answers), and is not stuck.
  std::uint32_t turns = guard->TurnsEnded();
  for (;;) {
    error = guard->Wait(kRunGuardSliceMs);
    if (error == 0) break;
    if (error != kWaitTimeout) fail_with(error);
    const std::uint32_t now = guard->TurnsEnded();
    still_ms = now != turns || guard->HolderWaitsOnWindow() ? 0 : still_ms + kRunGuardSliceMs;
    turns = now;
    if (still_ms >= kRunGuardTimeoutMs) {
      fail(guard->HolderInFileCall()
               ? "Another run of the tool held it for " + Seconds(kRunGuardTimeoutMs) +
                     " in a call to the folder that did not return (a share or a drive that "
                     "went away)"
               : "Another run of the tool held it for " + Seconds(kRunGuardTimeoutMs) +
                     " without moving on (stopped in a debugger, or suspended)");
    }
    waited_too_long();
  }
  // A run ahead that gave up on the folder's lock ended no turn: the time waited counts on.
  if (guard->TurnsEnded() != turns) still_ms = 0;

  // The folder's lock, which the runs of other sessions and other computers take as well. Their
  // turns show in the lock file's count, which this run passes on to the runs of its session
  // that wait behind it.
  std::uint32_t folder_turns = guard->FolderTurnsEnded();
  for (;;) {
    error = guard->WaitForFolder(kRunGuardSliceMs);
    if (error == 0) break;
    if (error != kWaitTimeout) fail_with(error);
    const std::uint32_t now = guard->FolderTurnsEnded();
    if (now != folder_turns) {
      guard->NoteProgress();
      still_ms = 0;
    } else {
      still_ms += kRunGuardSliceMs;
    }
    folder_turns = now;
    if (still_ms >= kRunGuardTimeoutMs)
      fail("A run of the tool on this computer or another held it for " +
           Seconds(kRunGuardTimeoutMs) +
           " without moving on (stopped in a debugger or suspended, or cut off from the folder)");
    waited_too_long();
  }
  if (writes) RecoverInterruptedSaves(files, path);
  return guard;
}

}  // namespace

std::unique_ptr<RunGuard> LockHandleList(FileSystem& files, const std::string& path) {
  return TakeGuard(files, path, true);
}

std::unique_ptr<RunGuard> LockHandleListToRead(FileSystem& files, const std::string& path) {
  return TakeGuard(files, path, false);
}

std::string LockFilePathFor(const std::string& path) { return path + ".lock"; }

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
  return std::string(prefix) + SignedDecimalText(handle);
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
        const Walk walk = step(RecordHandle(trimmed, prefix));
        walking = walk != Walk::kStop;
        if (walk != Walk::kKeep) continue;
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

std::string TemporaryPathFor(const std::string& path, std::uint32_t pid, std::uint32_t n) {
  return path + "." + DecimalText(pid) + "-" + DecimalText(n) + ".tmp";
}

std::string CompletePathFor(const std::string& path, std::uint32_t pid, std::uint32_t n) {
  return path + "." + DecimalText(pid) + "-" + DecimalText(n) + ".new";
}

std::string OpenMessage(FileSystem& files, const std::string& path, std::uint32_t error) {
  return FileMessage(files, "Cannot open file", path, error);
}

}  // namespace tolvane
