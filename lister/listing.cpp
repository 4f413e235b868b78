#include "lister/listing.h"

#include <algorithm>
#include <memory>

#include "handlelist/file_system.h"
#include "lister/desktop.h"
#include "runtime/command_line.h"

namespace tolvane {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Process image names by pid, looked up by binary search.
class ProcessImages {
 public:
  explicit ProcessImages(std::vector<ProcessImage> processes) : processes_(std::move(processes)) {
    std::sort(processes_.begin(), processes_.end(),
              [](const ProcessImage& a, const ProcessImage& b) { return a.pid < b.pid; });
  }

  std::string Of(std::uint32_t pid) const {
    auto at = std::lower_bound(processes_.begin(), processes_.end(), pid,
                               [](const ProcessImage& p, std::uint32_t id) { return p.pid < id; });
    return at != processes_.end() && at->pid == pid ? at->image : std::string();
  }

 private:
  std::vector<ProcessImage> processes_;
};

Row WindowRow(Desktop& desktop, WindowHandle window) {
  Row row;
  row.handle = window;
  if (desktop.IsWindow(window) == 0) {
    row.gone = true;
    return row;
  }
  row.visible = desktop.IsWindowVisible(window) != 0;
  row.topmost = (desktop.ExtendedStyle(window) & kWsExTopmost) != 0;
  row.minimised = desktop.IsIconic(window) != 0;
  row.maximised = desktop.IsZoomed(window) != 0;
  row.pid = desktop.ProcessId(window);
  row.class_name = desktop.ClassName(window);
  row.title = desktop.Title(window);
  return row;
}

// The index of `handle` in `sorted`, a list of (handle, index) pairs sorted by handle; -1 when
// it is not there.
using HandleIndex = std::vector<std::pair<WindowHandle, std::size_t>>;

HandleIndex SortedIndex(const std::vector<WindowHandle>& handles) {
  HandleIndex index;
  index.reserve(handles.size());
  for (std::size_t i = 0; i < handles.size(); ++i) index.emplace_back(handles[i], i);
  std::sort(index.begin(), index.end());
  return index;
}

const std::pair<WindowHandle, std::size_t>* Lookup(const HandleIndex& index, WindowHandle handle) {
  auto at = std::lower_bound(index.begin(), index.end(), std::make_pair(handle, std::size_t{0}));
  return at != index.end() && at->first == handle ? &*at : nullptr;
}

// For a path that must name a file: returns when it does, else raises EFOpenError with the error
// that opening it gives (a missing file, a missing folder, a directory).
void RequireFile(FileSystem& files, const std::string& path) {
  if (ListFileExists(files, path)) return;
  std::unique_ptr<File> file;
  std::uint32_t error = files.OpenForReading(path, &file);
  // Something that opens for reading and yet is no file by its attributes is refused as the
  // system refuses a directory.
  if (error == 0) error = kErrorAccessDenied;
  Raise(EFOpenError(OpenMessage(files, path, error)));
}

}  // namespace

bool ReadRecordLine(std::string_view line, WindowHandle* handle, unsigned* kind) {
  const std::string_view text = Trimmed(line);
  WindowHandle value = 0;
  if (StartsWith(text, kHidePrefix)) {
    value = ParseHandleNumber(text.substr(kHidePrefix.size()), 0);
    *kind = kHideRecord;
  } else if (StartsWith(text, kTopPrefix)) {
    value = ParseHandleNumber(text.substr(kTopPrefix.size()), 0);
    *kind = kTopRecord;
  } else {
    value = ParseHandleNumber(text, 0);
    if (value < 0) value = 0;
    *kind = kHideRecord;
  }
  *handle = value;
  return value != 0;
}

std::vector<Record> ListRecords(const HandleList& list) {
  std::vector<Record> records;
  std::vector<WindowHandle> handles;
  for (const std::string& line : list) {
    Record record;
    if (!ReadRecordLine(line, &record.handle, &record.kinds)) continue;
    records.push_back(record);
    handles.push_back(record.handle);
  }
  // Each handle's records gathered in the place of its first one: sort the positions by
  // handle, then keep the first position of each handle with the kinds of all.
  HandleIndex index = SortedIndex(handles);
  std::vector<bool> keep(records.size(), false);
  for (std::size_t i = 0; i < index.size();) {
    std::size_t first = index[i].second;  // positions of one handle are in ascending order
    keep[first] = true;
    for (++i; i < index.size() && index[i].first == records[first].handle; ++i)
      records[first].kinds |= records[index[i].second].kinds;
  }
  std::vector<Record> merged;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (keep[i]) merged.push_back(records[i]);
  return merged;
}

std::vector<Row> ListRows(Desktop& desktop, const std::vector<WindowHandle>& windows,
                          const std::vector<Record>& records) {
  std::vector<Row> rows;
  rows.reserve(windows.size() + records.size());
  for (WindowHandle window : windows) rows.push_back(WindowRow(desktop, window));
  const HandleIndex index = SortedIndex(windows);
  for (const Record& record : records) {
    if (const auto* found = Lookup(index, record.handle)) {
      rows[found->second].records |= record.kinds;
      continue;
    }
    rows.push_back(WindowRow(desktop, record.handle));
    rows.back().records = record.kinds;
  }
  bool any_pid = std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.pid != 0; });
  if (any_pid) {
    ProcessImages images(desktop.Processes());
    for (Row& row : rows)
      if (row.pid != 0) row.process = images.Of(row.pid);
  }
  return rows;
}

std::vector<Row> CollectRows(Desktop& desktop, FileSystem& files, const std::string& path,
                             bool must_exist) {
  std::unique_ptr<RunGuard> guard = LockHandleList(files, path);
  if (must_exist) RequireFile(files, path);
  std::vector<Record> records = ListRecords(LoadHandleList(files, path));
  return ListRows(desktop, desktop.TopLevelWindows(), records);
}

}  // namespace tolvane
