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

const char kHexDigits[] = "0123456789abcdef";

// 128 bits of SHA-256 over what is digested, the machine's key and the value: a digest of a
// SID or a logon LUID cannot be undone by trying every likely value without the machine's key,
// which the file never holds.
std::string Digest(std::string_view what, const std::string& key, std::string_view value) {
  std::string input(what);
  input += '\n';
  input += key;
  input += '\n';
  input += value;
  const Sha256Digest digest = Sha256(input);
  std::string hex;
  for (std::size_t i = 0; i < kDigestDigits / 2; ++i) {
    hex += kHexDigits[digest[i] >> 4];
    hex += kHexDigits[digest[i] & 0xF];
  }
  return hex;
}

std::string SessionDigest(const std::string& key, std::uint64_t logon_id) {
  return Digest("session", key, std::to_string(logon_id));
}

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
  std::uint64_t logon_time = 0, pid = 0;
  if (count + 1 != kFields || !IsDigest(parts[0]) || !IsDigest(parts[1]) || !IsDigest(parts[2]) ||
      !ReadNumber(parts[3], UINT64_MAX, &logon_time) || !ReadNumber(parts[4], UINT32_MAX, &pid))
    return nullptr;
  auto made = std::make_shared<RecordMade>();
  made->machine = std::string(parts[0]);
  made->user = std::string(parts[1]);
  made->session = std::string(parts[2]);
  made->logon_time = logon_time;
  made->pid = static_cast<std::uint32_t>(pid);
  made->computer = FactText(parts[5]);
  made->user_name = FactText(parts[6]);
  made->image = FactText(parts[7]);
  made->class_name = FactText(parts[8]);
  return made;
}

// An entry's or a companion line's record text, with where it stands.
struct Keyed {
  std::string_view text;
  std::size_t at;
  bool operator<(const Keyed& other) const {
    return text != other.text ? text < other.text : at < other.at;
  }
};

void Append(RecordList& list, std::string line, Made made, Origin origin) {
  list.lines.push_back(std::move(line));
  list.made.push_back(std::move(made));
  list.origin.push_back(origin);
}

}  // namespace

std::string MadePathFor(const std::string& list_path) { return list_path + ".made"; }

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

void AskPlace(FileSystem& files, SessionFacts& session) {
  if (session.placed) return;
  AskSession(files, session);
  // KEY_WOW64_64KEY: the system's own key, not the 32-bit view without MachineGuid.
  const std::string guid = files.MachineText("SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                                             kKeyQueryValue | kKeyWow64_64Key);
  session.computer = FactText(files.ComputerName());
  session.machine_key =
      guid.empty() ? "name " + AsciiUpper(session.computer) : "guid " + AsciiLower(guid);
  const Account account = files.ThisAccount();
  session.user_name = FactText(account.name);
  session.machine = Digest("machine", session.machine_key, std::string_view());
  session.user = Digest("user", session.machine_key, account.sid);
  session.session = SessionDigest(session.machine_key, account.logon_id);
  session.placed = true;
}

RecordMade MadeNow(const SessionFacts& session, std::uint32_t pid, const std::string& image,
                   const std::string& class_name) {
  RecordMade made;
  made.machine = session.machine;
  made.user = session.user;
  made.session = session.session;
  made.logon_time = session.logon_time;
  made.pid = pid;
  made.computer = session.computer;
  made.user_name = session.user_name;
  made.image = FactText(image);
  made.class_name = FactText(class_name);
  return made;
}

Origin OriginOf(FileSystem& files, SessionFacts& session, const RecordMade* made) {
  if (made == nullptr) return Origin::kHere;
  AskPlace(files, session);
  if (made->machine != session.machine) return Origin::kElsewhere;
  if (made->session == session.session) {
    // One LUID, another logon time: the LUID was given out again after a restart.
    if (made->logon_time != session.logon_time) return Origin::kStale;
    return made->user == session.user ? Origin::kHere : Origin::kElsewhere;
  }
  // A logon session of this machine that began before the system's last start has ended.
  if (session.system_start != 0 && made->logon_time != 0 && made->logon_time < session.system_start)
    return Origin::kStale;
  if (!session.sessions_asked) {
    std::vector<std::uint64_t> ids;
    session.sessions_known = files.LogonSessions(&ids);
    for (std::uint64_t id : ids)
      session.live_sessions.push_back(SessionDigest(session.machine_key, id));
    // A list that lacks this very session is not the system's whole list (Wine gives none).
    session.sessions_known = session.sessions_known &&
                             std::find(session.live_sessions.begin(), session.live_sessions.end(),
                                       session.session) != session.live_sessions.end();
    session.sessions_asked = true;
  }
  if (session.sessions_known &&
      std::find(session.live_sessions.begin(), session.live_sessions.end(), made->session) ==
          session.live_sessions.end())
    return Origin::kStale;
  return Origin::kElsewhere;
}

void PairWithMadeFile(RecordList& list, std::string_view made_file) {
  list.made.assign(list.lines.size(), nullptr);
  const std::vector<std::string_view> made_lines = LineViews(made_file);
  if (made_lines.empty() || made_lines[0] != kMadeFileHeader) return;
  std::vector<Keyed> entries, recorded;
  for (std::size_t i = 0; i < list.lines.size(); ++i)
    if (IsWrittenRecord(list.lines[i])) entries.push_back({list.lines[i], i});
  if (entries.empty()) return;
  for (std::size_t i = 1; i < made_lines.size(); ++i)
    recorded.push_back({made_lines[i].substr(0, made_lines[i].find(kTab)), i});
  std::sort(entries.begin(), entries.end());
  std::sort(recorded.begin(), recorded.end());
  // Both sorted by text and then by place: walk the groups of one text side by side.
  std::size_t r = 0;
  for (std::size_t e = 0; e < entries.size();) {
    const std::string_view text = entries[e].text;
    std::size_t e_end = e, r_end;
    while (e_end < entries.size() && entries[e_end].text == text) ++e_end;
    while (r < recorded.size() && recorded[r].text < text) ++r;
    for (r_end = r; r_end < recorded.size() && recorded[r_end].text == text;) ++r_end;
    if (e_end - e == r_end - r) {
      for (std::size_t k = 0; k < e_end - e; ++k) {
        const std::string_view line = made_lines[recorded[r + k].at];
        if (line.size() > text.size())
          list.made[entries[e + k].at] = ReadFacts(line.substr(text.size() + 1));
      }
    }
    e = e_end;
    r = r_end;
  }
}

RecordList ReadRecordList(FileSystem& files, const std::string& path, SessionFacts& session) {
  RecordList list;
  bool stale_file = false;
  list.lines = LoadListLines(files, path, session, &stale_file);
  list.made.assign(list.lines.size(), nullptr);
  list.origin.assign(list.lines.size(), Origin::kHere);
  if (list.lines.empty()) return list;
  const std::string made_path = MadePathFor(path);
  std::string made_file;
  if (ReadFileUpTo(files, made_path, kMadeFileLimit, &made_file, &list.made_file))
    PairWithMadeFile(list, made_file);
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    if (list.made[i] != nullptr)
      list.origin[i] = OriginOf(files, session, list.made[i].get());
    else if (stale_file && RecordLike(list.lines[i]))
      list.origin[i] = Origin::kStale;
  }
  return list;
}

RecordList LoadRecordList(FileSystem& files, const std::string& path, SessionFacts& session) {
  RecordList read = ReadRecordList(files, path, session);
  if (std::find(read.origin.begin(), read.origin.end(), Origin::kStale) == read.origin.end())
    return read;
  RecordList list;
  list.made_file = read.made_file;
  for (std::size_t i = 0; i < read.lines.size(); ++i)
    if (read.origin[i] != Origin::kStale)
      Append(list, std::move(read.lines[i]), std::move(read.made[i]), read.origin[i]);
  return list;
}

std::string MadeFileText(const RecordList& list) {
  std::string text(kMadeFileHeader);
  text += "\r\n";
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    if (!IsWrittenRecord(list.lines[i])) continue;
    text += list.lines[i];
    if (const RecordMade* made = list.made[i].get()) {
      for (const std::string* field : {&made->machine, &made->user, &made->session}) {
        text += kTab;
        text += *field;
      }
      text += kTab;
      text += std::to_string(made->logon_time);
      text += kTab;
      text += std::to_string(made->pid);
      for (const std::string* field :
           {&made->computer, &made->user_name, &made->image, &made->class_name}) {
        text += kTab;
        text += *field;
      }
    }
    text += "\r\n";
  }
  return text;
}

void SaveRecordList(FileSystem& files, const std::string& path, const RecordList& list) {
  SaveHandleList(files, path, list.lines);
  const bool facts = std::any_of(list.made.begin(), list.made.end(),
                                 [](const Made& made) { return made != nullptr; });
  if (!facts && !list.made_file) return;
  try {
    SaveWholeFile(files, MadePathFor(path), MadeFileText(list));
  } catch (const Failure&) {
    // Left out of step: the records whose texts it no longer counts right are taken as made
    // here, as without it.
  }
}

void AddNewestRecord(RecordList& list, std::string_view prefix, std::int32_t handle,
                     RecordMade made) {
  list.lines.insert(list.lines.begin(), RecordText(prefix, handle));
  list.made.insert(list.made.begin(), std::make_shared<const RecordMade>(std::move(made)));
  list.origin.insert(list.origin.begin(), Origin::kHere);
}

void RemoveEntry(RecordList& list, std::int32_t index) {
  list.lines.erase(list.lines.begin() + index);
  list.made.erase(list.made.begin() + index);
  list.origin.erase(list.origin.begin() + index);
}

std::int32_t FindRecordMadeHere(TextCompare& text, const RecordList& list, std::string_view prefix,
                                std::int32_t handle) {
  const std::string target = RecordText(prefix, handle);
  for (std::size_t i = 0; i < list.lines.size(); ++i)
    if (list.origin[i] == Origin::kHere &&
        text.CompareIgnoringCase(list.lines[i], target) == kCstrEqual)
      return static_cast<std::int32_t>(i);
  return -1;
}

void TakeRecords(RecordList& list, std::string_view prefix, const MadeStep& step) {
  std::size_t kept = 0;
  bool walking = true;
  for (std::size_t next = 0; next < list.lines.size(); ++next) {
    if (walking && list.origin[next] == Origin::kHere) {
      std::string_view trimmed = Trimmed(list.lines[next]);
      if (trimmed.find(prefix) != std::string_view::npos) {
        const Walk walk = step(RecordHandle(trimmed, prefix), list.made[next].get());
        walking = walk != Walk::kStop;
        if (walk != Walk::kKeep) continue;
      }
    }
    if (kept != next) {
      list.lines[kept] = std::move(list.lines[next]);
      list.made[kept] = std::move(list.made[next]);
      list.origin[kept] = list.origin[next];
    }
    ++kept;
  }
  list.lines.resize(kept);
  list.made.resize(kept);
  list.origin.resize(kept);
}

}  // namespace tolvane
