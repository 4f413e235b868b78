// Where each record of the list file was made and what window it named, kept in a companion
// file beside the list ("HandleList.txt.made"), so that a list in a folder that travels (a
// stick, a synced folder, a share, one folder of several accounts) is acted on only where each
// record's handle is valid: the machine, boot and session that made it (handlelist/place.h).
// Window handles are small numbers given out in order within a session: a handle of one machine
// or session very often names some window of another.
//
// The list file itself stays exactly as it is without the companion. The companion describes
// two lists: the one it was written for, and the one that stood before it, since the companion
// is written first and the list second (SaveRecordList). Its lines:
//
//   kMadeFileHeader
//   list <digest> <count>       the list it was written for: ListDigest of its lines, and
//   <count entry lines>         their number; then an entry line per list line
//   before <digest> <count>     the list that stood when it was written, likewise
//   <count entry lines>
//
// An entry line is empty for a list line that is not a record as the tool writes it
// (RecordText), else that text alone (a record without facts) or the text and the nine fields
// of RecordMade, TAB between each. A list that is one of the two is paired with it line by line;
// a list that is neither (edited by hand) is paired by an alignment of its records' texts with
// the records of the one it has most in common with, in order. A record that nothing vouches
// for (no companion, a line added by hand) has no facts and is taken as made here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "handlelist/handle_list.h"
#include "handlelist/place.h"

namespace tolvane {

class FileSystem;
class TextCompare;

constexpr std::string_view kMadeFileHeader = "Tolvane record facts 2";
// A companion larger than this is not read: no run of the tool writes one near it.
constexpr std::uint64_t kMadeFileLimit = 4u << 20;

// Where a record was made and what it named. The machine, the boot and the session are digests
// (PlaceDigest), so that equal stays equal and the file holds neither MachineGuid (read from the
// registry's 64-bit view, KEY_WOW64_64KEY: see handlelist/place.h) nor the session's logon
// time; the computer's and the user's names and the session's number are for people to read.
// No title: a window is often hidden for what its title shows. Texts are UTF-8 without control
// characters (FactText).
struct RecordMade {
  std::string machine;
  std::string boot;
  std::uint32_t session_id = 0;
  std::string session;
  std::uint32_t pid = 0;  // the window's process
  std::string computer;
  std::string user_name;
  std::string image;       // the process's image file name, without folder
  std::string class_name;  // the window's class
};

using Made = std::shared_ptr<const RecordMade>;

// What a run makes of a record.
enum class Origin : unsigned char {
  kHere,       // made in this machine's boot and session, or without facts
  kElsewhere,  // made on another machine, in another session of this boot that lives on, or
               // where this run cannot tell
  kStale,      // made in an earlier boot of this machine or in a session of it that has ended,
               // or, without facts, in a file last written before this session
               // (WrittenBeforeThisSession)
};

// One line of the list, with its facts (null where none vouch for it) and its origin.
struct RecordEntry {
  std::string line;
  Made made;
  Origin origin = Origin::kHere;
};

// The list and its companion as they stand on disk, shared by every copy of a list that one run
// holds, so that each save describes what it replaces.
struct ListOnDisk {
  std::vector<RecordEntry> entries;
  bool made_file = false;  // a companion stands beside the list
};

struct RecordList {
  std::vector<RecordEntry> entries;
  std::shared_ptr<ListOnDisk> disk = std::make_shared<ListOnDisk>();
  std::string machine;  // the machine digest of the run that read it
};

// The list's lines alone.
HandleList Lines(const RecordList& list);
// A list of `lines` without facts, all made here.
RecordList ListOfLines(const HandleList& lines);

// The companion of the list file at `path`.
std::string MadePathFor(const std::string& list_path);

// The digest of a list of `lines` as the companion names it (128 bits of SHA-256 over the
// lines, each followed by CR LF, as SaveHandleList writes them).
std::string ListDigest(const std::vector<std::string_view>& lines);

// A text as the companion keeps it: each control character (below 0x20, and 0x7F) as "?", at
// most 256 bytes. Compare a window's text with a recorded one through it.
std::string FactText(std::string_view text);

// The facts of a record made now, of a window of process `pid`.
RecordMade MadeNow(const PlaceFacts& here, std::uint32_t pid, const std::string& image,
                   const std::string& class_name);

// Whether a window of process `pid` is the one that `made` names: of its process, and of its
// class (FactText of `class_of()`, asked only of a window of that process). A handle given out
// again once its window was closed names a window of another process or class.
template <class ClassOf>
bool NamesRecordedWindow(const RecordMade& made, std::uint32_t pid, ClassOf class_of) {
  return pid == made.pid && FactText(class_of()) == made.class_name;
}

// The origin of a record with the facts `made` (null: none), for a run whose place is asked:
// - another machine: elsewhere;
// - this machine, another boot: stale;
// - this run's own session not known: elsewhere (nothing is acted on that might be another's);
// - this boot and session: here;
// - this session's number with another logon time: stale, where both times were had;
// - another session of this boot: elsewhere while it lives with the same logon time, stale once
//   it is gone or its number has a new logon; elsewhere where the system cannot tell.
// The sessions that live are asked once, and a session's logon time once.
Origin OriginOf(Place& place, PlaceFacts& here, const RecordMade* made);

// The list file and its companion, paired and judged; stale records are kept. Raises as
// LoadHandleList, and EFOpenError naming the companion where one is there and cannot be read,
// is larger than kMadeFileLimit, or is not a companion of this form that fits the list (another
// version, garbage): no record it might vouch for is then taken as made here or loses its
// facts, since nothing is changed.
RecordList ReadRecordList(FileSystem& files, Place& place, const std::string& path,
                          PlaceFacts& here);

// ReadRecordList without the stale records, which the next save leaves out.
RecordList LoadRecordList(FileSystem& files, Place& place, const std::string& path,
                          PlaceFacts& here);

// Saves the companion, describing the list's entries and those on disk, and then the lines
// (SaveHandleList): a run ended between the two leaves the old list with a companion that
// knows it. The companion is written where the list or the one on disk has facts, or a
// companion stands there. A companion that cannot be written raises (EFCreateError,
// EWriteError) before the list is touched.
void SaveRecordList(FileSystem& files, const std::string& path, const RecordList& list);

// The companion's text for `list` over `before`.
std::string MadeFileText(const std::vector<RecordEntry>& list,
                         const std::vector<RecordEntry>& before);

// The facts that the companion's text `made_file` gives each of `lines`; false where the text
// is not a companion of this form that fits them.
bool PairWithMadeFile(const HandleList& lines, std::string_view made_file,
                      std::vector<Made>* facts);

// NormaliseHideRecords over the entries; a line that changes keeps no facts.
void NormaliseHideRecords(RecordList& list);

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
