// Arbitrary bytes as the handle list file: load, normalise, take and save on the fake file
// system, and the hide, unhide, top and untop commands over the same file on the fake desktop.
//
// Input: byte 0 picks the command (bits 0-1), its form (bits 2-3: latest, by handle, all, a
// stray word) and a fault of the file system (bits 4-7, none for 0 to 7); byte 1 how reads
// fall (bits 0-2: at most that many bytes a read, 0 for all at once; bit 3: the size reported
// is half the real one) and which handle the by-handle form names (bits 4-7); bytes 2-3 are
// sixteen decisions (where a take stops, which windows exist, are visible, are topmost); the
// rest is the file's content.
//
// The files are those of LeanFileSystem (lean_file_system.h), not of the shared fake: under ASan
// the shared fake's call log cost more than everything else the target does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/lean_file_system.h"
#include "handlelist/handle_list.h"
#include "runtime/command_line.h"
#include "runtime/std_output.h"
#include "tests/fakes/fake_com.h"
#include "tests/fakes/fake_process.h"
#include "tests/fakes/fake_text_compare.h"
#include "tests/fakes/fake_window_ops.h"
#include "tolvane/dispatch.h"
#include "tolvane/fake_platform.h"
#include "tolvane/remembered_commands.h"

namespace tolvane {
namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

struct Setting {
  std::uint8_t command;  // 0 hide, 1 unhide, 2 top, 3 untop
  std::uint8_t form;     // 0 latest, 1 by handle, 2 all, 3 a stray word
  std::uint8_t fault;
  std::uint32_t read_chunk;
  bool size_understated;
  std::uint8_t pick;
  std::uint16_t decisions;

  bool Decide(std::size_t n) const { return (decisions >> (n % 16)) & 1; }
};

bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void CheckEntries(const HandleList& list) {
  for (const std::string& entry : list) Check(!HoldsLineBreak(entry));
}

// The bytes of a save are CR LF ended lines, one for each entry, that read back as the list.
void CheckSavedBytes(const std::string& bytes, const HandleList& list) {
  Check(bytes.find('\0') == std::string::npos);
  std::size_t line_ends = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') Check(i + 1 < bytes.size() && bytes[i + 1] == '\n');
    if (bytes[i] != '\n') continue;
    Check(i > 0 && bytes[i - 1] == '\r');
    ++line_ends;
  }
  Check(line_ends == list.size());
  Check(bytes.empty() || bytes.back() == '\n');
  Check(SplitLines(bytes) == list);
}

const std::string kPath = "C:\\Work\\HandleList.txt";

// One file system for CheckList's loads and saves, Reset before each use.
LeanFileSystem& ListFiles() {
  static LeanFileSystem files;
  files.Reset();
  return files;
}

void CheckSaveLoad(const HandleList& list) {
  LeanFileSystem& files = ListFiles();
  files.AddFile(kPath, "old");
  SaveHandleList(files, kPath, list);
  Check(!files.Exists(TemporaryPathFor(kPath)));
  Check(files.open_files == 0);
  CheckSavedBytes(files.Bytes(kPath), list);
  Check(LoadHandleList(files, kPath) == list);
}

// The same walk as TakeRecords, made the plain way: one removal at a time.
HandleList TakenPlainly(const HandleList& list, std::string_view prefix, const Setting& setting,
                        std::vector<std::int32_t>* handles) {
  HandleList kept;
  bool walking = true;
  for (const std::string& entry : list) {
    std::string_view trimmed = Trimmed(entry);
    if (walking && trimmed.find(prefix) != std::string_view::npos) {
      handles->push_back(RecordHandle(trimmed, prefix));
      walking = !setting.Decide(handles->size() - 1);
    } else {
      kept.push_back(entry);
    }
  }
  return kept;
}

// `list` has been saved and loaded already.
void CheckTake(const HandleList& list, std::string_view prefix, const Setting& setting) {
  std::vector<std::int32_t> expected_handles;
  HandleList expected = TakenPlainly(list, prefix, setting, &expected_handles);
  std::vector<std::int32_t> handles;
  HandleList taken = list;
  TakeRecords(taken, prefix, [&](std::int32_t handle) {
    handles.push_back(handle);
    return setting.Decide(handles.size() - 1) ? Walk::kStop : Walk::kGoOn;
  });
  Check(handles == expected_handles);
  Check(taken == expected);
  if (taken != list) CheckSaveLoad(taken);
}

// `split` is SplitLines(content).
void CheckList(const std::string& content, const HandleList& split, const Setting& setting) {
  CheckEntries(split);

  // However the reads fall and whatever size the file reports, a load reads it all.
  LeanFileSystem& files = ListFiles();
  files.AddFile(kPath, content);
  if (setting.read_chunk != 0) files.read_chunk = setting.read_chunk;
  files.size_understated = setting.size_understated;
  HandleList loaded = LoadHandleList(files, kPath);
  Check(files.open_files == 0);
  Check(loaded == split);
  CheckSaveLoad(loaded);

  HandleList normalised = loaded;
  NormaliseHideRecords(normalised);
  Check(normalised.size() == loaded.size());
  for (std::size_t i = 0; i < normalised.size(); ++i) {
    const std::string_view trimmed = Trimmed(loaded[i]);
    const std::string_view entry = normalised[i];
    Check(entry == trimmed || (entry.substr(0, kHidePrefix.size()) == kHidePrefix &&
                               entry.substr(kHidePrefix.size()) == trimmed));
    Check(Trimmed(entry) == entry);
  }
  HandleList again = normalised;
  NormaliseHideRecords(again);
  Check(again == normalised);
  // A list saved and loaded once gives the same bytes and the same load again.
  if (normalised != loaded) CheckSaveLoad(normalised);

  CheckTake(normalised, kHidePrefix, setting);
  CheckTake(loaded, kTopPrefix, setting);
}

// Every handle the file names in any way, and a few small ones, in ascending order.
std::vector<std::int32_t> CandidateHandles(const HandleList& list) {
  std::vector<std::int32_t> handles = {1, 2, 3, 4};
  handles.reserve(4 + 3 * list.size());
  for (const std::string& entry : list) {
    std::string_view trimmed = Trimmed(entry);
    handles.push_back(ParseHandleNumber(trimmed, 0));
    handles.push_back(RecordHandle(trimmed, kHidePrefix));
    handles.push_back(RecordHandle(trimmed, kTopPrefix));
  }
  std::sort(handles.begin(), handles.end());
  handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
  handles.erase(std::remove(handles.begin(), handles.end(), 0), handles.end());
  return handles;
}

bool HasRecord(const HandleList& list, std::string_view prefix) {
  for (const std::string& entry : list)
    if (Trimmed(entry).find(prefix) != std::string_view::npos) return true;
  return false;
}

void ProvokeFault(LeanFileSystem& files, const std::string& path, std::uint8_t fault) {
  switch (fault) {
    case 8:
      files.lock_fails = kWaitTimeout;
      break;
    case 9:
      files.open_fails_path = path;
      files.open_fails = kErrorSharingViolation;
      break;
    case 10:
      files.create_fails_path = TemporaryPathFor(path);
      files.create_fails = kErrorAccessDenied;
      break;
    case 11:
      files.replace_fails = kErrorAccessDenied;
      break;
    case 12:
      files.write_fails = kErrorDiskFull;
      break;
    case 13:
      files.disk_room = 7;
      break;
    case 14:
      files.flush_fails = kErrorDiskFull;
      break;
    case 15:
      files.SetReadOnly(path);
      break;
    default:
      break;
  }
}

// FakePlatform's fakes, but with the lean file system, which is kept from one input to the next.
struct CommandPlatform {
  FakeProcess process;
  StdOutput out{process};
  FakeWindowOps windows;
  FakeCom com;
  LeanFileSystem& files;
  FakeTextCompare text;

  explicit CommandPlatform(LeanFileSystem& lean) : files(lean) { files.Reset(); }

  Run MakeRun(std::vector<std::string> words) {
    Run run(Platform{process, out, windows, com, files, text});
    SetUpRun(run, process.module_file_name, std::move(words));
    return run;
  }

  std::string StdoutText() {
    out.Flush();
    return process.out.bytes;
  }
};

// `list` is SplitLines(content).
void CheckCommand(const std::string& content, const HandleList& list, const Setting& setting) {
  static const char* const kWords[] = {"hide", "unhide", "top", "untop"};
  static const CommandHandler kHandlers[] = {HideCommand, UnhideCommand, TopCommand, UntopCommand};
  static const std::string kUsage = FakePlatform::UsageText();
  static LeanFileSystem files;

  CommandPlatform p(files);
  std::vector<std::string> words = {kWords[setting.command]};
  std::vector<std::int32_t> candidates = CandidateHandles(list);
  std::int32_t named = candidates[setting.pick % candidates.size()];
  if (setting.form == 1) words.push_back(std::to_string(named));
  if (setting.form == 2) words.push_back(setting.Decide(0) ? "ALL" : "all");
  if (setting.form == 3) words.push_back("alle");
  Run run = p.MakeRun(words);
  const std::string path = run.ListFilePath;

  // An empty content with the decision bit 15 set: no file at all.
  const bool file_exists = !content.empty() || !setting.Decide(15);
  if (file_exists) p.files.AddFile(path, content);
  if (setting.read_chunk != 0) p.files.read_chunk = setting.read_chunk;
  p.files.size_understated = setting.size_understated;
  ProvokeFault(p.files, path, setting.fault);
  for (std::int32_t handle : candidates) {
    std::uint32_t h = static_cast<std::uint32_t>(handle);
    if (!setting.Decide(h)) continue;
    p.windows.Add(handle, setting.Decide(h + 5), setting.Decide(h + 11));
  }

  bool failed = false;
  try {
    kHandlers[setting.command](run);
  } catch (const Failure& failure) {
    static const std::set<std::string> kKinds = {"EFOpenError", "EFCreateError", "EWriteError",
                                                 "EFLockError"};
    Check(kKinds.count(failure.KindName()) == 1);
    Check(!failure.Message().empty());
    failed = true;
  }

  // The guard, the files and the temporary file are gone however the command ended.
  Check(p.files.guards_held == 0);
  Check(p.files.open_files == 0);
  Check(!p.files.Exists(TemporaryPathFor(path)));
  const std::string out = p.StdoutText();
  Check(out.empty() || out == kUsage);
  if (failed) Check(out.empty());

  // The file is the old one or a well-formed new one, never anything between.
  Check(p.files.Exists(path) || !file_exists);
  if (!p.files.Exists(path)) return;
  const std::string& bytes = p.files.Bytes(path);
  if (failed || bytes == content) return;
  const HandleList saved = SplitLines(bytes);
  CheckSavedBytes(bytes, saved);
  if (!out.empty()) return;

  // What a finished command leaves behind.
  const bool hiding = setting.command == 0;
  const bool topping = setting.command == 2;
  if ((hiding || topping) && setting.form == 1) {
    const FakeWindowOps::Window& window = p.windows.windows.at(named);
    Check(hiding ? !window.visible : window.topmost);
    Check(saved.front() == RecordText(hiding ? kHidePrefix : kTopPrefix, named));
  }
  if (setting.form == 2 && setting.command == 1) Check(!HasRecord(saved, kHidePrefix));
  if (setting.form == 2 && setting.command == 3) {
    Check(!HasRecord(saved, kTopPrefix));
    for (const std::string& entry : list) {
      auto window = p.windows.windows.find(RecordHandle(Trimmed(entry), kTopPrefix));
      if (Trimmed(entry).find(kTopPrefix) != std::string_view::npos &&
          window != p.windows.windows.end())
        Check(!window->second.topmost && window->second.visible);
    }
  }
}

}  // namespace
}  // namespace tolvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  tolvane::Setting setting;
  setting.command = data[0] & 3;
  setting.form = (data[0] >> 2) & 3;
  setting.fault = data[0] >> 4;
  setting.read_chunk = data[1] & 7;
  setting.size_understated = (data[1] & 8) != 0;
  setting.pick = data[1] >> 4;
  setting.decisions = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  const std::string content(reinterpret_cast<const char*>(data) + 4, size - 4);
  const tolvane::HandleList lines = tolvane::SplitLines(content);
  tolvane::CheckList(content, lines, setting);
  tolvane::CheckCommand(content, lines, setting);
  return 0;
}
