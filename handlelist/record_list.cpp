#include "handlelist/record_list.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "handlelist/file_system.h"
#include "runtime/command_line.h"
#include "runtime/sha256.h"
#include "text/text_compare.h"

namespace tolvane {
namespace {

constexpr char kTab = '\t';
constexpr std::size_t kFactTextLimit = 256;
constexpr std::size_t kDigestDigits = 32;
constexpr std::string_view kListLead = "list ";
constexpr std::string_view kBeforeLead = "before ";
// An alignment of a list edited by hand of more cells than this (records of the list times
// records of the companion, once equal ends are set aside) pairs each record with the next
// companion record of its text instead: still in order, with less memory.
constexpr std::size_t kAlignCells = 1u << 21;

const char kHexDigits[] = "0123456789abcdef";

bool IsDigest(std::string_view text) {
  return text.size() == kDigestDigits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool ReadNumber(std::string_view text, std::uint64_t limit, std::uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (result > (limit - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

// True for a record as RecordText writes it: the companion speaks of no other line.
// Made without the heap: this is asked of every line of every list read and written.
bool IsWrittenRecord(std::string_view line) {
  for (std::string_view prefix : {kHidePrefix, kTopPrefix}) {
    if (line.substr(0, prefix.size()) != prefix) continue;
    char digits[16];
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, RecordHandle(line, prefix));
    return line.substr(prefix.size()) == std::string_view(digits, end.ptr - digits);
  }
  return false;
}

// The facts of a companion line's fields behind its record text; null where they are not
// all there and well formed.
Made ReadFacts(std::string_view fields) {
  constexpr std::size_t kFields = 9;
  std::string_view parts[kFields];
  std::size_t count = 0;
  for (;; ++count) {
    const std::size_t tab = fields.find(kTab);
    if (count < kFields) parts[count] = fields.substr(0, tab);
    if (tab == std::string_view::npos) break;
    fields.remove_prefix(tab + 1);
  }
  std::uint64_t session_id = 0, pid = 0;
  if (count + 1 != kFields || !IsDigest(parts[0]) || !IsDigest(parts[1]) ||
      !ReadNumber(parts[2], UINT32_MAX, &session_id) || !IsDigest(parts[3]) ||
      !ReadNumber(parts[4], UINT32_MAX, &pid))
    return nullptr;
  auto made = std::make_shared<RecordMade>();
  made->machine = std::string(parts[0]);
  made->boot = std::string(parts[1]);
  made->session_id = static_cast<std::uint32_t>(session_id);
  made->session = std::string(parts[3]);
  made->pid = static_cast<std::uint32_t>(pid);
  made->computer = FactText(parts[5]);
  made->user_name = FactText(parts[6]);
  made->image = FactText(parts[7]);
  made->class_name = FactText(parts[8]);
  return made;
}

void AppendEntry(std::string& text, const RecordEntry& entry) {
  if (IsWrittenRecord(entry.line)) {
    text += entry.line;
    if (const RecordMade* made = entry.made.get()) {
      for (const std::string* field : {&made->machine, &made->boot}) {
        text += kTab;
        text += *field;
      }
      text += kTab;
      text += DecimalText(made->session_id);
      text += kTab;
      text += made->session;
      text += kTab;
      text += DecimalText(made->pid);
      for (const std::string* field :
           {&made->computer, &made->user_name, &made->image, &made->class_name}) {
        text += kTab;
        text += *field;
      }
    }
  }
  text += "\r\n";
}

// One of the two lists that a companion describes.
struct Described {
  std::string_view digest;
  std::vector<std::string_view> entries;  // one per line of the list
};

// The list described from `lines[*at]` on ("<lead><digest> <count>" and its entries); false
// where it is not there in that form.
bool ReadDescribed(const std::vector<std::string_view>& lines, std::size_t* at,
                   std::string_view lead, Described* described) {
  if (*at >= lines.size() || lines[*at].substr(0, lead.size()) != lead) return false;
  const std::string_view rest = lines[*at].substr(lead.size());
  const std::size_t space = rest.find(' ');
  std::uint64_t count = 0;
  if (space == std::string_view::npos || !IsDigest(rest.substr(0, space)) ||
      !ReadNumber(rest.substr(space + 1), lines.size(), &count) || count > lines.size() - *at - 1)
    return false;
  described->digest = rest.substr(0, space);
  described->entries.assign(lines.begin() + static_cast<std::ptrdiff_t>(*at + 1),
                            lines.begin() + static_cast<std::ptrdiff_t>(*at + 1 + count));
  *at += 1 + static_cast<std::size_t>(count);
  return true;
}

// An entry's record text (empty: the line is none) and its facts (null: none); false where it
// is malformed.
bool ReadEntry(std::string_view entry, std::string_view* text, Made* made) {
  const std::size_t tab = entry.find(kTab);
  *text = entry.substr(0, tab);
  *made = nullptr;
  if (!text->empty() && !IsWrittenRecord(*text)) return false;
  if (tab == std::string_view::npos) return true;
  if (text->empty()) return false;
  *made = ReadFacts(entry.substr(tab + 1));
  return *made != nullptr;
}

// The list that `described` describes, line by line; false where an entry does not fit its line.
bool PairByPosition(const HandleList& lines, const Described& described, std::vector<Made>* facts) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view text;
    if (!ReadEntry(described.entries[i], &text, &(*facts)[i])) return false;
    if (IsWrittenRecord(lines[i]) ? text != lines[i] : !text.empty()) return false;
  }
  return true;
}

// The records of `lines` aligned in order with those of `described` by their texts (a longest
// common subsequence), each pair giving the entry's facts; `pairs` counts them. False where an
// entry is malformed.
bool Align(const HandleList& lines, const Described& described, std::vector<Made>* facts,
           std::size_t* pairs) {
  std::vector<std::size_t> ours;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (IsWrittenRecord(lines[i])) ours.push_back(i);
  std::vector<std::string_view> texts;
  std::vector<Made> made;
  for (std::string_view entry : described.entries) {
    std::string_view text;
    Made facts_of;
    if (!ReadEntry(entry, &text, &facts_of)) return false;
    if (text.empty()) continue;
    texts.push_back(text);
    made.push_back(std::move(facts_of));
  }
  *pairs = 0;
  auto pair = [&](std::size_t a, std::size_t b) {
    (*facts)[ours[a]] = made[b];
    ++*pairs;
  };
  auto same = [&](std::size_t a, std::size_t b) { return lines[ours[a]] == texts[b]; };
  // Equal ends first: an edit by hand is mostly a few lines in one place.
  std::size_t front = 0, a_end = ours.size(), b_end = texts.size();
  while (front < a_end && front < b_end && same(front, front)) pair(front, front), ++front;
  while (a_end > front && b_end > front && same(a_end - 1, b_end - 1)) pair(--a_end, --b_end);
  const std::size_t n = a_end - front, m = b_end - front;
  if (n == 0 || m == 0) return true;
  if (n * m <= kAlignCells && n < 0xFFFF && m < 0xFFFF) {
    // longest[i][j]: the longest common subsequence of ours from front + i and theirs from
    // front + j on.
    std::vector<std::uint16_t> longest((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& {
      return longest[i * (m + 1) + j];
    };
    for (std::size_t i = n; i-- > 0;)
      for (std::size_t j = m; j-- > 0;)
        at(i, j) = same(front + i, front + j) ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                                              : std::max(at(i + 1, j), at(i, j + 1));
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
      if (same(front + i, front + j)) {
        pair(front + i, front + j);
        ++i, ++j;
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
    return true;
  }
  for (std::size_t i = 0, j = 0; i < n && j < m; ++i) {
    std::size_t k = j;
    while (k < m && !same(front + i, front + k)) ++k;
    if (k == m) continue;
    pair(front + i, front + k);
    j = k + 1;
  }
  return true;
}

std::string JoinedViews(const std::vector<std::string_view>& lines) {
  std::size_t size = 0;
  for (std::string_view line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string_view> ViewsOf(const std::vector<RecordEntry>& entries) {
  std::vector<std::string_view> views;
  views.reserve(entries.size());
  for (const RecordEntry& entry : entries) views.push_back(entry.line);
  return views;
}

std::vector<std::string_view> ViewsOf(const HandleList& lines) {
  return std::vector<std::string_view>(lines.begin(), lines.end());
}

// The digest of a session whose logon time could not be had when the record was made.
std::string WithoutLogonTime(const PlaceFacts& here, std::uint32_t id) {
  return SessionDigest(here.key, here.boot_count, id, false, 0);
}

}  // namespace

HandleList Lines(const RecordList& list) {
  HandleList lines;
  lines.reserve(list.entries.size());
  for (const RecordEntry& entry : list.entries) lines.push_back(entry.line);
  return lines;
}

RecordList ListOfLines(const HandleList& lines) {
  RecordList list;
  list.entries.reserve(lines.size());
  for (const std::string& line : lines) list.entries.push_back({line, nullptr, Origin::kHere});
  return list;
}

std::string MadePathFor(const std::string& list_path) { return list_path + ".made"; }

std::string ListDigest(const std::vector<std::string_view>& lines) {
  const Sha256Digest digest = Sha256(JoinedViews(lines));
  std::string hex;
  for (std::size_t i = 0; i < kDigestDigits / 2; ++i) {
    hex += kHexDigits[digest[i] >> 4];
    hex += kHexDigits[digest[i] & 0xF];
  }
  return hex;
}

std::string FactText(std::string_view text) {
  std::size_t length = std::min(text.size(), kFactTextLimit);
  // Cut between characters, never inside one.
  while (length < text.size() && length > 0 &&
         (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    --length;
  std::string fact(text.substr(0, length));
  for (char& c : fact)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
  return fact;
}

RecordMade MadeNow(const PlaceFacts& here, std::uint32_t pid, const std::string& image,
                   const std::string& class_name) {
  RecordMade made;
  made.machine = here.machine;
  made.boot = here.boot;
  made.session_id = here.session_known ? here.session_id : 0;
  made.session = here.session_known ? here.session : here.unknown_session;
  made.pid = pid;
  made.computer = FactText(here.computer);
  made.user_name = FactText(here.user_name);
  made.image = FactText(image);
  made.class_name = FactText(class_name);
  return made;
}

Origin OriginOf(Place& place, PlaceFacts& here, const RecordMade* made) {
  if (made == nullptr) return Origin::kHere;
  AskPlace(place, here);
  if (made->machine != here.machine) return Origin::kElsewhere;
  if (made->boot != here.boot) return Origin::kStale;
  if (!here.session_known) return Origin::kElsewhere;
  if (made->session == here.session) return Origin::kHere;
  if (made->session == here.unknown_session) return Origin::kElsewhere;
  // Made where that session's logon time could not be had: which session it was cannot be told.
  auto made_without_logon_time = [&] {
    return made->session == WithoutLogonTime(here, made->session_id);
  };
  if (made->session_id == here.session_id) {
    // An earlier session of this number, where both logon times are known.
    return here.logon_known && !made_without_logon_time() ? Origin::kStale : Origin::kElsewhere;
  }
  if (!here.live_asked) {
    here.live_asked = true;
    here.live_known = place.LiveSessions(&here.live);
    // A list that lacks this very session is not the system's whole list (Wine gives none).
    here.live_known = here.live_known && std::find(here.live.begin(), here.live.end(),
                                                   here.session_id) != here.live.end();
  }
  if (!here.live_known) return Origin::kElsewhere;
  if (std::find(here.live.begin(), here.live.end(), made->session_id) == here.live.end())
    return Origin::kStale;
  auto known = std::find_if(here.live_digests.begin(), here.live_digests.end(),
                            [&](const auto& live) { return live.first == made->session_id; });
  if (known == here.live_digests.end()) {
    std::uint64_t logon_time = 0;
    std::string digest;
    if (place.SessionLogonTime(made->session_id, &logon_time))
      digest = SessionDigest(here.key, here.boot_count, made->session_id, true, logon_time);
    here.live_digests.emplace_back(made->session_id, std::move(digest));
    known = here.live_digests.end() - 1;
  }
  // That session's number now has another logon: the session that made it has ended.
  if (known->second.empty() || made->session == known->second || made_without_logon_time())
    return Origin::kElsewhere;
  return Origin::kStale;
}

bool PairWithMadeFile(const HandleList& lines, std::string_view made_file,
                      std::vector<Made>* facts) {
  facts->assign(lines.size(), nullptr);
  const std::vector<std::string_view> made_lines = LineViews(made_file);
  if (made_lines.empty() || made_lines[0] != kMadeFileHeader) return false;
  std::size_t at = 1;
  Described list, before;
  if (!ReadDescribed(made_lines, &at, kListLead, &list) ||
      !ReadDescribed(made_lines, &at, kBeforeLead, &before) || at != made_lines.size())
    return false;
  const std::string digest = ListDigest(ViewsOf(lines));
  for (const Described* described : {&list, &before})
    if (described->digest == digest && described->entries.size() == lines.size())
      return PairByPosition(lines, *described, facts);
  // Edited by hand: aligned with the one that it has most records in common with.
  std::vector<Made> other(lines.size());
  std::size_t pairs = 0, other_pairs = 0;
  if (!Align(lines, list, facts, &pairs) || !Align(lines, before, &other, &other_pairs))
    return false;
  if (other_pairs > pairs) *facts = std::move(other);
  return true;
}

RecordList ReadRecordList(FileSystem& files, Place& place, const std::string& path,
                          PlaceFacts& here) {
  RecordList list;
  if (!here.asked && ListFileExists(files, path)) AskPlace(place, here);
  list.machine = here.machine;
  bool stale_file = false;
  HandleList lines = LoadListLines(files, path, here.times, &stale_file);
  std::vector<Made> facts(lines.size());
  if (!lines.empty()) {
    const std::string made_path = MadePathFor(path);
    std::string made_file;
    const std::uint32_t error = ReadFileUpTo(files, made_path, kMadeFileLimit, &made_file);
    if (error != 0 && error != kErrorFileNotFound && error != kErrorPathNotFound)
      Raise(EFOpenError(OpenMessage(files, made_path, error)));
    list.disk->made_file = error == 0;
    if (error == 0 && !PairWithMadeFile(lines, made_file, &facts))
      Raise(EFOpenError(OpenMessage(files, made_path, kErrorInvalidData)));
  }
  list.entries.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Origin origin = Origin::kHere;
    if (facts[i] != nullptr)
      origin = OriginOf(place, here, facts[i].get());
    else if (stale_file && RecordLike(lines[i]))
      origin = Origin::kStale;
    list.entries.push_back({std::move(lines[i]), std::move(facts[i]), origin});
  }
  list.disk->entries = list.entries;
  return list;
}

RecordList LoadRecordList(FileSystem& files, Place& place, const std::string& path,
                          PlaceFacts& here) {
  RecordList list = ReadRecordList(files, place, path, here);
  list.entries.erase(
      std::remove_if(list.entries.begin(), list.entries.end(),
                     [](const RecordEntry& entry) { return entry.origin == Origin::kStale; }),
      list.entries.end());
  return list;
}

std::string MadeFileText(const std::vector<RecordEntry>& list,
                         const std::vector<RecordEntry>& before) {
  std::string text(kMadeFileHeader);
  text += "\r\n";
  for (const auto& [lead, entries] :
       {std::pair(kListLead, &list), std::pair(kBeforeLead, &before)}) {
    text += lead;
    text += ListDigest(ViewsOf(*entries));
    text += ' ';
    text += DecimalText(entries->size());
    text += "\r\n";
    for (const RecordEntry& entry : *entries) AppendEntry(text, entry);
  }
  return text;
}

void SaveRecordList(FileSystem& files, const std::string& path, const RecordList& list) {
  ListOnDisk& disk = *list.disk;
  auto has_facts = [](const std::vector<RecordEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const RecordEntry& entry) { return entry.made != nullptr; });
  };
  if (disk.made_file || has_facts(list.entries) || has_facts(disk.entries)) {
    SaveWholeFile(files, MadePathFor(path), MadeFileText(list.entries, disk.entries));
    disk.made_file = true;
  }
  SaveHandleList(files, path, Lines(list));
  disk.entries = list.entries;
}

void NormaliseHideRecords(RecordList& list) {
  // A record as the tool writes it, the only kind with facts, is already in this form.
  for (RecordEntry& entry : list.entries) NormaliseHideRecord(entry.line);
}

void AddNewestRecord(RecordList& list, std::string_view prefix, std::int32_t handle,
                     RecordMade made) {
  list.entries.insert(list.entries.begin(),
                      {RecordText(prefix, handle),
                       std::make_shared<const RecordMade>(std::move(made)), Origin::kHere});
}

void RemoveEntry(RecordList& list, std::int32_t index) {
  list.entries.erase(list.entries.begin() + index);
}

std::int32_t FindRecordMadeHere(TextCompare& text, const RecordList& list, std::string_view prefix,
                                std::int32_t handle) {
  const std::string target = RecordText(prefix, handle);
  for (std::size_t i = 0; i < list.entries.size(); ++i)
    if (list.entries[i].origin == Origin::kHere &&
        text.CompareIgnoringCase(list.entries[i].line, target) == kCstrEqual)
      return static_cast<std::int32_t>(i);
  return -1;
}

void TakeRecords(RecordList& list, std::string_view prefix, const MadeStep& step) {
  std::vector<RecordEntry>& entries = list.entries;
  std::size_t kept = 0;
  bool walking = true;
  for (std::size_t next = 0; next < entries.size(); ++next) {
    if (walking && entries[next].origin == Origin::kHere) {
      std::string_view trimmed = Trimmed(entries[next].line);
      if (trimmed.find(prefix) != std::string_view::npos) {
        const Walk walk = step(RecordHandle(trimmed, prefix), entries[next].made.get());
        walking = walk != Walk::kStop;
        if (walk != Walk::kKeep) continue;
      }
    }
    if (kept != next) entries[kept] = std::move(entries[next]);
    ++kept;
  }
  entries.resize(kept);
}

}  // namespace tolvane
