// An in-memory file system for unit tests: files and directories by path (letter case exact),
// failures to provoke at every step, and a log of every call that touches a file or the run
// guard, in the order made.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "handlelist/file_system.h"
#include "runtime/wtf8.h"

namespace tolvane {

class FakeFileSystem : public FileSystem {
 public:
  struct Node {
    std::string bytes;
    bool directory = false;
    bool read_only = false;
    bool held_open = false;  // another process holds it open and shares nothing
    int open_count = 0;      // open Files of this process
    std::uint64_t last_write = kNow;
    std::uint32_t attributes = 0;  // hidden, system, ... beside read-only and directory
  };

  // The fake's clock: files are written "now", after the system's start (FakePlace).
  static constexpr std::uint64_t kNow = 2000000;
  std::uint32_t last_write_fails = 0;

  std::map<std::string, Node> nodes;
  std::string current_directory = "C:\\Work\\";

  // Failures to provoke; 0 means none.
  std::map<std::string, std::uint32_t> open_fails;    // OpenForReading of the path
  std::map<std::string, std::uint32_t> create_fails;  // CreateNew of the path
  std::uint32_t rename_fails = 0;
  std::uint32_t find_fails = 0;
  std::uint32_t pid = 4242;  // this process's id
  std::uint32_t replace_fails = 0;
  std::string replace_fails_for;  // where set, only a replace of this path fails
  std::uint32_t write_fails = 0;
  std::uint32_t flush_fails = 0;
  std::uint32_t read_fails = 0;
  std::uint32_t lock_fails = 0;  // what every wait for the guard gives
  // The runs ahead of this one at the guard, in the order they take it: how long each keeps it,
  // in milliseconds of the waits, and whether it waits on a window's program all that time.
  // The fake's waits spend this time, and count the turns ended.
  struct TurnAhead {
    std::uint32_t ms;
    bool on_window = false;
    bool in_file_call = false;
  };
  std::vector<TurnAhead> turns_ahead;
  // The same for the folder's lock, once the queue is ours: the runs of other sessions and
  // computers ahead; `folder_turns_counted` false makes their turns go uncounted (a lock file
  // that cannot be read).
  std::vector<TurnAhead> folder_turns_ahead;
  bool folder_turns_counted = true;
  std::uint32_t folder_lock_fails = 0;  // what every wait for the folder's lock gives
  std::uint64_t guard_waited_ms = 0;
  std::uint32_t turns_ended = 0;
  std::uint32_t folder_turns_ended = 0;
  std::uint32_t progress_noted = 0;
  std::uint64_t disk_room = UINT64_MAX;   // bytes that writes may still add before falling short
  std::uint32_t read_chunk = UINT32_MAX;  // most bytes that one Read gives
  bool size_understated = false;          // Size reports half of the real size
  bool full_path_fails = false;
  // What FinalPath gives for a folder, as spelled; a folder not named here cannot be named.
  std::map<std::string, std::string> final_paths;

  std::map<std::uint32_t, std::string> error_texts = {
      {kErrorFileNotFound, "The system cannot find the file specified.\r\n"},
      {kErrorPathNotFound, "The system cannot find the path specified.\r\n"},
      {kErrorAccessDenied, "Access is denied.\r\n"},
      {kErrorSharingViolation,
       "The process cannot access the file because it is being used by another process.\r\n"},
      {kErrorLockViolation,
       "The process cannot access the file because another process has locked a portion of "
       "the file.\r\n"},
      {kErrorInvalidData, "The data is invalid.\r\n"},
      {kErrorDiskFull, "There is not enough space on the disk.\r\n"},
      {kErrorFileTooLarge, "The file size exceeds the limit allowed and cannot be saved.\r\n"},
      {kWaitTimeout, "The wait operation timed out.\r\n"},
  };

  std::vector<std::string> calls;
  std::vector<std::string>* also_log = nullptr;  // every logged call is appended here too
  std::function<void()> on_call;                 // called before each logged call
  int guards_held = 0;
  int open_files = 0;

  // Helpers for tests.
  void AddFile(const std::string& path, std::string bytes) { nodes[path].bytes = std::move(bytes); }
  void AddDirectory(const std::string& path) { nodes[path].directory = true; }
  bool Exists(const std::string& path) const { return nodes.count(path) != 0; }
  const std::string& Bytes(const std::string& path) const { return nodes.at(path).bytes; }

  std::uint32_t FileAttributes(const std::string& path) override {
    Log("FileAttributes(" + path + ")");
    auto node = nodes.find(path);
    if (node == nodes.end()) return kInvalidFileAttributes;
    if (node->second.directory) return kFileAttributeDirectory;
    return (node->second.read_only ? 0x21 : 0x20) | node->second.attributes;
  }

  std::uint32_t OpenForReading(const std::string& path, std::unique_ptr<File>* file) override {
    Log("OpenForReading(" + path + ")");
    auto fail = open_fails.find(path);
    if (fail != open_fails.end() && fail->second != 0) return fail->second;
    auto node = nodes.find(path);
    if (node == nodes.end()) return kErrorFileNotFound;
    if (node->second.directory) return kErrorAccessDenied;
    if (node->second.held_open) return kErrorSharingViolation;
    *file = std::make_unique<FakeFile>(*this, path);
    return 0;
  }

  std::uint32_t OpenForReplacing(const std::string& path, std::unique_ptr<File>* file) override {
    Log("OpenForReplacing(" + path + ")");
    auto node = nodes.find(path);
    if (node == nodes.end()) return kErrorFileNotFound;
    if (std::uint32_t error = Refusal(node->second)) return error;
    *file = std::make_unique<FakeFile>(*this, path);
    return 0;
  }

  std::uint32_t CreateNew(const std::string& path, std::uint32_t attributes,
                          std::unique_ptr<File>* file) override {
    Log("CreateNew(" + path + (attributes != 0 ? "," + std::to_string(attributes) : "") + ")");
    auto fail = create_fails.find(path);
    if (fail != create_fails.end() && fail->second != 0) return fail->second;
    if (nodes.count(path) != 0) return kErrorFileExists;
    nodes[path] = Node();
    nodes[path].attributes = attributes & ~0x20u;
    *file = std::make_unique<FakeFile>(*this, path);
    return 0;
  }

  std::uint32_t Rename(const std::string& from, const std::string& to) override {
    Log("Rename(" + from + "," + to + ")");
    if (rename_fails != 0) return rename_fails;
    auto source = nodes.find(from);
    if (source == nodes.end()) return kErrorFileNotFound;
    if (source->second.open_count != 0) return kErrorSharingViolation;
    if (nodes.count(to) != 0) return kErrorAlreadyExists;
    Node moved = source->second;
    nodes.erase(source);
    nodes[to] = moved;
    return 0;
  }

  std::uint32_t Replace(const std::string& from, const std::string& to) override {
    Log("Replace(" + from + "," + to + ")");
    if (replace_fails != 0 && (replace_fails_for.empty() || replace_fails_for == to))
      return replace_fails;
    auto source = nodes.find(from);
    if (source == nodes.end()) return kErrorFileNotFound;
    if (source->second.open_count != 0) return kErrorSharingViolation;
    auto target = nodes.find(to);
    if (target != nodes.end()) {
      if (target->second.directory || target->second.read_only) return kErrorAccessDenied;
      if (target->second.held_open || target->second.open_count != 0) return kErrorSharingViolation;
    }
    Node moved = source->second;
    nodes.erase(source);
    nodes[to] = moved;
    return 0;
  }

  std::uint32_t Remove(const std::string& path) override {
    Log("Remove(" + path + ")");
    auto node = nodes.find(path);
    if (node == nodes.end()) return kErrorFileNotFound;
    if (node->second.directory || node->second.read_only) return kErrorAccessDenied;
    if (node->second.held_open || node->second.open_count != 0) return kErrorSharingViolation;
    nodes.erase(node);
    return 0;
  }

  // Every file whose path begins with `prefix`, letter case exact, in the order of their paths.
  std::uint32_t FindFiles(const std::string& prefix, std::vector<FoundFile>* found) override {
    Log("FindFiles(" + prefix + ")");
    if (find_fails != 0) return find_fails;
    const std::size_t slash = prefix.find_last_of("\\:");
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    for (const auto& [path, node] : nodes) {
      if (node.directory || path.rfind(prefix, 0) != 0) continue;
      if (path.find_first_of("\\:", name_at) != std::string::npos) continue;
      found->push_back({path.substr(name_at), node.last_write, FileAttributes(path)});
    }
    return 0;
  }

  std::uint32_t ProcessId() override { return pid; }

  // The fake's ANSI code page is Windows-1252's first half and Latin-1 above it: U+0000 to
  // U+00FF, one byte each.
  bool ExactAnsiText(const std::string& text, std::string* ansi) override {
    ansi->clear();
    for (char16_t unit : Utf16FromUtf8(text)) {
      if (unit > 0xFF) return false;
      *ansi += static_cast<char>(unit);
    }
    return true;
  }

  std::string FullPathName(const std::string& path) override {
    if (full_path_fails) return std::string();
    bool absolute = (path.size() >= 2 && path[1] == ':') || path.rfind("\\\\", 0) == 0;
    return absolute ? path : current_directory + path;
  }

  std::string SystemErrorText(std::uint32_t code) override {
    auto text = error_texts.find(code);
    return text == error_texts.end() ? std::string() : text->second;
  }

  std::string FinalPath(const std::string& folder) override {
    auto path = final_paths.find(folder);
    return path == final_paths.end() ? std::string() : path->second;
  }

  std::uint32_t OpenRunGuard(const std::string& key, const std::string& lock_path, bool writes,
                             std::unique_ptr<RunGuard>* guard) override {
    Log("LockRun(" + key + ")");
    *guard = std::make_unique<FakeGuard>(*this, key, lock_path, writes);
    return 0;
  }

 private:
  class FakeFile : public File {
   public:
    FakeFile(FakeFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {
      ++fs_.nodes.at(path_).open_count;
      ++fs_.open_files;
    }
    ~FakeFile() override {
      fs_.Log("Close(" + path_ + ")");
      auto node = fs_.nodes.find(path_);
      if (node != fs_.nodes.end()) --node->second.open_count;
      --fs_.open_files;
    }

    std::uint32_t Size(std::uint64_t* size) override {
      *size = Bytes().size();
      if (fs_.size_understated) *size /= 2;
      return 0;
    }

    std::uint32_t Read(char* data, std::uint32_t size, std::uint32_t* read) override {
      fs_.Log("Read(" + path_ + ")");
      *read = 0;
      if (fs_.read_fails != 0) return fs_.read_fails;
      const std::string& bytes = Bytes();
      std::size_t n = std::min<std::size_t>({size, fs_.read_chunk, bytes.size() - position_});
      std::copy_n(bytes.data() + position_, n, data);
      position_ += n;
      *read = static_cast<std::uint32_t>(n);
      return 0;
    }

    std::uint32_t Write(const char* data, std::uint32_t size, std::uint32_t* written) override {
      fs_.Log("Write(" + path_ + "," + std::to_string(size) + ")");
      *written = 0;
      if (fs_.write_fails != 0) return fs_.write_fails;
      std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, fs_.disk_room));
      fs_.disk_room -= n;
      fs_.nodes.at(path_).bytes.append(data, n);
      *written = n;
      return 0;
    }

    std::uint32_t Flush() override {
      fs_.Log("Flush(" + path_ + ")");
      return fs_.flush_fails;
    }

    std::uint32_t LastWriteTime(std::uint64_t* time) override {
      if (fs_.last_write_fails != 0) return fs_.last_write_fails;
      *time = fs_.nodes.at(path_).last_write;
      return 0;
    }

   private:
    const std::string& Bytes() const { return fs_.nodes.at(path_).bytes; }

    FakeFileSystem& fs_;
    std::string path_;
    std::size_t position_ = 0;
  };

  class FakeGuard : public RunGuard {
   public:
    FakeGuard(FakeFileSystem& fs, std::string path, std::string lock_path, bool writes)
        : fs_(fs), path_(std::move(path)), lock_path_(std::move(lock_path)), writes_(writes) {}
    ~FakeGuard() override {
      if (folder_taken_) {
        fs_.Log("UnlockFolder(" + lock_path_ + ")");
        if (writes_) ++fs_.folder_turns_ended;
      }
      if (!taken_) return;
      fs_.Log("Unlock(" + path_ + ")");
      --fs_.guards_held;
    }

    std::uint32_t Wait(std::uint32_t timeout_ms) override {
      if (fs_.lock_fails != 0) return fs_.lock_fails;
      if (!Spend(fs_.turns_ahead, timeout_ms, &fs_.turns_ended)) return kWaitTimeout;
      taken_ = true;
      ++fs_.guards_held;
      return 0;
    }

    std::uint32_t WaitForFolder(std::uint32_t timeout_ms) override {
      if (fs_.folder_lock_fails != 0) return fs_.folder_lock_fails;
      std::uint32_t uncounted = 0;
      if (!Spend(fs_.folder_turns_ahead, timeout_ms,
                 fs_.folder_turns_counted ? &fs_.folder_turns_ended : &uncounted))
        return kWaitTimeout;
      fs_.Log("LockFolder(" + lock_path_ + (writes_ ? "" : ",read") + ")");
      folder_taken_ = true;
      return 0;
    }

    std::uint32_t TurnsEnded() override { return fs_.turns_ended + fs_.progress_noted; }
    std::uint32_t FolderTurnsEnded() override { return fs_.folder_turns_ended; }
    void NoteProgress() override { ++fs_.progress_noted; }

    void SetWaitingOnWindow(bool waiting) override {
      fs_.Log(waiting ? "WaitingOnWindow" : "DoneWithWindow");
    }

    bool HolderWaitsOnWindow() override {
      return !fs_.turns_ahead.empty() && fs_.turns_ahead.front().on_window;
    }

    bool HolderInFileCall() override {
      return !fs_.turns_ahead.empty() && fs_.turns_ahead.front().in_file_call;
    }

   private:
    // Spends `timeout_ms` of the turns `ahead`, counting each one ended; true where none is
    // left, with the time spent on the way counted.
    bool Spend(std::vector<TurnAhead>& ahead, std::uint32_t timeout_ms, std::uint32_t* ended) {
      std::uint32_t left = timeout_ms;
      while (!ahead.empty() && ahead.front().ms <= left) {
        left -= ahead.front().ms;
        ahead.erase(ahead.begin());
        ++*ended;
      }
      if (!ahead.empty()) {
        ahead.front().ms -= left;
        fs_.guard_waited_ms += timeout_ms;
        return false;
      }
      fs_.guard_waited_ms += timeout_ms - left;
      return true;
    }

    FakeFileSystem& fs_;
    std::string path_;
    std::string lock_path_;
    bool writes_;
    bool taken_ = false;
    bool folder_taken_ = false;
  };

  // Why a create over an existing node is refused, as the system would refuse it; 0: it is not.
  static std::uint32_t Refusal(const Node& node) {
    if (node.directory || node.read_only) return kErrorAccessDenied;
    if (node.held_open || node.open_count != 0) return kErrorSharingViolation;
    return 0;
  }

  void Log(std::string call) {
    if (on_call) on_call();
    if (also_log) also_log->push_back(call);
    calls.push_back(std::move(call));
  }
};

}  // namespace tolvane
