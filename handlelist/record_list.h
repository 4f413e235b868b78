// Where each record of the list file was made and what window it named, kept in a companion
// file beside the list ("HandleList.txt.made"), so that a list in a folder that travels (a
// stick, a synced folder, a share, one folder of several accounts) is acted on only by the
// machine, user and logon session that made each record. Window handles are small numbers
// given out in order within a session: a handle of one machine or session very often names
// some window of another.
//
// The list file itself stays exactly as it is without the companion; the companion is never
// needed. Its first line is kMadeFileHeader; then a line per list entry that is a record as
// the tool writes it (RecordText), in list order: the record's text alone, for a record made
// without facts, or the text and the nine fields of RecordMade, TAB between each. For each
// record text, the list's entries of that text and the companion's lines of it are paired in
// order where their counts agree; where they do not (lines added or removed by hand, a run
// ended between its two writes), no entry of that text has facts, and it is taken as made
// here, as a list without companion is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "handlelist/handle_list.h"

namespace tolvane {

class FileSystem;
class TextCompare;

constexpr std::string_view kMadeFileHeader = "Tolvane record facts 1";
// A companion larger than this is not read: no run of the tool writes one near it.
constexpr std::uint64_t kMadeFileLimit = 4u << 20;

// Where a record was made and what it named. The machine, the user and the logon session are
// digests (32 lowercase hexadecimal digits, keyed by the machine's own identity), so that equal
// stays equal and the file holds none of MachineGuid (HKLM\SOFTWARE\Microsoft\Cryptography,
// read from the 64-bit view: KEY_WOW64_64KEY), the SID and the logon LUID; the computer
// and the user's names are for people to read. No title: a window is often hidden for what its
// title shows. Texts are UTF-8 without control characters (FactText).
struct RecordMade {
  std::string machine;
  std::string user;
  std::string session;
  std::uint64_t logon_time = 0;  // when the logon session began (a FILETIME); 0: unknown
  std::uint32_t pid = 0;         // the window's process
  std::string computer;
  std::string user_name;
  std::string image;       // the process's image file name, without folder
  std::string class_name;  // the window's class
};

using Made = std::shared_ptr<const RecordMade>;

// What a run makes of a record.
enum class Origin : unsigned char {
  kHere,       // made by this machine, user and logon session, or without facts
  kElsewhere,  // made by another machine, or by another logon session of this one that lives on
  kStale,      // made in a logon session of this machine that has ended, or, without facts, in
               // a file last written before this session (WrittenBeforeThisSession)
};

// A list with, for each entry, its facts (null where none vouch for it) and its origin.
struct RecordList {
  HandleList lines;
  std::vector<Made> made;
  std::vector<Origin> origin;
  bool made_file = false;  // the companion was there when the list was read
};

// The companion of the list file at `list_path`.
std::string MadePathFor(const std::string& list_path);

// Asks where this run runs (AskSession, then the machine, the account and its logon session)
// unless it has been asked: MachineGuid, asked with KEY_WOW64_64KEY (kKeyWow64_64Key) since a
// 32-bit program reads nothing under the redirected 32-bit view of 64-bit Windows, else the
// computer's name, keys the digests.
void AskPlace(FileSystem& files, SessionFacts& session);

// The facts of a record made now, of a window of process `pid`.
RecordMade MadeNow(const SessionFacts& session, std::uint32_t pid, const std::string& image,
                   const std::string& class_name);

// A text as the companion keeps it: each control character (below 0x20, and 0x7F) as "?", at
// most 256 bytes. Compare a window's text with a recorded one through it.
std::string FactText(std::string_view text);

// Whether a window of process `pid` is the one that `made` names: of its process, and of its
// class (FactText of `class_of()`, asked only of a window of that process). A handle given out
// again once its window was closed names a window of another process or class.
template <class ClassOf>
bool NamesRecordedWindow(const RecordMade& made, std::uint32_t pid, ClassOf class_of) {
  return pid == made.pid && FactText(class_of()) == made.class_name;
}

// The origin of a record with the facts `made` (null: none), for a run whose place is asked.
// A record of this machine from another logon session asks the system's logon sessions once.
Origin OriginOf(FileSystem& files, SessionFacts& session, const RecordMade* made);

// The list file and its companion, paired and judged; stale records are kept. Raises as
// LoadHandleList; a companion that cannot be read, or is garbage, is as if missing.
RecordList ReadRecordList(FileSystem& files, const std::string& path, SessionFacts& session);

// ReadRecordList without the stale records, which the next save leaves out.
RecordList LoadRecordList(FileSystem& files, const std::string& path, SessionFacts& session);

// Saves the lines (SaveHandleList) and then the companion, so that a run ended between the two
// leaves its records without facts, taken as made here, never as made elsewhere. The companion
// is written where the list has facts or it was there; a companion that cannot be written is
// left as it is, out of step, which makes its records' texts count as made here.
void SaveRecordList(FileSystem& files, const std::string& path, const RecordList& list);

// The companion's text for `list`.
std::string MadeFileText(const RecordList& list);

// Gives each entry of `list` that is a record as the tool writes it the facts of the
// companion's text `made_file` (see above); every other entry gets none.
void PairWithMadeFile(RecordList& list, std::string_view made_file);

// Inserts RecordText(prefix, handle) as entry 0, made here with `made`.
void AddNewestRecord(RecordList& list, std::string_view prefix, std::int32_t handle,
                     RecordMade made);

// Removes entry `index` with its facts.
void RemoveEntry(RecordList& list, std::int32_t index);

// FindRecord among the entries made here.
std::int32_t FindRecordMadeHere(TextCompare& text, const RecordList& list, std::string_view prefix,
                                std::int32_t handle);

// TakeRecords over the records made here, each handed with its facts (null: none); every other
// record keeps its place.
using MadeStep = std::function<Walk(std::int32_t handle, const RecordMade* made)>;
void TakeRecords(RecordList& list, std::string_view prefix, const MadeStep& step);

}  // namespace tolvane
