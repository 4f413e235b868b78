// Arbitrary bytes as the handle list file: load, normalise, take and save on the fake file
// system, and the hide, unhide, top and untop commands over the same file on the fake desktop.
//
// Input: byte 0 picks the command (bits 0-1), its form (bits 2-3: latest, by handle, all, a
// stray word) and a fault of the file system (bits 4-7, none for 0 to 7); byte 1 how reads
// fall (bits 0-2: at most that many bytes a read, 0 for all at once; bit 3: the size reported
// is half the real one) and which handle the by-handle form names (bits 4-7); bytes 2-3 are
// sixteen decisions (where a take stops, which windows exist, are visible, are topmost); the
// rest is the file's content and its companion's, HandleList.txt.made: the bytes up to the first
// kMadeSeparator are the list's, those behind it the companion's; without a separator there is
// no companion. Where the fault is none (0 to 7), its bit 0 makes the live sessions unknown and
// bit 1 MachineGuid unreadable (the digests are then keyed by the system volume's serial).
//
// The files are those of LeanFileSystem (lean_file_system.h), not of the shared fake: under ASan
// the shared fake's call log cost more than everything else the target does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/lean_file_system.h"
#include "fuzz/lean_place.h"
#include "fuzz/lean_window_ops.h"
#include "handlelist/handle_list.h"
#include "handlelist/record_list.h"
#include "runtime/command_line.h"
#include "runtime/std_output.h"
#include "tests/fakes/fake_com.h"
#include "tests/fakes/fake_process.h"
#include "tests/fakes/fake_text_compare.h"
#include "tolvane/dispatch.h"
#include "tolvane/fake_platform.h"
#include "tolvane/remembered_commands.h"

namespace tolvane {
namespace {

// Names the line of the check that failed, so that a finding reads without a debugger.
void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "handle_list_fuzz.cpp:%d: check failed\n", line);
  __builtin_trap();
}

constexpr std::string_view kMadeSeparator("\0made\0", 6);

struct Setting {
  std::uint8_t command;  // 0 hide, 1 unhide, 2 top, 3 untop
  std::uint8_t form;     // 0 latest, 1 by handle, 2 all, 3 a stray word
  std::uint8_t fault;
  bool sessions_unknown;
  bool no_machine_guid;
  std::uint32_t read_chunk;
  bool size_understated;
  std::uint8_t pick;
  std::uint16_t decisions;

  bool Decide(std::size_t n) const { return (decisions >> (n % 16)) & 1; }
};

bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::size_t CountLineEnds(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void CheckEntries(const HandleList& list) {
  for (const std::string& entry : list) Check(!HoldsLineBreak(entry));
}

// The bytes of a save are CR LF ended lines, one for each entry (that they read back as the list
// the callers check with a load).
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
}

const std::string kPath = "C:\\Work\\HandleList.txt";
const std::string kMadePath = MadePathFor(kPath);
// The commands' list, beside FakeProcess's module.
const std::string kCommandPath = "C:\\Tools\\HandleList.txt";
const std::string kCommandMadePath = MadePathFor(kCommandPath);

// Where the run runs, as the setting has it; with `other_machine`, machine B's run.
void SetPlace(LeanPlace& place, const Setting& setting, bool other_machine = false) {
  place.machine_guid_known = !setting.no_machine_guid;
  place.live_known = !setting.sessions_unknown;
  place.other_machine = other_machine;
}

// The facts of a run placed as the setting has it (machine A, or B), asked once for each place,
// the live sessions and session 2's logon time too: the digests are SHA-256, which under the
// sanitizers is no small part of a run. Nothing is left for a read to ask, so that none changes
// them. The commands ask their own.
PlaceFacts& PlacedRun(const Setting& setting, bool other_machine = false) {
  static PlaceFacts placed[2][2][2];
  PlaceFacts& here = placed[other_machine][setting.no_machine_guid][setting.sessions_unknown];
  if (!here.asked) {
    LeanPlace place;
    SetPlace(place, setting, other_machine);
    AskPlace(place, here);
    // A record of another session of this boot has the live sessions and its logon time asked.
    RecordMade other;
    other.machine = here.machine;
    other.boot = here.boot;
    other.session_id = 2;
    OriginOf(place, here, &other);
  }
  return here;
}

LeanPlace& PlaceOf(const Setting& setting, bool other_machine = false) {
  static LeanPlace places[2];
  LeanPlace& place = places[other_machine];
  SetPlace(place, setting, other_machine);
  return place;
}

// One file system for CheckList's loads and saves, Reset before each use.
LeanFileSystem& ListFiles() {
  static LeanFileSystem files;
  files.Reset();
  return files;
}

// The list as a save leaves it: the first entry without the byte-order marks it begins with.
HandleList WithoutMarks(HandleList list) {
  if (list.empty()) return list;
  while (std::size_t mark = MarkLength(list[0])) list[0].erase(0, mark);
  return list;
}

void CheckSaveLoad(const HandleList& list) {
  LeanFileSystem& files = ListFiles();
  files.AddFile(kPath, "old");
  SaveHandleList(files, kPath, list);
  Check(!files.HasSavesOf(kPath));
  Check(files.open_files == 0);
  CheckSavedBytes(files.Bytes(kPath), list);
  Check(LoadHandleList(files, kPath) == WithoutMarks(list));
}

// The same walk as TakeRecords, made the plain way: one removal at a time.
HandleList TakenPlainly(const HandleList& list, std::string_view prefix, const Setting& setting,
                        std::vector<std::int32_t>* handles) {
  HandleList kept;
  kept.reserve(list.size());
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
  // That a load reads these lines however the reads fall, and that they save and load, is
  // checked by CheckRecordList, through the load that the commands make.
  const HandleList& loaded = split;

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

// True for a record as the tool writes it, the only kind of line that the companion speaks of.
bool IsWrittenRecord(std::string_view line) {
  for (std::string_view prefix : {kHidePrefix, kTopPrefix})
    if (line.substr(0, prefix.size()) == prefix)
      return line == RecordText(prefix, RecordHandle(line, prefix));
  return false;
}

bool IsDigest(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

bool IsFactText(std::string_view text) {
  return text.size() <= 256 && std::none_of(text.begin(), text.end(), IsControl);
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether `fact` is `raw` as a fact keeps it: control characters as "?", and cut, where it is
// longer than 256 bytes, at the last start of a character (a byte that does not continue a UTF-8
// sequence) at or before byte 256, never inside a character; with no such start, empty.
bool KeptAs(std::string_view raw, std::string_view fact) {
  if (raw.size() > 256) {
    std::size_t cut = 0;
    for (std::size_t i = 1; i <= 256; ++i)
      if (!IsContinuation(raw[i])) cut = i;
    raw = raw.substr(0, cut);
  }
  if (raw.size() != fact.size()) return false;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (fact[i] != (IsControl(raw[i]) ? '?' : raw[i])) return false;
  return true;
}

// A field of digits that the companion's reader took as a number.
std::uint64_t Number(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

bool SameFacts(const RecordMade* a, const RecordMade* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->machine == b->machine && a->boot == b->boot && a->session_id == b->session_id &&
         a->session == b->session && a->pid == b->pid && a->computer == b->computer &&
         a->user_name == b->user_name && a->image == b->image && a->class_name == b->class_name;
}

bool SameRecords(const RecordList& a, const RecordList& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i)
    if (a.entries[i].line != b.entries[i].line || a.entries[i].origin != b.entries[i].origin ||
        !SameFacts(a.entries[i].made.get(), b.entries[i].made.get()))
      return false;
  return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;
       line.remove_prefix(tab + 1))
    fields.push_back(line.substr(0, tab));
  fields.push_back(line);
  return fields;
}

// Facts only for records as the tool writes them, and well formed whatever the companion held;
// nothing is stale without facts (no file of the fake is older than the session).
void CheckFacts(const RecordList& list) {
  for (const RecordEntry& entry : list.entries) {
    const RecordMade* made = entry.made.get();
    if (made == nullptr) {
      Check(entry.origin == Origin::kHere);
      continue;
    }
    Check(IsWrittenRecord(entry.line));
    Check(IsDigest(made->machine) && IsDigest(made->boot) && IsDigest(made->session));
    Check(IsFactText(made->computer) && IsFactText(made->user_name) && IsFactText(made->image) &&
          IsFactText(made->class_name));
  }
}

// Whether `fields` (an entry line of the companion) are the text and facts of `entry`.
bool EntryOf(const std::vector<std::string_view>& fields, const RecordEntry& entry) {
  const RecordMade* made = entry.made.get();
  return fields.size() == 10 && fields[0] == entry.line && fields[1] == made->machine &&
         fields[2] == made->boot && Number(fields[3]) == made->session_id &&
         fields[4] == made->session && Number(fields[5]) == made->pid &&
         KeptAs(fields[6], made->computer) && KeptAs(fields[7], made->user_name) &&
         KeptAs(fields[8], made->image) && KeptAs(fields[9], made->class_name);
}

// The pairing, checked plainly: each entry's facts are those of an entry line of the companion
// of its text, and the facts of one line go to one entry at most, in order (an alignment).
void CheckPairing(const RecordList& list, const std::string& made_file) {
  const HandleList made_lines = SplitLines(made_file);
  std::vector<std::vector<std::string_view>> fields;
  fields.reserve(made_lines.size());
  for (const std::string& line : made_lines) fields.push_back(Fields(line));
  std::vector<bool> used(made_lines.size(), false);
  for (const RecordEntry& entry : list.entries) {
    if (entry.made == nullptr) continue;
    bool found = false;
    for (std::size_t j = 1; j < made_lines.size() && !found; ++j) {
      if (used[j] || !EntryOf(fields[j], entry)) continue;
      used[j] = true;
      found = true;
    }
    Check(found);
  }
}

// The companion's text: its header, then the two lists it describes, each a lead line with the
// list's digest and count and an entry line for each line of the list: empty for a line that is
// no record as the tool writes it, else its text alone or with the nine fields.
void CheckMadeFileText(const std::string& text, const std::vector<RecordEntry>& list,
                       const std::vector<RecordEntry>& before) {
  Check(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
  const HandleList lines = SplitLines(text);
  Check(!lines.empty() && lines[0] == kMadeFileHeader);
  Check(CountLineEnds(text) == lines.size());
  std::size_t at = 1;
  for (const auto* entries : {&list, &before}) {
    Check(at < lines.size());
    const std::vector<std::string_view> lead = Fields(lines[at++]);
    Check(lead.size() == 1);
    for (const RecordEntry& entry : *entries) {
      Check(at < lines.size());
      const std::vector<std::string_view> fields = Fields(lines[at++]);
      if (!IsWrittenRecord(entry.line)) {
        Check(fields.size() == 1 && fields[0].empty());
        continue;
      }
      Check(fields[0] == entry.line);
      Check(entry.made == nullptr ? fields.size() == 1 : EntryOf(fields, entry));
    }
  }
  Check(at == lines.size());
}

// The records of another place that lives on, with their facts, in list order (stale records
// are left out by every load).
std::vector<const RecordEntry*> NotHere(const RecordList& list) {
  std::vector<const RecordEntry*> records;
  for (const RecordEntry& entry : list.entries)
    if (entry.origin == Origin::kElsewhere) records.push_back(&entry);
  return records;
}

bool SameRecordsNotHere(const RecordList& a, const RecordList& b) {
  const auto in_a = NotHere(a);
  const auto in_b = NotHere(b);
  if (in_a.size() != in_b.size()) return false;
  for (std::size_t i = 0; i < in_a.size(); ++i)
    if (in_a[i]->line != in_b[i]->line || in_a[i]->origin != in_b[i]->origin ||
        !SameFacts(in_a[i]->made.get(), in_b[i]->made.get()))
      return false;
  return true;
}

// A save of the list and its companion, and a read of them: the same lines, facts and origins;
// then the kill points of a save over them (a run ended after the companion and before the
// list, and a companion that cannot be written), for this machine's run and machine B's: no
// record of another place becomes one of here, none loses its facts, none of here goes
// elsewhere.
void CheckRecordSaveLoad(const RecordList& list, const Setting& setting) {
  LeanFileSystem& files = ListFiles();
  LeanPlace& place = PlaceOf(setting);
  PlaceFacts& here = PlacedRun(setting);
  files.AddFile(kPath, "old");
  if (list.disk->made_file) files.AddFile(kMadePath, "old");
  RecordList saved = list;
  saved.disk = std::make_shared<ListOnDisk>(*list.disk);
  SaveRecordList(files, kPath, saved);
  Check(!files.HasSavesOf(kPath));
  Check(files.open_files == 0);
  CheckSavedBytes(files.Bytes(kPath), Lines(list));
  const bool facts = std::any_of(list.entries.begin(), list.entries.end(),
                                 [](const RecordEntry& e) { return e.made != nullptr; }) ||
                     std::any_of(list.disk->entries.begin(), list.disk->entries.end(),
                                 [](const RecordEntry& e) { return e.made != nullptr; });
  Check(files.Exists(kMadePath) == (facts || list.disk->made_file));
  if (files.Exists(kMadePath)) {
    Check(files.Bytes(kMadePath) == MadeFileText(list.entries, list.disk->entries));
    CheckMadeFileText(files.Bytes(kMadePath), list.entries, list.disk->entries);
  }
  // A first line that begins with a byte-order mark's bytes is saved without them.
  if (!list.entries.empty() && MarkLength(list.entries[0].line) != 0) return;
  const RecordList read = ReadRecordList(files, place, kPath, here);
  Check(SameRecords(read, list));
  // The kill points and machine B's view, where there are facts for them to lose.
  if (!files.Exists(kMadePath)) return;
  const RecordList by_b =
      ReadRecordList(files, PlaceOf(setting, true), kPath, PlacedRun(setting, true));
  // What this machine made is B's to keep, never to act on; what B made keeps its facts.
  Check(by_b.entries.size() == read.entries.size());
  for (std::size_t i = 0; i < by_b.entries.size(); ++i) {
    if (read.entries[i].made == nullptr) continue;
    if (read.entries[i].origin == Origin::kHere) Check(by_b.entries[i].origin == Origin::kElsewhere);
    Check(SameFacts(by_b.entries[i].made.get(), read.entries[i].made.get()));
  }

  // The next save: the records of here taken out and one made now in front.
  RecordList next = read;
  TakeRecords(next, kHidePrefix, [](std::int32_t, const RecordMade*) { return Walk::kGoOn; });
  AddNewestRecord(next, kTopPrefix, 9, MadeNow(here, 1, "a.exe", "A"));
  // Killed between the companion and the list: the list on disk is the old one.
  files.SetReadOnly(kPath);
  bool failed = false;
  try {
    SaveRecordList(files, kPath, next);
  } catch (const Failure&) {
    failed = true;
  }
  Check(failed);
  files.SetWritable(kPath);
  Check(SameRecords(ReadRecordList(files, place, kPath, here), read));
  // A companion that cannot be written leaves both files as they were.
  const std::string made_before = files.Exists(kMadePath) ? files.Bytes(kMadePath) : "";
  files.SetReadOnly(kMadePath);
  failed = false;
  try {
    SaveRecordList(files, kPath, next);
  } catch (const Failure&) {
    failed = true;
  }
  Check(failed || !files.Exists(kMadePath));
  files.SetWritable(kMadePath);
  if (failed) Check(files.Bytes(kMadePath) == made_before);
  Check(SameRecords(ReadRecordList(files, place, kPath, here), read));
  // And once saved whole: the records of other places as they were.
  SaveRecordList(files, kPath, next);
  const RecordList after = ReadRecordList(files, place, kPath, here);
  Check(SameRecordsNotHere(read, after));
  Check(after.entries.front().origin == Origin::kHere && after.entries.front().made != nullptr);
}

// The list and its companion (none where `made_file` is null) read, loaded, saved and read back;
// gives whether the read raised (a companion that cannot vouch) and the read.
bool CheckRecordList(const std::string& content, const std::string* made_file,
                     const HandleList& split, const Setting& setting, RecordList* result) {
  LeanFileSystem& files = ListFiles();
  files.AddFile(kPath, content);
  if (made_file != nullptr) files.AddFile(kMadePath, *made_file);
  if (setting.read_chunk != 0) files.read_chunk = setting.read_chunk;
  files.size_understated = setting.size_understated;
  LeanPlace& place = PlaceOf(setting);
  PlaceFacts& here = PlacedRun(setting);
  // Whether the companion vouches for the list: within its limit, and paired with it.
  auto vouches = [&] {
    std::vector<Made> facts;
    return made_file == nullptr || split.empty() ||
           (made_file->size() <= kMadeFileLimit && PairWithMadeFile(split, *made_file, &facts));
  };
  RecordList read;
  try {
    read = ReadRecordList(files, place, kPath, here);
  } catch (const EFOpenError&) {
    Check(!vouches());
    Check(files.open_files == 0);
    return false;
  }
  Check(made_file == nullptr || split.empty() || made_file->size() <= kMadeFileLimit);
  Check(files.open_files == 0);
  Check(Lines(read) == split);
  Check(read.disk->made_file == (made_file != nullptr && !split.empty()));
  CheckFacts(read);
  if (made_file != nullptr && !setting.size_understated) CheckPairing(read, *made_file);

  // A load leaves out the stale records and nothing else.
  const RecordList loaded = LoadRecordList(files, place, kPath, here);
  std::size_t kept = 0;
  for (const RecordEntry& entry : read.entries) {
    if (entry.origin == Origin::kStale) continue;
    Check(kept < loaded.entries.size() && loaded.entries[kept].line == entry.line &&
          loaded.entries[kept].origin == entry.origin &&
          SameFacts(loaded.entries[kept].made.get(), entry.made.get()));
    ++kept;
  }
  Check(kept == loaded.entries.size());

  CheckRecordSaveLoad(read, setting);
  *result = read;
  return true;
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
      files.create_fails_path = TemporaryPathFor(path, files.ProcessId(), 0);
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

// FakePlatform's fakes, but with the lean file system and desktop, which are kept from one input
// to the next, as are the COM and text fakes, which keep nothing that these commands change.
struct CommandPlatform {
  FakeProcess process;
  StdOutput out{process};
  LeanWindowOps& windows;
  FakeCom& com;
  LeanFileSystem& files;
  FakeTextCompare& text;
  LeanPlace place;

  CommandPlatform(LeanWindowOps& lean_windows, FakeCom& kept_com, LeanFileSystem& lean_files,
                  FakeTextCompare& kept_text)
      : windows(lean_windows), com(kept_com), files(lean_files), text(kept_text) {
    windows.Reset();
    files.Reset();
  }

  Run MakeRun(std::vector<std::string> words) {
    Run run(Platform{process, out, windows, com, files, text, place});
    SetUpRun(run, process.module_file_name, std::move(words));
    return run;
  }

  std::string StdoutText() {
    out.Flush();
    return process.out.bytes;
  }
};

// No record of the kind is left that this run could act on.
bool HasRecordMadeHere(const RecordList& list, std::string_view prefix) {
  for (const RecordEntry& entry : list.entries)
    if (entry.origin == Origin::kHere && Trimmed(entry.line).find(prefix) != std::string_view::npos)
      return true;
  return false;
}

// `list` is SplitLines(content); `made_file` the companion's content, null for none; `read`
// what ReadRecordList gives for the two.
void CheckCommand(const std::string& content, const std::string* made_file, const HandleList& list,
                  bool vouched, const RecordList& read, const Setting& setting) {
  static const char* const kWords[] = {"hide", "unhide", "top", "untop"};
  static const CommandHandler kHandlers[] = {HideCommand, UnhideCommand, TopCommand, UntopCommand};
  static const std::string kUsage = FakePlatform::UsageText();
  static LeanWindowOps windows;
  static FakeCom com;
  static LeanFileSystem files;
  static FakeTextCompare text;

  CommandPlatform p(windows, com, files, text);
  std::vector<std::string> words = {kWords[setting.command]};
  std::vector<std::int32_t> candidates = CandidateHandles(list);
  std::int32_t named = candidates[setting.pick % candidates.size()];
  if (setting.form == 1) words.push_back(std::to_string(named));
  if (setting.form == 2) words.push_back(setting.Decide(0) ? "ALL" : "all");
  if (setting.form == 3) words.push_back("alle");
  Run run = p.MakeRun(words);
  Check(run.ListFilePath == kCommandPath);
  const std::string& path = kCommandPath;
  const std::string& made_path = kCommandMadePath;

  // An empty content with the decision bit 15 set: no file at all.
  const bool file_exists = !content.empty() || !setting.Decide(15);
  if (file_exists) p.files.AddFile(path, content);
  if (made_file != nullptr) p.files.AddFile(made_path, *made_file);
  if (setting.read_chunk != 0) p.files.read_chunk = setting.read_chunk;
  p.files.size_understated = setting.size_understated;
  SetPlace(p.place, setting);
  // The records as the run finds them where there is no fault; where there is none of the
  // companion either, every record is made here.
  const bool faultless = setting.fault < 8 && vouched;
  const bool judged = faultless || (made_file == nullptr && setting.fault >= 8);
  PlaceFacts& session = PlacedRun(setting);
  const RecordList here = ListOfLines(list);
  const RecordList& before = faultless ? read : here;
  ProvokeFault(p.files, path, setting.fault);
  for (std::int32_t handle : candidates) {
    std::uint32_t h = static_cast<std::uint32_t>(handle);
    // No window has a number that a message call hands to every window (0xFFFF, -1): the
    // commands take it for a handle that names none.
    if (!setting.Decide(h) || IsBroadcastHandle(handle)) continue;
    // Of another class: another window with the handle of a recorded one, whose record is a
    // gone window's.
    p.windows.Add(handle, setting.Decide(h + 5), setting.Decide(h + 11), setting.Decide(h + 2));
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
  // A content that is no list of lines is refused by every command that loads it, and left as
  // it is.
  std::string decoded;
  const bool refused = !ListBytesOf(p.files, content, &decoded).empty();
  Check(!failed || !faultless || refused);
  if (refused) Check(p.files.Exists(path) && p.files.Bytes(path) == content);
  // A companion that cannot vouch for the list changes nothing.
  if (!vouched && setting.fault < 8) {
    Check(!p.files.Exists(path) || p.files.Bytes(path) == content);
    Check(p.files.Exists(made_path) && p.files.Bytes(made_path) == *made_file);
  }

  // The guard, the files and the temporary files are gone however the command ended.
  Check(p.files.guards_held == 0);
  Check(p.files.open_files == 0);
  Check(!p.files.HasSavesOf(path));
  Check(com.calls.empty());
  const std::string out = p.StdoutText();
  Check(out.empty() || out == kUsage);
  if (failed) Check(out.empty());

  // The file is the old one or a well-formed new one, never anything between.
  Check(p.files.Exists(path) || !file_exists);
  if (!p.files.Exists(path)) return;
  // Whatever a run without a fault did, the records made elsewhere are all there, in their
  // order and with their facts.
  const std::string& bytes = p.files.Bytes(path);
  const bool made_file_there = p.files.Exists(made_path);
  const bool made_file_kept = made_file != nullptr
                                  ? made_file_there && p.files.Bytes(made_path) == *made_file
                                  : !made_file_there;
  // Files left as they were read as before.
  const bool unchanged = bytes == content && made_file_kept;
  RecordList after;
  if (faultless && !unchanged) {
    after = ReadRecordList(p.files, p.place, path, session);
    Check(SameRecordsNotHere(before, after));
  }
  if (failed || bytes == content) return;
  const HandleList saved = SplitLines(bytes);
  CheckSavedBytes(bytes, saved);
  if (!out.empty() || !judged) return;
  if (!faultless) after = ListOfLines(saved);

  // What a finished command leaves behind.
  const bool hiding = setting.command == 0;
  const bool topping = setting.command == 2;
  if ((hiding || topping) && setting.form == 1) {
    const LeanWindowOps::Window* window = p.windows.Get(named);
    Check(window != nullptr && (hiding ? !window->visible : window->topmost));
    Check(saved.front() == RecordText(hiding ? kHidePrefix : kTopPrefix, named));
    // The new record holds where it was made and the window it names (a companion whose size
    // is misreported is not read).
    if (faultless && !setting.size_understated) {
      const RecordMade* made = after.entries.front().made.get();
      Check(made != nullptr && after.entries.front().origin == Origin::kHere);
      Check(made->pid == LeanWindowOps::kPid &&
            made->class_name == LeanWindowOps::ClassOf(*window) &&
            made->image == LeanWindowOps::kImage);
    }
  }
  if (setting.form == 2 && setting.command == 1) Check(!HasRecordMadeHere(after, kHidePrefix));
  if (setting.form == 2 && setting.command == 3) {
    Check(!HasRecordMadeHere(after, kTopPrefix));
    // Each window that a record made here still names is released and shown.
    for (const RecordEntry& record : before.entries) {
      const std::string_view entry = Trimmed(record.line);
      if (record.origin != Origin::kHere || entry.find(kTopPrefix) == std::string_view::npos)
        continue;
      const LeanWindowOps::Window* window = p.windows.Get(RecordHandle(entry, kTopPrefix));
      if (window == nullptr) continue;
      const RecordMade* made = record.made.get();
      if (made != nullptr &&
          (made->pid != LeanWindowOps::kPid || made->class_name != LeanWindowOps::ClassOf(*window)))
        continue;
      Check(!window->topmost && window->visible);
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
  setting.sessions_unknown = setting.fault < 8 && (setting.fault & 1) != 0;
  setting.no_machine_guid = setting.fault < 8 && (setting.fault & 2) != 0;
  setting.read_chunk = data[1] & 7;
  setting.size_understated = (data[1] & 8) != 0;
  setting.pick = data[1] >> 4;
  setting.decisions = static_cast<std::uint16_t>(data[2] | data[3] << 8);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::size_t cut = bytes.find(tolvane::kMadeSeparator);
  const std::string content(bytes.substr(0, cut));
  std::string made_file;
  if (cut != std::string_view::npos) made_file = bytes.substr(cut + tolvane::kMadeSeparator.size());
  const std::string* made = cut != std::string_view::npos ? &made_file : nullptr;
  // What a load reads of the content: its bytes, or the text after a byte-order mark; or a
  // refusal, which the loads, the lister's read and the commands give alike.
  std::string decoded;
  tolvane::LeanFileSystem& files = tolvane::ListFiles();
  if (!tolvane::ListBytesOf(files, content, &decoded).empty()) {
    files.AddFile(tolvane::kPath, content);
    bool refused = false;
    try {
      tolvane::ReadRecordList(files, tolvane::PlaceOf(setting), tolvane::kPath,
                              tolvane::PlacedRun(setting));
    } catch (const tolvane::EFOpenError&) {
      refused = true;
    }
    tolvane::Check(refused && files.Bytes(tolvane::kPath) == content && files.open_files == 0);
    const tolvane::HandleList lines = tolvane::SplitLines(content);
    tolvane::CheckCommand(content, made, lines, true, tolvane::ListOfLines(lines), setting);
    return 0;
  }
  const tolvane::HandleList lines = tolvane::SplitLines(decoded);
  tolvane::CheckList(decoded, lines, setting);
  tolvane::RecordList read;
  const bool vouched = tolvane::CheckRecordList(content, made, lines, setting, &read);
  tolvane::CheckCommand(content, made, lines, vouched, read, setting);
  return 0;
}
